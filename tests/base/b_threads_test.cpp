// The worker pool: every part runs once a round, rounds follow each other on the same
// threads, a failure reaches the caller (the lowest part's), and the pool stays usable. The
// background worker: each job runs off the caller's thread and is done once waited for, and a
// job still in hand when the worker goes runs to its end.

#include "b_threads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

TEST(WorkerPool, RunsEveryPartOnceARoundAndPassesOnTheLowestFailure) {
  base::WorkerPool pool(3);
  std::vector<int> runs(4, 0);
  for (int round = 0; round < 500; ++round) {
    const std::size_t parts = 1 + static_cast<std::size_t>(round % 4);
    pool.run(parts, [&](std::size_t part) { ++runs[part]; });
  }
  // Parts 0..3 take part in 500, 375, 250 and 125 of the rounds.
  EXPECT_EQ(runs, (std::vector<int>{500, 375, 250, 125}));

  std::atomic<int> finished{0};
  try {
    pool.run(4, [&](std::size_t part) {
      if (part >= 2) throw std::runtime_error("part " + std::to_string(part));
      ++finished;
    });
    FAIL() << "the failure must reach the caller";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "part 2");
  }
  EXPECT_EQ(finished, 2) << "the other parts still ran to their end";
  pool.run(2, [&](std::size_t) { ++finished; });
  EXPECT_EQ(finished, 4) << "the pool works on after a failure";
}

TEST(WorkerPool, TheProcessDefaultIsTheHardwareUnlessSet) {
  const unsigned hardware = base::defaultThreads();
  EXPECT_GE(hardware, 1u);
  base::setDefaultThreads(3);
  EXPECT_EQ(base::defaultThreads(), 3u);
  base::setDefaultThreads(0);
  EXPECT_EQ(base::defaultThreads(), hardware);
}

TEST(BackgroundWorker, EachJobRunsBesideTheCallerAndIsDoneOnceWaitedFor) {
  std::vector<int> done;
  std::atomic<int> onCaller{0};
  const std::thread::id caller = std::this_thread::get_id();
  {
    base::BackgroundWorker worker;
    for (int job = 0; job < 300; ++job) {
      worker.post([&, job] {
        if (std::this_thread::get_id() == caller) ++onCaller;
        done.push_back(job);
      });
      worker.wait();
      ASSERT_EQ(done.size(), static_cast<std::size_t>(job) + 1);
    }
    worker.post([&] { done.push_back(-1); });  // not waited for: the worker's end waits
  }
  EXPECT_EQ(done.back(), -1);
  EXPECT_EQ(done.size(), 301u);
  EXPECT_EQ(onCaller, 0);
}

}  // namespace
