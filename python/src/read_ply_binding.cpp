// meshport.read_ply: a PLY file's raw elements as NumPy arrays, without an import.

#include "bindings.h"
#include "ply_parser.h"
#include "python_bridge.h"
#include "python_input.h"
#include "python_values.h"
#include "raw_ply.h"
#include "scene_input.h"

namespace pymeshport {
namespace {

// `name`, or when the dict has it already, `name` with the first free number: ".2", ".3".
py::str freeKey(const py::dict& dict, const std::string& name) {
  // Tries the plain name first, then ".2", ".3", ... until a key is free. For example, with "x"
  // and "x.2" present, it gives "x.3".
  py::str key = pythonText(name);
  for (int k = 2; dict.contains(key); ++k) key = pythonText(name + "." + std::to_string(k));
  return key;
}

// The thread count and the input are checked first, so argument errors raise before any file is
// opened.
py::dict readPly(const py::object& source, bool allowIncomplete, int threads) {
  const unsigned count = threadCount(threads);
  const CallInput input(source, "read_ply");
  // The input's name is what messages use; served is empty for a path, and otherwise it is the
  // name the stream's bytes are served under.
  base::vector<RawElement> elements = runFileCall(
      input.name(),
      [&] {
        // The input is opened as a PLY stream, and its first bytes are checked with
        // ply::startsLikePly.
        base::Stream stream = scene::openInputOfKind(input.path(), "ply", ply::startsLikePly);
        return readRawPly(stream, allowIncomplete, count);
      },
      input.served());
  // The dicts are built only after runFileCall has returned, from the elements the callback gave
  // back.
  py::dict result;
  for (const RawElement& element : elements) {
    py::dict properties;
    for (const RawProperty& property : element.properties) {
      // A repeated name's counts follow the key its items got: "vertex_indices.2.counts".
      const py::str key = freeKey(properties, property.name);
      properties[key] = arrayOf(property.values);
      if (property.counts)
        properties[freeKey(properties, key.cast<std::string>() + ".counts")] = arrayOf(*property.counts);
    }
    // Elements that share a name get ".2", ".3", ... in file order, just as properties do.
    result[freeKey(result, element.name)] = properties;
  }
  return result;
}

}  // namespace

// Only the path is positional; allow_incomplete and threads must be given by keyword.
void bindReadPly(py::module_& module) {
  module.def("read_ply", &readPly, py::arg("path"), py::kw_only(), py::arg("allow_incomplete") = false,
             py::arg("threads") = 0,
             R"(Reads a PLY file's raw elements, without importing it into a scene.

Returns a dict by element name, in file order; each element is a dict by property name
as the header spells it ("u", "s" and "texture_u" stay apart), in header order. A name
that repeats gets ".2", ".3", ... A scalar property is a one-dimensional array in its
PLY type (char int8, uchar uint8, ... double float64). A list property is a two-dimensional
array, one row per instance, when every list has the same length; otherwise a flat array
of all items, with their lengths in "NAME.counts" (uint32).

The values are those 'scenetool ply --values' shows. For an ASCII file, an integer
property whose words leave its declared type's range (300 for a uchar) comes back in the
32-bit type of the same signedness (int32 or uint32), so that no value changes.

An ASCII instance that cannot be read is skipped, as the importer skips it, with a
warning: its scalars read 0 from the bad word on and its lists are empty, so that every
array keeps one row per instance.

A body that ends before the header's counts raises CorruptError; with
allow_incomplete=True each element holds the instances read whole, with a warning.

Large ASCII elements are read on `threads` threads (0, the default, is every hardware
thread; 1 reads on this thread alone), with the same result.

`path` is a str, bytes or os.PathLike, or a binary file object (an open file, io.BytesIO), read
to its end and named in messages by its `name` (else "<stream>", gzip data recognised by
its first bytes). Files ending in .gz are decompressed as they are read. Raises NotFoundError,
IsDirectoryError, PermissionDeniedError, UnsupportedError (not a PLY file),
CorruptError (empty, a bad header, incomplete, damaged compressed data) or Error, with
the texts scenetool gives. The read runs without the interpreter lock.)");
}

}  // namespace pymeshport
