/*
 * Defines the "validate" subcommand. It loads each file, checks every mesh object in it, and
 * prints the findings of each check followed by a line with the mesh's counts and verdict.
 * Findings captures the log's warnings and errors while a single mesh is validated, and puts the
 * log back as it was when it goes out of scope. A file fails when any of its meshes is invalid.
 */
#include "b_log.h"
#include "command_input.h"
#include "file_runs.h"
#include "finding_tally.h"
#include "log_relay.h"
#include "scene_schema.h"
#include "scene_schema_registry.h"
#include "scene_validation.h"
#include "scenetool_app.h"

#include <fmt/format.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace scenetool {
namespace {

struct ValidateOptions {
  std::vector<std::string> files;
  std::vector<std::string> parameters;
  bool allowIncomplete = false;
};

// Takes the findings of a validation of `file`, errors and warnings, in place of the log's own
// output; each names the file.
class Findings : public base::LogSink {
 public:
  // Lower levels are more severe, so taking the max with logWarning makes sure warnings reach the
  // sink even when the log was set quieter.
  explicit Findings(std::string file) : m_level(base::log().level()), m_file(std::move(file)) {
    base::log().setLevel(std::max<int>(m_level, base::logWarning));
    base::log().addSink(this);
  }
  ~Findings() override {
    base::log().removeSink(this);
    base::log().setLevel(m_level);
  }
  Findings(const Findings&) = delete;
  Findings& operator=(const Findings&) = delete;

  void write(base::name_id, int level, std::string_view text) override {
    // Keeps only warnings and more severe levels, each prefixed with the file.
    if (level <= base::logWarning) tally.add(level, fmt::format("{}: {}", m_file, text));
  }

  FindingTally tally;

 private:
  int m_level;
  // Held for the sink's lifetime, so the LogRelay stays paused while findings are captured.
  LogRelay::Pause m_paused;
  std::string m_file;
};

int validateOne(const ValidateOptions& options, const std::string& file) {
  base::ref<base::PluginFactory> scene(new base::PluginFactory("scene"));
  scene::register_scene_schema(*scene);
  if (const int loaded = loadScene(file, *scene, {options.parameters, options.allowIncomplete}); loaded != exitOk) {
    return loaded;
  }
  bool allValid = true;
  std::size_t meshes = 0;
  for (const base::ref<base::IPlugin>& object : scene->objects()) {
    // Skips null objects and any object that is not a mesh.
    if (!object || object->mapType() != scene::mesh_schema::typeName()) continue;
    ++meshes;
    bool valid = false;
    FindingTally tally;
    {
      Findings findings(file);
      valid = scene::validateMesh(*object);
      // Moved out before `findings` is destroyed at the end of the block.
      tally = std::move(findings.tally);
    }
    // A mesh that passes has findings, not errors: only a failing check says "error".
    const auto shown = [valid](int level) { return valid ? std::max<int>(level, base::logWarning) : level; };
    for (const std::string& line : tally.lines(shown)) fmt::print("{}\n", line);
    fmt::print("mesh {}: {} faces, {} triangles, {}\n", object->index(), scene::getFaceCount(*object),
               scene::getTriangleCount(*object), valid ? "valid" : "invalid");
    allValid = allValid && valid;
  }
  // A file without meshes still exits ok, because allValid stays true.
  if (meshes == 0) fmt::print("{}: no meshes\n", file);
  return allValid ? exitOk : exitFailed;
}

int runValidate(const ValidateOptions& options) {
  return runOnFiles(options.files, "valid", true, [&](const std::string& file) { return validateOne(options, file); });
}

}  // namespace

Command addValidateCommand(CLI::App& app) {
  auto options = std::make_shared<ValidateOptions>();
  CLI::App* command = app.add_subcommand(
      "validate", "Import a scene file (or read an object-list file) and check every mesh; exit 1 when one is invalid");
  command->add_option("FILE", options->files, "The files to check: scene files any plug-in imports, or .scene files")
      ->required();
  addImporterParameterOption(*command, options->parameters);
  command->add_flag("--allow-incomplete", options->allowIncomplete,
                    "Check what a file whose data ends early holds (a warning, not an error)");
  return {command, [options] { return runValidate(*options); }};
}

}  // namespace scenetool
