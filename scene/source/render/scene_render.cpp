#include "scene_render.h"

#include "b_exception.h"
#include "b_threads.h"
#include "render_camera.h"
#include "render_mesh.h"
#include "render_target.h"
#include "scene_index_delta.h"
#include "scene_mesh.h"
#include "scene_schema.h"

#include <fmt/format.h>

#include <algorithm>
#include <deque>
#include <vector>

namespace scene {
namespace {

constexpr std::pair<std::string_view, ViewDirection> viewNames[] = {
    {"iso", ViewDirection::iso},       {"front", ViewDirection::front}, {"back", ViewDirection::back},
    {"left", ViewDirection::left},     {"right", ViewDirection::right}, {"top", ViewDirection::top},
    {"bottom", ViewDirection::bottom},
};

// Surfaces without colours of their own: a light grey that shows on dark and light pages.
constexpr render::Rgb neutral{0.75f, 0.75f, 0.78f};

// The colour of the scene's first material that has one, else the neutral grey.
render::Rgb plainColour(const base::PluginFactory& scene) {
  for (const base::ref<base::IPlugin>& object : scene.objects()) {
    if (!object || object->mapType() != principalMaterial_schema::typeName()) continue;
    if (const auto* colour = object->findAttribute<base::base_vec3<float>>(principalMaterial_schema::color())) {
      return {colour->x, colour->y, colour->z};
    }
  }
  return neutral;
}

// The threads a drawing may use: the options' count, else the process default.
unsigned threadsFor(const RenderOptions& options) { return options.threads ? options.threads : base::defaultThreads(); }

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The mesh's own positions (not those of a link) when no other of `meshes` draws from them,
// for a drawing that may use them up.
std::span<base::base_vec3<float>> spentPositions(const base::AttribMap& mesh, const std::deque<MeshView>& meshes) {
  // Only renderSceneInPlace asks, whose caller handed over the scene to be changed.
  auto* own = const_cast<base::vector<base::base_vec3<float>>*>(
      listMember<base::base_vec3<float>>(mesh, mesh_schema::positions()));
  if (!own || own->empty()) return {};
  const auto drawnFrom = [&](const MeshView& view) { return view.positions().data() == own->data(); };
  if (std::count_if(meshes.begin(), meshes.end(), drawnFrom) != 1) return {};
  return *own;
}

// The picture of the scene's meshes; with `spend`, their own positions may be used up.
Image draw(const base::PluginFactory& scene, const RenderOptions& options, bool spend) {
  if (options.size < minImageSize || options.size > maxImageSize) {
    base::raise<base::invalid_argument>(
        "scene::renderScene", fmt::format("size {} (the image's side must be from {} to {} pixels)", options.size,
                                          minImageSize, maxImageSize));
  }
  std::deque<MeshView> meshes;
  const std::vector<const base::AttribMap*> maps = meshesIn(scene);
  std::vector<render::Bounds> meshBounds;
  render::Bounds bounds;
  const unsigned threads = threadsFor(options);
  for (const base::AttribMap* mesh : maps) {
    meshBounds.emplace_back().add(meshes.emplace_back(*mesh).positions(), threads);
    bounds.add(meshBounds.back());
  }
  render::Target target(2 * options.size);
  if (!bounds.empty()) {
    const render::Camera camera(bounds, options.view, target.side());
    const render::Rgb plain = plainColour(scene);
    for (std::size_t i = 0; i < meshes.size(); ++i) {
      const std::span<base::base_vec3<float>> spent =
          spend ? spentPositions(*maps[i], meshes) : std::span<base::base_vec3<float>>();
      render::drawMesh(target, threads, camera, meshes[i], meshBounds[i], plain, spent);
    }
  }
  return target.resolve(options.background, threads);
}

}  // namespace

std::optional<ViewDirection> viewDirectionNamed(std::string_view name) {
  for (const auto& [text, view] : viewNames) {
    if (text == name) return view;
  }
  return std::nullopt;
}

std::optional<std::array<std::uint8_t, 3>> backgroundNamed(std::string_view text) {
  if (text.size() != 7 || text[0] != '#') return std::nullopt;
  std::array<std::uint8_t, 3> colour{};
  for (std::size_t c = 0; c < 3; ++c) {
    const int high = hexDigit(text[1 + 2 * c]), low = hexDigit(text[2 + 2 * c]);
    if (high < 0 || low < 0) return std::nullopt;
    colour[c] = static_cast<std::uint8_t>(high * 16 + low);
  }
  return colour;
}

Image renderScene(const base::PluginFactory& scene, const RenderOptions& options) {
  return draw(scene, options, false);
}

Image renderSceneInPlace(base::PluginFactory& scene, const RenderOptions& options) {
  for (const base::ref<base::IPlugin>& object : scene.objects()) {
    if (object && object->mapType() == mesh_schema::typeName()) {
      decodeIndexDeltas(*object, threadsFor(options));
    }
  }
  return draw(scene, options, true);
}

}  // namespace scene
