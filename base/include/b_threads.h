#pragma once

// The threads that work may spread over: a process-wide default that a host may set, a
// fork-join over the parts of one piece of work, and a thread for work beside the caller's.

#include "b_api.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace base {

/// The threads work uses when its caller leaves the number to the process: what
/// setDefaultThreads set, else the machine's hardware threads (at least 1).
BASE1_API unsigned defaultThreads();
/// Sets the process default; 0 goes back to the machine's hardware threads.
BASE1_API void setDefaultThreads(unsigned threads);

/// Threads kept for work that forks and joins many times, so that a fork costs a wake-up,
/// not the start of threads. The threads end with the pool.
class BASE1_API WorkerPool {
 public:
  /// `workers` threads besides the caller's.
  explicit WorkerPool(unsigned workers);
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  /// Runs `work(part)` for every part from 0 to `parts` - 1 (at most the workers and one),
  /// part 0 on the calling thread, the others on the workers; returns when all have
  /// finished. An exception from a part is rethrown here, the lowest part's when several
  /// throw.
  void run(std::size_t parts, const std::function<void(std::size_t)>& work);

 private:
  void serve(std::size_t part);

  std::mutex m_mutex;
  std::condition_variable m_wake, m_done;
  const std::function<void(std::size_t)>* m_work = nullptr;
  std::size_t m_parts = 0;
  std::size_t m_pending = 0;
  std::uint64_t m_round = 0;
  bool m_stop = false;
  std::vector<std::exception_ptr> m_failures;
  std::vector<std::jthread> m_threads;  // last: they end before what they use
};

/// A thread that runs posted jobs one at a time beside the thread that posts them: work that
/// overlaps the poster's own, such as reading the next block of a file while this one is
/// used. The thread ends with the object, after the job in hand.
class BASE1_API BackgroundWorker {
 public:
  BackgroundWorker();
  ~BackgroundWorker();
  BackgroundWorker(const BackgroundWorker&) = delete;
  BackgroundWorker& operator=(const BackgroundWorker&) = delete;

  /// Runs `job`, which must not throw, on the thread; the job posted before it must have been
  /// waited for.
  void post(std::function<void()> job);
  /// Returns when the job posted last has run.
  void wait();

 private:
  void serve();

  std::mutex m_mutex;
  std::condition_variable m_wake, m_done;
  std::function<void()> m_job;
  bool m_busy = false;
  bool m_stop = false;
  std::jthread m_thread;  // last: it ends before what it uses
};

/// WorkerPool::run on a pool of `parts` - 1 workers made for the call.
BASE1_API void runInParts(std::size_t parts, const std::function<void(std::size_t)>& work);

}  // namespace base
