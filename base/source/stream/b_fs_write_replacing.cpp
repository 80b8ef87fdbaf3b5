#include "b_exception.h"
#include "b_fs.h"

#include <fmt/format.h>

#include <string>

namespace base::fs {

void writeReplacing(std::string_view path, const std::function<void(Stream&)>& write) {
  const std::string partial = std::string(path) + ".partial";
  MasterFS& files = master();
  try {
    {
      Stream file = files.open(partial, openWrite | openCreate | openTruncate);
      file.flags |= throwOnShortWrite;
      write(file);
    }
    files.replace(partial, path);
  } catch (const exception& error) {
    try {
      if (files.fileExists(partial)) files.remove(partial, false);
    } catch (const exception&) {
      // The write's failure is the one to report.
    }
    raise<exception>("base::fs::writeReplacing", fmt::format("{}: cannot write the file: {}", path, error.what()));
  }
}

}  // namespace base::fs
