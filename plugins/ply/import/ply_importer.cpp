/*
 * Connects the PLY reader to the scene import plugin interface. Parameters get their defaults in
 * getParameters and are copied into members by importScene. importScene builds a MeshBuilder from
 * them and the file's size, runs the stored read function over a progress-reporting stream, then
 * commits the builder into the factory. A header failure raises an exception; a body that ends
 * early only marks the import incomplete, and what was read is still committed. queryInterface
 * also hands out the exporter member.
 */
#include "ply_importer.h"

#include "b_exception.h"
#include "b_fs.h"
#include "b_progress.h"
#include "b_threads.h"
#include "scene_import_report.h"
#include "scene_schema.h"

#include <fmt/format.h>

namespace ply {
namespace {

using scene::sceneImporter_schema;

// Beside the seven: keeps the properties that no semantic claims (ply_custom_properties.cpp).
base::name_id customPropertiesParameter() {
  // A function-local static, so the name is interned once, on the first call.
  static const base::name_id name = base::intern("importCustomProperties");
  return name;
}

// Threads for large elements: 0 takes the process default (base::defaultThreads).
base::name_id threadsParameter() {
  static const base::name_id name = base::intern("importThreads");
  return name;
}

}  // namespace

PLYImporter::PLYImporter(base::PluginFactory* factory, base::IPluginDesc* descriptor, std::uint32_t index,
                         ReadFunction read)
    : SceneImportPlugin(factory, descriptor, index), m_read(read) {}

base::IPluginInterface* PLYImporter::queryInterface(base::name_id name) const {
  // The exporter is a member; the const_cast lets the const query return it as a modifiable
  // interface.
  if (name == scene::sceneExporterInterface()) return const_cast<PLYExporter*>(&m_exporter);
  return SceneImportPlugin::queryInterface(name);
}

bool PLYImporter::canImport(std::string_view path) {
  base::Stream stream = base::fs::master().open(path, base::fs::openForReading);
  return startsLikePly(stream);
}

void PLYImporter::getParameters(base::AttribMap& parameters) {
  parameters.attribute<bool>(sceneImporter_schema::importMeshes(), true);
  parameters.attribute<bool>(sceneImporter_schema::importTriangulateMeshes(), false);
  parameters.attribute<bool>(sceneImporter_schema::importColors(), true);
  parameters.attribute<bool>(sceneImporter_schema::importTextureCoordinates(), true);
  // Normals take a number, but importScene only checks whether it is zero.
  parameters.attribute<std::uint8_t>(sceneImporter_schema::importNormals(), 2);
  parameters.attribute<bool>(sceneImporter_schema::importMaterials(), true);
  parameters.attribute<bool>(sceneImporter_schema::importPoints(), true);
  parameters.attribute<bool>(customPropertiesParameter(), false);
  // 0 threads leaves the choice to base::defaultThreads in importScene.
  parameters.attribute<std::uint8_t>(threadsParameter(), 0);
  parameters.setMapType(sceneImporter_schema::typeName());
}

bool PLYImporter::importScene(base::PluginFactory& factory, std::string_view path) {
  // Members are synced from the parameters before the builder copies them into its options.
  syncAttribute(sceneImporter_schema::importMeshes(), m_importMeshes);
  syncAttribute(sceneImporter_schema::importTriangulateMeshes(), m_importTriangulateMeshes);
  syncAttribute(sceneImporter_schema::importColors(), m_importColors);
  syncAttribute(sceneImporter_schema::importTextureCoordinates(), m_importTextureCoordinates);
  syncAttribute(sceneImporter_schema::importNormals(), m_importNormals);
  syncAttribute(sceneImporter_schema::importMaterials(), m_importMaterials);
  syncAttribute(sceneImporter_schema::importPoints(), m_importPoints);
  syncAttribute(customPropertiesParameter(), m_importCustomProperties);
  syncAttribute(threadsParameter(), m_importThreads);

  const base::Stream file = base::fs::master().open(path, base::fs::openForReading);
  // Only a stream that reports its size passes inputBytes; otherwise inputBytes is 0 and sized is
  // false.
  const bool sized = file.has(base::capSize);
  MeshBuilder builder({.meshes = m_importMeshes,
                       .points = m_importPoints,
                       .colours = m_importColors,
                       .textureCoordinates = m_importTextureCoordinates,
                       .normals = m_importNormals != 0,
                       .materials = m_importMaterials,
                       .triangulate = m_importTriangulateMeshes,
                       .keepCustomProperties = m_importCustomProperties,
                       .sized = sized,
                       .inputBytes = sized ? static_cast<std::uint64_t>(file.getSize()) : 0,
                       .threads = {.count = m_importThreads ? m_importThreads : base::defaultThreads()}});
  base::Stream stream = base::progressStream(file, fmt::format("Importing {}", path));
  const ReadResult read = m_read(stream, builder);
  if (read == ReadResult::headerFailed) {
    base::raise<base::exception>("ply::PLYImporter::importScene", fmt::format("{}: {}", path, read.cause));
  }
  if (read == ReadResult::bodyEndedEarly) {
    // An early end is not an error: the element and its read and declared counts are recorded, and
    // the instances read are still committed below.
    scene::markIncomplete(*this, read.element, read.instancesRead, read.instancesDeclared);
  }
  scene::markNamesRead(*this, builder.namesRead());
  builder.commit(factory);
  return true;
}

}  // namespace ply
