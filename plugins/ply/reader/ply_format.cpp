/*
 * Translates between the header's words and the format's enums: type words to DataType and byte
 * sizes, element and property names to semantics, and enums back to words for messages and
 * display. Each lookup is a linear scan of a fixed table that returns its first match. That order
 * decides which of several names sharing a semantic is shown for it. Names that match nothing are
 * logged as warnings and map to unknown. Lookups by enum clamp values past the last type to the
 * none entry.
 */
#include "ply_format.h"

#include "b_log.h"

#include <array>
#include <utility>

namespace ply {
namespace {

struct TypeWord {
  std::string_view word;
  DataType type;
};

// Several spellings map to one type; each word must match exactly, so "Float" gives none.
constexpr std::array<TypeWord, 17> typeWords{{
    {"char", DataType::int8},
    {"int8", DataType::int8},
    {"uchar", DataType::uint8},
    {"uint8", DataType::uint8},
    {"short", DataType::int16},
    {"int16", DataType::int16},
    {"ushort", DataType::uint16},
    {"uint16", DataType::uint16},
    {"int32", DataType::int32},
    {"int", DataType::int32},
    {"uint32", DataType::uint32},
    {"uint", DataType::uint32},
    {"float", DataType::float32},
    {"float32", DataType::float32},
    {"double64", DataType::float64},
    {"double", DataType::float64},
    {"float64", DataType::float64},
}};

// Kept in ElementSemantic order: the index found is cast to the semantic, and displayName indexes
// back by semantic.
constexpr std::array<std::string_view, 5> elementNames{"vertex", "face", "tristrips", "edge", "material"};

using P = PropertySemantic;
// The order of propertyNames decides display too: "red" comes before "r", so a red property shows
// as "red".
struct PropertyName {
  std::string_view name;
  PropertySemantic semantic;
};

// Tested in this order; the first match wins.
constexpr std::array<PropertyName, 43> propertyNames{{
    {"red", P::red},
    {"green", P::green},
    {"blue", P::blue},
    {"alpha", P::alpha},
    {"vertex_index", P::vertexIndex},
    {"vertex_indices", P::vertexIndex},
    {"material_index", P::materialIndex},
    {"ambient_red", P::ambientRed},
    {"ambient_green", P::ambientGreen},
    {"ambient_blue", P::ambientBlue},
    {"ambient_alpha", P::ambientAlpha},
    {"ambient_coeff", P::ambientAlpha},
    {"diffuse_red", P::diffuseRed},
    {"diffuse_green", P::diffuseGreen},
    {"diffuse_blue", P::diffuseBlue},
    {"diffuse_alpha", P::diffuseAlpha},
    {"diffuse_coeff", P::diffuseAlpha},
    {"specular_red", P::specularRed},
    {"specular_green", P::specularGreen},
    {"specular_blue", P::specularBlue},
    {"specular_alpha", P::specularAlpha},
    {"specular_coeff", P::specularAlpha},
    {"opacity", P::opacity},
    {"specular_power", P::specularPower},
    {"r", P::red},
    {"g", P::green},
    {"b", P::blue},
    {"u", P::u},
    {"s", P::u},
    {"tx", P::u},
    {"v", P::v},
    {"t", P::v},
    {"ty", P::v},
    {"x", P::x},
    {"y", P::y},
    {"z", P::z},
    {"nx", P::nx},
    {"ny", P::ny},
    {"nz", P::nz},
    {"tz", P::tz},
    {"bx", P::bx},
    {"by", P::by},
    {"bz", P::bz},
}};

}  // namespace

std::uint32_t dataTypeSize(DataType type) {
  // Indexed by the DataType value; the min clamps none and any larger value to entry 8, giving 0.
  // For example, float64 (7) gives 8.
  static constexpr std::uint32_t sizes[] = {1, 1, 2, 2, 4, 4, 4, 8, 0};
  return sizes[std::min(static_cast<std::uint32_t>(type), 8u)];
}

DataType dataTypeFromWord(std::string_view word) {
  for (const TypeWord& entry : typeWords) {
    if (entry.word == word) return entry.type;
  }
  return DataType::none;
}

ElementSemantic elementSemanticFromName(std::string_view name) {
  for (std::size_t i = 0; i < elementNames.size(); ++i) {
    // A match's index is its semantic, e.g. "edge" at index 3 gives ElementSemantic::edge.
    if (elementNames[i] == name) return static_cast<ElementSemantic>(i);
  }
  base::log().message(base::logScene, base::logWarning, "Found unknown element semantic in PLY file: {}!",
                      base::clipped(name));
  return ElementSemantic::unknown;
}

PropertySemantic propertySemanticFromName(std::string_view name) {
  for (const PropertyName& entry : propertyNames) {
    if (entry.name == name) return entry.semantic;
  }
  // The text comes from unknownPropertyText, so a front end can recognise this exact warning
  // later.
  base::log().text(base::logScene, base::logWarning, unknownPropertyText(name));
  return PropertySemantic::unknown;
}

std::string unknownPropertyText(std::string_view name) {
  return fmt::format("Found unknown property semantic in PLY file: {}!", base::clipped(name));
}

std::string_view dataTypeWord(DataType type) {
  static constexpr std::string_view words[] = {"char", "uchar", "short",  "ushort", "int",
                                               "uint", "float", "double", "none"};
  // Same clamp as dataTypeSize; each type shows its first C-style word, so int32 shows as "int".
  return words[std::min(static_cast<std::uint32_t>(type), 8u)];
}

std::string_view encodingWord(Encoding encoding) {
  switch (encoding) {
    case Encoding::ascii:
      return "ascii";
    case Encoding::binaryLittleEndian:
      return "binary_little_endian";
    case Encoding::binaryBigEndian:
      return "binary_big_endian";
  }
  // Reached only for a value outside the three enumerators.
  return "unknown";
}

std::string_view displayName(const Element& element) {
  if (element.semantic == ElementSemantic::unknown) return element.name;
  // Any semantic other than unknown is one of the five indices of elementNames.
  return elementNames[static_cast<std::size_t>(element.semantic)];
}

std::string_view displayName(const Property& property) {
  if (property.semantic == PropertySemantic::unknown) return property.name;
  // The first entry with the semantic wins: u shows as "u" rather than "s" or "tx", and
  // ambientAlpha shows as "ambient_alpha" rather than "ambient_coeff".
  for (const PropertyName& entry : propertyNames) {
    if (entry.semantic == property.semantic) return entry.name;
  }
  // For a semantic that no table entry names, the property's stored name is returned.
  return property.name;
}

}  // namespace ply
