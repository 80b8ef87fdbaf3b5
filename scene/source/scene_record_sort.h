#pragma once

// A most-significant-digit radix sort of fixed-size records of 32-bit words, ordered as
// their words read in order. It spreads the records by 11 bits of a word at a time into a
// spare buffer of the same size and back, so that every pass reads and writes in order
// (2,048 write positions stay in cache), where moving records to their places one by one
// would miss the cache on every move. Parts small enough for the cache are spread there;
// parts of a few hundred records are sorted by comparison. Digits that all records of a part share are passed
// over after one look, so that no pattern of values (all equal, far apart) makes it slower
// than linear in the records times their words.

#include "b_containers.h"
#include "b_threads.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

namespace scene::detail {

/// What a sort does, counted: nothing in the library, where every call is empty and
/// vanishes; tests count with a type of their own.
struct NoSortSteps {
  void looked(std::size_t) {}
  void moved(std::size_t) {}
  void compared(std::size_t) {}
};

/// Sorts arrays of W 32-bit words in ascending lexicographic order; `Steps` counts the
/// work (see NoSortSteps). Equal records are interchangeable, so the sort need not be
/// stable: a caller that wants ties in their first order makes the order a word of the
/// record.
template <std::size_t W, class Steps = NoSortSteps>
class RecordSort {
 public:
  using Record = std::array<std::uint32_t, W>;

  /// A sort on this thread, or on the calling thread and the workers of `pool` (`parts`
  /// of them with this one) where the records are many.
  explicit RecordSort(Steps& steps, base::WorkerPool* pool = nullptr, std::size_t parts = 1)
      : m_steps(steps), m_pool(pool), m_parts(pool ? parts : 1) {}

  /// Sorts `count` records; `spare` holds room for as many, whose contents are lost.
  void sort(Record* records, Record* spare, std::size_t count) {
    if (m_parts > 1 && count > cachedPart) return sortInParts(records, spare, count);
    sortPart(records, spare, count, 0, false, false);
  }

 private:
  static constexpr unsigned digitsPerWord = 3;
  static constexpr unsigned positions = W * digitsPerWord;
  static constexpr std::size_t buckets = 2048;
  // Parts this short are sorted by insertion, and parts up to a few hundred records by
  // comparison: a pass over 2,048 counts would cost more than it saves.
  static constexpr std::size_t shortPart = 24;
  static constexpr std::size_t smallPart = 384;
  static constexpr std::size_t fewRecords = 16;
  static constexpr std::size_t cachedPart = (256 * 1024) / sizeof(Record);

  using Counts = std::array<std::uint32_t, buckets>;

  // Digit `position`: 11 bits from bit 21, 11 from bit 10, 10 from bit 0 of word position / 3.
  static constexpr unsigned shifts[digitsPerWord] = {21, 10, 0};
  static constexpr unsigned widths[digitsPerWord] = {11, 11, 10};
  static std::size_t bucketsOf(unsigned position) { return std::size_t(1) << widths[position % digitsPerWord]; }
  static std::uint32_t digitOf(const Record& record, unsigned position) {
    return (record[position / digitsPerWord] >> shifts[position % digitsPerWord]) & (bucketsOf(position) - 1);
  }

  // Sorts the `count` records at `from`, whose digits before `position` are all equal, and
  // leaves them at `from` or, when `move`, at `to`; the other side is spare room. `cached`:
  // both sides lie in the cache already.
  void sortPart(Record* from, Record* to, std::size_t count, unsigned position, bool move, bool cached) {
    if (count <= smallPart) {
      sortByComparison(from, count);
      if (move) copy(from, to, count);
      return;
    }
    const unsigned digit = firstVaryingDigit(from, count, position);
    if (digit == positions) {
      // Every record is the same.
      if (move) copy(from, to, count);
      return;
    }
    // A part that fits the cache is spread into a buffer that stays there from one part to
    // the next, sorted there, with `from` (just read, so cached too) as spare room, and
    // written out once, in order: spreading into memory the cache does not hold would wait
    // for each line to be read before it is written.
    const bool intoCache = !cached && count <= cachedPart;
    Record* spread = intoCache ? cache() : to;
    Counts& ends = countsAt(digit);
    spreadByDigit(from, spread, count, digit, ends);
    // Where the part ends up before any copy out of the cache.
    Record* sorted = intoCache || move ? spread : from;
    // Buckets of more than a few records are sorted on their own; the few records of the
    // others by one insertion pass over the part, which moves none out of its bucket.
    std::uint32_t begin = 0;
    bool fewLeft = false;
    for (std::size_t b = 0; b < bucketsOf(digit); ++b) {
      const std::uint32_t end = ends[b];
      if (end - begin > fewRecords) {
        sortPart(spread + begin, from + begin, end - begin, digit + 1, sorted != spread, cached || intoCache);
      } else {
        fewLeft = fewLeft || end - begin > 1;
        if (sorted != spread) copy(spread + begin, from + begin, end - begin);
      }
      begin = end;
    }
    if (fewLeft) insertionSort(sorted, count);
    if (intoCache) copy(spread, move ? to : from, count);
  }

  // sortPart at the top for records that do not fit the cache, on the parts: the first
  // digit that varies counted and the records spread by it in parts (each part's records
  // after the earlier parts' in every bucket, so that the spread is the one a single pass
  // makes); then each part sorts a run of whole buckets, about as many records as the others,
  // with a sort of its own (its own counts and cache). Buckets lie in order, so the parts'
  // results side by side are the whole sorted.
  void sortInParts(Record* from, Record* to, std::size_t count) {
    const std::size_t parts = std::min<std::size_t>(m_parts, 64);
    base::vector<Counts> next(parts);
    const auto share = [&](std::size_t part) { return count * part / parts; };
    unsigned digit = 0;
    for (; digit < positions; ++digit) {
      const unsigned word = digit / digitsPerWord, shift = shifts[digit % digitsPerWord];
      const auto mask = static_cast<std::uint32_t>(bucketsOf(digit) - 1);
      m_pool->run(parts, [&](std::size_t part) {
        Counts& counts = next[part];
        counts.fill(0);
        for (std::size_t i = share(part); i < share(part + 1); ++i) ++counts[(from[i][word] >> shift) & mask];
      });
      std::size_t first = 0;
      for (const Counts& counts : next) first += counts[digitOf(from[0], digit)];
      if (first != count) break;
    }
    if (digit == positions) return;  // every record is the same
    Counts& ends = countsAt(digit);
    std::uint32_t total = 0;
    for (std::size_t b = 0; b < bucketsOf(digit); ++b) {
      for (Counts& counts : next) total += std::exchange(counts[b], total);
      ends[b] = total;
    }
    const unsigned word = digit / digitsPerWord, shift = shifts[digit % digitsPerWord];
    const auto mask = static_cast<std::uint32_t>(bucketsOf(digit) - 1);
    m_pool->run(parts, [&](std::size_t part) {
      std::uint32_t* at = next[part].data();
      for (std::size_t i = share(part); i < share(part + 1); ++i) {
        const Record record = from[i];
        to[at[(record[word] >> shift) & mask]++] = record;
      }
    });
    sortBucketsInParts(from, to, count, digit, parts);
  }

  // The buckets of `digit`, spread into `to`, sorted back into `from` by the parts.
  void sortBucketsInParts(Record* from, Record* to, std::size_t count, unsigned digit, std::size_t parts) {
    const Counts& ends = countsAt(digit);
    std::array<std::size_t, 65> firstBucket{};
    const std::size_t buckets = bucketsOf(digit);
    for (std::size_t part = 1, b = 0; part <= parts; ++part) {
      while (b < buckets && ends[b] <= count * part / parts) ++b;
      firstBucket[part] = part == parts ? buckets : b;
    }
    m_pool->run(parts, [&](std::size_t part) {
      Steps steps;
      RecordSort sorter(steps);
      const std::size_t first = firstBucket[part], last = firstBucket[part + 1];
      std::uint32_t begin = first > 0 ? ends[first - 1] : 0;
      const std::uint32_t partBegin = begin;
      bool fewLeft = false;
      for (std::size_t b = first; b < last; ++b) {
        const std::uint32_t end = ends[b];
        if (end - begin > fewRecords) {
          sorter.sortPart(to + begin, from + begin, end - begin, digit + 1, true, false);
        } else {
          fewLeft = fewLeft || end - begin > 1;
          sorter.copy(to + begin, from + begin, end - begin);
        }
        begin = end;
      }
      // Insertion moves no record out of its bucket, so each part's buckets alone will do.
      if (fewLeft) sorter.insertionSort(from + partBegin, begin - partBegin);
    });
  }

  // The first digit from `position` on whose value is not the same in every record, whose
  // counts are then in countsAt(digit); `positions` when there is none. The digits left in a
  // word are counted in one look at the records.
  unsigned firstVaryingDigit(const Record* records, std::size_t count, unsigned position) {
    while (position < positions) {
      const unsigned wordEnd = (position / digitsPerWord + 1) * digitsPerWord;
      switch (wordEnd - position) {
        case 3:
          countDigits<3>(records, count, position);
          break;
        case 2:
          countDigits<2>(records, count, position);
          break;
        default:
          countDigits<1>(records, count, position);
          break;
      }
      for (; position < wordEnd; ++position) {
        if (countsAt(position)[digitOf(records[0], position)] != count) return position;
      }
    }
    return positions;
  }

  // Counts the values of the K digits from `position` on, which lie in one word.
  template <unsigned K>
  void countDigits(const Record* records, std::size_t count, unsigned position) {
    const unsigned word = position / digitsPerWord;
    std::array<std::uint32_t*, K> counts;
    std::array<unsigned, K> shift;
    std::array<std::uint32_t, K> mask;
    for (unsigned k = 0; k < K; ++k) {
      counts[k] = countsAt(position + k).data();
      shift[k] = shifts[(position + k) % digitsPerWord];
      mask[k] = static_cast<std::uint32_t>(bucketsOf(position + k) - 1);
      std::fill_n(counts[k], bucketsOf(position + k), 0);
    }
    for (std::size_t i = 0; i < count; ++i) {
      const std::uint32_t value = records[i][word];
      for (unsigned k = 0; k < K; ++k) ++counts[k][(value >> shift[k]) & mask[k]];
    }
    m_steps.looked(count);
  }

  // Moves the records from `from` to `to` in the order of their digit, keeping their order
  // within a bucket; afterwards `ends[b]` is where bucket b ends.
  void spreadByDigit(const Record* from, Record* to, std::size_t count, unsigned digit, Counts& ends) {
    std::uint32_t total = 0;
    for (std::size_t b = 0; b < bucketsOf(digit); ++b) {
      total += ends[b];
      ends[b] = total - ends[b];
    }
    const unsigned word = digit / digitsPerWord, shift = shifts[digit % digitsPerWord];
    const auto mask = static_cast<std::uint32_t>(bucketsOf(digit) - 1);
    std::uint32_t* next = ends.data();
    for (std::size_t i = 0; i < count; ++i) {
      const Record record = from[i];
      to[next[(record[word] >> shift) & mask]++] = record;
    }
    m_steps.moved(count);
  }

  void sortByComparison(Record* records, std::size_t count) {
    if (count <= shortPart) return insertionSort(records, count);
    std::sort(records, records + count, [this](const Record& a, const Record& b) {
      m_steps.compared(1);
      return a < b;
    });
    m_steps.moved(count);
  }

  // Sorts by insertion; records already in order cost one comparison each.
  void insertionSort(Record* records, std::size_t count) {
    for (std::size_t i = 1; i < count; ++i) {
      m_steps.compared(1);
      if (!(records[i] < records[i - 1])) continue;
      const Record moving = records[i];
      std::size_t hole = i;
      do {
        records[hole] = records[hole - 1];
        --hole;
        m_steps.compared(1);
        m_steps.moved(1);
      } while (hole > 0 && moving < records[hole - 1]);
      records[hole] = moving;
    }
  }

  void copy(const Record* from, Record* to, std::size_t count) {
    std::memcpy(static_cast<void*>(to), from, count * sizeof(Record));
    m_steps.moved(count);
  }

  Record* cache() {
    if (m_cache.empty()) m_cache.resize(cachedPart);
    return m_cache.data();
  }

  // The counts of one digit position: one table per position, as each level of the
  // recursion keeps its own while the parts below it are sorted.
  Counts& countsAt(unsigned position) {
    if (m_counts.empty()) m_counts.resize(positions);
    return m_counts[position];
  }

  Steps& m_steps;
  base::WorkerPool* m_pool;
  std::size_t m_parts;
  base::vector<Counts> m_counts;
  base::vector<Record> m_cache;
};

}  // namespace scene::detail
