#pragma once

// Two ways of doing one piece of work, timed in turns within each benchmark iteration.

#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <cstddef>
#include <string>

namespace bench {

/// Runs `run(0)` and `run(1)` in every iteration, the first of them alternating, so that both
/// see the same moments of a machine whose speed drifts. The iteration takes both runs' time
/// (the benchmark must use manual time); each run's mean goes into the counter `names[k]`, in
/// milliseconds.
template <class Run>
void inTurns(benchmark::State& state, const std::array<std::string, 2>& names, Run run) {
  std::array<double, 2> taken{};
  std::size_t turn = 0;
  for (auto _ : state) {
    double iteration = 0;
    for (std::size_t k = 0; k < 2; ++k) {
      const std::size_t which = (turn + k) % 2;
      const auto start = std::chrono::steady_clock::now();
      run(which);
      const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      taken[which] += seconds;
      iteration += seconds;
    }
    ++turn;
    state.SetIterationTime(iteration);
  }
  for (std::size_t k = 0; k < 2; ++k)
    state.counters[names[k]] = taken[k] * 1e3 / static_cast<double>(state.iterations());
}

}  // namespace bench
