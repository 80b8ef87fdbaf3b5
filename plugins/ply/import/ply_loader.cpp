/*
 * Implements the PLY importer's entry points: the parameters, the format check, the interface
 * lookup, and importScene, which reads a file into a new mesh and then wraps the mesh in a root
 * node and a scene. importScene copies the parameter attributes into members and clears the
 * per-import lists. It then opens the file behind a progress stream and passes it to readFile with
 * this object as the receiver, whose element and property methods fill the mesh. After reading it
 * closes the last element, records an early end, finishes the primitives, encodes index deltas in
 * face order, creates the materials and builds the scene. A read that throws or a failed header
 * removes the mesh created beforehand from the factory again.
 */
#include "ply_loader.h"

#include "b_box.h"
#include "b_exception.h"
#include "b_fs.h"
#include "b_plugin_attribute.h"
#include "b_progress.h"
#include "b_timecode.h"
#include "scene_import_report.h"
#include "scene_index_delta.h"
#include "scene_mesh.h"
#include "scene_schema.h"

#include <fmt/format.h>

#include <limits>

namespace ply {
namespace {

using scene::mesh_schema;
using scene::meshPrimitive_schema;
using scene::node_schema;
using scene::scene_schema;
using scene::sceneImporter_schema;

// Not one of the seven parameters: tests turn the column plans off with it to compare both
// paths of the reader.
base::name_id columnPlansParameter() {
  static const base::name_id name = base::intern("plyColumnPlans");
  return name;
}

// Beside the seven: keeps the properties that no semantic claims (ply_custom_properties.cpp).
base::name_id customPropertiesParameter() {
  static const base::name_id name = base::intern("importCustomProperties");
  return name;
}

// The box of the positions, inverted (largest float to its negative) when there are none.
base::base_box<base::base_vec3<double>> boundsOf(const base::vector<base::base_vec3<float>>* positions) {
  // low starts at the largest float and high at its negative, so the first position sets both; a
  // null or empty list leaves the box inverted, with low above high.
  constexpr float largest = std::numeric_limits<float>::max();
  base::base_vec3<float> low{largest, largest, largest};
  base::base_vec3<float> high{-largest, -largest, -largest};
  for (std::size_t i = 0; positions && i < positions->size(); ++i) {
    const base::base_vec3<float>& p = (*positions)[i];
    // Written so that a component that is not a number changes nothing.
    if (p.x < low.x) low.x = p.x;
    if (p.y < low.y) low.y = p.y;
    if (p.z < low.z) low.z = p.z;
    if (p.x > high.x) high.x = p.x;
    if (p.y > high.y) high.y = p.y;
    if (p.z > high.z) high.z = p.z;
  }
  // The float extremes are widened into the double box the mesh and root node store.
  return {{low.x, low.y, low.z}, {high.x, high.y, high.z}};
}

}  // namespace

PLYImporter::PLYImporter(base::PluginFactory* factory, base::IPluginDesc* descriptor, std::uint32_t index)
    : SceneImportPlugin(factory, descriptor, index) {}

PLYImporter::~PLYImporter() = default;

base::IPluginInterface* PLYImporter::queryInterface(base::name_id name) const {
  // This const method returns the exporter member as a mutable pointer; any other name,
  // "ISceneImporter" included, is answered by the base class.
  if (name == scene::sceneExporterInterface()) return const_cast<PLYExporter*>(&m_exporter);
  return SceneImportPlugin::queryInterface(name);
}

bool PLYImporter::canImport(std::string_view path) {
  // A failed open is not caught here, so its exception reaches the caller.
  base::Stream stream = base::fs::master().open(path, base::fs::openForReading);
  return startsLikePly(stream);
}

void PLYImporter::getParameters(base::AttribMap& parameters) {
  parameters.attribute<bool>(sceneImporter_schema::importMeshes(), true);
  parameters.attribute<bool>(sceneImporter_schema::importTriangulateMeshes(), false);
  parameters.attribute<bool>(sceneImporter_schema::importColors(), true);
  parameters.attribute<bool>(sceneImporter_schema::importTextureCoordinates(), true);
  // importNormals is an 8-bit value, not a flag, with default 2.
  parameters.attribute<std::uint8_t>(sceneImporter_schema::importNormals(), 2);
  parameters.attribute<bool>(sceneImporter_schema::importMaterials(), true);
  parameters.attribute<bool>(sceneImporter_schema::importPoints(), true);
  // Eight attributes are set: the seven schema parameters and the custom-properties switch.
  // plyColumnPlans is not among them, so importScene finds it only when a caller adds it.
  parameters.attribute<bool>(customPropertiesParameter(), false);
  parameters.setMapType(sceneImporter_schema::typeName());
}

base::ref<base::IPlugin> PLYImporter::createRequired(base::PluginFactory& factory, base::name_id type) {
  // The null check turns a failed creation into an exception that names the missing type.
  base::ref<base::IPlugin> object =
      factory.create(type, base::PluginFactory::createOrNull | base::PluginFactory::reportFailure);
  if (!object) {
    base::raise<base::exception>("ply::PLYImporter::importScene",
                                 fmt::format("the scene has no type '{}', which a PLY import needs", base::text(type)));
  }
  return object;
}

bool PLYImporter::importScene(base::PluginFactory& factory, std::string_view path) {
  // These run first, so the members hold this import's settings before any element is read.
  syncAttribute(sceneImporter_schema::importMeshes(), m_importMeshes);
  syncAttribute(sceneImporter_schema::importTriangulateMeshes(), m_importTriangulateMeshes);
  syncAttribute(sceneImporter_schema::importColors(), m_importColors);
  syncAttribute(sceneImporter_schema::importTextureCoordinates(), m_importTextureCoordinates);
  syncAttribute(sceneImporter_schema::importNormals(), m_importNormals);
  syncAttribute(sceneImporter_schema::importMaterials(), m_importMaterials);
  syncAttribute(sceneImporter_schema::importPoints(), m_importPoints);
  syncAttribute(customPropertiesParameter(), m_importCustomProperties);
  // Changes the column plans only when the attribute exists; otherwise the previous value, true by
  // default, stays.
  if (const bool* plans = findAttribute<bool>(columnPlansParameter())) m_columnPlans = *plans;

  // Per-import state is cleared so that nothing points into, or reorders, the lists of a previous
  // import's mesh.
  m_positionsList = nullptr;
  m_normalsList = nullptr;
  m_indicesList = nullptr;
  m_vcountsList = nullptr;
  m_customLists.clear();
  m_faceReorders.clear();
  m_faceChannels.clear();
  m_namesRead.clear();
  const base::Stream file = base::fs::master().open(path, base::fs::openForReading);
  // m_sized drives initialCount: with a size, each element's lists are made at its declared count
  // up front; without one, they grow as data arrives.
  m_sized = file.has(base::capSize);
  base::Stream stream = base::progressStream(file, fmt::format("Importing {}", path));
  // The mesh is made before reading because the receiver methods write into it element by element.
  m_currentMesh = createRequired(factory, mesh_schema::typeName());

  Header header;
  ReadResult read;
  try {
    read = readFile(header, stream, *this);
  } catch (...) {
    // The data could not be read (damaged compressed data, say): the import fails whole.
    factory.remove(m_currentMesh->index());
    // Rethrown unchanged, so the caller sees the reader's own exception.
    throw;
  }
  // Runs before the header check, so the element the reader had open is closed even when the read
  // stopped early.
  finishElement();
  if (read == ReadResult::headerFailed) {
    // Nothing of a file whose header fails is imported: its empty mesh goes again.
    factory.remove(m_currentMesh->index());
    base::raise<base::exception>("ply::PLYImporter::importScene", fmt::format("{}: {}", path, read.cause));
  }
  if (read == ReadResult::bodyEndedEarly) {
    // The import carries on with what was read; the element, the instances read and the instances
    // declared go to the report.
    scene::markIncomplete(*this, read.element, read.instancesRead, read.instancesDeclared);
  }
  scene::markNamesRead(*this, m_namesRead);
  finishPrimitives();
  base::log().message(base::logScene, base::logDebug, "Encoding the index deltas.");
  encodeWithFaceOrder();
  base::log().message(base::logScene, base::logDebug, "Building the scene.");
  createMaterials(factory);
  buildScene(factory);
  return true;
}

void PLYImporter::finishPrimitives() {
  // Face-varying index channels are padded to the whole index list before primitives are examined.
  padFaceChannels();
  base::AttribArray& primitives = scene::arrayMember(*m_currentMesh, mesh_schema::primitives());
  // A mesh with no primitives gets one, with vertex count 1 and topology 0.
  if (primitives.size() == 0) {
    base::AttribMap& points = scene::appendMap(primitives);
    points.attribute<std::uint16_t>(meshPrimitive_schema::vcounts(), 1);
    points.attribute<std::uint8_t>(meshPrimitive_schema::topology(), 0);
    return;
  }
  // A count list whose counts are all one non-zero value becomes that single value.
  for (std::uint32_t i = 0; i < primitives.size(); ++i) {
    base::AttribMap* primitive = scene::mapAt(primitives, i);
    const scene::FaceCounts counts = primitive ? scene::faceCountsOf(*primitive) : scene::FaceCounts{};
    if (!counts.perFace || counts.perFace->empty()) continue;
    const std::uint16_t first = counts.perFace->front();
    // Counts 3,3,3 become vcounts 3; counts 3,4,3 or 0,0,0 keep their per-face list.
    if (first == 0 ||
        std::any_of(counts.perFace->begin(), counts.perFace->end(), [first](auto n) { return n != first; })) {
      continue;
    }
    primitive->attribute<std::uint16_t>(meshPrimitive_schema::vcounts(), first);
  }
}

void PLYImporter::buildScene(base::PluginFactory& factory) {
  // A null positions list gives the inverted box from boundsOf, which both the mesh and the root
  // node receive.
  const base::base_box<base::base_vec3<double>> bounds = boundsOf(m_positionsList);
  m_currentMesh->attribute(mesh_schema::bounds(), bounds);

  base::ref<base::IPlugin> root = createRequired(factory, node_schema::typeName());
  root->attribute<base::string>(node_schema::name(), "root");
  root->attribute(node_schema::bounds(), bounds);
  // The root's only child is the mesh, and the scene below refers to the root.
  root->attribute(node_schema::children(), base::vector<base::ref<base::IPlugin>>{m_currentMesh});

  base::ref<base::IPlugin> sceneObject = createRequired(factory, scene_schema::typeName());
  sceneObject->attribute<base::string>(scene_schema::name(), "scene");
  sceneObject->attribute(scene_schema::root(), root);
  sceneObject->attribute<std::uint8_t>(scene_schema::upAxis(), 1);
  sceneObject->attribute(scene_schema::time(), base::TimeCode{});
  sceneObject->attribute<bool>(node_schema::isLayer(), true);
}

}  // namespace ply
