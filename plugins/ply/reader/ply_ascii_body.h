#pragma once

// The ASCII body reader. Every delivered element is read through a plan: the receiver's, whose
// words are parsed straight into their targets, or one that delivers every property through
// the receiver.

#include "ply_ascii_lines.h"
#include "ply_body.h"
#include "ply_word_store.h"

#include <cstdint>
#include <cstring>

namespace ply::detail {

class AsciiBody {
 public:
  /// Reads on several threads where `threads` and the data allow (see AsciiLines).
  explicit AsciiBody(ByteWindow& window, const ReadThreads& threads = {}) : m_window(window), m_workers(threads) {}

  /// Reads every element; false when the data ended early. After the end, later elements
  /// are still announced to the receiver and reported as empty.
  template <class R>
  bool read(const Header& header, R& receiver) {
    for (const Element& element : header.elements) {
      const bool deliver = receiver.plyElement(element);
      if (element.count == 0 || element.properties.empty()) continue;
      if (m_end.ended()) {
        m_end.note(element, 0);
        dataEnded(receiver, 0);
        continue;
      }
      if (deliver) {
        if (!askPlan(receiver, element, m_plan)) m_plan.deliverAll(element);
        readPlanned(element, receiver);
        m_report.finish(element);
      } else {
        readInstances(element, receiver, false, [&](std::uint32_t) { return skipInstance(element); });
      }
      m_skipped.finish(element);
      if (m_end.element() == &element) dataEnded(receiver, m_end.read());
    }
    return !m_end.ended();
  }

  const DataEnd& end() const { return m_end; }

 private:
  enum class Status { ok, invalid, ended };

  // An instance that cannot be read, or whose line goes on with bytes that are no value, has
  // its line skipped; the end of the data ends the body. Each instance is begun with the
  // receiver when `begins`, and a begun instance that could not be read whole is dropped
  // with it.
  template <class R, class ReadOne>
  void readInstances(const Element& element, R& receiver, bool begins, ReadOne readOne, std::uint32_t first = 0) {
    for (std::uint32_t i = first; i < element.count; ++i) {
      if (begins) receiver.beginInstance(i);
      Status status = readOne(i);
      if (status == Status::ok && !lineGoesOnCleanly(m_window)) status = Status::invalid;
      if (status == Status::ok) continue;
      if (begins) dropInstance(receiver, i);
      if (status == Status::ended) {
        m_end.note(element, i);
        return;
      }
      m_skipped.note();
      skipLine(m_window);
    }
  }

  // Reads past an instance of an element that is not delivered.
  Status skipInstance(const Element& element) {
    for (const Property& property : element.properties) {
      std::string_view word;
      if (const Status status = nextWord(word); status != Status::ok) return status;
      if (!property.isList) continue;
      if (isNegativeCount(word)) return Status::invalid;
      if (const Status status = readList(property, countOf(word, property), false); status != Status::ok) {
        return status;
      }
    }
    return Status::ok;
  }

  // The items are appended as their words arrive, so a count from the file never sizes the
  // array on its own.
  Status readList(const Property& property, std::uint32_t count, bool deliver) {
    m_values.clear();
    for (std::uint32_t k = 0; k < count; ++k) {
      std::string_view word;
      if (const Status status = nextWord(word); status != Status::ok) return status;
      if (deliver) base::append(m_values, parseAsciiValue(word, property.type));
    }
    return Status::ok;
  }

  static std::uint32_t countOf(std::string_view word, const Property& property) {
    return listCount(parseAsciiValue(word, property.countType), property.countType);
  }

  // A value's word; a "comment" line where a value is expected is skipped once. The first
  // byte decides before the whole word is compared, as numbers never start with 'c'.
  Status nextWord(std::string_view& word) {
    word = m_words.read(m_window);
    if (!word.empty() && word.front() == 'c' && word == "comment") {
      skipLine(m_window);
      word = m_words.read(m_window);
    }
    if (!word.empty()) return Status::ok;
    return m_window.peek() < 0 ? Status::ended : Status::invalid;
  }

  // ---- Through a plan.

  // The next value, stored straight from the window when its word allows, else read as a
  // word; "comment" lines and bytes that start no word take the word path. A negative list
  // count fails its instance.
  Status storeNext(const WordStore& store, std::byte* target, bool isCount = false) {
    const auto* cursor = reinterpret_cast<const char*>(m_window.cursor());
    const auto* end = reinterpret_cast<const char*>(m_window.end());
    const char* at = cursor;
    while (at != end && isBlank(*at)) ++at;
    if (!isCount || at == end || *at != '-') {
      if (const char* stop = store.fast(at, end, target, store.largestChange)) {
        m_window.advance(static_cast<std::size_t>(stop - cursor));
        return Status::ok;
      }
    }
    std::string_view word;
    if (const Status status = nextWord(word); status != Status::ok) return status;
    if (isCount && isNegativeCount(word)) return Status::invalid;
    store.word(word, target, store.largestChange);
    return Status::ok;
  }

  template <class R>
  void readPlanned(const Element& element, R& receiver) {
    m_store.clear();
    m_counts.clear();
    for (std::size_t p = 0; p < element.properties.size(); ++p) {
      const PropertyPlan& plan = m_plan.properties[p];
      base::append(m_store, WordStore(element.properties[p].type, plan.storedAs(), plan.largestChange));
      base::append(m_counts, WordStore(element.properties[p].countType, Conversion::toIndex));
    }
    PlanTargets targets(m_plan, element.count, m_window.remaining().has_value());
    m_count = element.count;
    std::uint32_t first = 0;
    if (m_workers.many() && AsciiLines::suits(element, m_plan)) {
      first = AsciiLines(element, m_plan, m_workers).read(m_window, targets, 0);
    }
    readInstances(
        element, receiver, m_plan.delivers() || DropsInstances<R>,
        [&](std::uint32_t i) {
          targets.reach(std::uint64_t(i) + 1);
          return readPlannedInstance(element, i, targets, receiver);
        },
        first);
  }

  template <class R>
  Status readPlannedInstance(const Element& element, std::uint32_t i, PlanTargets& targets, R& receiver) {
    for (std::size_t p = 0; p < element.properties.size(); ++p) {
      const Property& property = element.properties[p];
      const PropertyPlan& plan = m_plan.properties[p];
      if (plan.kind == PropertyPlan::Kind::scalar) {
        if (const Status status = storeNext(m_store[p], targets.at(plan.array, i, plan.offset)); status != Status::ok) {
          return status;
        }
        continue;
      }
      const Status status = property.isList ? readPlannedList(element, property, plan, p, i, targets, receiver)
                                            : deliverScalar(element, property, plan, receiver);
      if (status != Status::ok) return status;
    }
    return Status::ok;
  }

  template <class R>
  Status deliverScalar(const Element& element, const Property& property, const PropertyPlan& plan, R& receiver) {
    std::string_view word;
    if (const Status status = nextWord(word); status != Status::ok) return status;
    if (plan.kind != PropertyPlan::Kind::deliver) return Status::ok;
    singleValue(m_values) = parseAsciiValue(word, property.type);
    receiver.plyProperty(element, property, m_values);
    return Status::ok;
  }

  template <class R>
  Status readPlannedList(const Element& element, const Property& property, const PropertyPlan& plan, std::size_t p,
                         std::uint32_t i, PlanTargets& targets, R& receiver) {
    // A list count is the low 32 bits of its integer, as the index conversion stores it.
    std::uint32_t count = 0;
    if (const Status status = storeNext(m_counts[p], reinterpret_cast<std::byte*>(&count), true);
        status != Status::ok) {
      return status;
    }
    const bool toSink = plan.toSink() && count <= m_plan.sinks[plan.sink].maxLength;
    const bool values = plan.kind == PropertyPlan::Kind::valueList && count == plan.length;
    if (!toSink && !values) {
      const bool deliver = plan.kind != PropertyPlan::Kind::skip;
      if (const Status status = readList(property, count, deliver); status != Status::ok) return status;
      if (deliver) receiver.plyProperty(element, property, m_values);
      return Status::ok;
    }
    // Kept aside until the list is complete, as a delivered list would be; grown as the
    // words arrive.
    m_items.clear();
    for (std::uint32_t k = 0; k < count; ++k) {
      base::reserveForAppend(m_items, 1);
      m_items.emplace_back();
      if (const Status status = storeNext(m_store[p], reinterpret_cast<std::byte*>(&m_items.back()));
          status != Status::ok) {
        return status;
      }
    }
    if (toSink) {
      const ListSink& sink = m_plan.sinks[plan.sink];
      // An ASCII item takes at least two bytes: a digit and a blank.
      if (sink.items->capacity() < sink.items->size() + count) {
        reserveAhead(sink, m_window.remaining(), std::uint64_t(m_count) - i, count, 2);
      }
      storeList(sink, m_items.data(), count, m_report);
    } else {
      std::memcpy(targets.at(plan.array, i, plan.offset), m_items.data(), std::size_t(count) * 4);
    }
    return Status::ok;
  }

  ByteWindow& m_window;
  ReadWorkers m_workers;
  WordReader m_words;
  ValueArray m_values;
  DataEnd m_end;
  ElementPlan m_plan;
  base::vector<WordStore> m_store;
  base::vector<WordStore> m_counts;
  std::uint32_t m_count = 0;  ///< instances of the planned element
  base::vector<std::uint32_t> m_items;
  BadIndexReport m_report;
  SkippedLineReport m_skipped;
};

}  // namespace ply::detail
