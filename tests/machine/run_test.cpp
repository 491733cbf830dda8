// Why a run ends and how many steps it took: the stop address (before the
// first step too), breakpoints (not before the first step), the step limit,
// Ctrl-C and the interrupt poll, an observer, and the machine stopping itself.
#include <gtest/gtest.h>

#include "machine/run.h"
#include "platform/interrupt.h"
#include "support/recording_io.h"

namespace pram {
namespace {

using testing::MachineFixture;

// 0: ACTIVE; 1: CONSTANT 1; 3: FREE 1; 5: GOTO -4 (back to 1); 7: ENDPROG.
void LoopProgram(MachineFixture& f) {
  f.Code({0, 5, 1, 17, 1, 23, -4, 13});
  f.m.p = 1;
  f.m.run_mode = RunMode::Go;
}

class StopAfter : public StepObserver {
 public:
  explicit StopAfter(int steps) : left_(steps) {}
  void BeforeStep(Machine&) override { ++before; }
  bool AfterStep(Machine&) override { return --left_ == 0; }
  int before = 0;

 private:
  int left_;
};

int poll_calls = 0;
void InterruptOnSecondPoll() {
  if (++poll_calls == 2) RequestInterrupt();
}

TEST(RunLoop, EndsForTheFirstReasonMet) {
  std::vector<uint8_t> at_one(kMemoryWords, 0);
  at_one[1] = 1;
  std::vector<uint8_t> at_three(kMemoryWords, 0);
  at_three[3] = 1;
  StopAfter observer(4);
  struct Case {
    const char* name;
    RunLimits limits;
    bool interrupt_first;
    RunEnd end;
    uint64_t steps;
    Word p;
  };
  const Case cases[] = {
      {"stop address at the start", {1, nullptr, UINT64_MAX, nullptr}, false, RunEnd::StopAddress, 0, 1},
      {"stop address later", {5, nullptr, UINT64_MAX, nullptr}, false, RunEnd::StopAddress, 2, 5},
      {"stop address beats a breakpoint", {3, &at_three, UINT64_MAX, nullptr}, false, RunEnd::StopAddress, 1, 3},
      {"breakpoint left at the start", {std::nullopt, &at_one, UINT64_MAX, nullptr}, false, RunEnd::Breakpoint, 3, 1},
      {"breakpoint ahead", {std::nullopt, &at_three, UINT64_MAX, nullptr}, false, RunEnd::Breakpoint, 1, 3},
      {"step limit", {std::nullopt, nullptr, 7, nullptr}, false, RunEnd::StepLimit, 7, 3},
      {"no steps allowed", {std::nullopt, nullptr, 0, nullptr}, false, RunEnd::StepLimit, 0, 1},
      {"Ctrl-C before the run", {std::nullopt, nullptr, UINT64_MAX, nullptr}, true, RunEnd::Interrupted, 0, 1},
      {"observer", {std::nullopt, nullptr, UINT64_MAX, &observer}, false, RunEnd::Observer, 4, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MachineFixture f;
    LoopProgram(f);
    poll_calls = 0;
    ClearInterrupt();
    if (c.interrupt_first) RequestInterrupt();
    const RunOutcome outcome = RunCounted(f.m, c.limits);
    ClearInterrupt();
    EXPECT_EQ(outcome.end, c.end);
    EXPECT_EQ(outcome.steps, c.steps);
    EXPECT_EQ(f.m.p, c.p);
    EXPECT_EQ(f.m.t, c.steps);
    EXPECT_EQ(f.m.run_mode, RunMode::Go);
  }
  EXPECT_EQ(observer.before, 4);
}

// The poll is called within every few thousand steps of an endless loop,
// and its interrupt ends the run at a step boundary.
TEST(RunLoop, ThePollCanInterruptAnEndlessRun) {
  MachineFixture f;
  LoopProgram(f);
  poll_calls = 0;
  ClearInterrupt();
  SetInterruptPoll(&InterruptOnSecondPoll);
  RunLimits limits;
  limits.max_steps = 100000;
  const RunOutcome outcome = RunCounted(f.m, limits);
  SetInterruptPoll(nullptr);
  ClearInterrupt();
  EXPECT_EQ(outcome.end, RunEnd::Interrupted);
  EXPECT_GE(outcome.steps, 1u);
  EXPECT_LE(outcome.steps, 3u * 4096u);
  EXPECT_EQ(f.m.t, outcome.steps);
}

TEST(RunLoop, TheMachineStoppingItselfEndsTheRun) {
  MachineFixture f;
  LoopProgram(f);
  f.m.p = 7;
  EXPECT_EQ(pram::Run(f.m, RunLimits{}), RunEnd::Stopped);
  EXPECT_EQ(f.m.run_mode, RunMode::Stop);
  EXPECT_EQ(f.m.p, 8u);
  EXPECT_EQ(f.io.text, "\r\n");
}

TEST(RunLoop, EveryCodeWriteAdvancesTheCodeVersion) {
  MachineFixture f;
  const uint64_t before = f.m.code_version();
  f.m.WriteCode(5, 77);
  EXPECT_EQ(f.m.code[5], 77u);
  EXPECT_GT(f.m.code_version(), before);
  const uint64_t after = f.m.code_version();
  f.m.WriteCode(kMemoryWords, 1);  // outside code memory: nothing is stored
  EXPECT_EQ(f.m.code_version(), after);
}

}  // namespace
}  // namespace pram
