// What the step keeps for STATS: the steps per opcode (a refused word is
// none) and the control processor's highest S; PROGRAM starts afresh.
#include <gtest/gtest.h>

#include "machine/instruction_table.h"
#include "support/recording_io.h"

namespace pram {
namespace {

using testing::MachineFixture;

constexpr int64_t Op(Opcode opcode) { return static_cast<int64_t>(opcode); }

TEST(RunStatistics, StepsPerOpcodeAndTheControlPeak) {
  MachineFixture f;
  f.m.run_statistics.Reset(Signed(f.m.Proc(kControl).s));  // S = 12
  // CONSTANT 1, CONSTANT 2, ADD, CONSTANT 3, then a refused word.
  f.Code({Op(Opcode::CONSTANT), 1, Op(Opcode::CONSTANT), 2, Op(Opcode::ADD), Op(Opcode::CONSTANT), 3, 64});
  for (int i = 0; i < 5; ++i) Step(f.m);
  const RunStatistics& stats = f.m.run_statistics;
  EXPECT_EQ(stats.executed[static_cast<std::size_t>(Opcode::CONSTANT)], 3u);
  EXPECT_EQ(stats.executed[static_cast<std::size_t>(Opcode::ADD)], 1u);
  EXPECT_EQ(stats.Steps(), 4u);  // the refused word is no step
  EXPECT_EQ(stats.Steps(), f.m.t);
  EXPECT_EQ(stats.control_base, 12);
  EXPECT_EQ(stats.peak_control_s, 14);  // two words deep before ADD; 13 after it, 14 again
  EXPECT_EQ(stats.peak_elemental_depth, -1);

  f.Code({Op(Opcode::PROGRAM), 10, 2, 30, 5});
  Step(f.m);
  EXPECT_EQ(f.m.run_statistics.Steps(), 1u);  // PROGRAM itself, after its reset
  EXPECT_EQ(f.m.run_statistics.executed[static_cast<std::size_t>(Opcode::PROGRAM)], 1u);
  EXPECT_EQ(f.m.run_statistics.control_base, 12);
  EXPECT_EQ(f.m.run_statistics.peak_control_s, 12);
}

}  // namespace
}  // namespace pram
