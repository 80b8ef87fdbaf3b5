#include "command_input.h"
#include "log_relay.h"
#include "ply_dump.h"
#include "ply_parser.h"
#include "scene_input.h"
#include "scenetool_app.h"

#include <fmt/format.h>

#include <memory>

namespace scenetool {
namespace {

struct PlyOptions {
  std::string file;
  bool values = false;
  bool json = false;
  bool allowIncomplete = false;
};

// Reads the header, and with values the body, into a dump.
template <class Dump>
ply::ReadResult dumpFile(base::Stream& stream, ply::Header& header, bool values) {
  Dump dump(stdout, header, values);
  ply::ReadResult result;
  if (!values) {
    if (!ply::parseHeader(header, stream, &result.cause)) result.status = ply::ReadResult::headerFailed;
  } else {
    result = ply::readFile(header, stream, dump);
  }
  if (result != ply::ReadResult::headerFailed) dump.finish();
  return result;
}

int runPly(const PlyOptions& options) {
  LogRelay::workingOn(options.file);
  ply::ReadResult read;
  try {
    base::Stream stream = scene::openInputOfKind(options.file, "ply", ply::startsLikePly);
    ply::Header header;
    read = options.json ? dumpFile<PlyJsonDump>(stream, header, options.values)
                        : dumpFile<PlyTextDump>(stream, header, options.values);
    if (read == ply::ReadResult::headerFailed) {
      base::raise<scene::input_error>("scenetool::ply", read.cause, scene::InputFailureKind::corrupt);
    }
    if (read == ply::ReadResult::bodyEndedEarly) {
      const scene::ImportReport report =
          scene::incompleteReport(read.element, read.instancesRead, read.instancesDeclared);
      scene::requireComplete(report, options.allowIncomplete);
      warnIncomplete(options.file, report);
    }
  } catch (...) {
    return printFailure(options.file);
  }
  return exitOk;
}

}  // namespace

Command addPlyCommand(CLI::App& app) {
  auto options = std::make_shared<PlyOptions>();
  CLI::App* command = app.add_subcommand("ply",
                                         "Show a PLY file's header, and with --values its raw values, "
                                         "without importing it");
  command->add_option("FILE", options->file, "The PLY file")->required();
  command->add_flag("--values", options->values, "Also show every property instance's value as read");
  command->add_flag("--json", options->json, "Write JSON instead of text");
  command->add_flag("--allow-incomplete", options->allowIncomplete,
                    "Show what a file whose data ends early holds (a warning, not an error)");
  return {command, [options] { return runPly(*options); }};
}

}  // namespace scenetool
