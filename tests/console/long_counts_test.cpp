// T, Seq Time and Par Time past 32 bits: a run that takes its counters over
// 2^32 shows them in full at the prompt, at TIME and at COMPLEX, whether the
// fast loop or Step ran it; TIME still takes a 16-bit value.
#include <gtest/gtest.h>

#include "console/simulator.h"
#include "machine/machine.h"
#include "platform/scripted_terminal.h"

namespace pram {
namespace {

// After the first step (the PROGRAM), puts the counters just below 2^32;
// then lets every step go through Step, or takes itself away so that the
// next run goes through the fast loop.
class CountersNearTheTop final : public StepObserver {
 public:
  CountersNearTheTop(Session& session, bool step_by_step) : session_(session), step_by_step_(step_by_step) {}
  bool AfterStep(Machine& m) override {
    if (!done_) {
      done_ = true;
      m.t = (uint64_t{1} << 32) - 2;
      m.seq_time = m.par_time = (uint64_t{1} << 32) - 5;
    }
    if (!step_by_step_) session_.run_observer = nullptr;
    return false;
  }

 private:
  Session& session_;
  bool step_by_step_;
  bool done_ = false;
};

TEST(LongCounts, CountersPast32BitsAreShownInFull) {
  for (const bool step_by_step : {false, true}) {
    SCOPED_TRACE(step_by_step ? "Step" : "fast loop");
    ScriptedTerminal terminal("until 5\ngo\ntime\n\ncomplex\ntime\n70000\nquit\n");
    Session session(terminal);
    session.ResetMachine();
    session.step_limit = 40;
    // PROGRAM 1,1,0,5; LOCALVAR 3; CONSTANT 1; SIMPLEASSIGN; GOTO -5
    const Word code[] = {48, 1, 1, 0, 5, 29, 3, 5, 1, 55, 23, AsWord(-5)};
    for (Word i = 0; i < std::size(code); ++i) session.machine.WriteCode(i, code[i]);
    CountersNearTheTop observer(session, step_by_step);
    session.run_observer = &observer;
    DriveSession(session);
    const std::string& out = terminal.Output();
    // 40 steps of 4 instructions, 10 of them assignments.
    EXPECT_NE(out.find("CONTROL|T4294967334>time\r\nTIME :4294967334: \r\n"), std::string::npos) << out;
    EXPECT_NE(out.find("MaxProcessor : 1 Seq Time : 4294967301 Par Time : 4294967301\r\n"), std::string::npos)
        << out;
    EXPECT_NE(out.find("CONTROL|T4464>quit"), std::string::npos) << out;
    EXPECT_EQ(session.machine.par_time, (uint64_t{1} << 32) + 5);
  }
}

}  // namespace
}  // namespace pram
