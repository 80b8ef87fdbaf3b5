#pragma once

#include "b_json.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace scenetool {

/// Runs `each` on every file in order, one result per file, and gives the command's exit
/// code: exitOk when every file succeeded, exitUsage as soon as one is a usage error (the
/// files after it are not run), exitFailed otherwise. With several files, `heading` puts a
/// line "==> PATH <==" before each file's output, and a line "scenetool: N files: K
/// <done>, F failed" goes to standard error at the end.
int runOnFiles(const std::vector<std::string>& files, std::string_view done, bool heading,
               const std::function<int(const std::string&)>& each);

/// runOnFiles for a command that shows a scene per file: with `json` and several files,
/// `each` writes its file's members into the writer it is given, and they become one
/// document {"files": [{"path": P, ...} or {"path": P, "error": E}, ...]}; otherwise
/// `each` is given no writer and prints its file's output itself.
int runShowingScenes(const std::vector<std::string>& files, std::string_view done, bool json,
                     const std::function<int(const std::string&, base::JsonWriter*)>& each);

}  // namespace scenetool
