/*
 * Writes the mesh objects of a scene as PLY files. Parameters are read at export time from the map
 * given at construction. optionsOf turns the flags into ExportOptions, each falling back to the
 * same default that getParameters sets. exportScene selects the meshes, merges them when asked,
 * and builds a MeshLayout for each that writePlyFile writes to pathOf(path, k). Every failure is
 * re-raised as a base::exception whose text starts with the target file's name.
 */
#include "ply_exporter.h"

#include "b_attrib_array.h"
#include "b_exception.h"
#include "b_fs.h"
#include "b_log.h"
#include "ply_mesh_layout.h"
#include "scene_mesh.h"
#include "scene_schema.h"

#include <fmt/format.h>

namespace ply {
namespace {

using scene::sceneExporter_schema;

// The exporter's own parameters, beside the schema's; interned once.
struct OwnParameters {
  // Interned once, on the first call to own(), because it is a function-local static.
  base::name_id bigEndian = base::intern("exportBigEndian");
  base::name_id materials = base::intern("exportMaterials");
  base::name_id customProperties = base::intern("exportCustomProperties");
  base::name_id mergeMeshes = base::intern("exportMergeMeshes");
};
const OwnParameters& own() {
  static const OwnParameters names;
  return names;
}

// An absent parameter takes `otherwise`, so a map without the exporter's members exports with the
// defaults.
bool flag(const base::AttribMap& parameters, base::name_id name, bool otherwise) {
  const bool* value = parameters.findAttribute<bool>(name);
  return value ? *value : otherwise;
}

ExportOptions optionsOf(const base::AttribMap& parameters) {
  ExportOptions options;
  const bool binary = flag(parameters, sceneExporter_schema::exportBinary(), true);
  const bool big = flag(parameters, own().bigEndian, false);
  // Endianness only matters for binary output: with exportBinary false the result is ASCII,
  // whatever exportBigEndian says.
  options.encoding = !binary ? Encoding::ascii : big ? Encoding::binaryBigEndian : Encoding::binaryLittleEndian;
  options.colors = flag(parameters, sceneExporter_schema::exportColors(), true);
  options.textureCoordinates = flag(parameters, sceneExporter_schema::exportTextureCoordinates(), true);
  options.edges = flag(parameters, sceneExporter_schema::exportEdges(), true);
  options.materials = flag(parameters, own().materials, true);
  options.customProperties = flag(parameters, own().customProperties, true);
  return options;
}

// Whether the mesh has faces, strips or edges: anything but points.
bool hasSurface(const base::AttribMap& mesh) {
  const base::AttribArray* primitives = scene::findArrayMember(mesh, scene::mesh_schema::primitives());
  // A null primitives array ends the loop at once, so a mesh without primitives counts as points
  // only.
  for (std::uint32_t k = 0; primitives && k < primitives->size(); ++k) {
    const base::AttribMap* primitive = scene::mapAt(*primitives, k);
    // A primitive without indexCount counts as zero corners. One primitive with corners is enough.
    if (primitive &&
        scene::valueOf<std::uint32_t>(*primitive, scene::meshPrimitive_schema::indexCount()).value_or(0) > 0) {
      return true;
    }
  }
  return false;
}

// The path of the k-th file of an export to `path`: `path` itself, then name-1.ply, ...
std::string pathOf(std::string_view path, std::size_t k) {
  if (k == 0) return std::string(path);
  const std::size_t slash = path.find_last_of("/\\");
  const std::size_t dot = path.find_last_of('.');
  // The extension starts at the last dot only when that dot lies after the last separator.
  // "out/a.ply" with k 2 gives "out/a-2.ply", while "out.d/a" has no extension and gives
  // "out.d/a-2".
  const std::size_t stem =
      dot != std::string_view::npos && (slash == std::string_view::npos || dot > slash) ? dot : path.size();
  return fmt::format("{}-{}{}", path.substr(0, stem), k, path.substr(stem));
}

}  // namespace

void PLYExporter::getParameters(base::AttribMap& parameters) {
  parameters.attribute<bool>(sceneExporter_schema::exportBinary(), true);
  parameters.attribute<bool>(own().bigEndian, false);
  parameters.attribute<bool>(sceneExporter_schema::exportColors(), true);
  parameters.attribute<bool>(sceneExporter_schema::exportTextureCoordinates(), true);
  parameters.attribute<bool>(sceneExporter_schema::exportEdges(), true);
  parameters.attribute<bool>(sceneExporter_schema::exportPoints(), true);
  parameters.attribute<bool>(own().materials, true);
  parameters.attribute<bool>(own().customProperties, true);
  parameters.attribute<bool>(own().mergeMeshes, false);
  parameters.setMapType(sceneExporter_schema::typeName());
}

bool PLYExporter::exportScene(base::PluginFactory& scene, std::string_view path) {
  const ExportOptions options = optionsOf(m_parameters);
  // With exportPoints false, meshes without any surface primitive are left out before any file is
  // written.
  const bool points = flag(m_parameters, sceneExporter_schema::exportPoints(), true);
  std::vector<const base::AttribMap*> meshes;
  for (const base::ref<base::IPlugin>& object : scene.objects()) {
    if (object && object->mapType() == scene::mesh_schema::typeName() && (points || hasSurface(*object))) {
      meshes.push_back(object.get());
    }
  }
  if (meshes.empty()) {
    base::raise<base::exception>("ply::PLYExporter::exportScene",
                                 fmt::format("{}: the scene holds no mesh to write", path));
  }
  // One file per mesh unless asked: each file then holds its mesh as it is, whatever the
  // others hold, and a scene of one mesh (every PLY import gives one) writes exactly `path`.
  std::unique_ptr<base::AttribMap> merged;
  // Merging only happens with two or more meshes. A single mesh is always written as it is.
  if (meshes.size() > 1 && flag(m_parameters, own().mergeMeshes, false)) {
    try {
      merged = mergedMesh(meshes);
    } catch (const base::exception& error) {
      // mergedMesh's own error text gets the path in front, matching the per-file errors below.
      base::raise<base::exception>("ply::PLYExporter::exportScene", fmt::format("{}: {}", path, error.what()));
    }
    // `merged` owns the combined mesh and outlives the loop, which holds only its raw pointer.
    meshes = {merged.get()};
  }
  for (std::size_t k = 0; k < meshes.size(); ++k) {
    // k 0 writes `path` itself, so one mesh writes exactly the requested file.
    const std::string target = pathOf(path, k);
    base::log().message(base::logScene, base::logDebug, "Writing mesh {} to '{}'.", k, target);
    try {
      const MeshLayout layout(*meshes[k], options);
      const std::string comments[] = {"written by Meshport"};
      writePlyFile(target, options.encoding, layout.elements(), comments);
    } catch (const base::exception& error) {
      const std::string_view what = error.what();
      // An error whose text already starts with this file's name is rethrown unchanged, so the
      // prefix never appears twice.
      if (what.starts_with(target + ": ")) throw;
      base::raise<base::exception>("ply::PLYExporter::exportScene", fmt::format("{}: {}", target, what));
    }
  }
  // Every failure throws, so reaching here means each target file was written.
  return true;
}

}  // namespace ply
