#include "b_exception.h"
#include "scene_image.h"

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO
#include <stb_image_write.h>

namespace scene {

std::vector<std::uint8_t> encodePng(const Image& image) {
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
