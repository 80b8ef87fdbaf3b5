#pragma once

#include "b_plugin_factory.h"
#include "scene_image.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace scene {

/// Where the camera looks from: `iso` from the (+X, +Y, +Z) corner, the others from the side
/// they name (+Z is the front, +Y the top, +X the right). +Y is up except from the top and
/// the bottom, where -Z and +Z are.
enum class ViewDirection : std::uint8_t { iso, front, back, left, right, top, bottom };

/// The direction named `name` ("iso", "front", ...); none for another text.
std::optional<ViewDirection> viewDirectionNamed(std::string_view name);

/// A solid background colour from "#rrggbb"; none for another text.
std::optional<std::array<std::uint8_t, 3>> backgroundNamed(std::string_view text);

/// The smallest and the largest image side renderScene draws.
inline constexpr std::uint32_t minImageSize = 8;
inline constexpr std::uint32_t maxImageSize = 4096;

/// How renderScene draws.
struct RenderOptions {
  std::uint32_t size = 512;  ///< the image's width and height in pixels, minImageSize..maxImageSize
  ViewDirection view = ViewDirection::iso;
  /// A solid background; none draws it transparent.
  std::optional<std::array<std::uint8_t, 3>> background;
  /// Threads that large meshes are drawn on; 0 takes the process default
  /// (base::defaultThreads). The pixels are the same for every count.
  unsigned threads = 0;
};

/// A picture of every mesh of `scene` (a factory holding an imported scene): triangles lit by
/// one light and shaded by the mesh's normals (face normals when it has none), back faces in
/// a darker tone, coloured by the first colour set, else by the first material's colour, else
/// grey; meshes without faces or edges as discs at their points; edges as lines. The camera
/// frames the finite positions of all meshes. The same scene gives the same pixels on every
/// platform. A scene without meshes or positions gives the background. Throws
/// base::invalid_argument for a size outside minImageSize..maxImageSize.
Image renderScene(const base::PluginFactory& scene, const RenderOptions& options);

/// renderScene for a scene the caller needs for nothing else: the faces of its meshes are
/// decoded in place first (the same faces, no longer delta-encoded) and drawn from there,
/// not from copies of them; and the positions of a mesh lit by its normals may be left
/// holding the drawing's working values. The same pixels, without the copies' memory and time.
Image renderSceneInPlace(base::PluginFactory& scene, const RenderOptions& options);

}  // namespace scene
