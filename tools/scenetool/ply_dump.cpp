/*
 * Renders a parsed PLY file as JSON or as readable text while the body is read. Each element
 * announcement writes that element's declarations, each instance start opens a new row, and each
 * property delivery appends its values to that row. Both dumps count the properties delivered per
 * instance against the element's property count and drop a row that fell short. finish closes what
 * is open and writes the head of any element the body never announced. valueText formats one value
 * for both, reading the signed, unsigned or floating union member chosen by the type.
 */
#include "ply_dump.h"

#include "b_utf8.h"

#include <fmt/format.h>

#include <cmath>

namespace scenetool {
namespace {

template <class T>
std::string realText(T value) {
  // NaN and infinities are spelled out because fmt would print "nan" and "inf"; finite values use
  // fmt's shortest round-trip form.
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
  return fmt::format("{}", value);
}

bool isReal(ply::DataType type) { return type == ply::DataType::float32 || type == ply::DataType::float64; }

}  // namespace

std::string valueText(const ply::Value& value, ply::DataType type) {
  switch (type) {
    case ply::DataType::int8:
    case ply::DataType::int16:
    case ply::DataType::int32:
      return fmt::format("{}", value.i);
    case ply::DataType::uint8:
    case ply::DataType::uint16:
    case ply::DataType::uint32:
      return fmt::format("{}", value.u);
    case ply::DataType::float32:
      return realText(value.f);
    case ply::DataType::float64:
      return realText(value.d);
    // A type of none falls out of the switch to "null", as does any value outside the listed
    // enumerators.
    case ply::DataType::none:
      break;
  }
  return "null";
}

PlyJsonDump::PlyJsonDump(std::FILE* out, const ply::Header& header, bool values, std::string_view path)
    : m_stream(out, m_buffer, sizeof m_buffer),
      m_writer(m_stream),
      m_instanceWriter(m_instance),
      m_values(values),
      m_path(path),
      m_header(header) {}

void PlyJsonDump::begin() {
  // Called from plyElement and from finish, so the opening object, format and elements array are
  // written once whichever comes first.
  if (m_begun) return;
  m_begun = true;
  m_writer.StartObject();
  if (!m_path.empty()) {
    m_writer.Key("path");
    writeText(m_path);
  }
  m_writer.Key("format");
  const std::string_view format = ply::encodingWord(m_header.encoding);
  m_writer.String(format.data(), static_cast<rapidjson::SizeType>(format.size()));
  m_writer.Key("elements");
  m_writer.StartArray();
}

bool PlyJsonDump::plyElement(const ply::Element& element) {
  // The previous element must be closed before this one's object starts; on the first call
  // m_announced is 0 and closeElement does nothing.
  closeElement();
  begin();
  writeElementHead(element);
  ++m_announced;
  m_expected = element.properties.size();
  if (m_values) {
    m_writer.Key("instances");
    m_writer.StartArray();
  }
  // Returns whether values are being dumped; the "instances" array is opened only in that case and
  // closed again in closeElement.
  return m_values;
}

void PlyJsonDump::writeText(std::string_view bytes) {
  const std::string text = base::utf8Text(bytes);  // names from files may be in any encoding
  m_writer.String(text.c_str(), static_cast<rapidjson::SizeType>(text.size()));
}

// The name as the file spells it, the semantic's number and, for a known one, its name.
template <class Declaration>
void PlyJsonDump::writeNames(const Declaration& declaration, bool known) {
  m_writer.Key("name");
  writeText(declaration.word);
  m_writer.Key("semantic");
  m_writer.Uint(static_cast<unsigned>(declaration.semantic));
  m_writer.Key("semanticName");
  if (known) {
    writeText(ply::displayName(declaration));
  } else {
    m_writer.Null();
  }
}

void PlyJsonDump::writeElementHead(const ply::Element& element) {
  m_writer.StartObject();
  writeNames(element, element.semantic != ply::ElementSemantic::unknown);
  m_writer.Key("count");
  m_writer.Uint(element.count);
  m_writer.Key("properties");
  m_writer.StartArray();
  for (const ply::Property& property : element.properties) {
    m_writer.StartObject();
    writeNames(property, property.semantic != ply::PropertySemantic::unknown);
    m_writer.Key("type");
    const std::string_view type = ply::dataTypeWord(property.type);
    m_writer.String(type.data(), static_cast<rapidjson::SizeType>(type.size()));
    m_writer.Key("list");
    m_writer.Bool(property.isList);
    m_writer.Key("countType");
    if (property.isList) {
      const std::string_view countType = ply::dataTypeWord(property.countType);
      m_writer.String(countType.data(), static_cast<rapidjson::SizeType>(countType.size()));
    } else {
      m_writer.Null();
    }
    m_writer.EndObject();
  }
  m_writer.EndArray();
}

// The previous instance is written out, if complete, before the shared buffer is cleared for this
// one.
void PlyJsonDump::beginInstance(std::uint32_t) {
  flushInstance();
  m_instance.Clear();
  // Reset rearms the instance writer after its last array was ended, so it accepts a new top-level
  // value.
  m_instanceWriter.Reset(m_instance);
  m_instanceWriter.StartArray();
  m_entries = 0;
  m_inInstance = true;
}

void PlyJsonDump::flushInstance() {
  // An instance is copied into the document only when it received every property of its element; a
  // short one is discarded with the buffer.
  if (m_inInstance && m_entries == m_expected) {
    m_instanceWriter.EndArray();
    m_writer.RawValue(m_instance.GetString(), m_instance.GetSize(), rapidjson::kArrayType);
  }
  m_inInstance = false;
}

void PlyJsonDump::writeValue(const ply::Value& value, ply::DataType type) {
  const std::string text = valueText(value, type);
  // Real values whose text ends in 'N' or 'y' ("NaN", "Infinity", "-Infinity") have no JSON number
  // form and go out as strings; "1.5" stays a raw number.
  if (isReal(type) && (text.back() == 'N' || text.back() == 'y')) {
    m_instanceWriter.String(text.c_str(), static_cast<rapidjson::SizeType>(text.size()));
  } else {
    m_instanceWriter.RawValue(text.c_str(), text.size(), rapidjson::kNumberType);
  }
}

void PlyJsonDump::plyProperty(const ply::Element&, const ply::Property& property, const ply::ValueArray& values) {
  ++m_entries;
  // A scalar property arrives as a one-value array; a list gets its own nested JSON array inside
  // the instance row.
  if (!property.isList) return writeValue(values[0], property.type);
  m_instanceWriter.StartArray();
  for (const ply::Value& value : values) writeValue(value, property.type);
  m_instanceWriter.EndArray();
}

void PlyJsonDump::closeElement() {
  // Nothing was opened before the first announcement, so there is nothing to close.
  if (m_announced == 0) return;
  flushInstance();
  if (m_values) m_writer.EndArray();
  m_writer.EndObject();
}

void PlyJsonDump::finish() {
  closeElement();
  // When only the header was read no element was announced, and begin still has to write the
  // document's opening.
  begin();
  // Elements the body never announced are listed with their declarations and, with values on, an
  // empty instances array, so every header element appears.
  for (std::size_t i = m_announced; i < m_header.elements.size(); ++i) {
    writeElementHead(m_header.elements[i]);
    if (m_values) {
      m_writer.Key("instances");
      m_writer.StartArray();
      m_writer.EndArray();
    }
    m_writer.EndObject();
  }
  m_announced = m_header.elements.size();
  m_writer.EndArray();
  m_writer.EndObject();
  // The stream buffers in m_buffer, so the final Flush is what puts the document's tail into the
  // file.
  m_stream.Put('\n');
  m_stream.Flush();
}

void PlyTextDump::begin() {
  if (m_begun) return;
  m_begun = true;
  fmt::print(m_out, "format: {}\n", ply::encodingWord(m_header.encoding));
  // Notes recorded with no element and no property before them come right after the format line.
  writeNotes(0, 0);
}

// The comment and obj_info lines that stand after `elements` element lines and `properties`
// property lines of the last of them.
void PlyTextDump::writeNotes(std::size_t elements, std::size_t properties) {
  for (const ply::HeaderNote& note : m_header.notes) {
    if (note.elementsBefore == elements && note.propertiesBefore == properties) {
      fmt::print(m_out, "{} {}\n", note.keyword, base::utf8Text(note.text));
    }
  }
}

// The declarations as the file writes them: names as spelled there, comment and obj_info
// lines where they stand.
void PlyTextDump::writeElementHead(const ply::Element& element) {
  // The element must live in m_header.elements: its position plus one is how many element lines
  // stand before its notes, so the second element gives 2.
  const std::size_t elements = static_cast<std::size_t>(&element - m_header.elements.data()) + 1;
  fmt::print(m_out, "element {} ({} instances)\n", base::utf8Text(element.word), element.count);
  writeNotes(elements, 0);
  for (std::size_t p = 0; p < element.properties.size(); ++p) {
    const ply::Property& property = element.properties[p];
    const std::string name = base::utf8Text(property.word);
    if (property.isList) {
      fmt::print(m_out, "  property list {} {} {}\n", ply::dataTypeWord(property.countType),
                 ply::dataTypeWord(property.type), name);
    } else {
      fmt::print(m_out, "  property {} {}\n", ply::dataTypeWord(property.type), name);
    }
    // After property p the notes with p + 1 properties before them follow, keeping comment lines
    // where the file had them.
    writeNotes(elements, p + 1);
  }
}

bool PlyTextDump::plyElement(const ply::Element& element) {
  endLine();
  begin();
  writeElementHead(element);
  ++m_announced;
  m_expected = element.properties.size();
  return m_values;
}

void PlyTextDump::beginInstance(std::uint32_t index) {
  endLine();
  // The previous instance's line is printed by endLine before this one replaces it.
  m_line = fmt::format("  [{}]", index);
  m_entries = 0;
}

void PlyTextDump::plyProperty(const ply::Element&, const ply::Property& property, const ply::ValueArray& values) {
  ++m_entries;
  if (!property.isList) {
    m_line += ' ';
    m_line += valueText(values[0], property.type);
    return;
  }
  m_line += " {";
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i) m_line += ' ';
    m_line += valueText(values[i], property.type);
  }
  m_line += '}';
}

void PlyTextDump::endLine() {
  // An instance that the data cut short is left out, as in the JSON form.
  if (!m_line.empty() && m_entries == m_expected) fmt::print(m_out, "{}\n", m_line);
  m_line.clear();
}

void PlyTextDump::finish() {
  // A last instance is still pending in m_line when the body ends and is printed here if complete.
  endLine();
  begin();
  for (std::size_t i = m_announced; i < m_header.elements.size(); ++i) writeElementHead(m_header.elements[i]);
  m_announced = m_header.elements.size();
}

}  // namespace scenetool
