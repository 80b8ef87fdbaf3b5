/*
 * Keeps handles to the module's exception classes so raiseFailure can pick one per failure kind,
 * forwards a call's held log messages to Python logging, rewrites served names into the caller's
 * path, and wraps C++ value blocks as NumPy arrays that keep their storage alive.
 */
#include "python_bridge.h"

#include "ply_columns.h"
#include "scene_input.h"

namespace pymeshport {
namespace {

// The classes live as attributes of the module; these are plain handles to them.
struct ErrorClasses {
  py::handle error, notFound, isDirectory, accessDenied, unsupported, corrupt;
};
// Filled by defineErrors and read by raiseFailure, so defineErrors has to run first.
ErrorClasses errorClasses;

// Creates the class meshport.NAME with the given bases and adds it to the module under NAME.
py::handle makeError(py::module_& module, const char* name, std::initializer_list<py::handle> bases, const char* doc) {
  py::tuple baseTuple(bases.size());
  std::size_t k = 0;
  // Each borrowed handle becomes an owning object, so the tuple holds its own reference to each
  // base.
  for (const py::handle base : bases) baseTuple[k++] = py::reinterpret_borrow<py::object>(base);
  const std::string qualified = std::string("meshport.") + name;
  PyObject* type = PyErr_NewExceptionWithDoc(qualified.c_str(), doc, baseTuple.ptr(), nullptr);
  if (!type) throw py::error_already_set();
  // The new reference is stolen into the module's attribute, which keeps the class alive; that is
  // why a plain handle can be returned.
  module.add_object(name, py::reinterpret_steal<py::object>(type));
  return type;
}

// Python logging's numbers: ERROR 40, WARNING 30, INFO 20, and DEBUG 10 for any other level.
int pythonLevel(int level) {
  switch (level) {
    case base::logError:
      return 40;
    case base::logWarning:
      return 30;
    case base::logInfo:
      return 20;
    default:
      return 10;
  }
}

}  // namespace

void defineErrors(py::module_& module) {
  // Error is made first because every other class lists it as a base; each also derives from the
  // matching built-in, so catching FileNotFoundError, for example, still works.
  errorClasses.error = makeError(module, "Error", {PyExc_Exception}, "A file could not be read or imported.");
  errorClasses.notFound =
      makeError(module, "NotFoundError", {errorClasses.error, PyExc_FileNotFoundError}, "The file does not exist.");
  errorClasses.isDirectory = makeError(module, "IsDirectoryError", {errorClasses.error, PyExc_IsADirectoryError},
                                       "The path names a directory, not a file.");
  errorClasses.accessDenied = makeError(module, "PermissionDeniedError", {errorClasses.error, PyExc_PermissionError},
                                        "The file may not be read.");
  errorClasses.unsupported =
      makeError(module, "UnsupportedError", {errorClasses.error}, "No scene plug-in imports this kind of file.");
  errorClasses.corrupt = makeError(module, "CorruptError", {errorClasses.error, PyExc_ValueError},
                                   "The file's content is not valid: an empty file, a bad header, data that "
                                   "ends early, damaged compressed data.");
}

void raiseFailure(const CallFailure& failure) {
  using Kind = CallFailure::Kind;
  // The default covers Kind::error; parameter and memory failures use Python's built-in classes.
  PyObject* type = errorClasses.error.ptr();
  switch (failure.kind) {
    case Kind::notFound:
      type = errorClasses.notFound.ptr();
      break;
    case Kind::isDirectory:
      type = errorClasses.isDirectory.ptr();
      break;
    case Kind::accessDenied:
      type = errorClasses.accessDenied.ptr();
      break;
    case Kind::unsupported:
      type = errorClasses.unsupported.ptr();
      break;
    case Kind::corrupt:
      type = errorClasses.corrupt.ptr();
      break;
    case Kind::badParameter:
      type = PyExc_TypeError;
      break;
    case Kind::badParameterValue:
      type = PyExc_ValueError;
      break;
    case Kind::outOfMemory:
      type = PyExc_MemoryError;
      break;
    case Kind::error:
      break;
  }
  // Sets the pending Python exception; error_already_set carries it back through pybind11.
  PyErr_SetString(type, failure.message.c_str());
  throw py::error_already_set();
}

void forwardMessages(const std::vector<CallLog::Message>& messages, const std::string& raised) {
  if (messages.empty()) return;
  const py::object logger = py::module_::import("logging").attr("getLogger")("meshport");
  for (const CallLog::Message& message : messages) {
    // A message the raised exception already carries is skipped so it is not reported twice; the
    // "%s" format keeps a percent sign in the text from being read as a directive.
    if (scene::carries(raised, message.text)) continue;
    logger.attr("log")(pythonLevel(message.level), "%s", message.text);
  }
}

// With path "a.ply" and served "/mem/1", "a.ply: /mem/1: bad header" becomes "a.ply: bad header";
// each later mention of "/mem/1" becomes "a.ply", and the search resumes after the inserted path.
void nameServedInput(std::string& text, std::string_view served, const std::string& path) {
  const std::string doubled = path + ": " + std::string(served) + ": ";
  if (text.starts_with(doubled)) text.replace(0, doubled.size(), path + ": ");
  for (std::size_t at = text.find(served); at != std::string::npos; at = text.find(served, at + path.size())) {
    text.replace(at, served.size(), path);
  }
}

py::dtype dtypeOf(ply::DataType type) {
  return ply::detail::forType<ply::Conversion::native>(
      type, []<ply::DataType T, ply::Conversion>() { return py::dtype::of<ply::detail::NativeType<T>>(); });
}

py::array arrayOf(const ValueBlock& block) {
  const py::dtype dtype = dtypeOf(block.type);
  // A second dimension is added only when the block has a width.
  std::vector<py::ssize_t> shape{static_cast<py::ssize_t>(block.rows)};
  if (block.width) shape.push_back(static_cast<py::ssize_t>(*block.width));
  // The capsule holds a reference to the storage for as long as the array (or a view of it)
  // lives.
  auto* keeper = new std::shared_ptr<void>(block.owner);
  // The capsule's destructor deletes the heap copy of the shared_ptr, releasing the storage when
  // the array and its views are gone.
  const py::capsule base(keeper, [](void* held) { delete static_cast<std::shared_ptr<void>*>(held); });
  return py::array(dtype, shape, {}, block.data, base);
}

}  // namespace pymeshport
