#pragma once

#include "b_attribute_map.h"
#include "b_normal.h"
#include "b_plugin_factory.h"
#include "b_vec.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace scene {

/// The mesh objects of an imported scene, in factory order.
std::vector<const base::AttribMap*> meshesIn(const base::PluginFactory& scene);

/// A UV or colour set of a mesh: `components` floats per value (UV 2, UVW 3, UVWQ 4; RGB 3,
/// RGBA 4, A 1), over the scene's list.
struct SetView {
  std::string_view name;          ///< the set's name; empty when it has none
  std::uint32_t components = 0;   ///< floats per value; 0 for a set without values
  std::span<const float> values;  ///< every value, `components` floats each
  /// The set has an index channel of its own: its values belong to face corners, not to
  /// vertices (MeshView::uvCorners and colourCorners give them per triangle corner).
  bool faceVarying = false;
};

/// What an imported mesh holds, in the forms people use: positions, normals and the UV and
/// colour sets as spans over the scene's lists, and its faces decoded, as polygons or as
/// triangles, in buffers the view owns (a mesh of plain triangles alone hands out its own
/// list). Triangles are the ones the import's triangulation gives (strips and polygons fanned
/// as it fans them); edges and points are not faces and come on their own. What the mesh does
/// not have is an empty span. Faces are worked out on first use (a large mesh's faces decoded
/// on the process's default threads, base::defaultThreads), so a view is for one thread at a
/// time; spans stay valid while the view and the mesh live, and the view must not outlive the
/// mesh. A hostile mesh (ranges past its indices or over each other, channels of other lengths)
/// gives what lies inside its lists.
class MeshView {
 public:
  /// A view of `mesh`, a mesh object of a scene; nothing is worked out yet.
  explicit MeshView(const base::AttribMap& mesh);

  /// The vertex positions, one per vertex.
  std::span<const base::base_vec3<float>> positions() const { return m_positions; }
  /// The vertex normals; empty when the mesh has none.
  std::span<const base::normal> normals() const { return m_normals; }
  /// The UV sets (UV, UVW or UVWQ values) and the colour sets (RGBA, RGB or A), in order.
  const std::vector<SetView>& uvSets() const { return m_uvSets; }
  const std::vector<SetView>& colourSets() const { return m_colourSets; }

  /// Every face of the polygon primitives (triangles and quads included, and faces of fewer
  /// than three corners that a face element holds; not strips, edges or points): their vertex
  /// numbers one face after the other, and each face's count.
  std::span<const std::uint32_t> polygonIndices() const;
  std::span<const std::uint32_t> polygonCounts() const;
  /// Three vertex numbers per triangle: the polygons fanned, the strips cut into triangles.
  std::span<const std::uint32_t> triangles() const;
  /// Two vertex numbers per edge of the edge primitives.
  std::span<const std::uint32_t> edges() const;
  /// The values of face-varying set `set` of uvSets() (or colourSets()) for every corner of
  /// triangles(), `components` floats each; empty for a set of per-vertex values. A corner
  /// whose index is the set's invalid index, or past its values, reads zeros.
  std::span<const float> uvCorners(std::size_t set) const;
  std::span<const float> colourCorners(std::size_t set) const;

 private:
  struct Polygons {
    base::vector<std::uint32_t> indices, counts;
  };
  struct Faces {
    std::span<const std::uint32_t> triangles;  ///< ownTriangles, or the mesh's own list
    base::vector<std::uint32_t> ownTriangles, edges;
    std::vector<base::vector<float>> uvCorners, colourCorners;
  };
  const Polygons& polygons() const;
  const Faces& faces() const;

  const base::AttribMap& m_mesh;
  std::span<const base::base_vec3<float>> m_positions;
  std::span<const base::normal> m_normals;
  std::vector<SetView> m_uvSets, m_colourSets;
  mutable std::optional<Polygons> m_polygons;
  mutable std::optional<Faces> m_faces;
};

}  // namespace scene
