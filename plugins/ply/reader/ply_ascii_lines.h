#pragma once

// ASCII elements read on several threads. Nearly every ASCII file writes one instance per
// line, so a block of whole lines can be cut into shares of lines, which the threads take in
// turn and parse straight into the plan's records at their instances' places, while the
// calling thread reads the next block. A line that is not one
// instance in a common form (a comment, an instance over two lines or two on one, a word that
// does not parse, a bad index) stops the shares there: what came before it is kept, what
// came after is undone, and the sequential reader takes over from that line, so the result
// is always the sequential reader's.

#include "ply_columns.h"
#include "ply_format.h"
#include "ply_plan.h"
#include "ply_read_threads.h"
#include "ply_window.h"
#include "ply_word_store.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace ply::detail {

class AsciiLines {
 public:
  /// Whether `plan` lets lines of `element` be read apart from the receiver: every property
  /// is stored or skipped by it, and no list goes to a sink of strips.
  static bool suits(const Element& element, const ElementPlan& plan);

  /// Reads through `plan`, which suits `element`, on the calling thread and the workers.
  AsciiLines(const Element& element, ElementPlan& plan, ReadWorkers& workers);
  ~AsciiLines();
  AsciiLines(const AsciiLines&) = delete;
  AsciiLines& operator=(const AsciiLines&) = delete;

  /// Reads instances from `first` on, a block at a time, while the lines hold one instance
  /// each; returns the first instance left to the sequential reader (the count when none is),
  /// with the window at its line.
  std::uint32_t read(ByteWindow& window, PlanTargets& targets, std::uint32_t first);

 private:
  struct Share;

  std::uint64_t readBlock(ByteWindow& window, const char* begin, const char* end, std::uint64_t first,
                          PlanTargets& targets, const char*& stop);
  void cutShares(const char* begin, const char* end, std::uint64_t left);
  void parseShare(Share& share, PlanTargets& targets) const;
  /// Parses the line at `at` as one instance; where the next line begins, or null when the
  /// line is not one instance that the shares may read.
  const char* parseLine(Share& share, const char* at, std::uint64_t instance, PlanTargets& targets) const;
  const char* parseList(Share& share, std::size_t p, const char* at, std::uint64_t instance,
                        PlanTargets& targets) const;
  void keep(std::size_t shares, std::size_t stopped, std::uint64_t kept, PlanTargets& targets);

  const Element& m_element;
  ElementPlan& m_plan;
  std::uint64_t m_count;
  ReadWorkers& m_workers;
  std::optional<std::uint64_t> m_bytesLeft;  ///< from the current block on, when the stream knows
  std::vector<Share> m_shares;
};

}  // namespace ply::detail
