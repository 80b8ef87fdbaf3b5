#include "log_relay.h"

#include "b_utf8.h"
#include "finding_tally.h"
#include "scene_input.h"

#include <fmt/format.h>

#include <algorithm>

namespace scenetool {
namespace {

// The relay of the running command; scenetool runs one command at a time.
LogRelay* current = nullptr;

}  // namespace

LogRelay::LogRelay() {
  current = this;
  base::log().setStderr(false);
  base::log().addSink(this);
}

LogRelay::~LogRelay() {
  base::log().removeSink(this);
  base::log().setStderr(true);
  current = nullptr;
}

// Messages quote names from files, which may be in any encoding: the terminal gets text.
void LogRelay::write(base::name_id, int level, std::string_view bytes) {
  // obj_info lines are part of the format as other tools write it: nothing to warn of.
  if (m_paused || bytes == "Skipped unknown header element obj_info!") return;
  std::string text = base::utf8Text(bytes);
  if (level <= base::logWarning) {
    m_held.push_back({level, std::move(text), m_file});
  } else {
    fmt::print(stderr, "{}: {}\n", base::levelText(level), text);
  }
}

void LogRelay::finish(bool succeeded) {
  FindingTally tally;
  for (const Held& held : m_held) {
    if (std::find(m_leftOut.begin(), m_leftOut.end(), held.text) != m_leftOut.end()) continue;
    if (!carried(held.text)) tally.add(held.level, held.file.empty() ? held.text : held.file + ": " + held.text);
  }
  const auto shown = [succeeded](int level) { return succeeded ? base::logWarning : level; };
  for (const std::string& line : tally.lines(shown)) fmt::print(stderr, "{}\n", line);
  m_held.clear();
}

bool LogRelay::carried(const std::string& text) const {
  return std::any_of(m_printed.begin(), m_printed.end(),
                     [&](const std::string& line) { return scene::carries(line, text); });
}

void LogRelay::leaveOut(std::string text) {
  if (current) current->m_leftOut.push_back(std::move(text));
}

void LogRelay::fileDone(bool succeeded) {
  if (current) current->finish(succeeded);
}

void LogRelay::workingOn(const std::string& path) {
  if (current) current->m_file = path;
}

void LogRelay::printed(const std::string& line) {
  if (current) current->m_printed.push_back(line);
}

LogRelay::Pause::Pause() {
  if (current) current->m_paused = true;
}

LogRelay::Pause::~Pause() {
  if (current) current->m_paused = false;
}

}  // namespace scenetool
