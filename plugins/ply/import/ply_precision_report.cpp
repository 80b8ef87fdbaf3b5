#include "ply_precision_report.h"

#include "b_log.h"
#include "ply_columns.h"

#include <fmt/format.h>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>

namespace ply {

void PrecisionReport::begin(const Element& element, const base::vector<bool>& narrowed) {
  m_element = &element;
  m_watched = narrowed;
  m_largest.assign(narrowed.size(), 0.0);
}

void PrecisionReport::note(std::size_t p, const Value& value, float stored) {
  // Only double properties are watched, whose values are in `d`.
  if (m_watched[p]) detail::noteChange(value.d, stored, m_largest[p]);
}

void PrecisionReport::finish() {
  const Element* element = std::exchange(m_element, nullptr);
  if (!element || element->count == 0 || std::none_of(m_watched.begin(), m_watched.end(), std::identity{})) return;
  std::string changes;
  for (std::size_t p = 0; p < m_watched.size(); ++p) {
    if (!m_watched[p]) continue;
    // Three digits tell the size of a change; 0 for none, inf for a value beyond float's range.
    changes += fmt::format("{}'{}' {:.3g}", changes.empty() ? "" : ", ", base::clipped(element->properties[p].word),
                           m_largest[p]);
  }
  base::log().message(base::logScene, base::logWarning,
                      "Element '{}': properties declared double are stored as float; the largest change: {}",
                      base::clipped(element->word), changes);
}

}  // namespace ply
