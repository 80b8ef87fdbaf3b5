#include "python_input.h"

#include "b_path.h"

#include <fmt/format.h>

#include <string_view>

namespace pymeshport {

std::string filePath(const py::handle& path) {
  // The path's bytes as the system takes them: a name that is not UTF-8 stays as it is.
  std::string text = py::module_::import("os").attr("fsencode")(path).cast<py::bytes>();
  if (text.find('\0') != std::string::npos) throw py::value_error("embedded null byte in the path");
  return text;
}

CallInput::CallInput(const py::object& source, const char* function) {
  const py::module_ os = py::module_::import("os");
  if (py::isinstance<py::str>(source) || py::isinstance<py::bytes>(source) ||
      py::isinstance(source, os.attr("PathLike"))) {
    m_name = filePath(source);
    return;
  }
  if (!py::hasattr(source, "read")) {
    throw py::type_error(fmt::format("{}() takes a path or a binary file object, not {}", function,
                                     py::str(py::type::of(source).attr("__name__")).cast<std::string>()));
  }
  const py::object data = source.attr("read")();
  if (!py::isinstance<py::bytes>(data)) {
    throw py::type_error(fmt::format("{}() takes a binary file object: read() gave {}, not bytes", function,
                                     py::str(py::type::of(data).attr("__name__")).cast<std::string>()));
  }
  m_bytes = py::reinterpret_borrow<py::bytes>(data);
  char* start = nullptr;
  py::ssize_t size = 0;
  PyBytes_AsStringAndSize(m_bytes.ptr(), &start, &size);
  const std::string_view bytes(start, static_cast<std::size_t>(size));
  const py::object name = py::getattr(source, "name", py::none());
  std::string served;
  m_name = py::isinstance<py::str>(name) ? name.cast<std::string>() : "<stream>";
  served = m_name;
  // A stream named without an extension ("<stdin>") is taken for PLY, gzip data by its start.
  if (base::getExtension(served).empty()) served += bytes.starts_with("\x1f\x8b") ? ".ply.gz" : ".ply";
  m_served.emplace(served, bytes.data(), bytes.size());
}

}  // namespace pymeshport
