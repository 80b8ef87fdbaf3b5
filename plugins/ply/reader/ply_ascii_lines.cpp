#include "ply_ascii_lines.h"

#include "ply_text.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <iterator>
#include <string_view>

namespace ply::detail {
namespace {

// Blanks inside a line: the line's end is not one of them.
const char* skipInLine(const char* at) {
  while (*at == ' ' || *at == '\t' || *at == '\r') ++at;
  return at;
}

// The end of the word at `at` after blanks; null when there is none, or when it is "comment",
// which the sequential reader skips as a line.
const char* wordEnd(const char*& at) {
  at = skipInLine(at);
  const char* stop = at;
  while (wordBytes[static_cast<unsigned char>(*stop)]) ++stop;
  const std::string_view word(at, static_cast<std::size_t>(stop - at));
  return word.empty() || word == "comment" ? nullptr : stop;
}

// Stores the next value of the line through `store`; null when the line has none that the
// sequential reader would store the same way. Words never cross a line end, so `end`, the
// share's, bounds them as well as the line's would.
const char* storeValue(const WordStore& store, const char* at, const char* end, std::byte* target) {
  at = skipInLine(at);
  if (*at == '\n') return nullptr;
  if (const char* stop = store.fast(at, end, target, store.largestChange)) return stop;
  const char* stop = wordEnd(at);
  if (stop) store.word(std::string_view(at, static_cast<std::size_t>(stop - at)), target, store.largestChange);
  return stop;
}

// The line ends in [begin, end). A byte counter per column of 64 bytes, summed before it can
// overflow, is a loop the compiler turns into vector compares: a search per line would cost
// more than the lines it finds.
std::uint64_t countLines(const char* begin, const char* end) {
  constexpr std::size_t width = 64, rounds = 255;
  std::uint64_t lines = 0;
  while (static_cast<std::size_t>(end - begin) >= width) {
    const std::size_t bytes = std::min(static_cast<std::size_t>(end - begin) / width, rounds) * width;
    std::array<std::uint8_t, width> ends{};
    for (std::size_t at = 0; at < bytes; at += width) {
      for (std::size_t k = 0; k < width; ++k) ends[k] += static_cast<std::uint8_t>(begin[at + k] == '\n');
    }
    for (const std::uint8_t count : ends) lines += count;
    begin += bytes;
  }
  return lines + static_cast<std::uint64_t>(std::count(begin, end, '\n'));
}

}  // namespace

/// A share of a block's lines: where they lie and begin, how far they were parsed, and
/// what they gave that is not stored in place (the sinks' lists, the largest changes), kept
/// apart until the lines before them are known to be whole.
struct AsciiLines::Share {
  const char* begin = nullptr;
  const char* end = nullptr;
  std::uint64_t first = 0;                              ///< the instance of the first line
  std::uint64_t lines = 0;                              ///< lines from begin to end
  std::uint64_t parsed = 0;                             ///< lines parsed whole before the first that was not
  const char* stop = nullptr;                           ///< where the first line not parsed begins
  std::vector<base::vector<std::uint32_t>> items;       ///< per sink
  std::vector<base::vector<std::uint16_t>> listCounts;  ///< per sink
  std::vector<std::size_t> itemMarks, countMarks;       ///< per sink: its sizes before a line
  std::vector<double> largestChange;                    ///< per property
  std::vector<WordStore> values, counts;                ///< per property
  base::vector<std::uint32_t> line;                     ///< one list's items
  base::vector<std::byte> saved;                        ///< the records before parsing

  Share(const Element& element, const ElementPlan& plan)
      : items(plan.sinks.size()),
        listCounts(plan.sinks.size()),
        itemMarks(plan.sinks.size()),
        countMarks(plan.sinks.size()),
        largestChange(element.properties.size(), 0.0) {
    for (std::size_t p = 0; p < element.properties.size(); ++p) {
      const PropertyPlan& property = plan.properties[p];
      double* change = property.largestChange ? &largestChange[p] : nullptr;
      values.emplace_back(element.properties[p].type, property.storedAs(), change);
      counts.emplace_back(element.properties[p].countType, Conversion::toIndex);
    }
  }
};

bool AsciiLines::suits(const Element& element, const ElementPlan& plan) {
  for (std::size_t p = 0; p < element.properties.size(); ++p) {
    const PropertyPlan& property = plan.properties[p];
    if (property.kind == PropertyPlan::Kind::deliver) return false;
    if (property.toSink() && plan.sinks[property.sink].runCounts) return false;
  }
  return true;
}

AsciiLines::AsciiLines(const Element& element, ElementPlan& plan, ReadWorkers& workers)
    : m_element(element), m_plan(plan), m_count(element.count), m_workers(workers) {
  m_shares.reserve(workers.shares());
  for (std::size_t t = 0; t < workers.shares(); ++t) m_shares.emplace_back(element, plan);
}

AsciiLines::~AsciiLines() = default;

std::uint32_t AsciiLines::read(ByteWindow& window, PlanTargets& targets, std::uint32_t first) {
  // Small data never starts a thread.
  if (!m_workers.enoughData(window)) return first;
  std::uint64_t next = first;
  while (next < m_count) {
    // Blanks between instances are what the sequential reader passes over too.
    skipBlanks(window);
    const std::span<const std::uint8_t> block = window.ahead(m_workers.blockBytes());
    if (block.empty()) break;
    const auto* begin = reinterpret_cast<const char*>(block.data());
    const char* end = begin + std::min(block.size(), m_workers.blockBytes());
    const auto last = std::find(std::make_reverse_iterator(end), std::make_reverse_iterator(begin), '\n');
    if (last == std::make_reverse_iterator(begin)) break;
    const char* linesEnd = last.base();
    const char* stop = begin;
    m_bytesLeft = window.remaining();
    const std::uint64_t read = readBlock(window, begin, linesEnd, next, targets, stop);
    window.advance(static_cast<std::size_t>(stop - begin));
    next += read;
    if (stop != linesEnd || read == 0) break;
  }
  return static_cast<std::uint32_t>(next);
}

// Cuts [begin, end), whole lines, into a share per thread at line ends, and each share's
// lines after the `left` instances of the element.
void AsciiLines::cutShares(const char* begin, const char* end, std::uint64_t left) {
  const std::size_t shares = m_shares.size();
  const auto bytes = static_cast<std::size_t>(end - begin);
  const char* from = begin;
  for (std::size_t t = 0; t < shares; ++t) {
    const char* to = end;
    if (t + 1 < shares) {
      const char* middle = std::max(from, begin + bytes * (t + 1) / shares);
      const auto* newline = static_cast<const char*>(std::memchr(middle, '\n', static_cast<std::size_t>(end - middle)));
      to = newline ? newline + 1 : end;
    }
    m_shares[t].begin = from;
    m_shares[t].end = to;
    from = to;
  }
  m_workers.runTasks(shares,
                     [&](std::size_t t) { m_shares[t].lines = countLines(m_shares[t].begin, m_shares[t].end); });
  // The element may end inside the block: the lines past its last instance are the next
  // element's.
  std::uint64_t counted = 0;
  const char* reached = begin;
  for (Share& share : m_shares) {
    share.first = counted;
    const std::uint64_t wanted = left - counted;
    if (share.lines > wanted) {
      const char* at = share.begin;
      for (std::uint64_t k = 0; k < wanted; ++k) {
        at = static_cast<const char*>(std::memchr(at, '\n', static_cast<std::size_t>(share.end - at))) + 1;
      }
      share.end = at;
      share.lines = wanted;
    }
    if (share.lines == 0) share.begin = share.end = reached;
    reached = share.end;
    counted += share.lines;
  }
}

std::uint64_t AsciiLines::readBlock(ByteWindow& window, const char* begin, const char* end, std::uint64_t first,
                                    PlanTargets& targets, const char*& stop) {
  cutShares(begin, end, m_count - first);
  for (Share& share : m_shares) share.first += first;
  const Share& last = m_shares.back();
  targets.reach(last.first + last.lines);
  // The next block is read from the stream while the lines of this one are parsed.
  m_workers.runTasks(
      m_shares.size(), [&](std::size_t t) { parseShare(m_shares[t], targets); },
      [&] { window.readNext(m_workers.blockBytes()); });
  std::size_t stopped = 0;
  while (stopped < m_shares.size() && m_shares[stopped].parsed == m_shares[stopped].lines) ++stopped;
  const std::size_t kept = std::min(stopped + 1, m_shares.size());
  const std::uint64_t whole =
      stopped < m_shares.size() ? m_shares[stopped].first + m_shares[stopped].parsed : last.first + last.lines;
  keep(kept, stopped, whole, targets);
  stop = stopped < m_shares.size() ? m_shares[stopped].stop : last.end;
  return whole - first;
}

// Takes what the first `shares` shares gave, and undoes what the lines from instance
// `whole` on stored in place when share `stopped` stopped early.
void AsciiLines::keep(std::size_t shares, std::size_t stopped, std::uint64_t whole, PlanTargets& targets) {
  for (std::size_t t = 0; t < shares; ++t) {
    Share& share = m_shares[t];
    for (std::size_t s = 0; s < m_plan.sinks.size(); ++s) {
      const ListSink& sink = m_plan.sinks[s];
      // Room for the rest of the element at once, as the sequential reader makes it, so that
      // the lists are not copied over and over as blocks arrive.
      if (sink.items->capacity() < sink.items->size() + share.items[s].size() && share.parsed > 0) {
        const auto perList = static_cast<std::uint32_t>(share.items[s].size() / share.parsed + 1);
        reserveAhead(sink, m_bytesLeft, m_count - share.first, perList, 2);
      }
      base::reserveForAppend(*sink.items, share.items[s].size());
      sink.items->insert(sink.items->end(), share.items[s].begin(), share.items[s].end());
      if (sink.listCounts) {
        base::reserveForAppend(*sink.listCounts, share.listCounts[s].size());
        sink.listCounts->insert(sink.listCounts->end(), share.listCounts[s].begin(), share.listCounts[s].end());
      }
    }
    for (std::size_t p = 0; p < m_plan.properties.size(); ++p) {
      double* largest = m_plan.properties[p].largestChange;
      if (largest && share.largestChange[p] > *largest) *largest = share.largestChange[p];
    }
  }
  if (stopped == m_shares.size()) return;
  for (std::size_t t = stopped; t < m_shares.size(); ++t) {
    const Share& share = m_shares[t];
    const std::uint64_t from = std::max(whole, share.first);
    const std::byte* saved = share.saved.data();
    for (std::uint32_t a = 0; a < m_plan.arrays.size(); ++a) {
      const std::size_t stride = targets.stride(a);
      const std::size_t skipped = static_cast<std::size_t>(from - share.first) * stride;
      const std::size_t bytes = static_cast<std::size_t>(share.lines) * stride;
      if (bytes > skipped) std::memcpy(targets.at(a, from, 0), saved + skipped, bytes - skipped);
      saved += bytes;
    }
  }
  targets.reachOnly(whole);
}

void AsciiLines::parseShare(Share& share, PlanTargets& targets) const {
  share.parsed = 0;
  share.stop = share.begin;
  for (auto& items : share.items) items.clear();
  for (auto& counts : share.listCounts) counts.clear();
  std::fill(share.largestChange.begin(), share.largestChange.end(), 0.0);
  share.saved.clear();
  for (std::uint32_t a = 0; a < m_plan.arrays.size(); ++a) {
    const std::byte* records = targets.at(a, share.first, 0);
    share.saved.insert(share.saved.end(), records, records + share.lines * targets.stride(a));
  }
  // Each line is found as it is parsed: its end is where its last word must stop.
  while (share.parsed < share.lines) {
    const char* next = parseLine(share, share.stop, share.first + share.parsed, targets);
    if (!next) return;
    share.stop = next;
    ++share.parsed;
  }
}

const char* AsciiLines::parseLine(Share& share, const char* at, std::uint64_t instance, PlanTargets& targets) const {
  for (std::size_t s = 0; s < share.items.size(); ++s) {
    share.itemMarks[s] = share.items[s].size();
    share.countMarks[s] = share.listCounts[s].size();
  }
  for (std::size_t p = 0; p < m_element.properties.size() && at; ++p) {
    const PropertyPlan& plan = m_plan.properties[p];
    if (m_element.properties[p].isList) {
      at = parseList(share, p, at, instance, targets);
    } else if (plan.kind == PropertyPlan::Kind::scalar) {
      at = storeValue(share.values[p], at, share.end, targets.at(plan.array, instance, plan.offset));
    } else {
      at = wordEnd(at);
    }
  }
  if (at && *(at = skipInLine(at)) == '\n') return at + 1;
  // Lists of a line that is left to the sequential reader are its to store.
  for (std::size_t s = 0; s < share.items.size(); ++s) {
    share.items[s].resize(share.itemMarks[s]);
    share.listCounts[s].resize(share.countMarks[s]);
  }
  return nullptr;
}

const char* AsciiLines::parseList(Share& share, std::size_t p, const char* at, std::uint64_t instance,
                                  PlanTargets& targets) const {
  const PropertyPlan& plan = m_plan.properties[p];
  std::uint32_t count = 0;
  // A count with a sign is rare: the sequential reader decides whether it is negative.
  if (*(at = skipInLine(at)) == '-') return nullptr;
  at = storeValue(share.counts[p], at, share.end, reinterpret_cast<std::byte*>(&count));
  // An item takes a blank and a byte at least: a longer count cannot be in the share, and
  // one that runs past its line stops at the line end below.
  if (!at || count > static_cast<std::size_t>(share.end - at) / 2) return nullptr;
  const bool toSink = plan.toSink() && count <= m_plan.sinks[plan.sink].maxLength;
  const bool values = plan.kind == PropertyPlan::Kind::valueList && count == plan.length;
  if (!toSink && !values) {
    if (plan.kind != PropertyPlan::Kind::skip) return nullptr;
    for (std::uint32_t k = 0; k < count && at; ++k) at = wordEnd(at);
    return at;
  }
  share.line.resize(count);
  for (std::uint32_t k = 0; k < count && at; ++k) {
    at = storeValue(share.values[p], at, share.end, reinterpret_cast<std::byte*>(&share.line[k]));
  }
  if (!at) return nullptr;
  if (values) {
    if (count > 0)
      std::memcpy(targets.at(plan.array, instance, plan.offset), share.line.data(), std::size_t{count} * 4);
    return at;
  }
  const ListSink& sink = m_plan.sinks[plan.sink];
  // A bad index is reported by the sequential reader, in its place among the messages.
  if (sink.vertexCount != ListSink::noRangeCheck) {
    for (const std::uint32_t index : share.line) {
      if (index >= sink.vertexCount) return nullptr;
    }
  }
  share.items[plan.sink].insert(share.items[plan.sink].end(), share.line.begin(), share.line.end());
  if (sink.listCounts) base::append(share.listCounts[plan.sink], static_cast<std::uint16_t>(count));
  return at;
}

}  // namespace ply::detail
