#pragma once

#include "b_plugin_factory.h"
#include "scene_factory.h"

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace scenetool {

/// Whether the two paths name one file, aliases expanded and links followed; false when
/// `output` does not exist yet.
bool sameFile(const std::string& input, const std::string& output);

/// Prints the error line for the exception being handled, a failure of the work on the file
/// at `path`, with the text every front end gives its kind. Returns exitFailed.
int printFailure(const std::string& path);

/// " (did you mean 'importColors'?)" for the parameter of `parameters` nearest to `name`;
/// empty when none is near.
std::string didYouMean(std::string_view name, std::initializer_list<const base::AttribMap*> parameters);

/// Applies NAME=VALUE entries to the parameters of the importer or exporter (`side`), each
/// read by its parameter's type. Returns exitOk, or exitUsage with the error line printed.
int applyParameters(const std::vector<std::string>& entries, base::AttribMap& parameters, std::string_view side);

/// Reads the object-list file at `path` into `scene`. Returns exitOk, or exitFailed with the
/// error line printed (naming the file and the cause).
int readObjectList(const std::string& path, base::PluginFactory& scene);

/// What an import is asked to do beyond the file itself.
struct ImportRequest {
  std::vector<std::string> entries;  ///< NAME=VALUE importer parameters
  bool allowIncomplete = false;      ///< a file whose data ends early imports what was read
  /// NAME=VALUE entries the command itself sets before `entries`, each where the importer
  /// has the parameter: what the command has no use for, left out.
  std::vector<std::string> leftOut = {};
};

/// Imports `path` through the plug-ins of `factory` into `scene`, with the importer's
/// parameters and the request's entries applied to them. Returns an exit code: exitOk (an
/// incomplete file that was allowed prints a warning line), exitFailed (the error line
/// printed) or exitUsage (an entry that does not fit).
int importScene(scene::SceneFactory& factory, const std::string& path, const ImportRequest& request,
                base::PluginFactory& scene);

/// An object-list file (".scene") is read (a request with importer parameters is then a
/// usage error), any other file imported with the plug-ins beside the program.
int loadScene(const std::string& path, base::PluginFactory& scene, const ImportRequest& request);

/// Prints "scenetool: warning: <path>: the data ends early ..." for an incomplete file
/// that was allowed.
void warnIncomplete(const std::string& path, const scene::ImportReport& report);

}  // namespace scenetool
