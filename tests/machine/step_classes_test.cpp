// Step's dispatch by class with real instructions: who executes a data
// instruction, in which order, how assignments are counted, and a run-time
// error on one processor of many.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "machine/instruction_table.h"
#include "support/recording_io.h"

namespace pram {
namespace {

using testing::MachineFixture;

constexpr int64_t Op(Opcode opcode) { return static_cast<int64_t>(opcode); }

TEST(StepClasses, ConstantRunsOnTheControlProcessorOrOnEachActiveOne) {
  struct Case {
    std::vector<int> active;
  };
  for (const Case& c : {Case{{}}, Case{{0, 3, 5}}}) {
    MachineFixture f;
    f.m.active_pattern = 0;
    for (int k : c.active) f.m.active_pattern |= Word{1} << k;
    f.m.RebuildActiveList();
    f.Code({Op(Opcode::CONSTANT), 7}, 10);
    Step(f.m);
    const std::vector<int> pushed = c.active.empty() ? std::vector<int>{kControl} : c.active;
    for (int k = kControl; k < kElementalCount; ++k) {
      const Word start = k == kControl ? 12 : f.m.Proc(k).stack_base;
      const bool expect_push = std::find(pushed.begin(), pushed.end(), k) != pushed.end();
      ASSERT_EQ(f.m.Proc(k).s, start + (expect_push ? 1 : 0)) << k;
      if (expect_push) {
        EXPECT_EQ(f.TopOf(k), 7) << k;
      }
    }
    EXPECT_EQ(f.m.p, 12u);
    EXPECT_EQ(f.m.t, 1u);
  }
}

// The processors of a step run one after another on the shared memory: a
// later one sees what an earlier one wrote, and the last writer of a word wins.
TEST(StepClasses, ProcessorsOfAStepRunInAscendingOrder) {
  MachineFixture f;
  f.Activate({1, 2, 4});
  const Word top_of_2 = f.m.Proc(2).s + 2;
  f.PushAll(1, {top_of_2, 77});  // processor 1 overwrites processor 2's value
  f.PushAll(2, {40, 5});
  f.PushAll(4, {41, 9});
  f.Code({Op(Opcode::SIMPLEASSIGN)});
  Step(f.m);
  EXPECT_EQ(f.m.data[40], 77u);

  MachineFixture g;
  g.Activate({1, 2});
  g.PushAll(1, {40, 10});
  g.PushAll(2, {40, 20});
  g.Code({Op(Opcode::SIMPLEASSIGN)});
  Step(g.m);
  EXPECT_EQ(g.m.data[40], 20u);
}

TEST(StepClasses, AssignmentsAreCountedPerStepAndPerProcessor) {
  struct Case {
    Opcode opcode;
    int active;         // processors 0..active-1, none when 0
    int active_toggles;  // ACTIVE instructions before the assignment
    Word par, seq;
  };
  const Case cases[] = {
      {Opcode::ASSIGN, 5, 0, 1, 5},       {Opcode::ASSIGN, 0, 0, 1, 1},
      {Opcode::ASSIGN, 5, 1, 0, 0},       {Opcode::ASSIGN, 5, 2, 1, 5},
      {Opcode::SIMPLEASSIGN, 3, 0, 1, 3}, {Opcode::SIMPLEASSIGN, 0, 1, 0, 0},
  };
  for (const Case& c : cases) {
    MachineFixture f;
    f.m.accounting = true;
    f.m.par_time = 10;
    f.m.seq_time = 20;
    f.m.active_pattern = 0;
    for (int k = 0; k < c.active; ++k) {
      f.m.active_pattern |= Word{1} << k;
      f.PushAll(k, {40 + k, 1});
    }
    f.m.RebuildActiveList();
    f.PushAll(kControl, {30, 1});
    Word a = 0;
    for (int i = 0; i < c.active_toggles; ++i) f.m.code[a++] = AsWord(Op(Opcode::ACTIVE));
    f.m.code[a] = AsWord(Op(c.opcode));
    f.m.code[a + 1] = 1;
    for (int i = 0; i <= c.active_toggles; ++i) Step(f.m);
    SCOPED_TRACE(::testing::Message() << Info(Op(c.opcode)).mnemonic << " on " << c.active
                                      << " after " << c.active_toggles << " ACTIVE");
    EXPECT_EQ(f.m.par_time, 10 + c.par);
    EXPECT_EQ(f.m.seq_time, 20 + c.seq);
    EXPECT_EQ(f.m.data[c.active == 0 ? 30 : 40], 1u);  // the assignment itself ran
    // The log sees the same step, with the control processor counting 1.
    EXPECT_EQ(f.m.assignment_log.Steps(), c.par);
    EXPECT_EQ(f.m.assignment_log.Work(), c.seq);
    if (c.par > 0) {
      EXPECT_EQ(f.m.assignment_log.Series().at(0).p, a);
    }
  }
}

TEST(StepClasses, AnErrorOnOneProcessorLetsTheOthersFinish) {
  MachineFixture f;
  f.Activate({0, 1, 2, 3, 4, 5, 6, 7});
  for (int k = 0; k < 8; ++k) f.PushAll(k, {100, k == 3 ? 0 : 5});
  f.Code({Op(Opcode::DIVIDE)}, 10);
  f.m.run_mode = RunMode::Go;
  Step(f.m);
  for (int k : {0, 1, 2, 4, 5, 6, 7}) EXPECT_EQ(f.TopOf(k), 20) << k;
  EXPECT_EQ(f.io.text.rfind("Error. Processor :   3 N   3 -> Linea", 0), 0u) << f.io.text;
  EXPECT_EQ(f.io.shown, std::vector<int>{3});
  EXPECT_EQ(f.m.run_mode, RunMode::Stop);
  EXPECT_EQ(f.m.p, 11u);
  EXPECT_EQ(f.m.t, 1u);
}

}  // namespace
}  // namespace pram
