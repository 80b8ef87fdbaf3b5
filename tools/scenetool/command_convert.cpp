/*
 * Implements the convert subcommand. addConvertCommand binds IN, OUT and the options to a
 * ConvertOptions that the returned callback shares. Once the command line parses, runConvert loads
 * the plug-ins and checks that IN can be imported and that some plug-in writes OUT's extension. It
 * then sorts every -p entry into importer or exporter entries, imports IN into a fresh scene and
 * saves it. Each failing step returns its exit code at once, so no later step runs.
 */
#include "b_exception.h"
#include "b_fs.h"
#include "command_input.h"
#include "log_relay.h"
#include "progress_bar.h"
#include "scene_factory.h"
#include "scene_input.h"
#include "scene_schema_registry.h"
#include "scenetool_app.h"

#include <fmt/format.h>

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace scenetool {
namespace {

// Filled by CLI11 while parsing and read by runConvert. An empty format leaves the encoding
// parameters as the exporter gives them.
struct ConvertOptions {
  std::string input;
  std::string output;
  std::string format;
  std::vector<std::string> parameters;
  bool allowIncomplete = false;
  bool force = false;
};

// The exporter parameters that --format sets.
const std::map<std::string, std::vector<std::string>> formats = {
    {"ascii", {"exportBinary=false"}},
    {"binary_little_endian", {"exportBinary=true", "exportBigEndian=false"}},
    {"binary_big_endian", {"exportBinary=true", "exportBigEndian=true"}},
};

// Looks up only the text before the first '=', so "exportBinary=true" tests exportBinary. Without
// '=', find gives npos and substr takes the whole entry.
bool has(base::AttribMap& parameters, const std::string& entry) {
  base::Attribute** slot = parameters.findAttributeMutable(base::intern(entry.substr(0, entry.find('='))));
  return slot && *slot;
}

// Writes the scene through the plug-in that writes the output's extension. Returns an exit code.
int save(scene::SceneFactory& factory, base::PluginFactory& scene, const std::string& path,
         const base::AttribMap& parameters) {
  LogRelay::workingOn(path);
  // Only base::exception is caught here. A false return and a thrown error both print the file's
  // error and end in exitFailed.
  try {
    if (factory.save(scene, path, parameters)) return exitOk;
    printFileError(path, "the plug-in did not write the file");
  } catch (const base::exception& error) {
    printFileError(path, error.what());
  }
  return exitFailed;
}

int runConvert(const ConvertOptions& options) {
  scene::SceneFactory factory;
  factory.reloadPlugins();
  base::AttribMap exportParameters, importParameters;
  try {
    // Refused before anything is imported or written, so a rejected run leaves OUT as it was.
    if (!options.force && sameFile(options.input, options.output)) {
      printError(fmt::format("{}: OUT is the input file, which the conversion would replace (--force allows it)",
                             options.output));
      return exitUsage;
    }
    scene::requireImportable(factory, options.input);
    factory.getImporterParameters(options.input, importParameters);
  } catch (...) {
    // Any exception while checking or querying IN is reported against IN; the exporter query below
    // reports against OUT.
    return printFailure(options.input);
  }
  try {
    // A false answer means no exporter handles OUT's extension; the message lists the extensions
    // that can be written.
    if (!factory.getExporterParameters(options.output, exportParameters)) {
      printError(fmt::format("{}: no scene plug-in writes this kind of file (plug-ins write: {})", options.output,
                             factory.getSupportedExtensions(false)));
      return exitFailed;
    }
  } catch (...) {
    return printFailure(options.output);
  }
  // A conversion keeps what it can: the importer's custom properties are on unless said otherwise.
  std::vector<std::string> importEntries, exportEntries;
  // Added only when the importer has the parameter. A user's -p entry for it is appended after
  // this one.
  if (has(importParameters, "importCustomProperties")) importEntries.push_back("importCustomProperties=true");
  // at cannot miss, because the IsMember check on --format admits only this map's three keys.
  if (!options.format.empty()) exportEntries = formats.at(options.format);
  for (const std::string& entry : options.parameters) {
    // Two answers to one question: which one was meant cannot be told.
    const std::string name = entry.substr(0, entry.find('='));
    // For example, --format ascii -p exportBinary=false stops here with a usage error, even though
    // the two agree.
    if (!options.format.empty() && (name == "exportBinary" || name == "exportBigEndian")) {
      printError(fmt::format("-p {}: --format {} sets the encoding already; give one of the two", entry,
                             options.format));
      return exitUsage;
    }
    // A name that both sides have goes to the exporter only.
    if (has(exportParameters, entry)) {
      exportEntries.push_back(entry);
    } else if (has(importParameters, entry)) {
      importEntries.push_back(entry);
    } else {
      printError(fmt::format("-p {}: neither the importer nor the exporter has a parameter '{}'{}", entry, name,
                             didYouMean(name, {&importParameters, &exportParameters})));
      return exitUsage;
    }
  }
  // Only the exporter's entries are applied here; the importer's are handed to importScene
  // together with allowIncomplete.
  if (const int applied = applyParameters(exportEntries, exportParameters, "exporter"); applied != exitOk) {
    return applied;
  }
  base::ref<base::PluginFactory> scene(new base::PluginFactory("scene"));
  scene::register_scene_schema(*scene);
  // The time covers importing and saving, not plug-in loading or the parameter checks.
  const auto start = std::chrono::steady_clock::now();
  // The bar is shown from before the import. bar.reset() after the save removes it before the
  // result line is printed, and the early returns drop it with the function.
  std::optional<ProgressBar> bar(std::in_place);
  if (const int imported = importScene(factory, options.input, {importEntries, options.allowIncomplete}, *scene);
      imported != exitOk) {
    return imported;
  }
  if (const int saved = save(factory, *scene, options.output, exportParameters); saved != exitOk) return saved;
  bar.reset();
  const auto elapsed = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start);
  fmt::print("converted {} to {} in {:.1f} ms\n", options.input, options.output, elapsed.count());
  return exitOk;
}

}  // namespace

// options lives in a shared_ptr so that the callback in the returned Command, which runs after
// parsing, still reaches the values CLI11 wrote.
Command addConvertCommand(CLI::App& app) {
  auto options = std::make_shared<ConvertOptions>();
  CLI::App* command = app.add_subcommand(
      "convert",
      "Import IN through the scene plug-ins and write the scene to OUT through the plug-in that writes OUT's "
      "extension (PLY: binary little-endian unless --format says otherwise)");
  command->add_option("IN", options->input, "The file to import")->required();
  command->add_option("OUT", options->output, "The file to write; an existing file is replaced once OUT is complete")
      ->required();
  command->add_flag("--allow-incomplete", options->allowIncomplete,
                    "Convert what a file whose data ends early holds (a warning, not an error)");
  command->add_flag("--force", options->force, "Write OUT even when it is IN itself");
  command->add_option("--format", options->format, "The PLY encoding to write")
      ->check(CLI::IsMember({"ascii", "binary_little_endian", "binary_big_endian"}));
  // allow_extra_args(false) makes each -p take one NAME=VALUE; more are given by repeating -p.
  command
      ->add_option("-p,--parameter", options->parameters,
                   "Set an importer or exporter parameter, NAME=VALUE (repeatable; 'scenetool plugins' lists them)")
      ->type_name("NAME=VALUE")
      ->allow_extra_args(false);
  command->footer(
      "A conversion goes through the scene, so the written file does not keep:\n"
      "  - elements the importer does not read (unknown elements); the vertex and face properties it\n"
      "    has no meaning for are kept, as importCustomProperties is on (-p importCustomProperties=false\n"
      "    drops them),\n"
      "  - comment and obj_info lines,\n"
      "  - the face order: faces are sorted and each is rotated to start at its smallest vertex index\n"
      "    (the winding is kept),\n"
      "  - ambient material colours, and a material's specular hue (its mean is kept).\n"
      "A scene of several meshes is written one file per mesh (OUT, then OUT-1.ply, ...) unless\n"
      "-p exportMergeMeshes=true.");
  return {command, [options] { return runConvert(*options); }};
}

}  // namespace scenetool
