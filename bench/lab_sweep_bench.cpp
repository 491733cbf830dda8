// pram-lab's sweep against single runs: 64 runs of the sort example spread
// over the cores, timed beside one run of the same program in the same
// process, so the claim "a sweep takes at most ceil(64 / cores) runs plus
// 10%" is measured rather than assumed; then the same for a counting loop
// whose runs are long beside the start of the threads. Also times what
// pram-lab does before the runs (reading and assembling the program).
//
//   pram_lab_bench [REPEAT] [JOBS]       (from the repository's top folder)
#include <algorithm>
#include <atomic>
#include <string>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "lab/grade.h"
#include "lab/headless_run.h"
#include "lab/program_file.h"
#include "lab/sweep.h"
#include "platform/host_files.h"

namespace {

// Processor time of all of this process's threads so far.
double ProcessorSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec * 1e-6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Processor seconds a piece of work takes, over repeat repetitions.
template <typename Work>
double ProcessorSecondsEach(int repeat, Work work) {
  const double start = ProcessorSeconds();
  for (int i = 0; i < repeat; ++i) work();
  return (ProcessorSeconds() - start) / repeat;
}

template <typename Work>
double MedianSeconds(int repeat, Work work) {
  std::vector<double> times;
  for (int i = 0; i < repeat; ++i) {
    const auto start = std::chrono::steady_clock::now();
    work();
    times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

// Times 64 runs of code on data spread over jobs threads beside one run.
void Compare(const char* what, const std::string& source, const std::string& data, int repeat,
             int jobs) {
  constexpr int kRuns = 64;
  const pram::LabProgram program = pram::LoadLabProgram(source);
  if (!program.errors.empty()) {
    std::fprintf(stderr, "pram_lab_bench: cannot assemble %s (run me from the top folder)\n",
                 source.c_str());
    std::exit(2);
  }
  const pram::HeadlessRunSetup setup{&program.code, data};
  const std::vector<pram::HeadlessRunSetup> sweep(kRuns, setup);
  const double load = MedianSeconds(repeat, [&] { pram::LoadLabProgram(source); });
  const double one = MedianSeconds(repeat, [&] { pram::RunHeadless(setup); });
  const double all = MedianSeconds(repeat, [&] { pram::RunSweep(sweep, jobs); });
  // Busy cores of other programs lengthen the sweep's wall-clock time, not
  // the processor time it uses: that shows what the sweep itself adds.
  const double one_cpu = ProcessorSecondsEach(repeat, [&] { pram::RunHeadless(setup); });
  const double all_cpu = ProcessorSecondsEach(repeat, [&] { pram::RunSweep(sweep, jobs); });
  const int rounds = (kRuns + jobs - 1) / jobs;
  const double bound = rounds * one * 1.10;
  std::printf("%s: %llu steps a run\n", what,
              static_cast<unsigned long long>(pram::RunHeadless(setup).steps));
  std::printf("  one run                  %10.1f us (median of %d)\n", one * 1e6, repeat);
  std::printf("  assembling the program   %10.1f us\n", load * 1e6);
  std::printf("  %d runs on %2d threads    %10.1f us\n", kRuns, jobs, all * 1e6);
  std::printf("  bound: %d runs + 10%%      %10.1f us  -> %s (%.2f of the bound)\n", rounds,
              bound * 1e6, all <= bound ? "within" : "OVER", all / bound);
  std::printf("  processor time: the sweep %.1f us, 64 single runs %.1f us (%.2f)\n",
              all_cpu * 1e6, kRuns * one_cpu * 1e6, all_cpu / (kRuns * one_cpu));
}

// Graded runs a second: `runs` runs of a program on its data, each output
// compared with the expected one as --expect does, on one thread and on
// `jobs`; each the best of three (the wall clock of a shared machine).
void GradedRuns(const char* what, const std::string& source, const std::string& data,
                const std::string& expected, int runs, int jobs) {
  const pram::LabProgram program = pram::LoadLabProgram(source);
  if (!program.errors.empty()) {
    std::fprintf(stderr, "pram_lab_bench: cannot compile %s (run me from the top folder)\n", source.c_str());
    std::exit(2);
  }
  pram::HeadlessRunSetup setup{&program.code, data};
  setup.source_map = program.source_map.get();
  const std::vector<pram::HeadlessRunSetup> sweep(static_cast<std::size_t>(runs), setup);
  // fresh: every run on a machine of its own decoding the code anew (as
  // before a worker kept its last run's decoded code), for comparison.
  const auto fresh_sweep = [&](int threads) {
    std::vector<pram::HeadlessRunResult> results(sweep.size());
    std::atomic<std::size_t> next{0};
    auto work = [&] {
      for (std::size_t i; (i = next.fetch_add(1)) < sweep.size();) results[i] = pram::RunHeadless(sweep[i]);
    };
    std::vector<std::thread> others;
    for (int t = 1; t < threads; ++t) others.emplace_back(work);
    work();
    for (std::thread& t : others) t.join();
    return results;
  };
  // The best wall clock of three, and the processor time a run took in it
  // (alike for 1 and 4 threads: the threads do not get in each other's
  // way, whatever cores the machine has free).
  double cpu_per_run = 0;
  const auto graded = [&](int threads, bool fresh) {
    double best = 1e30;
    for (int round = 0; round < 3; ++round) {
      const double cpu_before = ProcessorSeconds();
      const auto start = std::chrono::steady_clock::now();
      const std::vector<pram::HeadlessRunResult> results = fresh ? fresh_sweep(threads) : pram::RunSweep(sweep, threads);
      std::size_t passed = 0;
      for (const pram::HeadlessRunResult& r : results) {
        passed += !pram::CompareOutputs(expected, r.output, pram::Comparison::Lines).has_value();
      }
      if (passed != results.size()) {
        std::fprintf(stderr, "pram_lab_bench: %zu of %zu runs failed their grade\n", results.size() - passed,
                     results.size());
        std::exit(2);
      }
      const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      if (wall < best) {
        best = wall;
        cpu_per_run = (ProcessorSeconds() - cpu_before) / runs;
      }
    }
    return runs / best;
  };
  std::printf("%s: graded runs a second (best of 3 sweeps of %d)\n", what, runs);
  std::printf("  %-26s %10s %10s %8s %20s\n", "", "1 thread", (std::to_string(jobs) + " threads").c_str(), "ratio",
              "processor us a run");
  for (const bool fresh : {true, false}) {
    const double one = graded(1, fresh);
    const double cpu_one = cpu_per_run;
    const double many = graded(jobs, fresh);
    std::printf("  %-26s %10.0f %10.0f %7.2fx %9.1f %9.1f\n", fresh ? "each run decoding anew" : "decoded once per thread",
                one, many, many / one, cpu_one * 1e6, cpu_per_run * 1e6);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const int repeat = argc > 1 ? std::max(1, std::atoi(argv[1])) : 51;
  const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  const int jobs = argc > 2 ? std::max(1, std::atoi(argv[2])) : cores;
  if (argc > 1 && std::string(argv[1]) == "graded") {
    // The PAL sort of 32 numbers graded, on one thread and on four.
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 4000;
    GradedRuns("sort.pal, n = 32", "examples/sort.pal", "examples/sort.txt",
               "-220 -151 -142 -133 -59 11 37 68 199 208 289 313 314 343 400 403 440 556 563 575 619 628 653 "
               "701 713 748 775 842 873 876 899 947 \n",
               runs, 4);
    return 0;
  }
  Compare("sort example, n = 32", "examples/sort.pasm", "examples/sort.txt", repeat, jobs);
  // Runs long beside the start of the threads: the counting loop.
  const std::string count_data = "build-count-data.txt";
  if (!pram::ReplaceFile(count_data, "100000\n")) return 2;
  Compare("counting loop, n = 100000", "bench/programs/count.pasm", count_data,
          std::max(1, repeat / 10), jobs);
  std::remove(count_data.c_str());
  return 0;
}
