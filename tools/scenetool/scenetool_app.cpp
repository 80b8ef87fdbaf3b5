/*
 * Parses the command line and runs the one chosen subcommand. run registers the global options and
 * every command and answers help with exit code 0 and parse errors with usage code 2. It then
 * applies the log level, log file, aliases and thread count, loads description data from ../data/
 * beside the executable, and runs the parsed command under a LogRelay. printError is the path for
 * error lines: it writes to standard error and tells the relay the text so held log lines it
 * carries are dropped. It also remembers the text for lastErrorText.
 */
#include "scenetool_app.h"

#include "b_exception.h"
#include "b_fs.h"
#include "b_log.h"
#include "b_nearest_name.h"
#include "b_path.h"
#include "b_threads.h"
#include "log_relay.h"
#include "scene_factory.h"
#include "scenetool_version.h"

#include <fmt/format.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace scenetool {
namespace {

constexpr const char* description =
    "scenetool: import, inspect, validate and store PLY scenes through the scene plug-ins "
    "found beside this program.";

bool applyLogOptions(const Options& options) {
  // The level is set first, so it holds even when the log file then cannot be opened.
  base::log().setLevel(options.logLevel);
  if (options.logFile.empty()) return true;
  std::string error;
  if (base::log().setFile(options.logFile, error)) return true;
  printError(fmt::format("cannot open log file '{}': {}", options.logFile, error));
  return false;
}

// An alias entry is NAME=TEXT; a name of one letter would be read as a drive, never as an alias.
std::string checkAlias(const std::string& entry) {
  const std::size_t equals = entry.find('=');
  if (equals == std::string::npos) return "an alias is NAME=TEXT";
  // equals < 2 rejects an empty or one-letter name: "C=x" fails, "cd=x" passes.
  if (equals < 2) return "an alias name has at least two characters";
  // find gives npos when there is no colon, which is never below equals, so only a colon inside
  // the name fails.
  if (entry.find(':') < equals) return "an alias name holds no ':'";
  return {};
}

void applyAliases(const Options& options) {
  for (const std::string& entry : options.aliases) {
    // checkAlias already ran on every entry at parse time, so '=' is present here.
    const std::size_t equals = entry.find('=');
    base::fs::aliases().set(std::string_view(entry).substr(0, equals), std::string_view(entry).substr(equals + 1));
  }
}

void addGlobalOptions(CLI::App& app, Options& options) {
  // At most one subcommand; none is allowed so that --version and the unknown-command message can
  // be reached.
  app.require_subcommand(0, 1);
  // Options are --words everywhere: a path that starts with '/' is a path, never an option.
  app.allow_windows_style_options(false);
  app.add_flag("--version", options.version, "Print the version and exit");
  app.add_option("--log-level", options.logLevel,
                 "Log messages up to this level: 2 errors, 3 warnings (default), 4 information, 5 debug")
      ->check(CLI::Range(0, 5));
  app.add_option("--log-file", options.logFile, "Also append log messages to this file");
  app.add_option("--threads", options.threads,
                 "Read large ASCII files, sort large meshes and draw large pictures on at most N threads (default: "
                 "every hardware "
                 "thread; 1 works on one). The results are the same for every count")
      ->type_name("N")
      ->check(CLI::Range(1, 255));
  app.add_option("--alias", options.aliases,
                 "Let NAME: at the start of a path stand for TEXT (NAME=TEXT, repeatable), "
                 "as in --alias models=/data/models/ then models:bunny.ply")
      ->type_name("NAME=TEXT")
      ->check(CLI::Validator(checkAlias, ""))
      ->allow_extra_args(false);
}

// A failure that escapes a command is reported in the one error line, never as a crash.
// What the library logged meanwhile is printed once the command's result is known.
int runCommand(const Command& command) {
  // The relay takes over standard-error logging for this command alone; its destructor hands it
  // back after finish has printed the held lines.
  LogRelay relay;
  // Stays exitFailed when run throws, so the held lines keep their own level.
  int result = exitFailed;
  try {
    result = command.run();
  } catch (const std::exception& error) {
    printError(error.what());
  }
  // Held lines of a successful command are shown at warning level, whatever level they were logged
  // at.
  relay.finish(result == exitOk);
  return result;
}

// When no command was given but a word stands where one goes: that it is none, and the
// command it most likely meant.
std::optional<std::string> unknownCommandText(const CLI::App& app, const std::vector<Command>& commands) {
  std::vector<std::string> names;
  for (const Command& command : commands) {
    // Once a command parsed, the extras are not a mistyped command, and the parser's own message
    // is kept.
    if (command.parser->parsed()) return std::nullopt;
    names.push_back(command.parser->get_name());
  }
  const std::vector<std::string> words = app.remaining();
  // A leading '-' is an unknown option, not a misspelt command name.
  if (words.empty() || words.front().starts_with("-")) return std::nullopt;
  const std::optional<std::string> nearest = base::nearestName(words.front(), names);
  return fmt::format("'{}' is not a scenetool command{}", words.front(),
                     nearest ? fmt::format(" (did you mean '{}'?)", *nearest) : std::string());
}

}  // namespace

namespace {
std::string lastError;
}  // namespace

void addImporterParameterOption(CLI::App& command, std::vector<std::string>& entries) {
  command
      .add_option("-p,--parameter", entries,
                  "Set an importer parameter, NAME=VALUE (repeatable; 'scenetool schema sceneImporter' lists them)")
      ->type_name("NAME=VALUE")
      ->allow_extra_args(false);
}

void printError(const std::string& text) {
  fmt::print(stderr, "scenetool: error: {}\n", text);
  LogRelay::printed(text);
  lastError = text;
}

const std::string& lastErrorText() { return lastError; }

void printFileError(const std::string& path, std::string_view text) {
  // Example: path "a.ply" with text "a.ply: truncated" is printed as it is, not as "a.ply: a.ply:
  // truncated".
  if (text.starts_with(path + ": ")) return printError(std::string(text));
  printError(fmt::format("{}: {}", path, text));
}

int run(int argc, const char* const* argv) {
  CLI::App app(description, "scenetool");
  Options options;
  addGlobalOptions(app, options);
  const std::vector<Command> commands{addImportCommand(app),   addConvertCommand(app), addPluginsCommand(app),
                                      addSchemaCommand(app),   addPlyCommand(app),     addInfoCommand(app),
                                      addValidateCommand(app), addPreviewCommand(app)};
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    std::fputs(app.help().c_str(), stdout);
    return exitOk;
  } catch (const CLI::ExtrasError& error) {
    // Without a likely command name, CLI11's own extras message is printed.
    printError(unknownCommandText(app, commands).value_or(error.what()));
    fmt::print(stderr, "Run 'scenetool --help' for usage.\n");
    return exitUsage;
  } catch (const CLI::ParseError& error) {
    printError(error.what());
    fmt::print(stderr, "Run 'scenetool --help' for usage.\n");
    return exitUsage;
  }
  if (options.version) {
    fmt::print("scenetool {}\n", SCENETOOL_VERSION);
    return exitOk;
  }
  if (!applyLogOptions(options)) return exitFailed;
  applyAliases(options);
  base::setDefaultThreads(options.threads);
  scene::loadDescriptionSet(base::getDirectory(base::getExecutablePath()) + "../data/");
  // require_subcommand(0, 1) lets at most one command be parsed, so the first match is the only
  // one.
  for (const Command& command : commands) {
    if (command.parser->parsed()) return runCommand(command);
  }
  // Reached when no command was parsed and no parse error was raised.
  printError("no command given");
  fmt::print(stderr, "{}", app.help());
  return exitUsage;
}

}  // namespace scenetool
