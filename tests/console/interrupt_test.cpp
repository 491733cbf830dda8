// Ctrl-C on a terminal: a run stops at the next step boundary with its
// state intact, also while READINT waits for a typed line; at the prompt
// only the line being typed is dropped.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <string>
#include <thread>

#include "console/simulator.h"
#include "platform/interrupt.h"
#include "platform/scripted_terminal.h"
#include "support/run_binary.h"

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

// pram reading its commands from a pipe: SIGINT keeps its ordinary
// meaning, but a search of the history ends on it as on a terminal, and
// pram goes on. (The loop writes word 3 every turn with the value it has,
// so that a watch of it sends those steps through Step and BACK GO's
// search replays every span without finding a change.)
TEST(Interrupt, CtrlCDuringASearchOnAPipeEndsTheSearchNotPram) {
  int to_pram[2], from_pram[2];
  ASSERT_EQ(pipe(to_pram), 0);
  ASSERT_EQ(pipe(from_pram), 0);
  const std::string folder = testing::MakeTemporaryFolder();
  // PROGRAM 1,1,0 -> 5; 5: LOCALVAR 3; CONSTANT 7; SIMPLEASSIGN; GOTO -5.
  testing::WriteFileBytes(folder + "/same.eje", "48 1 1 0 5 29 3 5 7 55 23 -5\n");
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(to_pram[0], 0);
    dup2(from_pram[1], 1);
    close(to_pram[1]);
    close(from_pram[0]);
    if (chdir(folder.c_str()) != 0) _exit(126);
    execl(PRAM_BINARY, PRAM_BINARY, "--step-limit", "200000000", "same", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(to_pram[0]);
  close(from_pram[1]);
  std::string out;
  const auto wait_for = [&](const std::string& text) { return testing::ReadUntil(from_pram[0], out, text); };
  const auto type = [&](const std::string& line) {
    ASSERT_EQ(write(to_pram[1], line.data(), line.size()), static_cast<ssize_t>(line.size()));
  };
  type("go\nwatch 3\n");
  ASSERT_TRUE(wait_for("Watching 3.")) << out;
  type("back go\n");
  // The search runs for seconds; SIGINT comes well inside it.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  kill(pid, SIGINT);
  EXPECT_TRUE(wait_for("Search interrupted.")) << out;
  type("quit\n");
  close(to_pram[1]);
  const int status = testing::WaitOrKill(pid, 60);
  close(from_pram[0]);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << "\n" << out;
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
