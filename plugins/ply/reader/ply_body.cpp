/*
 * Holds the body readers' shared bookkeeping: where the data ended early, the read result built
 * from that, throttled warnings for unparsable ASCII lines, and the fixed record layout of a
 * binary element. DataEnd keeps the first end noted. endedEarly dereferences that kept element, so
 * it needs a prior note. SkippedLineReport counts across note calls until finish logs the total
 * and resets it for the next element.
 */
#include "ply_parser.h"

namespace ply::detail {

namespace {

std::string endMessage(const Element& element, std::uint64_t read) {
  return fmt::format("The data ends early in element '{}': {} of {} instances read",
                     base::clipped(displayName(element)), read, element.count);
}

}  // namespace

void DataEnd::note(const Element& element, std::uint64_t read) {
  // Later ends are still logged but do not replace the first element and count.
  if (!m_element) {
    m_element = &element;
    m_read = read;
  }
  base::log().text(base::logScene, base::logWarning, endMessage(element, read));
}

ReadResult endedEarly(const DataEnd& end) {
  ReadResult result;
  result.status = ReadResult::bodyEndedEarly;
  result.cause = endMessage(*end.element(), end.read());
  result.element = base::clipped(displayName(*end.element()));
  result.instancesRead = end.read();
  result.instancesDeclared = end.element()->count;
  return result;
}

void SkippedLineReport::note() {
  // Only the first 10 bad lines get their own warning; with 25 bad lines, 10 are logged here and
  // finish reports 25.
  if (++m_count <= linesPerElement) {
    base::log().message(base::logScene, base::logWarning,
                        "Unable to parse property instance. Skipping this element instance");
  }
}

void SkippedLineReport::finish(const Element& element) {
  if (m_count > 0) {
    base::log().message(base::logScene, base::logWarning,
                        "Element '{}': {} of {} instances could not be parsed; their lines were skipped",
                        base::clipped(displayName(element)), m_count, element.count);
  }
  // Reset so the next element starts counting from zero.
  m_count = 0;
}

BinaryPlan::BinaryPlan(const Element& element) {
  std::uint32_t offset = 0;
  for (const Property& property : element.properties) {
    if (property.isList) {
      // A list makes instances vary in size, so the offsets are dropped and recordSize stays 0.
      offsets.clear();
      return;
    }
    base::append(offsets, offset);
    offset += dataTypeSize(property.type);
  }
  // For float x, y, z then uchar red: offsets 0, 4, 8, 12 and recordSize 13.
  recordSize = offset;
}

}  // namespace ply::detail
