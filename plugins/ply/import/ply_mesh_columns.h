#pragma once

// What an import builds before anything enters the scene: plain lists, one per column of the
// mesh to be. The reader's plans write into them; the commit moves them into the mesh's
// attributes. Sets, primitives and kept properties live in deques, so that a list, once
// made, stays where the plans and sinks point while later ones are added.

#include "b_color.h"
#include "b_containers.h"
#include "b_normal.h"
#include "b_vec.h"
#include "ply_kept_properties.h"

#include <cstdint>
#include <deque>
#include <optional>
#include <variant>

namespace ply {

/// The index a face-varying set's channel holds for corners that have no value of the set.
inline constexpr std::uint32_t invalidCornerIndex = 0xFFFFFFFFu;

/// Per-corner indices of a face-varying set: entry k gives the value of index-list corner k.
struct CornerChannel {
  bool present = false;
  base::vector<std::uint32_t> indices;
};

/// A UV set: one pair per vertex, or per corner of a face element with its channel.
struct UVColumn {
  base::vector<base::base_vec2<float>> uv;
  CornerChannel corners;
  bool dropped = false;  ///< a set of vertices that a later vertex element replaced
};

/// A colour set in one of its three layouts (RGB, RGBA or alpha only).
struct ColourColumn {
  enum class Layout : std::uint8_t { rgb, rgba, a } layout = Layout::rgb;
  base::vector<base::base_vec3<float>> rgb;
  base::vector<base::base_vec4<float>> rgba;
  base::vector<float> a;
  CornerChannel corners;
  bool dropped = false;
};

/// One primitive: the range of the shared index list that a face, strip or edge element
/// filled, with how its indices form faces.
struct PrimitiveColumn {
  enum class Form : std::uint8_t { faces, strips, edges, points } form = Form::faces;
  std::uint32_t indexStart = 0;
  std::uint32_t indexCount = 0;
  base::string element;                         ///< the element it came from, for messages
  std::optional<std::uint32_t> checkedAgainst;  ///< the vertex count its indices were checked against
  base::vector<std::uint16_t> vcounts;          ///< faces: each face's corners
  base::vector<std::uint32_t> ecounts;          ///< strips: each strip's indices
};

/// Values in a property's own type.
using NativeColumn = std::variant<base::vector<std::int8_t>, base::vector<std::uint8_t>, base::vector<std::int16_t>,
                                  base::vector<std::uint16_t>, base::vector<std::int32_t>, base::vector<std::uint32_t>,
                                  base::vector<float>, base::vector<double>>;

/// A kept property: its values per instance (a list property also each instance's length),
/// and where it came from.
struct KeptColumn {
  KeptProperty origin;
  bool isList = false;
  NativeColumn values;
  base::vector<std::uint32_t> counts;  ///< lists only
  bool dropped = false;
};

/// The material element's values, one entry per instance, until they become materials.
struct MaterialRows {
  base::vector<base::base_vec3<float>> ambient;
  base::vector<base::base_vec3<float>> diffuse;
  base::vector<base::base_vec3<float>> specular;
  base::vector<float> specularPower;
  base::vector<base::base_vec3<float>> opacity;
};

/// Every column of the mesh an import builds. A list that is not `has...` is no member of
/// the mesh at all.
struct MeshColumns {
  bool hasPositions = false;
  base::vector<base::base_vec3<float>> positions;
  bool hasNormals = false;
  base::vector<base::normal> normals;
  bool hasIndices = false;
  base::vector<std::uint32_t> indices;
  std::deque<UVColumn> uvSets;
  std::deque<ColourColumn> colourSets;
  std::deque<PrimitiveColumn> primitives;
  std::deque<KeptColumn> kept;
  MaterialRows materials;
};

}  // namespace ply
