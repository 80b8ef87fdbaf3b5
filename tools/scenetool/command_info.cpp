/*
 * Defines the "info" subcommand, which reads each object-list file into a fresh factory and shows
 * it as a text summary, as JSON, or as one member of a combined JSON document. addInfoCommand
 * keeps the parsed options in a shared InfoOptions that the run closure holds. runInfo hands each
 * file to runShowingScenes, which decides whether infoOne gets a writer.
 */
#include "b_plugin_factory.h"
#include "command_input.h"
#include "file_runs.h"
#include "scene_json.h"
#include "scene_schema_registry.h"
#include "scene_summary.h"
#include "scenetool_app.h"

#include <fmt/format.h>

#include <memory>
#include <string>
#include <vector>

namespace scenetool {
namespace {

struct InfoOptions {
  std::vector<std::string> files;
  bool json = false;
};

// Reads one object list and shows it: its summary, or its objects into `json` (the
// document of one file when null).
int infoOne(const InfoOptions& options, const std::string& file, base::JsonWriter* json) {
  // A new factory for each file, so the objects of one file never show up in the next file's
  // output.
  base::ref<base::PluginFactory> factory(new base::PluginFactory("scene"));
  scene::register_scene_schema(*factory);
  // A failed read has already printed its error line; its exit code is passed on unchanged.
  if (const int read = readObjectList(file, *factory); read != exitOk) return read;
  if (json) {
    json->key("objects");
    writeObjects(*json, *factory);
  } else {
    options.json ? printSceneJson(*factory) : fmt::print("{}", scene::sceneSummary(*factory));
  }
  return exitOk;
}

int runInfo(const InfoOptions& options) {
  return runShowingScenes(options.files, "read", options.json, [&](const std::string& file, base::JsonWriter* json) {
    return infoOne(options, file, json);
  });
}

}  // namespace

Command addInfoCommand(CLI::App& app) {
  // Shared so the options outlive this function: CLI11 fills them while parsing, and the run
  // closure reads them later.
  auto options = std::make_shared<InfoOptions>();
  CLI::App* command = app.add_subcommand("info", "Read an object-list file and show its objects");
  command->add_option("FILE", options->files, "The object-list files (.scene)")->required();
  command->add_flag("--json", options->json, "Write the objects with all their attributes as JSON");
  return {command, [options] { return runInfo(*options); }};
}

}  // namespace scenetool
