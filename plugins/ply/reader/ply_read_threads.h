#pragma once

#include "b_threads.h"

#include <algorithm>
#include <cstddef>
#include <memory>

namespace ply {

/// The threads a read may use: up to `count` (1 reads on the calling thread alone), when at
/// least `smallestData` bytes are left to read: less would not pay for them. Each thread
/// takes `shareBytes` of a block, so that a block is still in the cache when it is parsed.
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

  bool many() const { return m_threads.count > 1; }
  unsigned count() const { return m_threads.count; }
  std::size_t smallestData() const { return m_threads.smallestData; }
  /// The bytes to take at once: a share per thread, within largestBlock.
  std::size_t blockBytes() const {
    return std::max(m_threads.shareBytes, std::min(std::size_t{m_threads.count} * m_threads.shareBytes, largestBlock));
  }
  base::WorkerPool& pool() {
    if (!m_pool) m_pool = std::make_unique<base::WorkerPool>(m_threads.count - 1);
    return *m_pool;
  }

 private:
  ReadThreads m_threads;
  std::unique_ptr<base::WorkerPool> m_pool;
};

}  // namespace detail
}  // namespace ply
