#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace scenetool {

/// Counts findings by kind instead of repeating them: messages that differ only in their
/// numbers ("... at position 5!", "... at position 9!") are one kind, shown once with its
/// level, how often it occurred and the first few of the numbers that vary.
class FindingTally {
 public:
  static constexpr std::size_t numbersShown = 10;

  void add(int level, std::string_view text);
  /// One line per kind, in the order each kind first occurred: "<level>: <first text>",
  /// then " (N times, at a, b, c, ...)" when it occurred more than once. `shownLevel` turns
  /// a finding's level into the level shown.
  template <class ShownLevel>
  std::vector<std::string> lines(ShownLevel shownLevel) const {
    std::vector<std::string> result;
    for (const Kind& kind : m_kinds) result.push_back(line(kind, shownLevel(kind.level)));
    return result;
  }

 private:
  struct Kind {
    std::string key;  ///< the text with every run of digits as '#'
    int level = 0;
    std::string first;
    std::uint64_t count = 0;
    std::vector<std::vector<std::string>> numbers;  ///< of the first occurrences
  };
  static std::string line(const Kind& kind, int level);

  std::vector<Kind> m_kinds;
};

}  // namespace scenetool
