#pragma once

#include "b_attribute_map.h"

#include <cstdint>
#include <span>

namespace scene {

/// What triangulateMesh did.
struct Triangulation {
  bool changed = false;  ///< some primitive now holds triangles it did not hold before
  /// Strip triangles with a repeated index, and faces of fewer than three corners in a
  /// primitive of polygons: left out, as no triangle stands for them.
  std::uint64_t droppedStripTriangles = 0;
  std::uint64_t droppedFaces = 0;
};

/// Which corner triangulateMesh fans a face from.
enum class FanStart : std::uint8_t {
  startCorner,  ///< the corner the encoding starts the face at (faceStartCorner)
  /// The mesh's indices are those decodedIndices gives for a marked mesh: faces of the
  /// primitives the encoding covers start at their start corner already and fan from their
  /// first corner, so that they give the triangles their undecoded faces give.
  decoded,
};

/// The indices a mesh's primitives hold once triangulated (strips and polygons as
/// triangles, edges and points as they are), to weigh the cost before triangulating.
std::uint64_t triangulatedIndexCount(const base::AttribMap& mesh);

/// Turns the polygons and strips of a mesh whose indices are not delta-encoded into
/// triangles, in place. A face of more than three corners becomes a fan from the corner the
/// encoding starts it at (faceStartCorner), in its winding; a strip becomes its triangles,
/// every second one with its first two corners swapped so that all keep the strip's
/// winding, and those with a repeated index are left out. Such a primitive then holds
/// triangles (`vcounts` 3, no `ecounts`); triangles, edges and points stay as they are. The
/// other corner channels (the index channels of UV and colour sets) and `companions` move
/// with the corners, so per-face and face-varying values stay with their corners. The index
/// lists then hold the primitives' ranges one after the other. Nothing changes for a mesh
/// marked delta-encoded, without indices, with channels that are links or differ in length,
/// or with nothing to triangulate.
Triangulation triangulateMesh(base::AttribMap& mesh, std::span<base::vector<std::uint32_t>* const> companions = {},
                              FanStart fan = FanStart::startCorner);

}  // namespace scene
