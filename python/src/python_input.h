#pragma once

// What a caller hands read_ply and import_scene: a path (str or os.PathLike), or a binary
// file object whose bytes the readers then open by name through the master file system.

#include "b_fs_memory.h"

#include <pybind11/pybind11.h>

#include <optional>
#include <string>
#include <string_view>

namespace pymeshport {

namespace py = pybind11;

/// A str, bytes or os.PathLike path as the text the file systems take. A path holding a NUL
/// raises ValueError, as Python's own open() does: the system would read it cut short there
/// and write or read another file than the one named.
std::string filePath(const py::handle& path);

class CallInput {
 public:
  /// `source` for `function` (in the TypeError for anything else). A file object is read
  /// to its end now; it is named by its `name` when that is a text, else "<stream>". A name
  /// without an extension is served as NAME.ply, or NAME.ply.gz for gzip data.
  CallInput(const py::object& source, const char* function);

  /// What messages call the input: the path, or the file object's name.
  const std::string& name() const { return m_name; }
  /// The path a file object's bytes are served under; empty for a path.
  std::string_view served() const { return m_served ? std::string_view(m_served->path()) : std::string_view(); }
  /// What the readers open.
  std::string_view path() const { return m_served ? std::string_view(m_served->path()) : std::string_view(m_name); }

 private:
  std::string m_name;
  py::bytes m_bytes;
  std::optional<base::fs::MemoryFile> m_served;
};

}  // namespace pymeshport
