// The driver's step budget, which lets a harness (the fuzz targets) run any
// session to its end: once the budget is used up, every run stops before its
// next step as Ctrl-C stops it, and commands go on as before.
#include <gtest/gtest.h>

#include "console/simulator.h"
#include "platform/interrupt.h"
#include "platform/scripted_terminal.h"

namespace pram {
namespace {

int Count(const std::string& text, std::string_view part) {
  int n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

TEST(StepBudget, AUsedUpBudgetStopsEveryRunBeforeItsNextStep) {
  ClearInterrupt();
  ScriptedTerminal terminal("go\ntrace\ngo\nquit\n");
  Session session(terminal);
  session.ResetMachine();
  // 0: ACTIVE; 1: GOTO -1, for ever.
  session.machine.code[0] = 0;
  session.machine.code[1] = 23;
  session.machine.code[2] = AsWord(-1);
  DriveSession(session, 5);
  const std::string& out = terminal.Output();
  EXPECT_EQ(Count(out, "\r\nRun interrupted.\r\nCONTROL: B"), 2) << out;
  // Five steps in the first run, TRACE's own step, none in the second run.
  EXPECT_NE(out.find("CONTROL|T5>trace"), std::string::npos) << out;
  EXPECT_NE(out.find("CONTROL|T6>go\r\n\r\nRun interrupted."), std::string::npos) << out;
  EXPECT_EQ(session.machine.t, 6u);
  EXPECT_EQ(session.machine.run_mode, RunMode::Stop);
  EXPECT_TRUE(session.quit);
}

}  // namespace
}  // namespace pram
