/*
 * Runs work on threads in two ways: WorkerPool splits one job into numbered parts, running part 0
 * on the calling thread and parts 1 and up on its workers, while BackgroundWorker runs one posted
 * job at a time on its own thread. Pool workers wake when run bumps a round counter, skip rounds
 * with too few parts, and count down a pending total that the caller waits on. An exception from
 * any part is kept, and the one from the lowest part is rethrown. defaultThreads falls back to the
 * hardware count, at least 1, when none was set.
 */
#include "b_threads.h"

#include <algorithm>
#include <atomic>

namespace base {
namespace {

std::atomic<unsigned> g_defaultThreads{0};

}  // namespace

unsigned defaultThreads() {
  const unsigned set = g_defaultThreads.load(std::memory_order_relaxed);
  return set ? set : std::max(1u, std::thread::hardware_concurrency());
}

void setDefaultThreads(unsigned threads) { g_defaultThreads.store(threads, std::memory_order_relaxed); }

WorkerPool::WorkerPool(unsigned workers) {
  m_threads.reserve(workers);
  for (unsigned w = 0; w < workers; ++w) m_threads.emplace_back([this, w] { serve(w + 1); });
}

WorkerPool::~WorkerPool() {
  {
    const std::lock_guard lock(m_mutex);
    m_stop = true;
  }
  m_wake.notify_all();
}

void WorkerPool::serve(std::size_t part) {
  std::uint64_t seen = 0;
  for (;;) {
    std::unique_lock lock(m_mutex);
    // A worker leaves the wait only for a new round or for stop; seen keeps one round from running
    // twice on the same worker.
    m_wake.wait(lock, [&] { return m_stop || m_round != seen; });
    if (m_stop) return;
    seen = m_round;
    if (part >= m_parts) continue;
    lock.unlock();
    try {
      (*m_work)(part);
    } catch (...) {
      m_failures[part] = std::current_exception();
    }
    lock.lock();
    if (--m_pending == 0) m_done.notify_one();
  }
}

void WorkerPool::run(std::size_t parts, const std::function<void(std::size_t)>& work) {
  // At most one part for each thread plus the caller: with 3 workers, run(10, ...) runs only parts
  // 0 to 3.
  parts = std::min(parts, m_threads.size() + 1);
  if (parts == 0) return;
  {
    const std::lock_guard lock(m_mutex);
    m_work = &work;
    m_parts = parts;
    m_pending = parts - 1;
    m_failures.assign(parts, nullptr);
    ++m_round;
  }
  m_wake.notify_all();
  try {
    work(0);
  } catch (...) {
    m_failures[0] = std::current_exception();
  }
  std::unique_lock lock(m_mutex);
  m_done.wait(lock, [&] { return m_pending == 0; });
  for (const std::exception_ptr& failure : m_failures) {
    if (failure) std::rethrow_exception(failure);
  }
}

BackgroundWorker::BackgroundWorker() : m_thread([this] { serve(); }) {}

BackgroundWorker::~BackgroundWorker() {
  {
    const std::lock_guard lock(m_mutex);
    m_stop = true;
  }
  m_wake.notify_one();
}

void BackgroundWorker::serve() {
  std::unique_lock lock(m_mutex);
  for (;;) {
    m_wake.wait(lock, [&] { return m_stop || m_busy; });
    // Stop ends the thread only when no job is pending, so a job posted before destruction still
    // runs.
    if (!m_busy) return;
    const std::function<void()> job = std::move(m_job);
    lock.unlock();
    job();
    lock.lock();
    m_busy = false;
    m_done.notify_all();
  }
}

void BackgroundWorker::post(std::function<void()> job) {
  {
    const std::lock_guard lock(m_mutex);
    m_job = std::move(job);
    m_busy = true;
  }
  m_wake.notify_one();
}

void BackgroundWorker::wait() {
  std::unique_lock lock(m_mutex);
  m_done.wait(lock, [&] { return !m_busy; });
}

void runInParts(std::size_t parts, const std::function<void(std::size_t)>& work) {
  WorkerPool pool(parts > 1 ? static_cast<unsigned>(parts - 1) : 0);
  pool.run(parts, work);
}

}  // namespace base
