#pragma once

#include "b_containers.h"
#include "ply_format.h"
#include "ply_value.h"

#include <cstddef>

namespace ply {

/// Says, once per element, which of its properties the file declares double but the import
/// stores as float, and the largest change that storing made to each, so that lost digits
/// are never lost silently.
class PrecisionReport {
 public:
  /// Starts `element`: property p is watched when `narrowed[p]`.
  void begin(const Element& element, const base::vector<bool>& narrowed);
  /// Where a plan keeps property p's largest change; null when p is not watched.
  double* largestChange(std::size_t p) { return m_watched[p] ? &m_largest[p] : nullptr; }
  /// Notes that property p's `value` was stored as `stored`.
  void note(std::size_t p, const Value& value, float stored);
  /// Logs one warning for the element's watched properties, if any, and starts over.
  void finish();

 private:
  const Element* m_element = nullptr;
  base::vector<bool> m_watched;
  base::vector<double> m_largest;
};

}  // namespace ply
