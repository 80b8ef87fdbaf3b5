// meshport._write_ply: columns that Python laid out, written through the PLY writer. The
// checks of what a caller gave (shapes, lengths, types, indices) are the Python side's
// (meshport/_writing.py).

#include "bindings.h"
#include "ply_writer.h"
#include "python_bridge.h"
#include "python_input.h"

#include <pybind11/stl.h>

#include <fmt/format.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace pymeshport {
namespace {

ply::DataType plyTypeOf(const py::array& values, const std::string& name) {
  const std::pair<py::dtype, ply::DataType> types[] = {
      {py::dtype::of<std::int8_t>(), ply::DataType::int8},   {py::dtype::of<std::uint8_t>(), ply::DataType::uint8},
      {py::dtype::of<std::int16_t>(), ply::DataType::int16}, {py::dtype::of<std::uint16_t>(), ply::DataType::uint16},
      {py::dtype::of<std::int32_t>(), ply::DataType::int32}, {py::dtype::of<std::uint32_t>(), ply::DataType::uint32},
      {py::dtype::of<float>(), ply::DataType::float32},      {py::dtype::of<double>(), ply::DataType::float64}};
  for (const auto& [dtype, type] : types) {
    if (values.dtype().equal(dtype)) return type;
  }
  throw py::type_error(
      fmt::format("property '{}': no PLY type holds {}", name, py::str(values.dtype()).cast<std::string>()));
}

// The writer reads the arrays as their shapes say: a shape that does not fit the element
// would have it read past them.
void checkShape(bool fits, const ply::WriteProperty& property, std::uint64_t instances) {
  if (!fits) {
    throw py::value_error(
        fmt::format("property '{}': its values do not fit an element of {} instances", property.name, instances));
  }
}

// One property of an element of `instances` from its Python form: (name, values, counts or
// None, normalised). The arrays it points into are kept in `arrays` while the writer runs.
ply::WriteProperty propertyOf(const py::tuple& entry, std::uint64_t instances, std::vector<py::array>& arrays) {
  ply::WriteProperty property;
  property.name = entry[0].cast<std::string>();
  const auto values = arrays.emplace_back(entry[1].cast<py::array>());
  property.type = plyTypeOf(values, property.name);
  property.values = static_cast<const std::byte*>(values.data());
  property.stride = static_cast<std::size_t>(values.itemsize());
  checkShape((values.flags() & py::array::c_style) != 0, property, instances);
  if (entry[3].cast<bool>()) {
    property.normalised = true;
    property.type = ply::DataType::uint8;
  }
  if (!entry[2].is_none()) {
    const auto counts = arrays.emplace_back(entry[2].cast<py::array_t<std::uint32_t, py::array::c_style>>());
    const auto* first = static_cast<const std::uint32_t*>(counts.data());
    property.isList = true;
    property.counts = first;
    std::uint32_t longest = 0;
    std::uint64_t items = 0;
    for (py::ssize_t k = 0; k < counts.size(); ++k) {
      longest = std::max(longest, first[k]);
      items += first[k];
    }
    checkShape(std::uint64_t(counts.size()) == instances && items == std::uint64_t(values.size()), property,
               instances);
    property.countType = ply::countTypeFor(longest);
  } else if (values.ndim() == 2) {
    property.isList = true;
    property.length = static_cast<std::uint32_t>(values.shape(1));
    property.countType = ply::countTypeFor(property.length);
    checkShape(std::uint64_t(values.shape(0)) == instances, property, instances);
  } else {
    checkShape(values.ndim() == 1 && std::uint64_t(values.size()) == instances, property, instances);
  }
  return property;
}

// Writes `elements` ([(name, count, [property entries])]) to `path`, or returns the file's
// bytes when `path` is None.
py::object writePly(const py::object& target, bool binary, bool bigEndian, const py::list& elements) {
  const std::optional<std::string> path = target.is_none() ? std::nullopt : std::optional(filePath(target));
  std::vector<ply::WriteElement> written;
  std::vector<py::array> arrays;
  for (const py::handle element : elements) {
    const auto entry = element.cast<py::tuple>();
    ply::WriteElement& out = written.emplace_back();
    out.name = entry[0].cast<std::string>();
    out.count = entry[1].cast<std::uint64_t>();
    for (const py::handle property : entry[2].cast<py::list>())
      out.properties.push_back(propertyOf(property.cast<py::tuple>(), out.count, arrays));
  }
  const ply::Encoding encoding = !binary     ? ply::Encoding::ascii
                                 : bigEndian ? ply::Encoding::binaryBigEndian
                                             : ply::Encoding::binaryLittleEndian;
  const std::string comments[] = {"written by Meshport"};
  if (path) {
    runFileCall(*path, [&] {
      ply::writePlyFile(*path, encoding, written, comments);
      return true;
    });
    return py::none();
  }
  base::vector<std::uint8_t> bytes;
  runFileCall("<stream>", [&] {
    base::Stream stream = base::vectorStream(bytes);
    ply::writePly(stream, encoding, written, comments);
    return true;
  });
  return py::bytes(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

}  // namespace

void bindWritePly(py::module_& module) {
  module.def("_write_ply", &writePly, py::arg("path"), py::arg("binary"), py::arg("big_endian"), py::arg("elements"),
             "Writes columns laid out by meshport.write_ply; use that.");
}

}  // namespace pymeshport
