// meshport.import_scene and meshport.Scene: a real import through the scene plug-ins, and a
// view of what it gave whose number lists are NumPy arrays over the scene's own storage.

#include "b_fs.h"
#include "b_nearest_name.h"
#include "b_path.h"
#include "bindings.h"
#include "python_bridge.h"
#include "python_input.h"
#include "python_values.h"
#include "scene_factory.h"
#include "scene_index_delta.h"
#include "scene_input.h"
#include "scene_mesh.h"
#include "scene_mesh_view.h"
#include "scene_render.h"
#include "scene_schema.h"
#include "scene_schema_registry.h"
#include "scene_summary.h"

#include <fmt/format.h>

#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace pymeshport {
namespace {

using scene::mesh_schema;
using Parameters = std::vector<std::pair<std::string, std::string>>;

// The plug-ins and their data, loaded once per process from the package's own folder: the
// scene_* libraries lie beside the extension module and data/ inside the package. They stay
// loaded until the process ends, as scenes that Python frees late may still use their code.
class Plugins {
 public:
  // Only the first call constructs the instance, so its `home` wins and later arguments are
  // ignored; C++ runs the initialisation of a function-local static only once, even across
  // threads.
  static Plugins& get(const std::string& home) {
    static Plugins* loaded = new Plugins(home);
    return *loaded;
  }

 private:
  // The plug-ins and their data are loaded from `home` and from `home`/data.
  explicit Plugins(const std::string& home) { factory.loadInstallation(home, home + "/data"); }

 public:
  scene::SceneFactory factory;
  // Both load and save take this lock before they touch the factory.
  std::mutex importing;  // the factory lists its temporary objects: one import at a time
};

// The folder of the package, where this module lies.
std::string packageHome() {
  // The folder comes from the loaded extension's __file__, so the plug-ins are found beside it
  // whatever the current directory is.
  const std::string file = py::module_::import("meshport._meshport").attr("__file__").cast<std::string>();
  return std::string(base::getDirectory(file));
}

// The importer's (or exporter's) parameters with `entries` of a call to `function` applied,
// each read by its parameter's type.
void applyParameters(const Parameters& entries, base::AttribMap& parameters, const char* function) {
  for (const auto& [name, value] : entries) {
    // A missing or null slot means the plug-in has no parameter by that name.
    base::Attribute** slot = parameters.findAttributeMutable(base::intern(name));
    if (!slot || !*slot) {
      std::vector<std::string> known;
      for (const auto& member : parameters.members()) known.emplace_back(base::text(member.first));
      // The message offers the nearest known name when there is one, then lists every parameter
      // the plug-in has.
      const std::optional<std::string> nearest = base::nearestName(name, known);
      throw CallError({CallFailure::Kind::badParameter,
                       fmt::format("{}() got an unexpected parameter '{}' ({}the plug-in's: {})", function, name,
                                   nearest ? fmt::format("did you mean '{}'? ", *nearest) : std::string(),
                                   fmt::join(known, ", "))});
    }
    // The text is first passed through scene::parameterText for the slot's type, then parsed; a
    // false result reports the value and the type it failed to be. Entries are applied in order,
    // so those before a failing one are already set.
    if (!(*slot)->fromString(scene::parameterText(**slot, value))) {
      throw CallError({CallFailure::Kind::badParameterValue, fmt::format("{}() parameter {}: '{}' is no {}", function,
                                                                         name, value, base::text((*slot)->type()))});
    }
  }
}

// A Python keyword argument as the text a parameter reads.
std::string parameterText(const py::handle& value) {
  // Bools are tested first and give lowercase "true" or "false"; any other value gives its Python
  // str(), so 4 gives "4" and 0.5 gives "0.5".
  if (py::isinstance<py::bool_>(value)) return value.cast<bool>() ? "true" : "false";
  return py::str(value).cast<std::string>();
}

// A snapshot of one object for Python: the attribute dict is made when the object list is built.
struct SceneObject {
  std::uint32_t index = 0;
  std::string type;
  py::dict attributes;
};

// A mesh object: its faces decoded on request, through the scene library's mesh view. It
// keeps its scene alive; each answer is a new array that owns its values.
struct MeshObject : SceneObject {
  // Holds the Python Scene, which keeps the storage that `mesh` points into valid for as long as
  // this object lives.
  py::object scene;
  std::string path;  ///< the scene's file, for messages
  const base::AttribMap* mesh = nullptr;

  // A view of the mesh with its faces worked out (by `prepare`) as a call on the scene's
  // file: without the interpreter lock, its messages to logging.
  template <class Prepare>
  std::shared_ptr<scene::MeshView> view(Prepare prepare) const {
    // Each call builds a new MeshView, so nothing is shared between two answers.
    return runFileCall(path, [&] {
      auto made = std::make_shared<scene::MeshView>(*mesh);
      prepare(*made);
      return made;
    });
  }

  // `values` of `view`, `width` numbers per row, as an array that keeps the view alive (the
  // view's buffers, that is: the array never reads the mesh through it).
  static py::array rows(const std::shared_ptr<scene::MeshView>& view, std::span<const std::uint32_t> values,
                        std::size_t width) {
    // The capsule owns a heap copy of the shared_ptr and deletes it when the array is freed, so
    // the view's buffers live as long as the array.
    auto* held = new std::shared_ptr<scene::MeshView>(view);
    const py::capsule owner(held, [](void* kept) { delete static_cast<std::shared_ptr<scene::MeshView>*>(kept); });
    // The number of rows is values / width; for example, 12 triangle indices with width 3 give
    // shape (4, 3). Width 1 gives a single axis.
    std::vector<py::ssize_t> shape{static_cast<py::ssize_t>(values.size() / width)};
    if (width > 1) shape.push_back(static_cast<py::ssize_t>(width));
    return py::array(py::dtype::of<std::uint32_t>(), shape, {}, values.data(), owner);
  }

  py::array triangles() const {
    // The triangles are worked out inside the file call; the span is then taken from the same view
    // after it has returned.
    const auto made = view([](const scene::MeshView& mesh) { mesh.triangles(); });
    return rows(made, made->triangles(), 3);
  }
  py::array edges() const {
    const auto made = view([](const scene::MeshView& mesh) { mesh.edges(); });
    return rows(made, made->edges(), 2);
  }
  py::tuple faces() const {
    const auto made = view([](const scene::MeshView& mesh) { mesh.polygonIndices(); });
    // Both arrays come from one view and share its owner; each has a single axis.
    return py::make_tuple(rows(made, made->polygonIndices(), 1), rows(made, made->polygonCounts(), 1));
  }
};

class Scene {
 public:
  // The scene's own factory gets the scene schema before anything is imported into it.
  Scene(Plugins& plugins, std::string path, bool decode)
      : m_plugins(plugins), m_scene(new base::PluginFactory("scene")), m_path(std::move(path)), m_decode(decode) {
    scene::register_scene_schema(*m_scene);
  }

  // Imports the file at `path`; throws when it cannot be imported (incomplete, unless
  // allowed).
  void load(std::string_view path, const Parameters& entries, bool allowIncomplete) {
    // The importability check runs first, so a file no plug-in takes fails before any parameter is
    // looked at.
    const std::lock_guard lock(m_plugins.importing);
    scene::requireImportable(m_plugins.factory, path);
    base::AttribMap parameters;
    // The importer's default parameters for this path; the call's entries then override them by
    // name.
    m_plugins.factory.getImporterParameters(path, parameters);
    applyParameters(entries, parameters, "import_scene");
    scene::importInput(m_plugins.factory, *m_scene, path, parameters, allowIncomplete);
  }

  // `self` is the Python Scene; it becomes the base of every shared array, so the scene's storage
  // outlives the arrays.
  py::list objects(const py::object& self) {
    const ListArrayMaker sharedArray = [&self](const base::Attribute&, const void* data, std::size_t rows,
                                               std::size_t width, const py::dtype& dtype) {
      return readOnly(dtype, data, rows, width, self);
    };
    py::list objects;
    for (const base::ref<base::IPlugin>& object : m_scene->objects()) {
      // Null entries are skipped, so the list can hold fewer objects than the factory has slots.
      if (!object) continue;
      SceneObject view{object->index(), std::string(base::text(object->mapType())),
                       toPython(*object, sharedArray).cast<py::dict>()};
      if (object->mapType() != mesh_schema::typeName()) {
        objects.append(py::cast(std::move(view)));
        continue;
      }
      // The decoded indices replace "indices" in the dict before the MeshObject copies it.
      if (m_decode) decodeIndices(*object, view.attributes, self);
      // The raw object pointer stays valid because `self` keeps the scene alive.
      objects.append(py::cast(MeshObject{std::move(view), self, m_path, object.get()}));
    }
    return objects;
  }

  py::list meshes(const py::object& self) {
    py::list meshes;
    // Every object is converted and the non-meshes are then dropped, so each access does the full
    // conversion.
    for (const py::handle object : objects(self)) {
      if (py::isinstance<MeshObject>(object)) meshes.append(object);
    }
    return meshes;
  }

  // Writes the scene to `path` through the exporter of the plug-in for its extension.
  void save(const std::string& path, const Parameters& entries) {
    // The same lock as import, because both use the shared factory.
    const std::lock_guard lock(m_plugins.importing);
    base::AttribMap parameters;
    // A false result means there is no exporter for the extension; the message lists the
    // extensions the plug-ins write.
    if (!m_plugins.factory.getExporterParameters(path, parameters)) {
      throw CallError({CallFailure::Kind::unsupported,
                       fmt::format("{}: no scene plug-in writes this kind of file (plug-ins write: {})", path,
                                   std::string_view(m_plugins.factory.getSupportedExtensions(false)))});
    }
    applyParameters(entries, parameters, "export_scene");
    if (!m_plugins.factory.save(*m_scene, path, parameters)) {
      throw CallError({CallFailure::Kind::error,
                       fmt::format("{}: nothing written: the scene holds nothing the exporter writes", path)});
    }
  }

  std::string summary() const { return scene::sceneSummary(*m_scene); }

  // A picture of the scene; drawing runs without the interpreter lock.
  scene::Image picture(const scene::RenderOptions& options) const {
    // Only the drawing runs unlocked; the options were built under the lock.
    const py::gil_scoped_release unlocked;
    return scene::renderScene(*m_scene, options);
  }
  const std::string& path() const { return m_path; }

 private:
  // The array borrows `data` and keeps `owner` as its base. The writeable flag is cleared so that
  // Python cannot write into the scene's storage.
  static py::array readOnly(const py::dtype& dtype, const void* data, std::size_t rows, std::size_t width,
                            const py::object& owner) {
    std::vector<py::ssize_t> shape{static_cast<py::ssize_t>(rows)};
    if (width > 0) shape.push_back(static_cast<py::ssize_t>(width));
    py::array array(dtype, shape, {}, data, owner);
    py::detail::array_proxy(array.ptr())->flags &= ~py::detail::npy_api::NPY_ARRAY_WRITEABLE_;
    return array;
  }

  // A delta-encoded mesh shows its plain indices, decoded once and kept with the scene.
  void decodeIndices(const base::AttribMap& mesh, py::dict& attributes, const py::object& self) {
    // Only meshes that hold true for indicesDeltaCompression are decoded; a missing member counts
    // as false.
    if (!scene::scalarMember<bool>(mesh, mesh_schema::indicesDeltaCompression()).value_or(false)) return;
    // Decoded indices are cached per mesh pointer, so every objects access reuses one buffer. The
    // std::map's nodes never move, so arrays made earlier stay valid as entries are added.
    auto [entry, added] = m_decoded.try_emplace(&mesh);
    if (added) entry->second = scene::decodedIndices(mesh);
    attributes["indices"] =
        readOnly(py::dtype::of<std::uint32_t>(), entry->second.data(), entry->second.size(), 0, self);
    // Set to False so that the dict describes the indices it now shows.
    attributes["indicesDeltaCompression"] = false;
  }

  Plugins& m_plugins;
  base::ref<base::PluginFactory> m_scene;
  std::string m_path;
  bool m_decode = true;
  std::map<const base::AttribMap*, base::vector<std::uint32_t>> m_decoded;
};

std::shared_ptr<Scene> importScene(const py::object& source, bool decode, bool allowIncomplete, int threads,
                                   const py::kwargs& parameters) {
  // The keyword arguments become text entries in call order, and applyParameters later uses them
  // in that order.
  Parameters entries;
  for (const auto& [name, value] : parameters)
    entries.emplace_back(py::str(name).cast<std::string>(), parameterText(value));
  // threads=0 adds nothing, so importThreads given by keyword, or the importer's own default,
  // stands; the conflict is checked only when threads is nonzero.
  if (threads != 0) {
    if (parameters.contains("importThreads")) throw py::type_error("give threads= or importThreads=, not both");
    entries.emplace_back("importThreads", std::to_string(threadCount(threads)));
  }
  const CallInput input(source, "import_scene");
  // The package folder is looked up before the callback, as it needs a Python import.
  const std::string home = packageHome();
  return runFileCall(
      input.name(),
      [&] {
        // The first import in the process loads the plug-ins here. The scene records the input's
        // name as its path.
        auto imported = std::make_shared<Scene>(Plugins::get(home), input.name(), decode);
        imported->load(input.path(), entries, allowIncomplete);
        return imported;
      },
      input.served());
}

// The picture options from Python's values; ValueError names what is wrong.
scene::RenderOptions renderOptions(std::int64_t size, const std::string& view, const std::string& background) {
  scene::RenderOptions options;
  // The size is checked while still 64-bit, before it is narrowed to uint32.
  if (size < scene::minImageSize || size > scene::maxImageSize) {
    throw py::value_error(
        fmt::format("size {}: a picture is {} to {} pixels wide", size, scene::minImageSize, scene::maxImageSize));
  }
  options.size = static_cast<std::uint32_t>(size);
  const std::optional<scene::ViewDirection> direction = scene::viewDirectionNamed(view);
  if (!direction) {
    throw py::value_error(
        fmt::format("view '{}': one of 'iso', 'front', 'back', 'left', 'right', 'top', 'bottom'", view));
  }
  options.view = *direction;
  // "transparent" keeps the default background of RenderOptions.
  if (background == "transparent") return options;
  options.background = scene::backgroundNamed(background);
  // A text that backgroundNamed does not know leaves the background empty, and this raises
  // ValueError.
  if (!options.background) {
    throw py::value_error(fmt::format("background '{}': 'transparent', '#rrggbb' or (r, g, b)", background));
  }
  return options;
}

// The picture as an (H, W, 4) uint8 array that owns its pixels.
py::array pictureArray(scene::Image image) {
  // The pixels move into a vector on the heap that the capsule owns, so the array of shape
  // (height, width, 4) needs no copy.
  auto* pixels = new std::vector<std::uint8_t>(std::move(image.rgba));
  const py::capsule owner(pixels, [](void* held) { delete static_cast<std::vector<std::uint8_t>*>(held); });
  return py::array_t<std::uint8_t>(
      {static_cast<py::ssize_t>(image.height), static_cast<py::ssize_t>(image.width), py::ssize_t{4}}, pixels->data(),
      owner);
}

py::bytes picturePng(const Scene& scene, std::uint32_t size) {
  scene::RenderOptions options;
  options.size = size;
  // Only the size is set; the view and background are the defaults of RenderOptions.
  const std::vector<std::uint8_t> png = scene::encodePng(scene.picture(options));
  return py::bytes(reinterpret_cast<const char*>(png.data()), png.size());
}

void exportScene(Scene& scene, const py::object& target, const py::kwargs& parameters) {
  // The path is converted first, so a NUL in it raises ValueError before any parameter is used.
  const std::string path = filePath(target);
  Parameters entries;
  for (const auto& [name, value] : parameters)
    entries.emplace_back(py::str(name).cast<std::string>(), parameterText(value));
  // runFileCall is given a callable that returns a value; true only fills that place.
  runFileCall(path, [&] {
    scene.save(path, entries);
    return true;
  });
}

}  // namespace

void bindScene(py::module_& module) {
  py::class_<SceneObject>(module, "SceneObject", "One object of an imported scene.")
      .def_readonly("index", &SceneObject::index, "The object's index in the scene.")
      .def_readonly("type", &SceneObject::type, "The object's type: \"mesh\", \"material\", ...")
      .def_readonly("attributes", &SceneObject::attributes,
                    "The object's attributes by name. Number lists are read-only NumPy arrays over the scene's "
                    "storage; nested structures are dicts and lists.")
      .def("__repr__", [](const SceneObject& object) {
        return fmt::format("<meshport.SceneObject {}: {} ({} attributes)>", object.index, object.type,
                           py::len(object.attributes));
      });
  py::class_<MeshObject, SceneObject>(module, "Mesh",
                                      "A mesh of an imported scene, with its faces decoded on request. Each call "
                                      "gives new arrays in the file's vertex numbering, which own their values.")
      .def("triangles", &MeshObject::triangles,
           "The triangles, (F, 3) uint32: polygons fanned and strips cut into triangles as the import's "
           "importTriangulateMeshes does; edges and points are left out. (0, 3) for a point cloud.")
      .def("faces", &MeshObject::faces,
           "The faces of the polygon primitives as (indices, counts): every face's vertex numbers one face after "
           "the other (uint32), and each face's count (uint32). Strips are in triangles(), edges in edges().")
      .def("edges", &MeshObject::edges, "The edges of the edge primitives, (E, 2) uint32.")
      .def("__repr__", [](const MeshObject& object) {
        return fmt::format("<meshport.Mesh {} ({} attributes)>", object.index, py::len(object.attributes));
      });
  // Scenes are held by shared_ptr, matching what importScene returns.
  py::class_<Scene, std::shared_ptr<Scene>>(module, "Scene", "A scene imported through the scene plug-ins.")
      .def_property_readonly(
          "objects", [](py::object self) { return self.cast<Scene&>().objects(self); },
          "The scene's objects in factory order (meshes as meshport.Mesh). Each access gives new views of the same "
          "storage.")
      .def_property_readonly(
          "meshes", [](py::object self) { return self.cast<Scene&>().meshes(self); },
          "The scene's meshes (meshport.Mesh) in factory order.")
      .def_property_readonly("path", &Scene::path, "The file the scene was imported from.")
      .def("summary", &Scene::summary, "A line per object, as 'scenetool import' prints it.")
      .def(
          "_render",
          [](const Scene& scene, std::int64_t size, const std::string& view, const std::string& background) {
            return pictureArray(scene.picture(renderOptions(size, view, background)));
          },
          py::arg("size"), py::arg("view"), py::arg("background"),
          "The picture that meshport.preview gives; background is 'transparent' or '#rrggbb'.")
      .def(
          "_repr_png_", [](const Scene& scene) { return picturePng(scene, 320); },
          "The scene drawn from the iso view as PNG bytes, 320 pixels wide: Jupyter shows a scene so.")
      .def("__repr__", [](const Scene& scene) { return fmt::format("<meshport.Scene from '{}'>", scene.path()); });
  module.def("export_scene", &exportScene, py::arg("scene"), py::arg("path"),
             R"(Writes a scene through the exporter of the scene plug-in for the path's extension.

Keyword arguments are the exporter's parameters, by name (export_scene(scene, "out.ply",
exportBinary=False) writes ASCII); 'scenetool plugins' lists them. The file is written
under a temporary name beside the path and then put in place. Raises UnsupportedError (no
plug-in writes the extension), TypeError or ValueError (a parameter), or Error (the write
failed, or the scene holds nothing the exporter writes).)");
  // Keyword arguments not named here reach importScene through kwargs as importer parameters.
  module.def("import_scene", &importScene, py::arg("path"), py::kw_only(), py::arg("decode") = true,
             py::arg("allow_incomplete") = false, py::arg("threads") = 0,
             R"(Imports a scene file through the scene plug-in that reads its extension.

`path` is a str, bytes or os.PathLike, or a binary file object (an open file, io.BytesIO), read
to its end and named by its `name`, else "<stream>"; without a name, or with one without
an extension, it is imported as PLY, gzip data recognised by its first bytes.

Keyword arguments other than `decode`, `allow_incomplete` and `threads` are the
importer's parameters, by name (import_scene("scan.ply", importCustomProperties=True));
'scenetool plugins' lists them. `threads` (0, every hardware thread, to 255; 1 reads on
this thread alone) sets the importer's importThreads: large ASCII elements are read on
that many threads, with the same result.
With decode=True (the default) each mesh's face indices are decoded from their stored
delta form into a new array, and the mesh's 'indicesDeltaCompression' reads False;
decode=False gives the stored arrays without a copy.

A file whose data ends before the counts its header declares raises CorruptError
("...: the data ends early in element 'face': 1076896 of 2000000 instances read");
with allow_incomplete=True it imports what was read, with a warning to logging.

Raises NotFoundError, IsDirectoryError, PermissionDeniedError (subclasses of the
built-in FileNotFoundError, IsADirectoryError and PermissionError too), UnsupportedError
(no plug-in for the extension, or a file that is not of its kind), CorruptError (the
file's content: empty, a bad header, incomplete, damaged compressed data), TypeError or
ValueError (a parameter the importer does not have or cannot take). The import runs
without the interpreter lock.)");
}

}  // namespace pymeshport
