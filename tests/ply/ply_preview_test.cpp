// Pictures of imported files: every file that imports draws (the repository's test files, the
// corpus of files from other tools and random files), and a few draw as their recorded golden
// pictures. MESHPORT_RECORD_PREVIEWS=1 records the golden pictures again.

#include "b_exception.h"
#include "log_capture.h"
#include "ply_generator.h"
#include "scene_import.h"
#include "scene_index_delta.h"
#include "scene_mesh_view.h"
#include "scene_render.h"

#define STB_IMAGE_IMPLEMENTATION
#include <stb_image.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace stdfs = std::filesystem;

const stdfs::path goldenFolder = stdfs::path(MESHPORT_TEST_DATA) / "preview";

scene::Image draw(const testing_support::ImportedScene& imported, scene::ViewDirection view, bool solid,
                  std::uint32_t size) {
  scene::RenderOptions options;
  options.size = size;
  options.view = view;
  if (solid) options.background = std::array<std::uint8_t, 3>{0x20, 0x20, 0x20};
  return scene::renderScene(*imported.scene, options);
}

void writePng(const scene::Image& image, const stdfs::path& path) {
  const std::vector<std::uint8_t> png = scene::encodePng(image);
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
}

// The image in a PNG file; empty when there is none or it does not decode.
scene::Image readPng(const stdfs::path& path) {
  int width = 0, height = 0, channels = 0;
  std::unique_ptr<stbi_uc, void (*)(void*)> pixels(stbi_load(path.string().c_str(), &width, &height, &channels, 4),
                                                   stbi_image_free);
  scene::Image image;
  if (!pixels) return image;
  image.width = static_cast<std::uint32_t>(width);
  image.height = static_cast<std::uint32_t>(height);
  image.rgba.assign(pixels.get(), pixels.get() + std::size_t(width) * std::size_t(height) * 4);
  return image;
}

// How many pixels differ by more than a few levels in some channel.
std::size_t differingPixels(const scene::Image& a, const scene::Image& b) {
  std::size_t differing = 0;
  for (std::size_t i = 0; i < a.rgba.size(); i += 4) {
    for (std::size_t c = 0; c < 4; ++c) {
      if (std::abs(int(a.rgba[i + c]) - int(b.rgba[i + c])) > 8) {
        ++differing;
        break;
      }
    }
  }
  return differing;
}

struct Golden {
  const char* file;  ///< under the repository's root
  scene::ViewDirection view;
  bool solid;
  const char* name;
};

const Golden goldens[] = {
    {"data/samples/textured_cube.ply", scene::ViewDirection::iso, true, "textured_cube"},
    {"data/samples/textured_cube.ply", scene::ViewDirection::front, false, "textured_cube_front_transparent"},
    {"tests/data/ply/valid/ascii_tetrahedron_normals_colors.ply", scene::ViewDirection::iso, true, "tetrahedron"},
    {"tests/data/ply/valid/binary_be_tristrips_material.ply", scene::ViewDirection::front, true, "tristrips_material"},
    {"tests/data/ply/valid/ascii_faces_and_edges.ply", scene::ViewDirection::iso, true, "faces_and_edges"},
    {"tests/data/ply/valid/ascii_points_rgba_float.ply", scene::ViewDirection::left, true, "points"},
    {"tests/data/ply/valid/ascii_face_texcoords_colors.ply", scene::ViewDirection::iso, true, "face_colours"},
};

TEST(Preview, FilesDrawAsTheirGoldenPictures) {
  const char* record = std::getenv("MESHPORT_RECORD_PREVIEWS");
  const bool recording = record && std::string(record) == "1";
  const stdfs::path root = stdfs::path(MESHPORT_TEST_DATA).parent_path().parent_path();
  for (const Golden& golden : goldens) {
    const testing_support::ImportedScene imported = testing_support::importFile((root / golden.file).string());
    ASSERT_TRUE(imported.loaded) << golden.file;
    const scene::Image image = draw(imported, golden.view, golden.solid, 96);
    const stdfs::path path = goldenFolder / (std::string(golden.name) + ".png");
    if (recording) {
      writePng(image, path);
      continue;
    }
    const scene::Image expected = readPng(path);
    const bool same = expected.width == image.width && expected.height == image.height &&
                      differingPixels(expected, image) <= image.rgba.size() / 4 / 200;
    if (!same) {
      // For a person to look at beside the golden picture.
      const stdfs::path actual = goldenFolder / (std::string(golden.name) + ".actual.png");
      writePng(image, actual);
      ADD_FAILURE() << golden.name << " differs from " << path << "; the picture drawn now is " << actual;
    }
  }
  if (recording) GTEST_SKIP() << "recorded the golden pictures in " << goldenFolder;
}

// Draws every scene the import of `path` gives; a file that does not import is skipped.
void drawsIfItImports(const std::string& path) {
  testing_support::ImportedScene imported;
  try {
    imported = testing_support::importFile(path);
  } catch (const base::exception&) {
    return;
  }
  if (!imported.loaded) return;
  scene::Image copied;
  ASSERT_NO_THROW(copied = draw(imported, scene::ViewDirection::iso, false, 24)) << path;
  // Drawing in place decodes the faces where they are: the same pixels, and the same faces
  // for anyone who reads the scene afterwards.
  std::vector<base::vector<std::uint32_t>> faces;
  for (const base::AttribMap* mesh : scene::meshesIn(*imported.scene)) faces.push_back(scene::decodedIndices(*mesh));
  scene::RenderOptions options;
  options.size = 24;
  EXPECT_EQ(scene::renderSceneInPlace(*imported.scene, options).rgba, copied.rgba) << path;
  std::size_t next = 0;
  for (const base::AttribMap* mesh : scene::meshesIn(*imported.scene))
    EXPECT_EQ(scene::decodedIndices(*mesh), faces[next++]) << path;
}

TEST(Preview, EveryFileThatImportsDraws) {
  testing_support::LogCapture quiet;
  std::vector<stdfs::path> folders = {stdfs::path(MESHPORT_DATA_DIR) / "samples"};
  for (const char* folder : {"valid", "invalid", "regressions"}) {
    folders.push_back(stdfs::path(MESHPORT_TEST_DATA) / "ply" / folder);
  }
  if (stdfs::is_directory(stdfs::path(MESHPORT_CORPUS) / "files"))
    folders.push_back(stdfs::path(MESHPORT_CORPUS) / "files");
  std::size_t files = 0;
  for (const stdfs::path& folder : folders) {
    for (const auto& entry : stdfs::directory_iterator(folder)) {
      drawsIfItImports(entry.path().string());
      ++files;
    }
  }
  EXPECT_GT(files, 50u);
  for (std::uint64_t seed = 1; seed <= 60; ++seed) {
    const testing_support::GeneratedFile file = testing_support::randomValidFile(seed);
    const testing_support::TemporaryFile written("random.ply", file.bytes);
    drawsIfItImports(written.path());
  }
}

}  // namespace
