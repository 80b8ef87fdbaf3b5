#pragma once

#include "b_threads.h"
#include "ply_window.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>

namespace ply {

/// The threads a read may use: up to `count` (1 reads on the calling thread alone), when at
/// least `smallestData` bytes are left to read: less would not pay for them. A block holds
/// `shareBytes` for each thread, so that it is still in the cache when it is parsed.
struct ReadThreads {
  unsigned count = 1;
  std::size_t smallestData = std::size_t{4} << 20;
  std::size_t shareBytes = std::size_t{1} << 20;
};

namespace detail {

/// The threads of one read: its workers, started when the first block wants them and ended
/// with the read.
class ReadWorkers {
 public:
  /// Bytes of a block at most: with its copies, what the memory bound leaves room for.
  static constexpr std::size_t largestBlock = std::size_t{16} << 20;

  explicit ReadWorkers(const ReadThreads& threads) : m_threads(threads) {
    m_threads.shareBytes = std::max<std::size_t>(m_threads.shareBytes, 1);
  }

  /// Shares a block is cut into for each thread: threads that take the next share when done
  /// with one even out shares that take longer, and the calling thread's work beside them.
  static constexpr unsigned sharesPerThread = 4;

  bool many() const { return m_threads.count > 1; }
  unsigned count() const { return m_threads.count; }
  std::size_t shares() const { return std::size_t{m_threads.count} * sharesPerThread; }
  std::size_t smallestData() const { return m_threads.smallestData; }
  /// Whether the data left in `window` pays for threads; a stream without a size shows its
  /// data by a first look.
  bool enoughData(ByteWindow& window) const {
    const std::optional<std::uint64_t> left = window.remaining();
    return left ? *left >= smallestData() : window.ahead(smallestData()).size() >= smallestData();
  }
  /// The bytes to take at once: a share per thread, within largestBlock.
  std::size_t blockBytes() const {
    return std::max(m_threads.shareBytes, std::min(std::size_t{m_threads.count} * m_threads.shareBytes, largestBlock));
  }
  /// Runs `task(k)` for every k below `tasks` on the calling thread and the workers, each
  /// thread taking the next k when it is done with one. The calling thread first runs
  /// `first`, when given: work that must stay on it while the others start on the tasks.
  void runTasks(std::size_t tasks, const std::function<void(std::size_t)>& task,
                const std::function<void()>& first = {}) {
    if (!m_pool) m_pool = std::make_unique<base::WorkerPool>(m_threads.count - 1);
    std::atomic<std::size_t> next{0};
    m_pool->run(m_threads.count, [&](std::size_t part) {
      if (part == 0 && first) first();
      for (std::size_t k = next++; k < tasks; k = next++) task(k);
    });
  }

 private:
  ReadThreads m_threads;
  std::unique_ptr<base::WorkerPool> m_pool;
};

}  // namespace detail
}  // namespace ply
