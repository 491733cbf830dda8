// The step: who executes each class, how P and T move, the accounting, and
// the three failures with their order.
#include <gtest/gtest.h>

#include "support/recording_io.h"

namespace pram {
namespace {

using testing::MachineFixture;

TEST(Step, InvalidOpcodeWordsAreRefusedWithoutCountingTheStep) {
  // 256 cut to its low byte would be 0, ACTIVE, which would run and count a step; the whole word
  // has to be tested.
  for (int64_t word : {64, -1, 256}) {
    MachineFixture f;
    f.Code({word}, 10);
    f.m.run_mode = RunMode::Go;
    Step(f.m);
    EXPECT_EQ(f.io.text, "Error. Executar this instruction is imposible. \r\n") << word;
    EXPECT_EQ(f.m.p, 10u);
    EXPECT_EQ(f.m.t, 0u);
    EXPECT_EQ(f.m.run_mode, RunMode::Stop);
    EXPECT_EQ(f.io.trace_pages, 0);
  }
}

TEST(Step, InstructionsRunningPastTheEndOfCodeMemoryAreRefused) {
  MachineFixture f;
  f.Code({5}, kMemoryWords - 1);  // CONSTANT without room for its operand
  Step(f.m);
  // rfind at position 0 matches only a prefix, so the refusal must come first and the message on P
  // after it.
  EXPECT_EQ(f.io.text.rfind("Error. Executar this instruction is imposible. \r\n", 0), 0u);
  // P is then outside 0..8190 as well.
  EXPECT_NE(f.io.text.find("Illegal  P  value."), std::string::npos);
  EXPECT_EQ(f.m.t, 0u);
}

TEST(Step, PAboveCodeMemoryIsAnInvalidWordThenAnIllegalP) {
  MachineFixture f;
  f.m.p = 65535;
  Step(f.m);
  EXPECT_EQ(f.io.text,
            "Error. Executar this instruction is imposible. \r\nIllegal  P  value.\r\n");
  EXPECT_EQ(f.io.trace_pages, 1);
}

TEST(Step, NoEffectInstructionsKeepPAndStopARun) {
  MachineFixture f;
  f.Code({7});  // DEFADDR
  Step(f.m);
  EXPECT_EQ(f.m.p, 0u);
  EXPECT_EQ(f.m.t, 1u);
  EXPECT_EQ(f.io.text, "");
  // P has not moved, so the same word runs again; only in Go is that reported as an endless run
  // and stopped.
  f.m.run_mode = RunMode::Go;
  Step(f.m);
  EXPECT_EQ(f.io.text, "\r\nInfinite Loop.\r\n");
  EXPECT_EQ(f.m.run_mode, RunMode::Stop);
  EXPECT_EQ(f.m.p, 0u);
}

TEST(Step, ActiveTogglesAccountingWhateverThePattern) {
  MachineFixture f;
  // Two active processors show that ACTIVE flips accounting once per step: a flip by each of them
  // would cancel out.
  f.Activate({1, 2});
  f.Code({0, 0});
  f.m.accounting = true;
  Step(f.m);
  EXPECT_FALSE(f.m.accounting);
  EXPECT_EQ(f.m.p, 1u);
  Step(f.m);
  EXPECT_TRUE(f.m.accounting);
  EXPECT_EQ(f.m.t, 2u);
}

TEST(Step, ControlStackBoundsAreTestedAfterTheStep) {
  MachineFixture f;
  f.Code({0});
  // ACTIVE leaves the stack alone, so the value set here is the one tested: 99 still passes, 100
  // is refused.
  f.m.Proc(kControl).s = 99;
  Step(f.m);
  EXPECT_EQ(f.io.text, "");
  f.Code({0});
  f.m.Proc(kControl).s = 100;
  Step(f.m);
  EXPECT_EQ(f.io.text, "Stack Control overflow.\r\n");
  EXPECT_EQ(f.io.trace_pages, 1);
  EXPECT_EQ(f.m.run_mode, RunMode::Stop);
}

TEST(Step, IllegalPIsReportedBeforeTheStackAndOnlyOnce) {
  MachineFixture f;
  f.m.Proc(kControl).s = AsWord(-1);
  // 8191 is already past 8190, yet the step runs and counts because P is tested afterwards. The
  // stack pointer is bad too, but only P is reported.
  f.m.p = 8191;
  Step(f.m);  // word 0 at 8191 is ACTIVE, leaving P at 8192
  EXPECT_EQ(f.io.text, "Illegal  P  value.\r\n");
  EXPECT_EQ(f.io.trace_pages, 1);
  EXPECT_EQ(f.m.t, 1u);
}

}  // namespace
}  // namespace pram
