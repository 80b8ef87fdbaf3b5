#pragma once

#include <cstddef>

namespace ply {

/// The threads a read may use: up to `count` (1 reads on the calling thread alone), for
/// blocks of data of `smallestBlock` bytes or more. Smaller data would not pay for them.
struct ReadThreads {
  unsigned count = 1;
  std::size_t smallestBlock = std::size_t{4} << 20;
};

}  // namespace ply
