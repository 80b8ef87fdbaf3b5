/*
 * Serializes a PlyModel into PLY bytes. headerOf writes the format, element and property lines.
 * writeModel then walks each element's instances and hands every scalar, list count and list item
 * to putValue. putValue writes an ASCII word or, through putBinary, the value's bytes in the
 * requested byte order. lowestOf and highestOf give each type's range.
 */
#include "ply_model.h"

#include <fmt/format.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace testing_support {
namespace {

// Narrows the double to T first, then copies T's bytes. They are reversed only when the requested
// order differs from the machine's, so a float32 1.0 (3F 80 00 00 big-endian) is written as 00 00
// 80 3F for a little-endian file on any host.
template <class T>
void putBinary(std::string& out, double value, bool bigEndian) {
  const T held = static_cast<T>(value);
  char bytes[sizeof(T)];
  std::memcpy(bytes, &held, sizeof(T));
  if (bigEndian != (std::endian::native == std::endian::big)) std::reverse(bytes, bytes + sizeof(T));
  out.append(bytes, sizeof(T));
}

std::string headerOf(const PlyModel& model, ply::Encoding encoding) {
  std::string text =
      fmt::format("ply\nformat {} 1.0\ncomment made by the random file generator\n", ply::encodingWord(encoding));
  for (const ModelElement& element : model.elements) {
    // The count comes from values.size(), so an element without properties still declares its
    // instances even though writeModel writes no body for it.
    text += fmt::format("element {} {}\n", element.name, element.values.size());
    for (const ModelProperty& property : element.properties) {
      if (property.isList) {
        // A list line names the count type before the item type, e.g. "property list uint8 int32
        // vertex_indices".
        text += fmt::format("property list {} {} {}\n", ply::dataTypeWord(property.countType),
                            ply::dataTypeWord(property.type), property.name);
      } else {
        text += fmt::format("property {} {}\n", ply::dataTypeWord(property.type), property.name);
      }
    }
  }
  return text + "end_header\n";
}

}  // namespace

// ASCII words use fmt's shortest round-trip form. For float32 the value is first narrowed to
// float, so 0.1 prints as "0.1" and not as the double's longer digits. Integer types go through
// int64, so 200.0 as uint8 prints "200".
void putValue(std::string& out, double value, ply::DataType type, ply::Encoding encoding) {
  const bool big = encoding == ply::Encoding::binaryBigEndian;
  if (encoding == ply::Encoding::ascii) {
    if (type == ply::DataType::float32) {
      fmt::format_to(std::back_inserter(out), "{}", static_cast<float>(value));
    } else if (type == ply::DataType::float64) {
      fmt::format_to(std::back_inserter(out), "{}", value);
    } else {
      fmt::format_to(std::back_inserter(out), "{}", static_cast<std::int64_t>(value));
    }
    return;
  }
  // Each binary type maps to the C++ type of the same width and signedness; none falls out of the
  // switch to the throw.
  switch (type) {
    case ply::DataType::int8:
      return putBinary<std::int8_t>(out, value, big);
    case ply::DataType::uint8:
      return putBinary<std::uint8_t>(out, value, big);
    case ply::DataType::int16:
      return putBinary<std::int16_t>(out, value, big);
    case ply::DataType::uint16:
      return putBinary<std::uint16_t>(out, value, big);
    case ply::DataType::int32:
      return putBinary<std::int32_t>(out, value, big);
    case ply::DataType::uint32:
      return putBinary<std::uint32_t>(out, value, big);
    case ply::DataType::float32:
      return putBinary<float>(out, value, big);
    case ply::DataType::float64:
      return putBinary<double>(out, value, big);
    case ply::DataType::none:
      break;
  }
  throw std::invalid_argument("a model value of no type");
}

// The body follows model order, element by element and instance by instance, with property p
// taking values[i][p]. In ASCII one instance's values are separated by single blanks and end with
// one LF. Binary output has no separators.
std::string writeModel(const PlyModel& model, ply::Encoding encoding) {
  std::string out = headerOf(model, encoding);
  const bool ascii = encoding == ply::Encoding::ascii;
  for (const ModelElement& element : model.elements) {
    if (element.properties.empty()) continue;
    for (const auto& instance : element.values) {
      for (std::size_t p = 0; p < element.properties.size(); ++p) {
        const ModelProperty& property = element.properties[p];
        if (ascii && p > 0) out += ' ';
        if (property.isList) {
          // A list writes its item count in countType first. For example, {3, 4, 5} of int32 with
          // a uint8 count becomes one byte 3 and three four-byte items in binary, or "3 3 4 5" in
          // ASCII.
          putValue(out, static_cast<double>(instance[p].size()), property.countType, encoding);
          for (const double item : instance[p]) {
            if (ascii) out += ' ';
            putValue(out, item, property.type, encoding);
          }
        } else {
          // at(0) throws std::out_of_range when a scalar property holds no value.
          putValue(out, instance[p].at(0), property.type, encoding);
        }
      }
      if (ascii) out += '\n';
    }
  }
  return out;
}

// The line that is exactly "end_header": a name may end in those words, never begin a line.
std::size_t bodyOffset(const std::string& file) { return file.find("\nend_header\n") + 12; }

// Unsigned types fall to the default and start at 0. For the real types the lowest value is the
// negated largest finite one, not the smallest positive one.
double lowestOf(ply::DataType type) {
  switch (type) {
    case ply::DataType::int8:
      return -128;
    case ply::DataType::int16:
      return -32768;
    case ply::DataType::int32:
      return -2147483648.0;
    case ply::DataType::float32:
      return -std::numeric_limits<float>::max();
    case ply::DataType::float64:
      return -std::numeric_limits<double>::max();
    default:
      return 0;
  }
}

double highestOf(ply::DataType type) {
  switch (type) {
    case ply::DataType::int8:
      return 127;
    case ply::DataType::uint8:
      return 255;
    case ply::DataType::int16:
      return 32767;
    case ply::DataType::uint16:
      return 65535;
    case ply::DataType::int32:
      return 2147483647.0;
    case ply::DataType::uint32:
      return 4294967295.0;
    case ply::DataType::float32:
      return std::numeric_limits<float>::max();
    case ply::DataType::float64:
      return std::numeric_limits<double>::max();
    case ply::DataType::none:
      break;
  }
  return 0;
}

}  // namespace testing_support
