// Why a run ends and how many steps it took: the stop address (before the
// first step too), breakpoints (not before the first step), the step limit,
// Ctrl-C and the interrupt poll, an observer, and the machine stopping itself.
#include <gtest/gtest.h>

#include "machine/fast/control_run.h"
#include "machine/instruction_table.h"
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

class EveryStep final : public StepObserver {
 public:
  bool AfterStep(Machine&) override { return false; }
};

// A write that stops the machine (as an output error does in the console)
// ends the run right after it, in the fast loop and in the control
// processor's loop of its own as through Step: the k-th write of a loop of
// WRITEINT and WRITESTR, for each k.
TEST(RunLoop, AWriteThatStopsTheMachineEndsTheRunAsThroughStep) {
  // 0: CONSTANT 7; 2: WRITEINT; 3: CONSTANT 'ab'; 5: WRITESTR 1, 2; 8: GOTO -8.
  const std::vector<Word> code = {static_cast<Word>(Opcode::CONSTANT), 7, static_cast<Word>(Opcode::WRITEINT),
                                  static_cast<Word>(Opcode::CONSTANT), 0x6261,
                                  static_cast<Word>(Opcode::WRITESTR), 1, 2,
                                  static_cast<Word>(Opcode::GOTO), AsWord(-8)};
  for (const bool control_loop : {true, false}) {
    bool& in_force = fast::ControlLoopInForce();
    const bool by_default = in_force;
    in_force = control_loop;
    for (int k = 1; k <= 6; ++k) {
      SCOPED_TRACE(std::string(control_loop ? "control loop" : "no control loop") + ", write " + std::to_string(k));
      MachineFixture fast, slow;
      EveryStep every_step;
      RunOutcome outcomes[2];
      for (MachineFixture* f : {&fast, &slow}) {
        for (std::size_t i = 0; i < code.size(); ++i) f->m.WriteCode(static_cast<Word>(i), code[i]);
        f->m.p = 0;
        f->m.run_mode = RunMode::Go;
        int left = k;
        f->io.after_write = [f, &left] {
          if (--left == 0) f->m.Stop();
        };
        RunLimits limits;
        limits.max_steps = 1000;
        if (f == &slow) limits.observer = &every_step;
        outcomes[f == &slow ? 1 : 0] = RunCounted(f->m, limits);
      }
      EXPECT_EQ(outcomes[0].end, RunEnd::Stopped);
      EXPECT_EQ(outcomes[0].end, outcomes[1].end);
      EXPECT_EQ(outcomes[0].steps, outcomes[1].steps);
      EXPECT_EQ(fast.m.p, slow.m.p);
      EXPECT_EQ(fast.m.t, slow.m.t);
      EXPECT_EQ(fast.m.Proc(kControl).s, slow.m.Proc(kControl).s);
      EXPECT_EQ(fast.io.text, slow.io.text);
    }
    in_force = by_default;
  }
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
