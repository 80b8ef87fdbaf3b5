#include "b_fs.h"
#include "b_json.h"
#include "b_utf8.h"
#include "command_input.h"
#include "file_runs.h"
#include "log_relay.h"
#include "ply_dump.h"
#include "ply_parser.h"
#include "scene_input.h"
#include "scenetool_app.h"

#include <fmt/format.h>

#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace scenetool {
namespace {

struct PlyOptions {
  std::vector<std::string> files;
  bool values = false;
  bool json = false;
  bool allowIncomplete = false;
};

// Reads the header, and with values the body, into a dump written to `out`.
template <class Dump>
ply::ReadResult dumpFile(base::Stream& stream, ply::Header& header, std::FILE* out, const PlyOptions& options,
                         std::string_view path) {
  Dump dump(out, header, options.values, path);
  ply::ReadResult result;
  if (!options.values) {
    if (!ply::parseHeader(header, stream, &result.cause)) result.status = ply::ReadResult::headerFailed;
  } else {
    result = ply::readFile(header, stream, dump);
  }
  if (result != ply::ReadResult::headerFailed) dump.finish();
  return result;
}

// The listing shows every property by its name, so a name the reader maps to no semantic is
// nothing to warn of here.
void leaveOutNamesShown(const ply::Header& header) {
  for (const ply::Element& element : header.elements) {
    for (const ply::Property& property : element.properties) {
      if (property.semantic == ply::PropertySemantic::unknown)
        LogRelay::leaveOut(ply::unknownPropertyText(property.word));
    }
  }
}

// Shows one file on `out`; a JSON document names its file first when `path` is given.
int plyOne(const PlyOptions& options, const std::string& file, std::FILE* out, std::string_view path) {
  LogRelay::workingOn(file);
  try {
    base::Stream stream = scene::openInputOfKind(file, "ply", ply::startsLikePly);
    ply::Header header;
    const ply::ReadResult read = options.json ? dumpFile<PlyJsonDump>(stream, header, out, options, path)
                                              : dumpFile<PlyTextDump>(stream, header, out, options, path);
    leaveOutNamesShown(header);
    if (read == ply::ReadResult::headerFailed) {
      base::raise<scene::input_error>("scenetool::ply", read.cause, scene::InputFailureKind::corrupt);
    }
    if (read == ply::ReadResult::bodyEndedEarly) {
      const scene::ImportReport report =
          scene::incompleteReport(read.element, read.instancesRead, read.instancesDeclared);
      scene::requireComplete(report, options.allowIncomplete);
      warnIncomplete(file, report);
    }
  } catch (...) {
    return printFailure(file);
  }
  return exitOk;
}

// A file in the system's temporary folder, open for writing and reading back, removed with
// the object.
class TemporaryOutput {
 public:
  TemporaryOutput() : m_path(base::fs::tmpFilename()), m_file(std::fopen(m_path.c_str(), "w+b")) {}
  ~TemporaryOutput() {
    if (m_file) std::fclose(m_file);
    std::remove(m_path.c_str());
  }
  TemporaryOutput(const TemporaryOutput&) = delete;
  TemporaryOutput& operator=(const TemporaryOutput&) = delete;
  explicit operator bool() const { return m_file != nullptr; }
  std::FILE* get() const { return m_file; }

 private:
  base::string m_path;
  std::FILE* m_file;
};

// Several files as one JSON document: each file's dump goes to a temporary file first, so
// that a file that fails halfway leaves an "error" entry, never half a document.
int plyJsonFiles(const PlyOptions& options) {
  fmt::print("{{\"files\":[");
  bool first = true;
  const int result = runOnFiles(options.files, "read", false, [&](const std::string& file) {
    fmt::print("{}", std::exchange(first, false) ? "" : ",");
    const TemporaryOutput held;
    const int read = held ? plyOne(options, file, held.get(), file) : exitFailed;
    if (read == exitOk) {
      std::rewind(held.get());
      char buffer[1 << 16];
      for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, held.get())) > 0;) {
        std::fwrite(buffer, 1, got, stdout);
      }
    } else {
      base::JsonWriter entry;
      entry.beginObject();
      entry.key("path");
      entry.value(base::utf8Text(file));
      entry.key("error");
      entry.value(held ? lastErrorText() : std::string("no temporary file for the output"));
      entry.endObject();
      fmt::print("{}", entry.text());
    }
    return read;
  });
  fmt::print("]}}\n");
  return result;
}

int runPly(const PlyOptions& options) {
  if (options.json && options.files.size() > 1) return plyJsonFiles(options);
  return runOnFiles(options.files, "read", true,
                    [&](const std::string& file) { return plyOne(options, file, stdout, {}); });
}

}  // namespace

Command addPlyCommand(CLI::App& app) {
  auto options = std::make_shared<PlyOptions>();
  CLI::App* command = app.add_subcommand("ply",
                                         "Show a PLY file's header, and with --values its raw values, "
                                         "without importing it");
  command->add_option("FILE", options->files, "The PLY files")->required();
  command->add_flag("--values", options->values, "Also show every property instance's value as read");
  command->add_flag("--json", options->json, "Write JSON instead of text");
  command->add_flag("--allow-incomplete", options->allowIncomplete,
                    "Show what a file whose data ends early holds (a warning, not an error)");
  return {command, [options] { return runPly(*options); }};
}

}  // namespace scenetool
