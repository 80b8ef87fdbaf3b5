#pragma once

#include "b_log.h"

#include <string>
#include <vector>

namespace scenetool {

/// Takes over the log's standard-error output while a command runs. Warnings and errors are
/// held until the command's result is known: whether it failed is decided by that result,
/// never by the level of a logged line. Then they are printed in order, an error-level line
/// as a warning when the command succeeded, a line whose text the command's own error or
/// warning line already carries left out, so that no message is printed twice, and messages
/// of one kind counted on one line (FindingTally).
/// Each held line names the file the command worked on when it was logged. Information and
/// debug lines are printed as they come.
class LogRelay : public base::LogSink {
 public:
  LogRelay();
  ~LogRelay() override;
  LogRelay(const LogRelay&) = delete;
  LogRelay& operator=(const LogRelay&) = delete;

  void write(base::name_id category, int level, std::string_view text) override;

  /// Prints the held lines for a command that `succeeded` or not, and holds no more.
  void finish(bool succeeded);

  /// Prints the lines held for the file the command just worked on, which `succeeded` or
  /// not, before any line about the next file. Ignored when no relay runs.
  static void fileDone(bool succeeded);

  /// The file the command works on from now on: the lines logged meanwhile name it. Ignored
  /// when no relay runs.
  static void workingOn(const std::string& path);

  /// A message that turned out to say nothing a person needs (a property reported unknown
  /// that the import read after all): held lines of this text are not printed.
  static void leaveOut(std::string text);

  /// A line the command printed itself ("scenetool: error: ..."): held lines it carries are
  /// not printed again. Ignored when no relay runs.
  static void printed(const std::string& line);

  /// While one lives, messages pass the relay by: a command that collects findings itself.
  class Pause {
   public:
    Pause();
    ~Pause();
    Pause(const Pause&) = delete;
    Pause& operator=(const Pause&) = delete;
  };

 private:
  struct Held {
    int level;
    std::string text;
    std::string file;  ///< what the command worked on when it was logged
  };
  bool carried(const std::string& text) const;

  std::vector<Held> m_held;
  std::vector<std::string> m_printed;
  std::vector<std::string> m_leftOut;
  std::string m_file;
  bool m_paused = false;
};

}  // namespace scenetool
