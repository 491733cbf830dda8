// Going back after a long run: a counting loop of 10^9 steps (ten
// instructions a turn, the counter word written every turn) run forward
// with the history off and on, side by side, then BACK 1, BACK to the
// middle of the run and HISTORY of the counter word, each timed, and what
// the history holds; then the searches that replay the whole history
// (HISTORY of a word never written, BACK GO with a watch of it or a
// breakpoint never reached) beside the GO's own time. Never part of the
// tests' pass or fail.
//
//   build/bench/pram_history_bench [steps]     (10^9 when not given)
//   build/bench/pram_history_bench program.eje [off]
//       what the history holds after GO of a program of one's own (one
//       that rewrites all of its data memory fills the budget soonest:
//       bench/history_sweep.pal), and the run's time (off: no history)
//   build/bench/pram_history_bench steps on|off
//       one forward run only, for a count of host instructions:
//       valgrind --tool=callgrind build/bench/pram_history_bench 100000000 on
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "console/code_file.h"
#include "console/session.h"
#include "debug/history_search.h"
#include "platform/host_files.h"
#include "platform/scripted_terminal.h"

namespace {

using pram::Word;
using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

// Counts the word at 3 down from `turns` to 0 on the control processor.
std::vector<Word> CountingProgram(uint64_t turns) {
  const int64_t words[] = {48, 1, 1, 0, 5,                                   // PROGRAM 1,1,0 -> 5
                           29, 3, 5, static_cast<int64_t>(turns), 55,        // M[3] := turns
                           28, 3, 5, 0, 14, 1, 38, 12,                       // 10: M[3] = 0 ? -> 28
                           29, 3, 28, 3, 5, 1, 57, 55,                       // 18: M[3] := M[3] - 1
                           23, -16,                                          // 26: GOTO 10
                           13};                                              // 28: ENDPROG
  std::vector<Word> code;
  for (const int64_t w : words) code.push_back(static_cast<Word>(w));
  return code;
}

struct Machine {
  pram::ScriptedTerminal terminal{""};
  pram::Session session{terminal};
  explicit Machine(const std::vector<Word>& code, std::size_t history_bytes) {
    session.ResetMachine();
    for (std::size_t i = 0; i < code.size(); ++i) session.machine.WriteCode(static_cast<Word>(i), code[i]);
    session.history.SetBudget(history_bytes);
  }
  // GO to ENDPROG; the seconds it took.
  double Go() {
    session.machine.run_mode = pram::RunMode::Go;
    const auto start = Clock::now();
    session.history.Run(pram::RunLimits{});
    const double seconds = Seconds(start);
    session.machine.Stop();
    return seconds;
  }
};

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && std::string_view(argv[1]).ends_with(".eje")) {
    Machine own({}, argc > 2 && std::string_view(argv[2]) == "off" ? 0 : pram::History::kDefaultBudget);
    if (!pram::LoadCodeFile(own.session, 0, argv[1], pram::FindHostFile(argv[1]))) return 1;
    own.session.history.Restart("LOAD");
    const double seconds = own.Go();
    const pram::History& history = own.session.history;
    std::printf("%s: T %llu in %.2f s", argv[1], static_cast<unsigned long long>(own.session.machine.t), seconds);
    if (history.On()) {
      std::printf("; history: %zu checkpoints, %.1f MiB (%.1f KiB each), from step %llu", history.Checkpoints(),
                  history.Bytes() / 1048576.0, history.Bytes() / 1024.0 / static_cast<double>(history.Checkpoints()),
                  static_cast<unsigned long long>(history.First()));
    }
    std::printf("\n");
    return 0;
  }
  const uint64_t steps = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1000000000;
  const std::vector<Word> code = CountingProgram(steps / 10);
  const std::size_t budget = pram::History::kDefaultBudget;
  if (argc > 2) {
    Machine(code, std::string_view(argv[2]) == "on" ? budget : 0).Go();
    return 0;
  }

  // Forward, off and on in turns, so that both see the same machine state.
  std::vector<double> off, on;
  for (int i = 0; i < 3; ++i) {
    off.push_back(Machine(code, 0).Go());
    on.push_back(Machine(code, budget).Go());
  }
  Machine m(code, budget);
  m.Go();
  pram::History& history = m.session.history;
  const uint64_t total = history.Now();
  std::printf("run of %llu steps (median of 3)\n", static_cast<unsigned long long>(total));
  std::printf("  history off  %7.3f s  %6.1f M steps/s\n", Median(off), total / Median(off) / 1e6);
  std::printf("  history on   %7.3f s  %6.1f M steps/s  (%.1f %% of the speed with it off)\n", Median(on),
              total / Median(on) / 1e6, 100.0 * Median(off) / Median(on));
  std::printf("history: %zu checkpoints, %.1f MiB of %zu MiB\n", history.Checkpoints(),
              history.Bytes() / 1048576.0, budget >> 20);

  m.terminal.SetMuted(true);
  // The searches of the whole history: HISTORY of a word the run never
  // wrote, BACK GO with nothing set, with a watch of that word and with a
  // breakpoint never reached, each beside the GO (history on).
  const auto search = [&](const char* what, auto&& body) {
    const auto begin = Clock::now();
    body();
    const double seconds = Seconds(begin);
    std::printf("%-40s %8.3f s  %6.2f x the GO\n", what, seconds, seconds / Median(on));
  };
  search("HISTORY 5000 (never written)", [&] { (void)pram::LastWrites(history, 5000, 10); });
  // The spans that search replayed know the pages they wrote now.
  search("HISTORY 9000 (never written), after it", [&] { (void)pram::LastWrites(history, 9000, 10); });
  pram::Watchpoints none(m.terminal);
  search("BACK GO, nothing set", [&] { (void)pram::LastStop(history, nullptr, none); });
  pram::Watchpoints watch(m.terminal);
  watch.Watch(5000, 5000);
  search("BACK GO, WATCH 5000 (never written)", [&] { (void)pram::LastStop(history, nullptr, watch); });
  // The history as the run left it: no span's pages known yet.
  {
    Machine fresh(code, budget);
    fresh.Go();
    fresh.terminal.SetMuted(true);
    pram::Watchpoints first(fresh.terminal);
    first.Watch(5000, 5000);
    search("BACK GO, WATCH 5000, nothing known yet", [&] { (void)pram::LastStop(fresh.session.history, nullptr, first); });
  }
  std::vector<uint8_t> flags(pram::kMemoryWords, 0);
  flags[29] = 1;  // past ENDPROG: never reached
  search("BACK GO, a breakpoint never reached", [&] { (void)pram::LastStop(history, &flags, none); });
  history.GoTo(history.Now());
  auto start = Clock::now();
  const std::vector<pram::WordWrite> writes = pram::LastWrites(history, 3, 10);
  const double history_ms = Seconds(start) * 1e3;
  start = Clock::now();
  history.GoTo(history.Now() - 1);
  const double back_ms = Seconds(start) * 1e3;
  start = Clock::now();
  history.GoTo(total / 2);
  const double middle_ms = Seconds(start) * 1e3;
  std::printf("HISTORY 3 (10 writes, the last at T %llu)  %7.2f ms\n",
              writes.empty() ? 0ULL : static_cast<unsigned long long>(writes.front().t), history_ms);
  std::printf("BACK 1                                   %7.2f ms\n", back_ms);
  std::printf("BACK to the middle (step %llu)   %7.2f ms\n", static_cast<unsigned long long>(total / 2), middle_ms);
  std::printf("at the middle: T %llu, M[3] = %u\n", static_cast<unsigned long long>(m.session.machine.t),
              m.session.machine.data[3]);
  return 0;
}
