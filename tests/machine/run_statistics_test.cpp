// What the step keeps for STATS: the steps per opcode (a refused word is
// none) and the control processor's highest S; PROGRAM starts afresh.
#include <gtest/gtest.h>

#include <filesystem>

#include "console/code_file.h"
#include "console/session.h"
#include "debug/access_model.h"
#include "machine/instruction_table.h"
#include "machine/run.h"
#include "platform/scripted_terminal.h"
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
  // Observed as STATS ON observes a run (no model): the stacks' peaks too.
  ScriptedTerminal terminal("");
  AccessModelChecker observer(terminal);
  for (int i = 0; i < 5; ++i) {
    observer.BeforeStep(f.m);
    Step(f.m);
    observer.AfterStep(f.m);
  }
  const RunStatistics& stats = f.m.run_statistics;
  EXPECT_EQ(stats.executed[static_cast<std::size_t>(Opcode::CONSTANT)], 3u);
  EXPECT_EQ(stats.executed[static_cast<std::size_t>(Opcode::ADD)], 1u);
  EXPECT_EQ(stats.Steps(), 4u);  // the refused word is no step
  EXPECT_EQ(stats.Steps(), f.m.t);
  EXPECT_EQ(stats.control_base, 12);
  EXPECT_TRUE(stats.stacks_observed);
  EXPECT_EQ(stats.peak_control_s, 14);  // two words deep before ADD; 13 after it, 14 again
  EXPECT_EQ(stats.peak_elemental_depth, 0);  // observed, with no processor active

  f.Code({Op(Opcode::PROGRAM), 10, 2, 30, 5});
  Step(f.m);
  EXPECT_EQ(f.m.run_statistics.Steps(), 1u);  // PROGRAM itself, after its reset
  EXPECT_EQ(f.m.run_statistics.executed[static_cast<std::size_t>(Opcode::PROGRAM)], 1u);
  EXPECT_EQ(f.m.run_statistics.control_base, 12);
  EXPECT_EQ(f.m.run_statistics.peak_control_s, 12);
  EXPECT_FALSE(f.m.run_statistics.stacks_observed);  // a step alone keeps no peaks
}

// Watches nothing; its presence makes a run go through Step one step at a time.
class StepByStep final : public StepObserver {
 public:
  bool AfterStep(Machine&) override { return false; }
};

struct Kept {
  RunStatistics stats;
  std::vector<uint64_t> widths;
  std::vector<std::pair<uint32_t, uint64_t>> series;  // P and processors of each entry
  uint64_t t;
};

Kept RunExample(const std::string& name, StepObserver* observer) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::path(PRAM_SOURCE_DIR) / "examples";
  ScriptedTerminal terminal("");
  Session session(terminal);
  session.ResetMachine();
  EXPECT_TRUE(LoadCodeFile(session, 0, name, (dir / (name + ".eje")).string()));
  if (fs::exists(dir / (name + ".txt"))) session.data_file.AttachFile((dir / (name + ".txt")).string());
  Machine& m = session.machine;
  m.run_mode = RunMode::Go;
  RunLimits limits;
  limits.observer = observer;
  EXPECT_EQ(Run(m, limits), RunEnd::Stopped);
  Kept kept{m.run_statistics, {}, {}, m.t};
  for (int w = 0; w <= AssignmentLog::kMaxActive; ++w) kept.widths.push_back(m.assignment_log.StepsWith(w));
  for (const auto& e : m.assignment_log.Series()) kept.series.emplace_back(e.p, e.active_sum);
  return kept;
}

// However a run goes (the fastest path, or step by step for a check), what
// STATS and PROFILE read is the same: the steps per opcode, the control
// stack's peak and the assignment log are kept by every path.
TEST(RunStatistics, EveryWayOfRunningKeepsTheSameRecord) {
  for (const char* name : {"sum", "prefix", "sort", "matvec", "listrank", "factorial", "hello"}) {
    SCOPED_TRACE(name);
    StepByStep step_by_step;
    const Kept fast = RunExample(name, nullptr);
    const Kept stepped = RunExample(name, &step_by_step);
    EXPECT_EQ(fast.t, stepped.t);
    // A faster path than Step must add each step it takes to executed[opcode]
    // and raise peak_control_s to the control S after each step, as Step does.
    EXPECT_EQ(fast.stats.executed, stepped.stats.executed) << "steps per opcode (STATS)";
    EXPECT_EQ(fast.stats.Steps(), fast.t);
    EXPECT_EQ(fast.stats.peak_control_s, stepped.stats.peak_control_s) << "control stack peak (STATS)";
    EXPECT_EQ(fast.widths, stepped.widths);
    EXPECT_EQ(fast.series, stepped.series);
  }
}

}  // namespace
}  // namespace pram
