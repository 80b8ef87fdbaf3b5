/*
 * Implements the import subcommand. runImport enforces the -o rules, then has runShowingScenes
 * call importOne for each file with a JSON writer or null. importOne imports into a fresh scene
 * and may save that scene unchanged through writeScene. It may then decode the meshes' indices
 * through decodeMeshes. Finally it prints a summary, a one-file JSON document, or the file's
 * objects into the caller's writer.
 */
#include "b_exception.h"
#include "b_fs.h"
#include "command_input.h"
#include "file_runs.h"
#include "progress_bar.h"
#include "scene_factory.h"
#include "scene_index_delta.h"
#include "scene_json.h"
#include "scene_schema.h"
#include "scene_schema_registry.h"
#include "scene_summary.h"
#include "scenetool_app.h"

#include <fmt/format.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace scenetool {
namespace {

struct ImportOptions {
  std::vector<std::string> files;
  std::vector<std::string> parameters;
  bool json = false;
  std::string output;
  bool allowIncomplete = false;
  bool decode = false;
};

// Turns every mesh's delta-encoded indices into the faces' plain index lists.
void decodeMeshes(base::PluginFactory& scene) {
  // Objects of any other type, and null slots, are left as they are.
  for (const base::ref<base::IPlugin>& object : scene.objects()) {
    if (object && object->mapType() == scene::mesh_schema::typeName()) scene::decodeIndexDeltas(*object);
  }
}

// Writes the scene's object list to `path`; false, with the error printed, when it cannot.
bool writeScene(base::PluginFactory& scene, const std::string& path) {
  try {
    base::Stream file =
        base::fs::master().open(path, base::fs::openWrite | base::fs::openCreate | base::fs::openTruncate);
    base::Stream buffered = base::bufWriteStream(file, 256 * 1024, path);
    scene.write(buffered);
    // Flushes inside the try, so a base::exception raised while writing the buffered tail is
    // reported by the catch below like any other.
    buffered.worker()->flush();
    return true;
  } catch (const base::exception& error) {
    printError(fmt::format("{}: cannot write the scene: {}", path, error.what()));
    return false;
  }
}

// Imports one file and shows it: its summary, or its objects into `json` (the document of
// one file when null).
int importOne(const ImportOptions& options, const std::string& file, base::JsonWriter* json) {
  // A new factory per file, so each import starts from freshly loaded plug-ins.
  scene::SceneFactory factory;
  factory.reloadPlugins();
  base::ref<base::PluginFactory> scene(new base::PluginFactory("scene"));
  scene::register_scene_schema(*scene);
  const auto start = std::chrono::steady_clock::now();
  // A bar only for people watching: never beside JSON that a script reads.
  std::optional<ProgressBar> bar;
  if (!options.json) bar.emplace();
  if (const int imported = importScene(factory, file, {options.parameters, options.allowIncomplete}, *scene);
      imported != exitOk) {
    return imported;
  }
  bar.reset();
  const auto elapsed = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start);
  // The stored scene keeps the importer's encoding; only what is shown is decoded.
  if (!options.output.empty() && !writeScene(*scene, options.output)) return exitFailed;
  // Runs after the scene file is written, so decoding never reaches the -o file.
  if (options.decode) decodeMeshes(*scene);
  // With a writer from the caller, this file's objects go under its "objects" key, and no summary
  // or timing line is printed.
  if (json) {
    json->key("objects");
    writeObjects(*json, *scene);
  } else if (options.json) {
    printSceneJson(*scene);
  } else {
    fmt::print("{}", scene::sceneSummary(*scene));
    fmt::print("imported {} in {:.1f} ms\n", file, elapsed.count());
  }
  return exitOk;
}

int runImport(const ImportOptions& options) {
  // Refused before any import, since every file would write the same OUT.
  if (options.files.size() > 1 && !options.output.empty()) {
    printError(fmt::format("-o writes the scene of one file; {} files were given", options.files.size()));
    return exitUsage;
  }
  // FILE is required, so files[0] exists; past the check above it is the only file.
  if (!options.output.empty() && sameFile(options.files[0], options.output)) {
    printError(fmt::format("{}: -o names the file to import, which writing the scene would replace", options.output));
    return exitUsage;
  }
  return runShowingScenes(
      options.files, "imported", options.json,
      [&](const std::string& file, base::JsonWriter* json) { return importOne(options, file, json); });
}

}  // namespace

// options lives in a shared_ptr so that the callback run after parsing still reaches what CLI11
// filled in.
Command addImportCommand(CLI::App& app) {
  auto options = std::make_shared<ImportOptions>();
  CLI::App* command =
      app.add_subcommand("import", "Import a scene file through the scene plug-ins and show what it holds");
  command->add_option("FILE", options->files, "The files to import (each one's extension picks its plug-in)")
      ->required();
  addImporterParameterOption(*command, options->parameters);
  command->add_flag("--json", options->json, "Write every object with all its attributes as JSON");
  command->add_flag("--decode", options->decode,
                    "Show each mesh's faces as plain index lists (the importer stores them delta-encoded)");
  command->add_flag("--allow-incomplete", options->allowIncomplete,
                    "Import what a file whose data ends early holds (a warning, not an error)");
  command->add_option("-o,--output", options->output, "Also write the scene as an object-list file")
      ->type_name("OUT.scene");
  return {command, [options] { return runImport(*options); }};
}

}  // namespace scenetool
