/*
 * Defines the "preview" subcommand, which draws each file's scene into a PNG picture. runPreview
 * first settles every usage question: the background colour, a missing -o, several files aimed at
 * one picture, and pictures that would clash or overwrite their input. Only then does it make the
 * output folder. After that, each file goes through previewOne in order: load, render, encode to
 * PNG, write. The progress bar advances once per file.
 */
#include "b_exception.h"
#include "b_fs.h"
#include "b_log.h"
#include "b_path.h"
#include "b_progress.h"
#include "b_string_conversion.h"
#include "command_input.h"
#include "file_runs.h"
#include "progress_bar.h"
#include "scene_render.h"
#include "scene_schema_registry.h"
#include "scenetool_app.h"

#include <fmt/format.h>

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace scenetool {
namespace {

// One name shared by the progress bar and the progress report, so both show the same task.
constexpr std::string_view batchWork = "Drawing previews";

struct PreviewOptions {
  std::vector<std::string> files;
  std::string output;
  std::uint32_t size = 512;
  std::string view = "iso";
  std::string background = "transparent";
  std::vector<std::string> parameters;
  bool allowIncomplete = false;
};

// A whole number as people write it: decimal digits alone, leading zeros dropped (the
// parser would read "010" as octal 8 and "0x40" as 64).
const CLI::Validator decimalNumber(
    [](std::string& text) {
      // Rejects empty text and any sign, space or letter.
      if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return "not a whole number in decimal digits: " + text;
      }
      // Strips leading zeros but keeps one digit: "0040" becomes "40" (first non-zero at 2), and
      // "000" becomes "0" (npos is capped at size-1 = 2).
      text.erase(0, std::min(text.find_first_not_of('0'), text.size() - 1));
      return std::string();
    },
    "");

bool endsWithSeparator(std::string_view path) { return path.ends_with('/') || path.ends_with('\\'); }

// The picture's name in a folder: the file's name without its folder, ".gz" and extension.
std::string pictureName(std::string_view file) {
  // Example: "dir/model.ply.gz" gives "model.ply.gz", then "model.ply" without ".gz", then
  // "model", and finally "model.png".
  const std::size_t slash = file.find_last_of("/\\");
  std::string_view name = slash == std::string_view::npos ? file : file.substr(slash + 1);
  // In any case, as the gzip file system takes them.
  if (base::asciiLower(base::getExtension(name)) == "gz") name.remove_suffix(3);
  // The dot must not be the first character, so ".hidden" keeps its whole name and becomes
  // ".hidden.png".
  if (const std::size_t dot = name.rfind('.'); dot != std::string_view::npos && dot > 0) name = name.substr(0, dot);
  return std::string(name) + ".png";
}

// Where each file's picture goes: into the folder `output` names, or `output` itself for one
// file. None, with the error printed, when two files would draw into one picture.
std::optional<std::map<std::string, std::string>> picturePaths(const PreviewOptions& options, bool folder) {
  std::map<std::string, std::string> paths, drawnFrom;
  for (const std::string& file : options.files) {
    const std::string& out = options.output;
    std::string path = folder ? (endsWithSeparator(out) ? out : out + "/") + pictureName(file) : out;
    // A picture that does not exist yet never counts as the same file.
    if (sameFile(file, path)) {
      printError(fmt::format("{}: -o names the file to draw, which the picture would replace", path));
      return std::nullopt;
    }
    // drawnFrom remembers the first file for each picture path, so a second file with the same
    // base name is reported together with that first file.
    if (const auto [earlier, fresh] = drawnFrom.emplace(path, file); !fresh) {
      printError(fmt::format("{} and {} would both be drawn into {}", earlier->second, file, path));
      return std::nullopt;
    }
    paths[file] = std::move(path);
  }
  return paths;
}

int previewOne(const PreviewOptions& options, const scene::RenderOptions& render, const std::string& file,
               const std::string& picture) {
  base::ref<base::PluginFactory> scene(new base::PluginFactory("scene"));
  scene::register_scene_schema(*scene);
  // The picture shows no textures: the texture coordinates are not imported unless -p asks.
  const ImportRequest request{options.parameters, options.allowIncomplete, {"importTextureCoordinates=false"}};
  if (const int loaded = loadScene(file, *scene, request); loaded != exitOk) {
    return loaded;
  }
  try {
    const scene::Image image = scene::renderSceneInPlace(*scene, render);
    const std::vector<std::uint8_t> png = scene::encodePng(image);
    base::fs::writeReplacing(picture, [&](base::Stream& out) { out.write(png.data(), png.size()); });
    fmt::print("{}: {}x{} picture of {}\n", picture, image.width, image.height, file);
    // Not a failure (an empty file draws as nothing), but a person should know why.
    if (image.blank)
      fmt::print(stderr, "scenetool: warning: {}: nothing to draw: the picture is the background\n", file);
    return exitOk;
  } catch (const base::exception& error) {
    printFileError(file, error.what());
    return exitFailed;
  }
}

std::optional<scene::RenderOptions> renderOptions(const PreviewOptions& options) {
  scene::RenderOptions render;
  render.size = options.size;
  // Dereferenced without a check; the IsMember check on --view lets only the seven listed names
  // reach here.
  render.view = *scene::viewDirectionNamed(options.view);
  // "transparent" keeps the render options' default background.
  if (options.background == "transparent") return render;
  // Empty for text that names no colour, which leads to the usage error below.
  render.background = scene::backgroundNamed(options.background);
  if (render.background) return render;
  printError(fmt::format("--background {}: give 'transparent' or a colour as #rrggbb", options.background));
  return std::nullopt;
}

// Makes the folder `path` and the folders above it that are missing.
void makeFolders(const std::string& path) {
  base::fs::MasterFS& files = base::fs::master();
  // Starts the search at 1, so for "/a/b" the first folder is "/a" rather than the root. Each
  // prefix up to a separator is made in turn, and the loop ends after the whole path.
  for (std::size_t end = path.find_first_of("/\\", 1);; end = path.find_first_of("/\\", end + 1)) {
    const std::string folder = path.substr(0, end);
    if (!folder.empty() && !files.dirExists(folder)) files.mkdir(folder);
    if (end == std::string::npos) return;
  }
}

int runPreview(const PreviewOptions& options) {
  const std::optional<scene::RenderOptions> render = renderOptions(options);
  if (!render) return exitUsage;
  if (options.output.empty()) {
    printError("-o names no picture or folder");
    return exitUsage;
  }
  // A folder is meant when -o ends in a separator or names an existing folder.
  const bool folder = endsWithSeparator(options.output) || base::fs::master().dirExists(options.output);
  if (options.files.size() > 1 && !folder) {
    printError(fmt::format("-o {} names one picture; {} files were given (end it with / to draw into a folder)",
                           options.output, options.files.size()));
    return exitUsage;
  }
  const auto pictures = picturePaths(options, folder);
  if (!pictures) return exitUsage;
  try {
    // The folder is made only after every check has passed, so a usage error leaves nothing
    // behind.
    if (folder) makeFolders(options.output);
  } catch (const base::exception& error) {
    printError(fmt::format("{}: cannot make the folder: {}", options.output, error.what()));
    return exitFailed;
  }
  ProgressBar bar(batchWork);
  base::Progress progress(base::logSystem, batchWork, options.files.size());
  std::uint64_t done = 0;
  // No headings, because each drawn file prints its own line naming both the picture and the file.
  return runOnFiles(options.files, "drawn", /*heading=*/false, [&](const std::string& file) {
    const int drawn = previewOne(options, *render, file, pictures->at(file));
    // Advances for failed files too, so the bar reaches the file count.
    progress.at(++done);
    return drawn;
  });
}

}  // namespace

Command addPreviewCommand(CLI::App& app) {
  auto options = std::make_shared<PreviewOptions>();
  CLI::App* command = app.add_subcommand("preview", "Draw the scene of each file into a PNG picture");
  command->add_option("FILE", options->files, "The files to draw (scene files, or object-list files)")->required();
  command
      ->add_option("-o,--output", options->output,
                   "The picture to write, or a folder (ending in /) that gets NAME.png for each file")
      ->type_name("OUT.png|DIR/")
      ->required();
  // transform runs before check, so the range sees the cleaned decimal text.
  command->add_option("--size", options->size, "The picture's width and height in pixels")
      ->capture_default_str()
      ->transform(decimalNumber)
      ->check(CLI::Range(scene::minImageSize, scene::maxImageSize));
  command->add_option("--view", options->view, "The side the camera looks from")
      ->capture_default_str()
      ->check(CLI::IsMember({"iso", "front", "back", "left", "right", "top", "bottom"}));
  command->add_option("--background", options->background, "'transparent', or a solid colour as #rrggbb")
      ->capture_default_str();
  addImporterParameterOption(*command, options->parameters);
  command->add_flag("--allow-incomplete", options->allowIncomplete,
                    "Draw what a file whose data ends early holds (a warning, not an error)");
  return {command, [options] { return runPreview(*options); }};
}

}  // namespace scenetool
