#include "b_exception.h"
#include "b_fs.h"

#include <fmt/format.h>

#include <exception>
#include <filesystem>
#include <string>
#include <system_error>

namespace base::fs {
namespace {

// A file of its own beside `path`, made new: "PATH.partial", or "PATH.partial.1" and on when
// that cannot be made (a name taken), so that neither a file of the user's nor a link under
// that name is written through, and two writers of one file never share one. When none can
// be made, the first name's failure tells why.
Stream createPartial(MasterFS& files, std::string_view path, std::string& partial) {
  constexpr int attempts = 16;
  std::exception_ptr first;
  for (int attempt = 0; attempt < attempts; ++attempt) {
    const std::string name = attempt ? fmt::format("{}.partial.{}", path, attempt) : fmt::format("{}.partial", path);
    try {
      Stream file = files.open(name, openWrite | openCreate | openNew);
      partial = name;
      return file;
    } catch (const exception&) {
      if (!first) first = std::current_exception();
    }
  }
  std::rethrow_exception(first);
}

// Removes the partial file, if one was made.
void removeQuietly(MasterFS& files, const std::string& partial) {
  try {
    if (!partial.empty() && files.fileExists(partial)) files.remove(partial, false);
  } catch (const exception&) {
    // The write's failure is the one to report.
  }
}

// Whether something at `path` (links followed) is no file to replace but a device, a pipe or
// a socket: its reader or the system waits for the bytes themselves, and renaming a file
// over it would take it away (/dev/null as a plain file, a pipe's reader left with nothing).
bool takesBytesItself(std::string_view path) {
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(std::filesystem::path(path), error);
  return !error && std::filesystem::exists(status) && !std::filesystem::is_regular_file(status) &&
         !std::filesystem::is_directory(status);
}

[[noreturn]] void failed(std::string_view path, const exception& error) {
  // The cause travels inside, so that a caller can still tell a missing folder or a refused
  // permission from the rest.
  std::throw_with_nested(exception(fmt::format("{}: cannot write the file: {}", path, error.what()), __FILE__,
                                   "base::fs::writeReplacing", __LINE__));
}

}  // namespace

void writeReplacing(std::string_view path, const std::function<void(Stream&)>& write) {
  MasterFS& files = master();
  if (takesBytesItself(path)) {
    try {
      Stream file = files.open(path, openWrite);
      file.flags |= throwOnShortWrite;
      write(file);
    } catch (const exception& error) {
      failed(path, error);
    }
    return;
  }
  std::string partial;
  try {
    {
      Stream file = createPartial(files, path, partial);
      file.flags |= throwOnShortWrite;
      write(file);
    }
    files.replace(partial, path);
  } catch (const exception& error) {
    removeQuietly(files, partial);
    failed(path, error);
  } catch (...) {
    // Running out of memory, say: the cause goes on as it is, the partial file does not stay.
    removeQuietly(files, partial);
    throw;
  }
}

}  // namespace base::fs
