#pragma once

#include "b_containers.h"
#include "scene_factory.h"

#include <cstdint>
#include <string>

namespace bench {

/// The PLY files the benchmarks read: a textured, coloured triangle mesh (1,000,000 vertices,
/// 2,000,000 triangles), the same mesh with a texcoord list of six floats per face, a
/// coloured point cloud (2,000,000 points) and a Gaussian-splat cloud (1,000,000 points of
/// 62 floats), in any of the three encodings, ASCII floats with nine significant digits.
/// Written once into a folder under the system's temporary directory.
enum class Shape { mesh, cloud, texcoordMesh, splat };
enum class Encoding { ascii, little, big };
/// The order of a mesh's faces in the file: sorted as the delta encoding sorts them (each
/// face starts at its smallest index, faces in lexicographic order), reversed, 1,000 sorted
/// blocks in shuffled order, or shuffled whole. Files assembled from parts, grouped by
/// material or written by reconstruction tools hold their faces in such orders.
enum class FaceOrder { sorted, reversed, blocks, groups, random };

/// The path of the file, writing it first when it is not there yet.
std::string plyFile(Shape shape, Encoding encoding, FaceOrder order = FaceOrder::sorted);

/// The scene factory with the plug-ins beside the program, loaded once.
scene::SceneFactory& plugins();

/// The mesh's face indices in the order of its file, three per triangle.
base::vector<std::uint32_t> meshIndices(FaceOrder order = FaceOrder::sorted);

/// The name of an order as benchmarks show it.
const char* orderName(FaceOrder order);

}  // namespace bench
