#pragma once

#include "b_threads.h"

#include <algorithm>
#include <cstddef>
#include <memory>

namespace ply {

/// The threads a read may use: up to `count` (1 reads on the calling thread alone), for
/// blocks of data of `smallestBlock` bytes or more. Smaller data would not pay for them.
struct ReadThreads {
  unsigned count = 1;
  std::size_t smallestBlock = std::size_t{4} << 20;
};

namespace detail {

/// The threads of one read: its workers, started when the first block wants them and ended
/// with the read.
class ReadWorkers {
 public:
  /// Bytes of a block at most: with its copies, what the memory bound leaves room for.
  static constexpr std::size_t largestBlock = std::size_t{16} << 20;

  explicit ReadWorkers(const ReadThreads& threads) : m_threads(threads) {
    m_threads.smallestBlock = std::max<std::size_t>(m_threads.smallestBlock, 1);
  }

  bool many() const { return m_threads.count > 1; }
  unsigned count() const { return m_threads.count; }
  std::size_t smallestBlock() const { return m_threads.smallestBlock; }
  /// The bytes to take at once: a smallest block per thread, within largestBlock.
  std::size_t blockBytes() const {
    return std::max(m_threads.smallestBlock,
                    std::min(std::size_t{m_threads.count} * m_threads.smallestBlock, largestBlock));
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
