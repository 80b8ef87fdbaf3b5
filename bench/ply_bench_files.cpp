#include "ply_bench_files.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <numeric>
#include <random>
#include <string>
#include <vector>

namespace bench {
namespace {

// The mesh is a torus of ring x ring vertices, two triangles to each of its quads.
constexpr std::uint32_t ring = 1000;
constexpr int meshVertices = ring * ring;
constexpr int meshTriangles = 2 * meshVertices;
// The cloud is a scan of wavy ground, cloudColumns points to a row.
constexpr int cloudPoints = 2'000'000;
constexpr int cloudColumns = 2000;
constexpr int splatPoints = 1'000'000;
constexpr int splatFields = 62;

using File = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

// The torus's faces, turned outwards, in the order the delta encoding keeps: each starts at
// its smallest index, and they are sorted by their indices.
const std::vector<std::array<std::uint32_t, 3>>& sortedFaces() {
  static const std::vector<std::array<std::uint32_t, 3>> faces = [] {
    const auto vertex = [](std::uint32_t i, std::uint32_t j) { return i % ring * ring + j % ring; };
    std::vector<std::array<std::uint32_t, 3>> all;
    all.reserve(meshTriangles);
    for (std::uint32_t i = 0; i < ring; ++i) {
      for (std::uint32_t j = 0; j < ring; ++j) {
        const std::uint32_t a = vertex(i, j), b = vertex(i + 1, j), c = vertex(i + 1, j + 1), d = vertex(i, j + 1);
        for (std::array<std::uint32_t, 3> face : {std::array{a, b, c}, std::array{a, c, d}}) {
          std::rotate(face.begin(), std::min_element(face.begin(), face.end()), face.end());
          all.push_back(face);
        }
      }
    }
    std::sort(all.begin(), all.end());
    return all;
  }();
  return faces;
}

std::array<std::uint32_t, 3> meshFace(std::uint32_t f) { return sortedFaces()[f]; }

// Which face of the sorted mesh stands at each place of the file. The shuffles take their
// numbers from a fixed seed, so that every run reads the same file.
std::vector<std::uint32_t> faceSequence(FaceOrder order) {
  std::vector<std::uint32_t> faces(meshTriangles);
  std::iota(faces.begin(), faces.end(), 0u);
  std::mt19937_64 random(20261207);
  const auto shuffle = [&random](auto first, auto last) {
    for (auto n = last - first; n > 1; --n) std::iter_swap(first + (n - 1), first + static_cast<long>(random() % n));
  };
  switch (order) {
    case FaceOrder::sorted:
      break;
    case FaceOrder::reversed:
      std::reverse(faces.begin(), faces.end());
      break;
    case FaceOrder::blocks: {
      constexpr std::uint32_t blocks = 1000, size = meshTriangles / blocks;
      std::vector<std::uint32_t> block(blocks);
      std::iota(block.begin(), block.end(), 0u);
      shuffle(block.begin(), block.end());
      for (std::uint32_t b = 0; b < blocks; ++b) {
        std::iota(faces.begin() + b * size, faces.begin() + (b + 1) * size, block[b] * size);
      }
      break;
    }
    case FaceOrder::groups: {
      // Faces grouped as by material: each face in one of 8 groups at random, the groups one
      // after the other, each in order. Their runs overlap.
      std::vector<std::uint8_t> group(meshTriangles);
      for (auto& g : group) g = static_cast<std::uint8_t>(random() % 8);
      std::stable_sort(faces.begin(), faces.end(), [&group](auto a, auto b) { return group[a] < group[b]; });
      break;
    }
    case FaceOrder::random:
      shuffle(faces.begin(), faces.end());
      break;
  }
  return faces;
}

const char* formatWord(Encoding encoding) {
  switch (encoding) {
    case Encoding::ascii:
      return "ascii";
    case Encoding::little:
      return "binary_little_endian";
    case Encoding::big:
      return "binary_big_endian";
  }
  return "";
}

// Writes values in the file's encoding.
class Writer {
 public:
  Writer(std::FILE* file, Encoding encoding) : m_file(file), m_encoding(encoding) {}

  void real(float value) {
    // Nine significant digits, as other tools write floats.
    if (m_encoding == Encoding::ascii) return text(fmt::format("{:.9g}", value));
    raw(std::bit_cast<std::uint32_t>(value), 4);
  }
  void integer(std::uint32_t value, int bytes, bool isSigned = false) {
    if (m_encoding == Encoding::ascii) {
      return text(isSigned ? fmt::format("{}", static_cast<std::int32_t>(value)) : fmt::format("{}", value));
    }
    raw(value, bytes);
  }
  void endLine() {
    if (m_encoding == Encoding::ascii) {
      m_line.back() = '\n';
      std::fwrite(m_line.data(), 1, m_line.size(), m_file);
      m_line.clear();
    }
  }

 private:
  void text(const std::string& word) {
    m_line += word;
    m_line += ' ';
  }
  void raw(std::uint32_t value, int bytes) {
    char out[4];
    for (int i = 0; i < bytes; ++i) {
      const int shift = m_encoding == Encoding::little ? 8 * i : 8 * (bytes - 1 - i);
      out[i] = static_cast<char>(value >> shift);
    }
    std::fwrite(out, 1, static_cast<std::size_t>(bytes), m_file);
  }

  std::FILE* m_file;
  Encoding m_encoding;
  std::string m_line;
};

void writeCloud(std::FILE* file, Encoding encoding);

// The mesh, its faces in `order`; with `texcoords` they carry a texcoord list of six floats
// as well, which moves with its face.
void writeMesh(std::FILE* file, Encoding encoding, bool texcoords, FaceOrder order) {
  fmt::print(file,
             "ply\nformat {} 1.0\ncomment benchmark mesh\nelement vertex {}\nproperty float x\nproperty float y\n"
             "property float z\nproperty float nx\nproperty float ny\nproperty float nz\nproperty uchar red\n"
             "property uchar green\nproperty uchar blue\nproperty uchar alpha\nproperty float u\nproperty float v\n"
             "element face {}\nproperty list uchar int vertex_indices\n{}end_header\n",
             formatWord(encoding), meshVertices, meshTriangles,
             texcoords ? "property list uchar float texcoord\n" : "");
  Writer out(file, encoding);
  constexpr double radius = 3.0, tube = 1.0, turn = 2.0 * 3.14159265358979323846 / ring;
  for (int i = 0; i < meshVertices; ++i) {
    // Vertex i sits at step i / ring around the ring and step i % ring around the tube.
    const double u = turn * static_cast<double>(i / ring), v = turn * static_cast<double>(i % ring);
    const double across = radius + tube * std::cos(v);
    for (double value : {across * std::cos(u), across * std::sin(u), tube * std::sin(v), std::cos(v) * std::cos(u),
                         std::cos(v) * std::sin(u), std::sin(v)}) {
      out.real(static_cast<float>(value));
    }
    for (std::uint32_t channel : {i % 256u, (i * 7) % 256u, (i * 13) % 256u, 255u}) out.integer(channel, 1);
    out.real(static_cast<float>(i % 1000) / 1000.0f);
    out.real(static_cast<float>(i % 777) / 777.0f);
    out.endLine();
  }
  for (const std::uint32_t f : faceSequence(order)) {
    out.integer(3, 1);
    for (std::uint32_t index : meshFace(f)) out.integer(index, 4, true);
    if (texcoords) {
      out.integer(6, 1);
      for (std::uint32_t k = 0; k < 6; ++k) out.real(static_cast<float>((f + k) % 1024) / 1024.0f);
    }
    out.endLine();
  }
}

// A Gaussian-splat cloud: positions, normals, 48 colour coefficients, opacity, scale and
// rotation, 62 floats a point.
void writeSplat(std::FILE* file, Encoding encoding) {
  std::string header = fmt::format("ply\nformat {} 1.0\nelement vertex {}\n", formatWord(encoding), splatPoints);
  for (const char* name : {"x", "y", "z", "nx", "ny", "nz"}) header += fmt::format("property float {}\n", name);
  for (int k = 0; k < 3; ++k) header += fmt::format("property float f_dc_{}\n", k);
  for (int k = 0; k < 45; ++k) header += fmt::format("property float f_rest_{}\n", k);
  header += "property float opacity\n";
  for (int k = 0; k < 3; ++k) header += fmt::format("property float scale_{}\n", k);
  for (int k = 0; k < 4; ++k) header += fmt::format("property float rot_{}\n", k);
  std::fputs((header + "end_header\n").c_str(), file);
  Writer out(file, encoding);
  for (int i = 0; i < splatPoints; ++i) {
    for (int k = 0; k < splatFields; ++k) out.real(static_cast<float>((i * 31 + k * 7) % 4096) / 512.0f - 4.0f);
    out.endLine();
  }
}

const char* shapeName(Shape shape) {
  switch (shape) {
    case Shape::mesh:
      return "mesh";
    case Shape::cloud:
      return "cloud";
    case Shape::texcoordMesh:
      return "texcoord_mesh";
    case Shape::splat:
      return "splat";
  }
  return "";
}

void writeShape(std::FILE* file, Shape shape, Encoding encoding, FaceOrder order) {
  switch (shape) {
    case Shape::mesh:
    case Shape::texcoordMesh:
      return writeMesh(file, encoding, shape == Shape::texcoordMesh, order);
    case Shape::cloud:
      return writeCloud(file, encoding);
    case Shape::splat:
      return writeSplat(file, encoding);
  }
}

void writeCloud(std::FILE* file, Encoding encoding) {
  fmt::print(file,
             "ply\nformat {} 1.0\nelement vertex {}\nproperty float x\nproperty float y\nproperty float z\n"
             "property uchar red\nproperty uchar green\nproperty uchar blue\nend_header\n",
             formatWord(encoding), cloudPoints);
  Writer out(file, encoding);
  for (int i = 0; i < cloudPoints; ++i) {
    // A scanner's few millimetres of noise across the row and along it.
    const auto noise = [i](unsigned salt) {
      return static_cast<double>(((static_cast<unsigned>(i) + salt) * 2654435761u) >> 20) / 4096.0 - 0.5;
    };
    const double x = 0.005 * (i % cloudColumns + noise(1)), y = 0.005 * (i / cloudColumns + noise(7));
    const double z = 0.4 * std::sin(3.0 * x) * std::cos(5.0 * y) + 0.1 * std::sin(17.0 * x + 11.0 * y);
    for (double value : {x, y, z}) out.real(static_cast<float>(value));
    for (std::uint32_t channel : {i % 256u, (i / 256) % 256u, 128u}) out.integer(channel, 1);
    out.endLine();
  }
}

// Reads the file through once. The figures are for files in the page cache, and the system
// may have dropped a file that no benchmark read for a while.
void warm(const std::filesystem::path& path) {
  File file(std::fopen(path.string().c_str(), "rb"), &std::fclose);
  if (!file) throw std::runtime_error("cannot read " + path.string());
  std::vector<char> block(std::size_t{1} << 20);
  while (std::fread(block.data(), 1, block.size(), file.get()) == block.size()) {
  }
}

}  // namespace

const char* orderName(FaceOrder order) {
  switch (order) {
    case FaceOrder::sorted:
      return "sorted";
    case FaceOrder::reversed:
      return "reversed";
    case FaceOrder::blocks:
      return "blocks";
    case FaceOrder::groups:
      return "groups";
    case FaceOrder::random:
      return "random";
  }
  return "";
}

std::string plyFile(Shape shape, Encoding encoding, FaceOrder order) {
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / "meshport-bench";
  std::filesystem::create_directories(folder);
  // The sorted files keep the names they always had.
  const std::string ordered = order == FaceOrder::sorted ? "" : fmt::format("_{}", orderName(order));
  const std::string name = fmt::format("{}{}_{}_v2.ply", shapeName(shape), ordered, formatWord(encoding));
  const std::filesystem::path path = folder / name;
  if (std::filesystem::exists(path)) {
    warm(path);
    return path.string();
  }
  const std::filesystem::path partial = folder / (name + ".partial");
  {
    File file(std::fopen(partial.string().c_str(), "wb"), &std::fclose);
    if (!file) throw std::runtime_error("cannot write " + partial.string());
    writeShape(file.get(), shape, encoding, order);
  }
  // Renamed only when complete, so an interrupted run never leaves a short file behind.
  std::filesystem::rename(partial, path);
  return path.string();
}

base::vector<std::uint32_t> meshIndices(FaceOrder order) {
  base::vector<std::uint32_t> indices;
  indices.reserve(std::size_t(meshTriangles) * 3);
  for (const std::uint32_t f : faceSequence(order)) {
    for (std::uint32_t index : meshFace(f)) indices.push_back(index);
  }
  return indices;
}

scene::SceneFactory& plugins() {
  static scene::SceneFactory factory;
  static const bool loaded = [] {
    factory.reloadPlugins();
    return true;
  }();
  static_cast<void>(loaded);
  return factory;
}

}  // namespace bench
