// Runs share nothing but the code they read, so each worker takes the next
// run from a counter and writes its own slot (and keeps the code its last
// run decoded). After Ctrl-C no run starts; the slots of runs never started
// say so.
#include "lab/sweep.h"

#include <algorithm>
#include <atomic>
#include <thread>

#include "platform/interrupt.h"

namespace pram {

std::vector<HeadlessRunResult> RunSweep(const std::vector<HeadlessRunSetup>& setups, int jobs) {
  std::vector<HeadlessRunResult> results(setups.size());
  for (HeadlessRunResult& result : results) {
    result.end = HeadlessEnd::Interrupted;
    result.status = "not run";
  }
  if (jobs < 1) jobs = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  const std::size_t workers = std::min<std::size_t>(static_cast<std::size_t>(jobs), setups.size());
  std::atomic<std::size_t> next{0};
  // Each worker keeps the code decoded by its last run for the next run of
  // the same program.
  auto work = [&] {
    HeadlessRunner runner;
    for (std::size_t i; !InterruptRequested() && (i = next.fetch_add(1)) < setups.size();) {
      results[i] = runner.Run(setups[i]);
    }
  };
  // This thread is one of the workers: one thread fewer to start.
  std::vector<std::thread> threads;
  threads.reserve(workers);
  for (std::size_t w = 1; w < workers; ++w) threads.emplace_back(work);
  work();
  for (std::thread& thread : threads) thread.join();
  return results;
}

}  // namespace pram
