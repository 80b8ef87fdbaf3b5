/*
 * Checks and carries out per-element reading plans. fits, with fitsOne, tests that each property
 * plan names an existing array or sink and stays inside its record; delivers and sharesSinks
 * answer the reader's questions about a plan. PlanTargets grows the receiver's record arrays as
 * instances arrive and gives back unused room at the end. reserveAhead and storeList fill list
 * sinks, splitting strips at restart markers, while checkIndices turns indices not below the
 * vertex count into 0 and counts them in a BadIndexReport, which logs the first few and then one
 * total per element.
 */
#include "ply_plan.h"

#include "b_log.h"
#include "ply_columns.h"

#include <fmt/format.h>

#include <algorithm>

namespace ply {

// Sink indices are used unchecked here, so they must already be below sinks.size(), as fits
// ensures. A sink seen a second time among the sink-bound properties means two properties share
// it.
bool ElementPlan::sharesSinks() const {
  base::vector<bool> taken(sinks.size(), false);
  for (const PropertyPlan& property : properties) {
    if (!property.toSink()) continue;
    if (taken[property.sink]) return true;
    taken[property.sink] = true;
  }
  return false;
}

// Indices, itemList and valueList count as delivering because a list over maxLength, or of another
// length, goes back to plyProperty.
bool ElementPlan::delivers() const {
  return std::any_of(properties.begin(), properties.end(), [](const PropertyPlan& property) {
    return property.kind != PropertyPlan::Kind::scalar && property.kind != PropertyPlan::Kind::skip;
  });
}

namespace {

// Bytes that one stored value takes.
std::uint64_t storedSize(const Property& property, const PropertyPlan& plan) {
  // Only native keeps the type's own size; every other conversion stores a 4-byte float or uint32.
  return plan.conversion == Conversion::native ? dataTypeSize(property.type) : 4;
}

bool fitsOne(const ElementPlan& plan, const Property& property, const PropertyPlan& target) {
  switch (target.kind) {
    case PropertyPlan::Kind::scalar:
    case PropertyPlan::Kind::valueList: {
      // native is for scalars only.
      if (target.kind == PropertyPlan::Kind::valueList && target.conversion == Conversion::native) return false;
      const std::uint64_t values = target.kind == PropertyPlan::Kind::scalar ? 1 : target.length;
      // The sum is taken in 64 bits so a large offset cannot wrap. For example, three toFloat
      // items at offset 4 need 4 + 4·3 = 16 ≤ stride.
      return target.array < plan.arrays.size() && plan.arrays[target.array].resize &&
             std::uint64_t(target.offset) + storedSize(property, target) * values <= plan.arrays[target.array].stride;
    }
    case PropertyPlan::Kind::itemList:
      // Indices are always stored by toIndex, so an itemList may not ask for it.
      if (target.conversion == Conversion::native || target.conversion == Conversion::toIndex) return false;
      [[fallthrough]];
    case PropertyPlan::Kind::indices:
      return target.sink < plan.sinks.size() && plan.sinks[target.sink].items;
    case PropertyPlan::Kind::deliver:
    case PropertyPlan::Kind::skip:
      return true;
  }
  return false;
}

}  // namespace

bool ElementPlan::fits(const Element& element) const {
  if (properties.size() != element.properties.size()) return false;
  for (std::size_t p = 0; p < properties.size(); ++p) {
    if (!fitsOne(*this, element.properties[p], properties[p])) return false;
  }
  return true;
}

void BadIndexReport::note(std::uint32_t index, std::uint32_t vertexCount) {
  // m_count still counts past linesPerElement, so finish can report the total.
  if (++m_count <= linesPerElement) {
    base::log().message(base::logScene, base::logError, "Invalid vertex index detected {}, max {}!", index,
                        vertexCount);
  }
}

void BadIndexReport::finish(const Element& element) { finish(displayName(element)); }

void BadIndexReport::finish(std::string_view element) {
  if (m_count > 0) {
    base::log().message(
        base::logScene, base::logError, "Element '{}': {} invalid vertex {} stored as 0{}", base::clipped(element),
        m_count, m_count == 1 ? "index was" : "indices were",
        m_count > linesPerElement ? fmt::format(" (the first {} are listed above)", linesPerElement) : std::string());
  }
  // Reset so that the next element's count starts at zero.
  m_count = 0;
}

namespace detail {

PlanTargets::PlanTargets(ElementPlan& plan, std::uint32_t count, bool sized)
    : m_plan(plan), m_count(count), m_sized(sized), m_bases(plan.arrays.size(), nullptr) {
  // sized means the stream's size proves the data is there, so the whole count is allocated at
  // once.
  if (sized) grow(count);
}

PlanTargets::~PlanTargets() {
  // Room made ahead of data that never came is given back; it only shrinks the arrays.
  if (m_sized || m_capacity == m_reached) return;
  for (const RecordArray& array : m_plan.arrays) array.resize(m_reached);
}

void PlanTargets::grow(std::uint64_t records) {
  // Doubling keeps the steps few; the count caps them, and the data that arrived (at least
  // half of the new room) bounds what a hostile count can make us allocate.
  constexpr std::uint64_t firstStep = 4096;
  // Example: capacity 0 and records 10 give max(10, 0, 4096) = 4096, capped by the count. The next
  // step doubles to 8192. Every array is resized and its new base kept.
  const std::uint64_t target = std::min(m_count, std::max({records, m_capacity * 2, firstStep}));
  for (std::size_t k = 0; k < m_bases.size(); ++k) m_bases[k] = m_plan.arrays[k].resize(target);
  m_capacity = target;
}

void checkIndices(std::uint32_t* indices, std::size_t count, std::uint32_t vertexCount, BadIndexReport& report) {
  if (vertexCount == ListSink::noRangeCheck) return;
  // A block is tested as a whole, in a loop the compiler turns into vector compares; only a
  // block that holds a bad index (rare: bad files) is walked index by index.
  constexpr std::size_t block = 256;
  for (std::size_t start = 0; start < count; start += block) {
    const std::size_t end = std::min(count, start + block);
    std::uint32_t bad = 0;
    // An OR with no branch, so the whole block is tested at once.
    for (std::size_t k = start; k < end; ++k) bad |= static_cast<std::uint32_t>(indices[k] >= vertexCount);
    if (bad == 0) [[likely]] continue;
    for (std::size_t k = start; k < end; ++k) {
      if (indices[k] >= vertexCount) {
        report.note(indices[k], vertexCount);
        indices[k] = 0;
      }
    }
  }
}

void reserveAhead(const ListSink& sink, std::optional<std::uint64_t> bytesLeft, std::uint64_t instancesLeft,
                  std::uint32_t count, std::uint32_t itemBytes) {
  if (!bytesLeft) return;
  // Example: 1000 instances of 3 items, 40 bytes left, 4-byte items: min(3000, 40/4 + 3) = 13
  // items reserved, so a false count cannot force a huge reservation.
  const std::uint64_t items = std::min(instancesLeft * count, *bytesLeft / itemBytes + count);
  if (sink.items->capacity() < sink.items->size() + items) sink.items->reserve(sink.items->size() + items);
  const std::uint64_t lists = std::min(instancesLeft, *bytesLeft / itemBytes + 1);
  if (sink.listCounts && sink.listCounts->capacity() < sink.listCounts->size() + lists) {
    sink.listCounts->reserve(sink.listCounts->size() + lists);
  }
}

void storeList(const ListSink& sink, const std::uint32_t* items, std::size_t count, BadIndexReport& report) {
  base::vector<std::uint32_t>& indices = *sink.items;
  if (!sink.runCounts) {
    base::reserveForAppend(indices, count);
    const std::size_t first = indices.size();
    indices.insert(indices.end(), items, items + count);
    // Checked in the vector itself, so bad indices are overwritten in place.
    checkIndices(indices.data() + first, count, sink.vertexCount, report);
    if (sink.listCounts) base::append(*sink.listCounts, static_cast<std::uint16_t>(count));
    return;
  }
  std::uint32_t run = 0;
  for (std::size_t k = 0; k < count; ++k) {
    std::uint32_t index = items[k];
    // A marker closes a non-empty run; an empty run adds nothing.
    if (index == 0xFFFFFFFFu) {
      if (run > 0) base::append(*sink.runCounts, std::exchange(run, 0u));
      continue;
    }
    checkIndices(&index, 1, sink.vertexCount, report);
    base::append(indices, index);
    ++run;
  }
  // The last run is appended even when it is empty.
  base::append(*sink.runCounts, run);
}

}  // namespace detail
}  // namespace ply
