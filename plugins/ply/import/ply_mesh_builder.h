#pragma once

#include "b_plugin_factory.h"
#include "ply_columns.h"
#include "ply_mesh_columns.h"
#include "ply_parser.h"
#include "ply_plan.h"
#include "ply_precision_report.h"

#include <array>
#include <cstdint>
#include <functional>
#include <limits>
#include <string_view>

namespace ply {

/// A list of the builder's columns that values go into, whatever its type: its records can
/// be counted and resized, growing by the project's growth rule.
struct ListTarget {
  std::function<std::byte*(std::size_t)> resize;  ///< to this many records; gives the first
  std::function<std::size_t()> size;
  std::uint32_t stride = 0;  ///< bytes of a record
};

/// The target over `list`, which must outlive it.
template <class T>
ListTarget listTarget(base::vector<T>& list) {
  return {[&list](std::size_t records) {
            if (records > list.size()) base::reserveForAppend(list, records - list.size());
            list.resize(records);
            return reinterpret_cast<std::byte*>(list.data());
          },
          [&list] { return list.size(); }, sizeof(T)};
}

/// What an entry of a material element makes of a principalMaterial: the attributes it
/// sets. Entries with equal values (bit for bit) share one material object.
struct MaterialValues {
  enum : std::uint8_t { hasVisibility = 1, hasColour = 2, hasReflection = 4, hasRoughness = 8 };
  std::uint8_t present = 0;
  base::base_vec3<float> visibility{};
  base::base_vec3<float> colour{};
  float reflection = 0;
  float roughness = 0;
  bool operator==(const MaterialValues& other) const;
};

/// The semantic the importer reads a property as: its own, or for names that other tools
/// give texture coordinates (texture_u/texture_v, texture_s/texture_t) u and v. The header
/// keeps them as unknown names: only the import reads them as coordinates.
PropertySemantic importedSemantic(const Property& property);

/// An object of `type` made by `factory`; throws when the factory cannot make one.
base::ref<base::IPlugin> createRequired(base::PluginFactory& factory, base::name_id type);

/// What a build takes from the importer's parameters and the stream. What is switched off
/// is read past: no column is made for it and nothing of it is kept.
struct BuildOptions {
  bool meshes = true;              ///< faces, strips and edges (importMeshes)
  bool points = true;              ///< a mesh of vertices alone, a point cloud (importPoints)
  bool colours = true;             ///< colour sets, per vertex and per face (importColors)
  bool textureCoordinates = true;  ///< UV sets, per vertex and per face
  bool normals = true;             ///< normals as the file gives them (importNormals not 0)
  bool materials = true;           ///< material objects and the mesh's materials list
  bool triangulate = false;        ///< polygons and strips as triangles (importTriangulateMeshes)
  /// Keep the properties that no semantic claims (ply_custom_properties.cpp).
  bool keepCustomProperties = false;
  /// Whether the stream has a size (then the header bounds every count by the data, and
  /// lists are made at their element's count before the data arrives).
  bool sized = true;
  /// The bytes of the file, which bound what a commit may make of it (16 times as many
  /// plus 16 MiB); 0 when the stream has no size, the data read is then counted.
  std::uint64_t inputBytes = 0;
  /// Threads the reader may use for large elements (importThreads). The result is the same
  /// for every count.
  ReadThreads threads;
};

/// Builds one mesh (vertex data, one primitive per face, strip or edge element, all sharing
/// one index list) and its material rows from a PLY body, without touching a scene: it is
/// the body reader's receiver. Each element is decided once (plyElement, plyPlan), and the
/// values then go straight into the columns. `commit` then makes the scene's objects.
class MeshBuilder {
 public:
  explicit MeshBuilder(const BuildOptions& options) : m_options(options) {}

  // The reader's receiver (ply_parser.h).
  bool plyElement(const Element& element);
  bool plyPlan(const Element& element, ElementPlan& plan);
  void beginInstance(std::uint32_t index) {
    m_instanceIndex = index;
    if (m_marksInstances) markInstance();
  }
  /// Undoes what instance `index` appended. A face, strip or edge instance is left out with
  /// all its values; any other instance keeps its place (as far as it was read, zero beyond),
  /// so that later faces still name the right vertices.
  void dropInstance(std::uint32_t index);
  void plyProperty(const Element& element, const Property& property, const ValueArray& values);
  /// The data ended inside the current element after `read` whole instances: its lists are
  /// cut to them, whatever their length was made for.
  void dataEnded(std::uint64_t read);

  /// Reads the PLY file at `stream` into the columns through `receiver`: the builder itself,
  /// or a receiver that hands it everything (a test's, without plans). The builder keeps
  /// the header, which its elements point into; the columns are then complete.
  template <class R>
  ReadResult read(base::Stream& stream, R& receiver) {
    const ReadResult result = readFile(m_header, stream, receiver, m_options.threads);
    finish();
    return result;
  }
  ReadResult read(base::Stream& stream) { return read(stream, *this); }
  const Header& header() const { return m_header; }
  const MeshColumns& columns() const { return m_columns; }
  /// The names of properties that the reader does not know but this import read (as texture
  /// coordinates, or kept), for the scene factory's report.
  const base::vector<base::string>& namesRead() const { return m_namesRead; }

  /// Makes the scene in `factory`: the mesh with the columns moved into its attributes
  /// (triangulated when asked) and its index deltas encoded, its materials, a root node and
  /// a scene. Without a mesh to make (no faces, strips or edges where points are off, or
  /// neither meshes nor points) the root node has no children. A type the factory cannot
  /// make, too many materials and a triangulation beyond the memory bound throw; whatever
  /// the commit made is then removed again, so the factory holds the objects it held
  /// before. The columns are spent.
  void commit(base::PluginFactory& factory);

 private:
  using Target = ListTarget;
  static constexpr std::uint32_t noTarget = 0xFFFFFFFFu;
  /// Where one property of the current element goes.
  struct Route {
    enum class Kind : std::uint8_t {
      drop,
      value,       ///< a scalar into a target (Conversion::native for kept custom properties)
      indices,     ///< vertex indices into the index sink
      faceItems,   ///< a face's texture coordinates into the item sink
      customList,  ///< a kept custom list, through plyProperty into m_customLists[target]
      material
    } kind = Kind::drop;
    Conversion conversion = Conversion::toFloat;
    std::uint32_t target = 0;
    std::uint32_t offset = 0;

    /// Whether the route stores the property's values as float.
    bool storesFloat() const {
      return (kind == Kind::value && conversion != Conversion::native) || kind == Kind::faceItems ||
             kind == Kind::material;
    }
  };

  /// Ends the last element.
  void finish();
  void finishElement();
  /// Watches the current element's properties that are declared double and stored as float.
  void watchPrecision(const Element& element);
  std::size_t indexOf(const Property& property) const {
    return static_cast<std::size_t>(&property - m_element->properties.data());
  }
  void noteNamesRead(const Element& element);
  void markInstance();
  /// Each face of the current face element takes the per-instance values (colours, kept
  /// properties) of the instance it came from: one face per index list of each instance that
  /// was read whole.
  void spreadOverFaces();
  /// The instance each face of the current face element came from; empty when face f came
  /// from instance f.
  base::vector<std::uint32_t> faceSources() const;
  /// The entries to make for an element's lists before its data arrives: its count when the
  /// stream's size bounds the counts, none otherwise (the lists then grow as data arrives).
  std::uint32_t initialCount(const Element& element) const { return m_options.sized ? element.count : 0; }
  /// Brings the current element's lists to one length when they grew with the data.
  void evenTargets();
  bool prepareVertices(const Element& element);
  /// Removes what earlier vertex elements made: normals, vertex sets, kept vertex properties.
  void dropVertexData();
  bool prepareIndices(const Element& element);
  void prepareMaterials(const Element& element);
  void cutMaterials(std::size_t read);
  template <class T>
  std::uint32_t addTarget(base::vector<T>& list);
  void routeVertexProperties(const Element& element, std::uint32_t positions, std::uint32_t normals,
                             const base::vector<std::uint32_t>& uvTargets,
                             const base::vector<std::uint32_t>& colourTargets,
                             const base::vector<std::uint32_t>& floatTargets);
  static std::size_t groupOf(const base::vector<std::uint32_t>& groupFamily,
                             const base::vector<std::array<bool, 4>>& filled, std::uint32_t family,
                             std::uint32_t channel);
  void storeValue(const Route& route, const Property& property, const ValueArray& values);
  void storeIndices(const Property& property, const ValueArray& values);

  // Per-face data (ply_face_data.cpp): texture coordinates and colours of the face element
  // as face-varying sets, whose index channels the delta encoding moves with the faces.
  void prepareFaceData(const Element& element);
  void storeFaceItems(const Property& property, const ValueArray& values);
  void finishFaceData(const base::vector<std::uint32_t>& sources);
  void finishFaceUVs(std::uint32_t start, std::uint32_t corners, const base::vector<std::uint32_t>& sources);
  void spreadFaceUVs(base::vector<base::base_vec2<float>>& uvs, const base::vector<std::uint32_t>& sources);
  /// Pads every face-varying channel to the whole index list.
  void padCornerChannels();

  // Kept custom properties (ply_custom_properties.cpp): a typed column per property that no
  // semantic claims.
  void prepareCustomProperties(const Element& element);
  void storeCustomList(const Route& route, const Property& property, const ValueArray& values);
  base::string customName(const Element& element, std::string_view name) const;
  void storeMaterialValue(const Property& property, float value);

  // The commit (ply_mesh_commit.cpp, ply_material.cpp).
  /// Whether the commit makes a mesh.
  bool makesMesh() const;
  /// Moves the columns into the mesh's attributes.
  // Indices read before the vertices the mesh ends with (a face element ahead of its vertex
  // element, or a later vertex element with fewer vertices) are checked against those now.
  void checkLateIndices();
  void adoptColumns(base::AttribMap& mesh);
  /// Polygons and strips become triangles; per-face kept columns get an entry per triangle.
  void triangulate(base::AttribMap& mesh);
  /// Refuses a triangulation whose lists would pass the memory bound.
  void checkTriangulationCost(const base::AttribMap& mesh) const;
  /// Per-face kept columns follow their faces into the order the delta encoding gives them.
  void encodeWithFaceOrder(base::AttribMap& mesh);
  void createMaterials(base::PluginFactory& factory, base::AttribMap& mesh);
  MaterialValues materialValues(std::size_t j) const;
  /// The most distinct materials that `entries` material instances may make.
  std::size_t materialLimit(std::size_t entries) const;

  BuildOptions m_options;
  Header m_header;
  MeshColumns m_columns;
  base::vector<base::string> m_namesRead;

  // The sets of the current vertex element, for its routes.
  base::vector<base::vector<base::base_vec4<float>>*> m_rgbaLists;
  /// RGBA lists of the current element that no alpha reaches, made opaque when it ends.
  base::vector<base::vector<base::base_vec4<float>>*> m_opaqueColours;

  /// Which of the five material lists (ambient, diffuse, specular, power, opacity) the
  /// current material element fills.
  std::array<bool, 5> m_materialPresent{};
  /// The fewest bytes a material instance of the file takes.
  std::uint64_t m_materialBytesPerEntry = std::numeric_limits<std::uint64_t>::max();

  // The current element: its lists, the route of each property, its index sink.
  const Element* m_element = nullptr;
  base::vector<Target> m_targets;
  base::vector<Route> m_routes;
  ListSink m_sink;
  PrimitiveColumn* m_primitive = nullptr;
  std::uint32_t m_instanceIndex = 0;
  base::vector<std::uint32_t> m_scratch;
  BadIndexReport m_badIndices;
  PrecisionReport m_precision;
  /// Index lists per instance of the current face element: each gives one face.
  std::uint32_t m_listsPerInstance = 0;
  /// Instances of the current element that could not be read whole, in order.
  base::vector<std::uint32_t> m_dropped;
  /// Whether instances of the current element append to lists, which a drop must undo.
  bool m_marksInstances = false;
  /// The lengths of the current element's growing lists when its current instance began.
  struct InstanceMark {
    std::size_t indices = 0;
    std::size_t faceCounts = 0;
    std::size_t runCounts = 0;
    std::size_t items = 0;
    std::size_t itemCounts = 0;
  } m_mark;

  // The face element's texture coordinates as read (float bits, and the count of each
  // face's list), until its element ends and they become a face-varying UV set.
  ListSink m_itemSink;
  base::vector<std::uint32_t> m_faceItems;
  base::vector<std::uint16_t> m_faceItemCounts;
  UVColumn* m_faceUVSet = nullptr;
  /// The face element's colour set (one colour per face), until its element ends.
  ColourColumn* m_faceColourSet = nullptr;

  /// A kept custom list property: the length of each instance's list and every list's items
  /// in the property's own type, with their lengths when the current instance began.
  struct CustomList {
    base::vector<std::uint32_t>* counts;
    Target items;
    std::size_t countsMark = 0;
    std::size_t itemsMark = 0;
  };
  base::vector<CustomList> m_customLists;
  /// The first of m_customLists that the current element made.
  std::size_t m_elementCustomLists = 0;
};

template <class T>
std::uint32_t MeshBuilder::addTarget(base::vector<T>& list) {
  m_targets.push_back(listTarget(list));
  return static_cast<std::uint32_t>(m_targets.size() - 1);
}

}  // namespace ply
