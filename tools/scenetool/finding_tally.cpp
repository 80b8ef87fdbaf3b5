/*
 * Groups log findings so that messages differing only in their digit runs count as one kind per
 * level. add turns each text into a key by replacing every digit run with '#'. It then finds or
 * appends the matching kind in first-seen order, raises its count and keeps the number runs of
 * only its first numbersShown occurrences. line renders a kind, naming the first column of numbers
 * that differs between the kept occurrences.
 */
#include "finding_tally.h"

#include "b_log.h"

#include <fmt/format.h>

#include <algorithm>

namespace scenetool {
namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The text with each run of digits as '#', and the runs themselves.
std::string keyOf(std::string_view text, std::vector<std::string>& numbers) {
  std::string key;
  // Example: "row 12 of 340" gives key "row # of #" and numbers {"12", "340"}; the index advances
  // inside the branches, so the for header has no increment.
  for (std::size_t i = 0; i < text.size();) {
    if (!isDigit(text[i])) {
      key += text[i++];
      continue;
    }
    const std::size_t start = i;
    while (i < text.size() && isDigit(text[i])) ++i;
    numbers.emplace_back(text.substr(start, i - start));
    key += '#';
  }
  return key;
}

}  // namespace

void FindingTally::add(int level, std::string_view text) {
  std::vector<std::string> numbers;
  std::string key = keyOf(text, numbers);
  auto kind = std::find_if(m_kinds.begin(), m_kinds.end(),
                           [&](const Kind& known) { return known.key == key && known.level == level; });
  if (kind == m_kinds.end()) {
    m_kinds.push_back({std::move(key), level, std::string(text), 0, {}});
    kind = std::prev(m_kinds.end());
  }
  ++kind->count;
  if (kind->numbers.size() < numbersShown) kind->numbers.push_back(std::move(numbers));
}

std::string FindingTally::line(const Kind& kind, int level) {
  std::string text = fmt::format("{}: {}", base::levelText(level), kind.first);
  if (kind.count == 1) return text;
  text += fmt::format(" ({} times", kind.count);
  // The numbers that vary between occurrences tell them apart: the first few of each.
  const std::size_t columns = kind.numbers.front().size();
  for (std::size_t c = 0; c < columns; ++c) {
    const bool varies = std::any_of(kind.numbers.begin(), kind.numbers.end(),
                                    [&](const auto& row) { return row[c] != kind.numbers.front()[c]; });
    if (!varies) continue;
    std::vector<std::string> column;
    for (const auto& row : kind.numbers) column.push_back(row[c]);
    text += fmt::format(", at {}{}", fmt::join(column, ", "), kind.count > kind.numbers.size() ? ", ..." : "");
    break;
  }
  return text + ")";
}

}  // namespace scenetool
