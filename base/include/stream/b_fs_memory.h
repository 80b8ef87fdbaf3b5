#pragma once

#include "b_api.h"
#include "b_containers.h"

#include <cstddef>
#include <string_view>

namespace base::fs {

/// Bytes that the master file system serves as a file for as long as the object lives, so
/// that a reader that opens files by name (a scene importer) reads data a caller holds in
/// memory. The path ends in `name`'s last part, extension included, under a folder that a
/// disk is not expected to hold ("(memory 3)/scan.ply"); a name ending in .gz whose bytes are
/// gzip data reads decompressed, as a .gz file on disk does. The bytes are not copied: they
/// must outlive the object. Safe to use from several threads.
class BASE1_API MemoryFile {
 public:
  MemoryFile(std::string_view name, const void* data, std::size_t size);
  ~MemoryFile();
  MemoryFile(const MemoryFile&) = delete;
  MemoryFile& operator=(const MemoryFile&) = delete;

  const base::string& path() const { return m_path; }

 private:
  base::string m_path;
};

}  // namespace base::fs
