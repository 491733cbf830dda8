// Runs share nothing but the code they read, so each worker takes the next
// run from a counter and writes its own slot (and keeps the code its last
// run decoded). After Ctrl-C no run starts; the slots of runs never started
// say so.
#include "lab/sweep.h"

#include <algorithm>
#include <atomic>
#include <new>
#include <system_error>
#include <thread>

#include "platform/interrupt.h"
#include "platform/memory_limit.h"

namespace pram {

namespace {

// What one worker maps: its stack (8 MiB) and the heap the C library
// reserves for a thread (64 MiB), and room: measured under ulimit -v.
constexpr uint64_t kAddressSpacePerWorker = uint64_t{80} << 20;

}  // namespace

std::vector<HeadlessRunResult> RunSweep(const std::vector<HeadlessRunSetup>& setups, int jobs) {
  std::vector<HeadlessRunResult> results(setups.size());
  for (HeadlessRunResult& result : results) {
    result.end = HeadlessEnd::Interrupted;
    result.status = "not run";
  }
  if (jobs < 1) {
    jobs = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    // Under an address-space limit (ulimit -v) every thread's stack takes
    // its share whole: by default no more workers than leave room.
    if (const auto left = AddressSpaceLeft()) {
      jobs = std::min<int>(jobs, static_cast<int>(std::max<uint64_t>(1, *left / kAddressSpacePerWorker)));
    }
  }
  const std::size_t workers = std::min<std::size_t>(static_cast<std::size_t>(jobs), setups.size());
  std::atomic<std::size_t> next{0};
  std::atomic<bool> short_of_memory{false};
  // Each worker keeps the code decoded by its last run for the next run of
  // the same program. A worker short of memory stops every worker taking
  // another run; the sweep then fails as a whole.
  auto work = [&] {
    try {
      HeadlessRunner runner;
      for (std::size_t i; !InterruptRequested() && (i = next.fetch_add(1)) < setups.size();) {
        results[i] = runner.Run(setups[i]);
      }
    } catch (const std::bad_alloc&) {
      short_of_memory = true;
      next = setups.size();
    }
  };
  // This thread is one of the workers: one thread fewer to start. A thread
  // the system will not make (a limit on threads or memory: no stack, or no
  // room for the thread's own record) leaves the work to those that were
  // made; an exception out of here would end the program with threads
  // still running.
  std::vector<std::thread> threads;
  threads.reserve(workers);
  for (std::size_t w = 1; w < workers; ++w) {
    try {
      threads.emplace_back(work);
    } catch (const std::system_error&) {
      break;
    } catch (const std::bad_alloc&) {
      break;
    }
  }
  work();
  for (std::thread& thread : threads) thread.join();
  if (short_of_memory) throw std::bad_alloc();
  return results;
}

}  // namespace pram
