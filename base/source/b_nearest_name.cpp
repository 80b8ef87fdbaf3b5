/*
 * Suggests, for a mistyped word, the closest of a list of names. Case is ignored, a name may also
 * match by its tail, and only names within a few edits qualify.
 */
#include "b_nearest_name.h"

#include "b_string_conversion.h"

#include <algorithm>
#include <numeric>

namespace base {
namespace {

// Levenshtein distance kept in one row: row[j] holds the cost from a's first i characters to b's
// first j, and diagonal carries the previous row's value at j-1.
std::size_t editDistance(std::string_view a, std::string_view b) {
  std::vector<std::size_t> row(b.size() + 1);
  std::iota(row.begin(), row.end(), std::size_t{0});
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

// The edits from `word` to `name`, or to a tail of it about as long as the word plus one.
std::size_t distance(std::string_view word, std::string_view name) {
  std::size_t best = editDistance(word, name);
  // E.g. word "size" and name "bboxsize": the full distance is 4, but the tail "size" costs 0 + 1
  // = 1.
  for (std::size_t length = word.size() > 2 ? word.size() - 2 : 1; length <= word.size() + 2; ++length) {
    if (length < name.size()) best = std::min(best, editDistance(word, name.substr(name.size() - length)) + 1);
  }
  return best;
}

}  // namespace

std::optional<std::string> nearestName(std::string_view word, const std::vector<std::string>& names) {
  const base::string lowered = asciiLower(word);
  // Only names within max(2, length/3) edits count. The strict < below keeps the earliest of
  // equally near names and returns it with its own case.
  const std::size_t limit = std::max<std::size_t>(2, word.size() / 3);
  std::optional<std::string> nearest;
  std::size_t best = limit + 1;
  for (const std::string& name : names) {
    const std::size_t edits = distance(lowered, asciiLower(name));
    if (edits < best) {
      best = edits;
      nearest = name;
    }
  }
  return nearest;
}

}  // namespace base
