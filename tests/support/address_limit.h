#pragma once

// A ceiling on a test process's memory, for tests that prove that hostile counts allocate
// nothing the input does not back. Meant for a death-test child: the limit stays until
// the process ends. Needs POSIX, and a build without AddressSanitizer or ThreadSanitizer,
// which reserve far more address space than they use.

#if !defined(_WIN32) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
#  define MESHPORT_HAS_ADDRESS_LIMIT 1

#  include <malloc.h>
#  include <sys/resource.h>
#  include <unistd.h>

#  include <cstdint>
#  include <fstream>
#  include <new>

namespace testing_support {

/// The exit status of a child that ran out of memory under the limit.
inline constexpr int allocationFailed = 3;

/// The address space the process holds now.
inline std::uint64_t addressSpaceInUse() {
  std::uint64_t pages = 0;
  std::ifstream("/proc/self/statm") >> pages;
  return pages * static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
}

/// Limits the process to the address space it holds and `extra` bytes more. An allocation
/// beyond that through operator new exits with allocationFailed; the host allocator's
/// throws std::bad_alloc, which the caller turns into that exit.
/// Threads allocate from the one heap: a heap of a thread's own reserves 64 MiB of address
/// space whether it uses it or not, and whether a worker allocates first depends on timing.
inline void limitAddressSpace(std::uint64_t extra) {
  mallopt(M_ARENA_MAX, 1);
  const rlimit limit{addressSpaceInUse() + extra, RLIM_INFINITY};
  setrlimit(RLIMIT_AS, &limit);
  std::set_new_handler([] { _exit(allocationFailed); });
}

}  // namespace testing_support

#endif
