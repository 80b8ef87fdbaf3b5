#pragma once

#include <cstdint>
#include <vector>

namespace scene {

/// An image of 8-bit RGBA pixels, row after row from the top, not premultiplied.
struct Image {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgba;  ///< 4 bytes per pixel
  bool blank = true;               ///< nothing was drawn: the pixels are the background alone
};

/// The image as a PNG file's bytes (8-bit RGBA). Throws base::exception when the encoder
/// fails (an image whose bytes do not match its size).
std::vector<std::uint8_t> encodePng(const Image& image);

}  // namespace scene
