// The run loop's speed: a counting loop of ten instructions a turn, run by
// GO through the driver exactly as a user runs it, and a parallel region of
// 32 processors doing the same work.
#include <benchmark/benchmark.h>

#include <string>

#include "console/simulator.h"
#include "platform/scripted_terminal.h"

namespace {

using pram::Word;

// Counts the word at 3 down from `turns` to 0 on the control processor.
std::string CountingProgram(int turns) {
  const int words[] = {48, 1, 1, 0, 5,                              // PROGRAM 1,1,0 -> 5
                       29, 3, 5, turns, 55,                          // M[3] := turns
                       28, 3, 5, 0, 14, 1, 38, 12,                   // 10: M[3] = 0 ? -> 28
                       29, 3, 28, 3, 5, 1, 57, 55,                   // 18: M[3] := M[3] - 1
                       23, -16,                                      // 26: GOTO 10
                       13};                                          // 28: ENDPROG
  std::string text;
  for (int w : words) text += std::to_string(w) + " ";
  return text;
}

void BM_CountingLoop(benchmark::State& state) {
  const int turns = static_cast<int>(state.range(0));
  const std::string program = CountingProgram(turns);
  int64_t steps = 0;
  for (auto _ : state) {
    pram::ScriptedTerminal terminal("go\nquit\n");
    pram::Session session(terminal);
    session.ResetMachine();
    // Load the words directly: the benchmark measures the run, not the file.
    std::size_t at = 0;
    Word address = 0;
    while (at < program.size()) {
      const std::size_t space = program.find(' ', at);
      session.machine.code[address++] = static_cast<Word>(std::stol(program.substr(at, space - at)));
      at = space + 1;
    }
    pram::DriveSession(session);  // reads GO, runs to ENDPROG, reads QUIT
    steps += session.machine.t;
    benchmark::DoNotOptimize(session.machine.data[3]);
  }
  state.counters["steps/s"] = benchmark::Counter(static_cast<double>(steps), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_CountingLoop)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
