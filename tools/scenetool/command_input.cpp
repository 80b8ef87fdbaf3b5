/*
 * Loads the input of the subcommands. Object-list files are read straight into a PluginFactory,
 * and other files are imported through the scene plug-ins with importer parameters set from
 * NAME=VALUE entries. Exceptions are caught here and turned by printFailure into one error line,
 * plus a hint when the failure has one. Callers get back exitOk, exitFailed or exitUsage.
 * loadScene chooses between the two paths by the file's extension.
 */
#include "command_input.h"

#include "b_exception.h"
#include "b_fs.h"
#include "b_nearest_name.h"
#include "b_path.h"
#include "b_string_conversion.h"
#include "log_relay.h"
#include "ply_format.h"
#include "scene_input.h"
#include "scenetool_app.h"

#include <fmt/format.h>

#include <filesystem>

namespace scenetool {
namespace {

// What a person can do about a failure, when scenetool has an answer: shown on a line of
// its own, so that the error line is the one every front end gives.
std::string_view hint(const scene::InputFailure& failure) {
  if (failure.kind == scene::InputFailureKind::incomplete) return "--allow-incomplete keeps what was read";
  // Matched on the end of the message text, so this hint appears only while the input code words
  // its failure this way.
  if (failure.message.ends_with("an object-list file, not a file the scene plug-ins import")) {
    return "'scenetool info' reads object-list files";
  }
  if (failure.message.ends_with("a PLY file, not an object-list file")) return "'scenetool import' reads PLY files";
  return {};
}

}  // namespace

// Pools the member names of every map given, so the nearest name can come from any of them, e.g.
// "importColor" gives " (did you mean 'importColors'?)".
std::string didYouMean(std::string_view name, std::initializer_list<const base::AttribMap*> parameters) {
  std::vector<std::string> names;
  for (const base::AttribMap* map : parameters) {
    for (const auto& member : map->members()) names.emplace_back(base::text(member.first));
  }
  const std::optional<std::string> nearest = base::nearestName(name, names);
  return nearest ? fmt::format(" (did you mean '{}'?)", *nearest) : std::string();
}

bool sameFile(const std::string& input, const std::string& output) {
  std::error_code error;
  const std::string in(base::fs::aliases().expand(input));
  const std::string out(base::fs::aliases().expand(output));
  // The error_code overload reports a missing path instead of throwing; checking `error` too makes
  // a missing output compare as a different file.
  return std::filesystem::equivalent(std::filesystem::path(in), std::filesystem::path(out), error) && !error;
}

int printFailure(const std::string& path) {
  // Needs an exception in flight, so it may only be called from inside a catch handler.
  const scene::InputFailure failure = scene::inputFailure(std::current_exception(), path);
  printError(failure.message);
  if (const std::string_view text = hint(failure); !text.empty()) fmt::print(stderr, "hint: {}\n", text);
  return exitFailed;
}

int applyParameters(const std::vector<std::string>& entries, base::AttribMap& parameters, std::string_view side) {
  for (const std::string& entry : entries) {
    const std::size_t equals = entry.find('=');
    // Without '=', npos makes the whole entry the name, so "-p scale" is first checked as a name
    // and only then reported as lacking a value.
    const std::string name = entry.substr(0, equals);
    // An empty name (entry "=3") skips the lookup and is reported as an unknown parameter.
    base::Attribute** slot = name.empty() ? nullptr : parameters.findAttributeMutable(base::intern(name));
    if (!slot || !*slot) {
      printError(
          fmt::format("-p {}: the {} has no parameter '{}'{}", entry, side, name, didYouMean(name, {&parameters})));
      return exitUsage;
    }
    if (equals == std::string::npos) {
      printError(fmt::format("-p {}: a parameter is NAME=VALUE (give it a value, as in -p {}=VALUE)", entry, name));
      return exitUsage;
    }
    // The value is everything after the first '=' (for "a=b=c" that is "b=c"), adjusted by
    // parameterText for the slot's type before fromString parses it.
    if (!(*slot)->fromString(scene::parameterText(**slot, std::string_view(entry).substr(equals + 1)))) {
      printError(fmt::format("-p {}: '{}' is no {}", entry, entry.substr(equals + 1), base::text((*slot)->type())));
      return exitUsage;
    }
  }
  return exitOk;
}

int readObjectList(const std::string& path, base::PluginFactory& scene) {
  LogRelay::workingOn(path);
  try {
    base::Stream file = scene::openObjectList(path);
    // The reader asks for a few bytes at a time.
    base::Stream stream = base::bufReadStream(file, 0, 256 * 1024, path);
    // False means an invalid type record stopped the read; thrown failures go to the catch below.
    if (scene.read(stream)) return exitOk;
    printError(fmt::format("{}: the object list is damaged: an invalid type record ended the read", path));
  } catch (...) {
    return printFailure(path);
  }
  return exitFailed;
}

void warnIncomplete(const std::string& path, const scene::ImportReport& report) {
  const std::string line = fmt::format(
      "{}: {}", path, scene::incompleteText(report.element, report.instancesRead, report.instancesDeclared));
  fmt::print(stderr, "scenetool: warning: {}\n", line);
  LogRelay::printed(line);
}

int importScene(scene::SceneFactory& factory, const std::string& path, const ImportRequest& request,
                base::PluginFactory& scene) {
  LogRelay::workingOn(path);
  try {
    scene::requireImportable(factory, path);
    base::AttribMap parameters;
    factory.getImporterParameters(path, parameters);
    // The command's own entries go first, so a user's -p for the same name overrides them; names
    // the importer lacks are skipped, so they never cause usage errors.
    for (const std::string& entry : request.leftOut) {
      const std::string_view name = std::string_view(entry).substr(0, entry.find('='));
      if (parameters.findAttributeMutable(base::intern(name))) applyParameters({entry}, parameters, "importer");
    }
    if (const int applied = applyParameters(request.entries, parameters, "importer"); applied != exitOk) return applied;
    scene::importInput(factory, scene, path, parameters, request.allowIncomplete);
  } catch (...) {
    return printFailure(path);
  }
  // Reached only when the import returned without throwing.
  const scene::ImportReport& report = factory.lastImport();
  for (const base::string& name : report.namesRead) LogRelay::leaveOut(ply::unknownPropertyText(name));
  if (!report.complete) warnIncomplete(path, report);
  return exitOk;
}

int loadScene(const std::string& path, base::PluginFactory& scene, const ImportRequest& request) {
  // Compared in lower case, so ".SCENE" also counts as an object list.
  if (base::asciiLower(base::getExtension(path)) == "scene") {
    // Only the user's entries are checked; a command's leftOut entries never make this an error.
    if (!request.entries.empty()) {
      printError(
          fmt::format("-p {}: {} is an object-list file, which no importer reads", request.entries.front(), path));
      return exitUsage;
    }
    return readObjectList(path, scene);
  }
  // A fresh factory with its plug-ins reloaded on each call.
  scene::SceneFactory factory;
  factory.reloadPlugins();
  return importScene(factory, path, request, scene);
}

}  // namespace scenetool
