/*
 * Runs a command's work over its files in order and folds the per-file results into one exit code.
 * Standard output is flushed after each file. runShowingScenes builds on runOnFiles: with JSON
 * output and several files, it gathers each file's output into one FilesJson document.
 */
#include "file_runs.h"

#include "log_relay.h"
#include "scene_json.h"
#include "scenetool_app.h"

#include <fmt/format.h>

#include <cstdio>

namespace scenetool {

int runOnFiles(const std::vector<std::string>& files, std::string_view done, bool heading,
               const std::function<int(const std::string&)>& each) {
  const bool several = files.size() > 1;
  std::size_t failed = 0;
  for (std::size_t k = 0; k < files.size(); ++k) {
    // A blank line separates each heading from the previous file's output; the first heading gets
    // none.
    if (several && heading) fmt::print("{}==> {} <==\n", k > 0 ? "\n" : "", files[k]);
    // The file's output goes out before any line about the next one.
    const int result = each(files[k]);
    std::fflush(stdout);
    LogRelay::fileDone(result == exitOk);
    // A usage error stops at once, without the summary line.
    if (result == exitUsage) return exitUsage;
    if (result != exitOk) ++failed;
  }
  if (several) {
    fmt::print(stderr, "scenetool: {} files: {} {}, {} failed\n", files.size(), files.size() - failed, done, failed);
  }
  return failed == 0 ? exitOk : exitFailed;
}

int runShowingScenes(const std::vector<std::string>& files, std::string_view done, bool json,
                     const std::function<int(const std::string&, base::JsonWriter*)>& each) {
  // With one file or no JSON, each file prints its own output and no document is built.
  if (!json || files.size() == 1) {
    return runOnFiles(files, done, true, [&](const std::string& file) { return each(file, nullptr); });
  }
  FilesJson document;
  const int result = runOnFiles(files, done, false, [&](const std::string& file) {
    // Each file gets its own entry to write into; endEntry is told whether the file succeeded.
    const int shown = each(file, &document.entry(file));
    document.endEntry(shown == exitOk);
    return shown;
  });
  // After a usage error no document is printed, since the remaining files were never run.
  if (result != exitUsage) document.print();
  return result;
}

}  // namespace scenetool
