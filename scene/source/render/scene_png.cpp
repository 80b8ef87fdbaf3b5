#include "b_exception.h"
#include "b_stream.h"
#include "b_threads.h"
#include "scene_image.h"

#include <cstdlib>
#include <cstring>

namespace {

// stb_image_write's own deflate is slow; zlib's, which base1 carries, looking for runs only
// is faster again on rendered pictures filtered by their left neighbours (2.8 ms against
// 6.7 ms at level 3 for a busy 512 x 512 picture), and as small there; simple pictures come
// out larger, but they are small anyway. stb frees what this returns with free().
unsigned char* deflateForPng(unsigned char* data, int length, int* packedLength, int) {
  try {
    const std::vector<std::uint8_t> packed = base::deflateBytes({data, static_cast<std::size_t>(length)}, /*level=*/1,
                                                                base::DeflateSearch::runs, base::defaultThreads());
    auto* copy = static_cast<unsigned char*>(std::malloc(packed.size()));
    if (!copy) return nullptr;
    std::memcpy(copy, packed.data(), packed.size());
    *packedLength = static_cast<int>(packed.size());
    return copy;
  } catch (const std::exception&) {
    return nullptr;  // the encoder then fails, and encodePng says so
  }
}

}  // namespace

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO
#define STBIW_ZLIB_COMPRESS deflateForPng
#include <stb_image_write.h>

namespace scene {
namespace {

// Every row filtered by its left neighbour: as small as stb's pick of a filter per row for
// rendered pictures, in half the time. Set once, before any encode.
const bool filterChosen = (stbi_write_force_png_filter = 1, true);

}  // namespace

std::vector<std::uint8_t> encodePng(const Image& image) {
  static_cast<void>(filterChosen);
  if (image.rgba.size() != std::size_t{image.width} * image.height * 4 || image.width == 0 || image.height == 0) {
    base::raise<base::exception>("scene::encodePng", "an image whose pixels do not match its size");
  }
  std::vector<std::uint8_t> bytes;
  const auto append = [](void* context, void* data, int size) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(context);
    const auto* begin = static_cast<const std::uint8_t*>(data);
    out->insert(out->end(), begin, begin + size);
  };
  if (!stbi_write_png_to_func(append, &bytes, static_cast<int>(image.width), static_cast<int>(image.height),
                              /*comp=*/4, image.rgba.data(), static_cast<int>(image.width * 4))) {
    base::raise<base::exception>("scene::encodePng", "the PNG encoder failed");
  }
  return bytes;
}

}  // namespace scene
