// Ctrl-C on a terminal: a run stops at the next step boundary with its
// state intact, also while READINT waits for a typed line; at the prompt
// only the line being typed is dropped.
#include <gtest/gtest.h>

#include "console/simulator.h"
#include "platform/interrupt.h"
#include "platform/scripted_terminal.h"

namespace pram {
namespace {

constexpr ScriptedOptions kTerminal{.output_terminal = false, .input_terminal = true, .utf8 = false};

void LoadWords(Session& session, std::initializer_list<int64_t> words) {
  Word address = 0;
  for (int64_t w : words) session.machine.code[address++] = AsWord(w);
}

// PROGRAM 1,1,0 -> 5; 5: LOCALVAR 3; READINT; GOTO 5.
constexpr std::initializer_list<int64_t> kReadForever = {48, 1, 1, 0, 5, 29, 3, 51, 23, -3};

TEST(Interrupt, CtrlCWhileReadIntWaitsStopsTheRunOnTheReadInt) {
  ClearInterrupt();
  ScriptedOptions options = kTerminal;
  options.interrupt_byte = 3;
  ScriptedTerminal terminal("go\n41\n\x03quit\n", options);
  Session session(terminal);
  session.ResetMachine();
  LoadWords(session, kReadForever);
  DriveSession(session);
  const std::string& out = terminal.Output();
  EXPECT_NE(out.find("\r\nRun interrupted.\r\nCONTROL: B      0 S      4|           3|"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("P :            7 : READINT\r\nCONTROL|T"), std::string::npos) << out;
  EXPECT_EQ(session.machine.data[3], 41u);
  EXPECT_EQ(session.machine.Proc(kControl).s, 4u);  // the address still waits
  EXPECT_EQ(session.machine.p, 7u);
  EXPECT_EQ(session.machine.run_mode, RunMode::Stop);
  EXPECT_FALSE(InterruptRequested());
}

TEST(Interrupt, CtrlCDuringAnEndlessLoopStopsAtAStepBoundary) {
  ClearInterrupt();
  ScriptedOptions options = kTerminal;
  options.interrupt_after = 3;  // just after "go\n" is read
  ScriptedTerminal terminal("go\ncontrol\nquit\n", options);
  Session session(terminal);
  session.ResetMachine();
  LoadWords(session, {23, 0, 23, -2});  // GOTO 0 would report; this loops
  session.machine.code[0] = 0;          // ACTIVE, then GOTO -2 back to it
  DriveSession(session);
  const std::string& out = terminal.Output();
  EXPECT_NE(out.find("CONTROL|T0>\r\nRun interrupted.\r\n"), std::string::npos) << out;
  EXPECT_NE(out.find("CONTROL|T0>CONTROL: B"), std::string::npos) << out;  // CONTROL works after
}

// A search of the history (HISTORY, BACK GO) stops after the span it is in
// and leaves the machine at the present.
TEST(Interrupt, CtrlCDuringASearchOfTheHistoryEndsIt) {
  for (const std::string command : {"history 200\n", "back go\n"}) {
    ClearInterrupt();
    ScriptedOptions options = kTerminal;
    const std::string script = "go\n" + command + "quit\n";
    options.interrupt_after = script.find("quit");  // just after the command is read
    ScriptedTerminal terminal(script, options);
    Session session(terminal);
    session.ResetMachine();
    LoadWords(session, {23, 0, 23, -2});  // ACTIVE, GOTO -2: word 200 is never written
    session.machine.code[0] = 0;
    session.history.Restart("");
    session.history.SetNearest(1000);
    session.step_limit = 200000;
    DriveSession(session);
    const std::string& out = terminal.Output();
    EXPECT_NE(out.find("|T200000>Search interrupted.\r\nCONTROL|T200000>"), std::string::npos) << out;
    EXPECT_EQ(session.machine.t, 200000u);
    EXPECT_EQ(session.history.Now(), 200000u);
    EXPECT_FALSE(InterruptRequested());
  }
}

TEST(Interrupt, CtrlCAtThePromptDropsTheLineBeingTyped) {
  ClearInterrupt();
  ScriptedOptions options = kTerminal;
  options.interrupt_byte = 3;
  ScriptedTerminal terminal("qui\x03" "5\nquit\n", options);
  Session session(terminal);
  session.ResetMachine();
  DriveSession(session);
  EXPECT_EQ(terminal.Output(),
            "CONTROL|T0>\r\nCONTROL|T0>  5 : N            5: B      0 S      0|           0|\r\n"
            "CONTROL|T0>");
  EXPECT_FALSE(InterruptRequested());
}

}  // namespace
}  // namespace pram
