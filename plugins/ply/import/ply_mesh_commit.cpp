// The commit: the builder's columns become the scene's objects in one step. The mesh takes
// the columns by swapping buffers, never by copying them; its index deltas are encoded with
// the per-face kept values following their faces; then its materials, a root node and the
// scene are made. A failure on the way takes back every object the commit made.

#include "b_box.h"
#include "b_exception.h"
#include "b_log.h"
#include "b_plugin_attribute.h"
#include "b_timecode.h"
#include "ply_mesh_builder.h"
#include "scene_index_delta.h"
#include "scene_mesh.h"
#include "scene_schema.h"
#include "scene_triangulate.h"

#include <fmt/format.h>

#include <algorithm>
#include <limits>
#include <variant>

namespace ply {
namespace {

using scene::mesh_schema;
using scene::meshColorSet_schema;
using scene::meshPrimitive_schema;
using scene::meshUVSet_schema;
using scene::node_schema;
using scene::scene_schema;

constexpr std::uint32_t noFace = 0xFFFFFFFFu;

// Takes back the objects a commit put into a factory unless the commit completes: the list
// is cut back to the length it had, so the factory holds what it held before, in order.
class FactoryRollback {
 public:
  explicit FactoryRollback(base::PluginFactory& factory) : m_factory(factory), m_length(factory.objects().size()) {}
  ~FactoryRollback() {
    if (!m_completed) m_factory.truncate(m_length);
  }
  FactoryRollback(const FactoryRollback&) = delete;
  FactoryRollback& operator=(const FactoryRollback&) = delete;
  void completed() { m_completed = true; }

 private:
  base::PluginFactory& m_factory;
  std::size_t m_length;
  bool m_completed = false;
};

// `column` becomes member `name` of `map`; the column is left empty.
template <class T>
void adopt(base::AttribMap& map, base::name_id name, base::vector<T>& column) {
  map.attribute<base::vector<T>>(name, base::vector<T>()).swap(column);
}

void adoptCorners(base::AttribMap& set, CornerChannel& corners) {
  if (!corners.present) return;
  set.attribute<std::uint32_t>(meshUVSet_schema::invalidIndex(), invalidCornerIndex);
  adopt(set, meshUVSet_schema::indices(), corners.indices);
}

void adoptUVSets(base::AttribMap& mesh, std::deque<UVColumn>& sets) {
  for (UVColumn& column : sets) {
    if (column.dropped) continue;
    base::AttribMap& set = scene::appendMap(scene::arrayMember(mesh, mesh_schema::uvSets()));
    adopt(set, meshUVSet_schema::UV(), column.uv);
    adoptCorners(set, column.corners);
  }
}

void adoptColourSets(base::AttribMap& mesh, std::deque<ColourColumn>& sets) {
  for (ColourColumn& column : sets) {
    if (column.dropped) continue;
    base::AttribMap& set = scene::appendMap(scene::arrayMember(mesh, mesh_schema::colorSets()));
    switch (column.layout) {
      case ColourColumn::Layout::rgb:
        adopt(set, meshColorSet_schema::RGB(), column.rgb);
        break;
      case ColourColumn::Layout::rgba:
        adopt(set, meshColorSet_schema::RGBA(), column.rgba);
        break;
      case ColourColumn::Layout::a:
        adopt(set, meshColorSet_schema::A(), column.a);
        break;
    }
    adoptCorners(set, column.corners);
  }
}

// A face primitive whose counts are all one non-zero value stores that single value.
void adoptFaceCounts(base::AttribMap& primitive, base::vector<std::uint16_t>& vcounts) {
  const bool uniform = !vcounts.empty() && vcounts.front() != 0 &&
                       std::all_of(vcounts.begin(), vcounts.end(), [&](auto n) { return n == vcounts.front(); });
  if (uniform) {
    primitive.attribute<std::uint16_t>(meshPrimitive_schema::vcounts(), vcounts.front());
    base::release(vcounts);
  } else {
    adopt(primitive, meshPrimitive_schema::vcounts(), vcounts);
  }
}

void adoptPrimitives(base::AttribMap& mesh, std::deque<PrimitiveColumn>& columns) {
  base::AttribArray& primitives = scene::arrayMember(mesh, mesh_schema::primitives());
  if (columns.empty()) {
    // A mesh without faces, strips or edges is a point cloud.
    base::AttribMap& points = scene::appendMap(primitives);
    points.attribute<std::uint16_t>(meshPrimitive_schema::vcounts(), 1);
    points.attribute<std::uint8_t>(meshPrimitive_schema::topology(), 0);
    return;
  }
  for (PrimitiveColumn& column : columns) {
    base::AttribMap& primitive = scene::appendMap(primitives);
    primitive.attribute<std::uint32_t>(meshPrimitive_schema::indexStart(), column.indexStart);
    primitive.attribute<std::uint32_t>(meshPrimitive_schema::indexCount(), column.indexCount);
    switch (column.form) {
      case PrimitiveColumn::Form::faces:
        adoptFaceCounts(primitive, column.vcounts);
        break;
      case PrimitiveColumn::Form::strips:
        adopt(primitive, meshPrimitive_schema::ecounts(), column.ecounts);
        break;
      case PrimitiveColumn::Form::edges:
        primitive.attribute<std::uint16_t>(meshPrimitive_schema::vcounts(), 2);
        break;
      case PrimitiveColumn::Form::points:
        break;
    }
  }
}

void adoptKept(base::AttribMap& mesh, std::deque<KeptColumn>& columns) {
  for (KeptColumn& column : columns) {
    if (column.dropped) continue;
    addKeptProperty(mesh, column.origin);
    const base::string& name = column.origin.attribute;
    std::visit(
        [&](auto& values) {
          if (!column.isList) return adopt(mesh, base::intern(name), values);
          adopt(mesh, base::intern(name + ".counts"), column.counts);
          adopt(mesh, base::intern(name + ".items"), values);
        },
        column.values);
  }
}

// Entry k of the list becomes entry sources[k] of what it was; a source beyond the list gives
// a zero entry.
template <class T>
void gatherEntries(base::vector<T>& list, const base::vector<std::uint32_t>& sources) {
  base::vector<T> gathered(sources.size());
  for (std::size_t k = 0; k < sources.size(); ++k) {
    if (sources[k] < list.size()) gathered[k] = list[sources[k]];
  }
  list.swap(gathered);
}

// The same for a list property: each entry's items move with its count.
template <class T>
void gatherLists(base::vector<std::uint32_t>& counts, base::vector<T>& items,
                 const base::vector<std::uint32_t>& sources) {
  base::vector<std::uint64_t> starts(counts.size() + 1, 0);
  for (std::size_t k = 0; k < counts.size(); ++k) starts[k + 1] = starts[k] + counts[k];
  if (starts.back() != items.size()) return;
  base::vector<T> gatheredItems;
  for (const std::uint32_t from : sources) {
    if (from < counts.size()) {
      gatheredItems.insert(gatheredItems.end(), items.begin() + starts[from], items.begin() + starts[from + 1]);
    }
  }
  items.swap(gatheredItems);
  gatherEntries(counts, sources);
}

// Entry k of a kept column becomes entry sources[k].
void gatherKept(KeptColumn& column, const base::vector<std::uint32_t>& sources) {
  std::visit(
      [&](auto& values) {
        if (column.isList) return gatherLists(column.counts, values, sources);
        gatherEntries(values, sources);
      },
      column.values);
}

// The entries of a kept column for `order` (order[k] is the entry the face at k had): entries
// beyond the order stay where they are; a column shorter than the order stays as it is.
void reorderKept(KeptColumn& column, const base::vector<std::uint32_t>& order) {
  const std::size_t entries = column.isList
                                  ? column.counts.size()
                                  : std::visit([](const auto& values) { return values.size(); }, column.values);
  if (entries < order.size()) return;
  base::vector<std::uint32_t> sources(order.begin(), order.end());
  for (std::size_t k = order.size(); k < entries; ++k) sources.push_back(static_cast<std::uint32_t>(k));
  for (std::size_t k = 0; k < order.size(); ++k) {
    if (sources[k] >= entries) sources[k] = static_cast<std::uint32_t>(k);
  }
  gatherKept(column, sources);
}

// Calls each(offset, n) for every face of the primitive's range, in stored order.
template <class Each>
void forEachFaceOf(const base::AttribMap& primitive, Each each) {
  const scene::FaceCounts counts = scene::faceCountsOf(primitive);
  std::uint32_t offset = scene::scalarMember<std::uint32_t>(primitive, meshPrimitive_schema::indexStart()).value_or(0);
  if (counts.perFace) {
    for (const std::uint16_t n : *counts.perFace) {
      each(offset, n);
      offset += n;
    }
  } else if (counts.uniform && *counts.uniform > 0) {
    const std::uint32_t count =
        scene::scalarMember<std::uint32_t>(primitive, meshPrimitive_schema::indexCount()).value_or(0);
    for (std::uint32_t k = 0; k + *counts.uniform <= count; k += *counts.uniform) each(offset + k, *counts.uniform);
  }
}

bool isPerFace(const KeptColumn& column) {
  return !column.dropped && column.origin.primitive != KeptProperty::vertexElement;
}

// For each corner of the index list, the number of its face within its primitive, for the
// primitives that per-face kept columns belong to; noFace elsewhere.
base::vector<std::uint32_t> numberFaces(base::AttribMap& mesh, const std::deque<KeptColumn>& kept) {
  const base::vector<std::uint32_t>* indices = mesh.findVecAttribute<std::uint32_t>(mesh_schema::indices());
  base::vector<std::uint32_t> faceNumbers(indices ? indices->size() : 0, noFace);
  const base::AttribArray& primitives = scene::arrayMember(mesh, mesh_schema::primitives());
  for (const KeptColumn& column : kept) {
    if (!isPerFace(column)) continue;
    std::uint32_t face = 0;
    forEachFaceOf(*scene::mapAt(primitives, column.origin.primitive), [&](std::uint32_t offset, std::uint32_t n) {
      const std::uint32_t end = std::min<std::uint32_t>(offset + n, static_cast<std::uint32_t>(faceNumbers.size()));
      for (std::uint32_t k = offset; k < end; ++k) faceNumbers[k] = face;
      ++face;
    });
  }
  return faceNumbers;
}

// The box of the positions, inverted (largest float to its negative) when there are none.
base::base_box<base::base_vec3<double>> boundsOf(const base::vector<base::base_vec3<float>>& positions) {
  constexpr float largest = std::numeric_limits<float>::max();
  base::base_vec3<float> low{largest, largest, largest};
  base::base_vec3<float> high{-largest, -largest, -largest};
  for (const base::base_vec3<float>& p : positions) {
    // Written so that a component that is not a number changes nothing.
    if (p.x < low.x) low.x = p.x;
    if (p.y < low.y) low.y = p.y;
    if (p.z < low.z) low.z = p.z;
    if (p.x > high.x) high.x = p.x;
    if (p.y > high.y) high.y = p.y;
    if (p.z > high.z) high.z = p.z;
  }
  return {{low.x, low.y, low.z}, {high.x, high.y, high.z}};
}

// The root node over `mesh` (none: a node without children) and the scene.
void buildScene(base::PluginFactory& factory, const base::ref<base::IPlugin>& mesh,
                const base::base_box<base::base_vec3<double>>& bounds) {
  base::vector<base::ref<base::IPlugin>> children;
  if (mesh) {
    mesh->attribute(mesh_schema::bounds(), bounds);
    children.push_back(mesh);
  }
  base::ref<base::IPlugin> root = createRequired(factory, node_schema::typeName());
  root->attribute<base::string>(node_schema::name(), "root");
  root->attribute(node_schema::bounds(), bounds);
  root->attribute(node_schema::children(), children);

  base::ref<base::IPlugin> sceneObject = createRequired(factory, scene_schema::typeName());
  sceneObject->attribute<base::string>(scene_schema::name(), "scene");
  sceneObject->attribute(scene_schema::root(), root);
  sceneObject->attribute<std::uint8_t>(scene_schema::upAxis(), 1);
  sceneObject->attribute(scene_schema::time(), base::TimeCode{});
  sceneObject->attribute<bool>(node_schema::isLayer(), true);
}

}  // namespace

base::ref<base::IPlugin> createRequired(base::PluginFactory& factory, base::name_id type) {
  base::ref<base::IPlugin> object =
      factory.create(type, base::PluginFactory::createOrNull | base::PluginFactory::reportFailure);
  if (!object) {
    base::raise<base::exception>("ply::MeshBuilder::commit",
                                 fmt::format("the scene has no type '{}', which a PLY import needs", base::text(type)));
  }
  return object;
}

bool MeshBuilder::makesMesh() const {
  if (!m_options.meshes && !m_options.points) return false;
  return m_options.points || !m_columns.primitives.empty();
}

void MeshBuilder::commit(base::PluginFactory& factory) {
  FactoryRollback rollback(factory);
  base::ref<base::IPlugin> mesh;
  base::base_box<base::base_vec3<double>> bounds = boundsOf({});
  if (makesMesh()) {
    checkLateIndices();
    mesh = createRequired(factory, mesh_schema::typeName());
    bounds = boundsOf(m_columns.positions);
    adoptColumns(*mesh);
    if (m_options.triangulate) triangulate(*mesh);
    base::log().message(base::logScene, base::logDebug, "Encoding the index deltas.");
    encodeWithFaceOrder(*mesh);
    adoptKept(*mesh, m_columns.kept);
    base::log().message(base::logScene, base::logDebug, "Building the scene.");
    createMaterials(factory, *mesh);
  }
  buildScene(factory, mesh, bounds);
  rollback.completed();
}

void MeshBuilder::checkLateIndices() {
  if (!m_columns.hasPositions) return;
  const auto vertices = static_cast<std::uint32_t>(m_columns.positions.size());
  for (const PrimitiveColumn& primitive : m_columns.primitives) {
    // Checked against as many vertices or fewer: every index is below the count already.
    if (primitive.checkedAgainst && *primitive.checkedAgainst <= vertices) continue;
    BadIndexReport report;
    detail::checkIndices(m_columns.indices.data() + primitive.indexStart, primitive.indexCount, vertices, report);
    report.finish(primitive.element);
  }
}

void MeshBuilder::adoptColumns(base::AttribMap& mesh) {
  if (m_columns.hasPositions) adopt(mesh, mesh_schema::positions(), m_columns.positions);
  if (m_columns.hasNormals) adopt(mesh, mesh_schema::normals(), m_columns.normals);
  if (m_columns.hasIndices) adopt(mesh, mesh_schema::indices(), m_columns.indices);
  adoptUVSets(mesh, m_columns.uvSets);
  adoptColourSets(mesh, m_columns.colourSets);
  adoptPrimitives(mesh, m_columns.primitives);
}

void MeshBuilder::triangulate(base::AttribMap& mesh) {
  checkTriangulationCost(mesh);
  // Each corner carries its face's number through the triangulation, which then tells the
  // face each triangle came from.
  const bool perFace = std::any_of(m_columns.kept.begin(), m_columns.kept.end(), isPerFace);
  base::vector<std::uint32_t> faceNumbers = perFace ? numberFaces(mesh, m_columns.kept) : base::vector<std::uint32_t>();
  base::vector<std::uint32_t>* companions[] = {&faceNumbers};
  const scene::Triangulation done = scene::triangulateMesh(mesh, std::span(companions, perFace ? 1 : 0));
  if (done.droppedStripTriangles > 0 || done.droppedFaces > 0) {
    base::log().message(base::logScene, base::logWarning,
                        "Triangulating left out {} strip triangles with a repeated index and {} faces of fewer than "
                        "three corners",
                        done.droppedStripTriangles, done.droppedFaces);
  }
  if (!perFace || !done.changed) return;
  const base::AttribArray& primitives = scene::arrayMember(mesh, mesh_schema::primitives());
  base::vector<std::uint32_t> sources;
  for (KeptColumn& column : m_columns.kept) {
    if (!isPerFace(column)) continue;
    sources.clear();
    forEachFaceOf(*scene::mapAt(primitives, column.origin.primitive), [&](std::uint32_t offset, std::uint32_t) {
      base::append(sources, offset < faceNumbers.size() ? faceNumbers[offset] : noFace);
    });
    gatherKept(column, sources);
  }
}

void MeshBuilder::checkTriangulationCost(const base::AttribMap& mesh) const {
  std::uint64_t channels = 1;
  for (const UVColumn& set : m_columns.uvSets) channels += set.corners.present;
  for (const ColourColumn& set : m_columns.colourSets) channels += set.corners.present;
  const std::uint64_t corners = scene::triangulatedIndexCount(mesh);
  const base::AttribArray* primitives = scene::findArrayMember(mesh, mesh_schema::primitives());
  // Every triangle may take a copy of its face's kept values.
  std::uint64_t keptBytesPerFace = 0;
  for (const KeptColumn& column : m_columns.kept) {
    if (!isPerFace(column)) continue;
    std::uint64_t faces = 0;
    forEachFaceOf(*scene::mapAt(*primitives, column.origin.primitive), [&](std::uint32_t, std::uint32_t) { ++faces; });
    faces = std::max<std::uint64_t>(faces, 1);
    const std::uint64_t bytes =
        std::visit([](const auto& values) { return values.size() * sizeof(values[0]); }, column.values) +
        column.counts.size() * 4;
    keptBytesPerFace += (bytes + faces - 1) / faces;
    ++channels;
  }
  const std::uint64_t needed = corners * 4 * channels + corners / 3 * keptBytesPerFace;
  // A stream without a size: every index read took a byte at least.
  const base::vector<std::uint32_t>* indices = mesh.findVecAttribute<std::uint32_t>(mesh_schema::indices());
  const std::uint64_t input = std::max<std::uint64_t>(m_options.inputBytes, indices ? indices->size() : 0);
  const std::uint64_t limit = 16 * input + (16u << 20);
  if (needed <= limit) return;
  base::raise<base::exception>(
      "ply::MeshBuilder::commit",
      fmt::format("triangulating would take {} MiB, more than an import of this file may take (16 times its {} "
                  "bytes plus 16 MiB)",
                  (needed + (1u << 20) - 1) >> 20, input));
}

void MeshBuilder::encodeWithFaceOrder(base::AttribMap& mesh) {
  const bool perFace = std::any_of(m_columns.kept.begin(), m_columns.kept.end(), isPerFace);
  if (!perFace || !mesh.findMember(mesh_schema::indices())) {
    scene::encodeIndexDeltas(mesh, {}, m_options.threads.count);
    return;
  }
  // Each corner of a face primitive with per-face data carries its face's number through
  // the encoding, which then tells where each face went.
  base::vector<std::uint32_t> faceNumbers = numberFaces(mesh, m_columns.kept);
  base::vector<std::uint32_t>* companions[] = {&faceNumbers};
  if (!scene::encodeIndexDeltas(mesh, companions, m_options.threads.count)) return;
  const base::AttribArray& primitives = scene::arrayMember(mesh, mesh_schema::primitives());
  base::vector<std::uint32_t> order;
  for (KeptColumn& column : m_columns.kept) {
    if (!isPerFace(column)) continue;
    order.clear();
    forEachFaceOf(*scene::mapAt(primitives, column.origin.primitive), [&](std::uint32_t offset, std::uint32_t n) {
      // A face without corners was not moved: the encoding leaves its primitive as it is.
      const auto k = static_cast<std::uint32_t>(order.size());
      base::append(order, n > 0 && offset < faceNumbers.size() ? faceNumbers[offset] : k);
    });
    reorderKept(column, order);
  }
}

}  // namespace ply
