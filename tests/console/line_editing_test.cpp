// The real pram on a pseudo-terminal: a command line is edited with the
// arrows, Home and End, Up recalls the line before, Ctrl-C drops the line
// being typed and Ctrl-D on an empty line ends the session. (On pipes the
// transcripts show input read byte for byte, unedited.)
#include <gtest/gtest.h>

#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <string>

#include "support/pram_on_terminal.h"
#include "support/run_binary.h"

namespace {

using pram::testing::PramOnTerminal;

TEST(LineEditing, TheArrowsEditAndUpRecallsOnATerminal) {
  PramOnTerminal pram;
  ASSERT_TRUE(pram.Started());
  pram.WaitForPrompts(1);
  pram.Type("COMPLEX\r");
  pram.WaitForPrompts(2);
  pram.Type("\x1b[A\r");  // Up: COMPLEX again
  pram.WaitForPrompts(3);
  pram.Type("OMPLX\x1b[DE\x1b[HC\x1b[F\r");  // Left, E, Home, C, End: COMPLEX once more
  pram.WaitForPrompts(4);
  pram.Type("TIM");
  pram.WaitFor("TIM", 1);
  pram.Type("\x03");  // Ctrl-C: the line goes
  const std::string& out = pram.WaitForPrompts(5);
  EXPECT_EQ(pram.Count("MaxProcessor"), 3u) << out;
  EXPECT_NE(out.find("TIM^C"), std::string::npos) << out;
  EXPECT_EQ(pram.Count("Error"), 0u) << out;
  pram.Type("\x04");  // Ctrl-D on an empty line: the end of input
  EXPECT_EQ(pram.Exit(), 0);
}

// Ctrl-Z and fg while a line is typed: the shell has the terminal in its
// own modes meanwhile (line by line, echoing); going on, pram takes the
// terminal back and shows the prompt and the line again, and the line
// goes on being edited where it was.
TEST(LineEditing, ALineTypedBeforeAStopGoesOnAfterIt) {
  PramOnTerminal pram;
  ASSERT_TRUE(pram.Started());
  pram.WaitForPrompts(1);
  pram.Type("COMPXX\x1b[D\x1b[D");
  pram.WaitFor("COMPXX", 1);
  kill(pram.Pid(), SIGSTOP);
  termios modes{};
  ASSERT_EQ(tcgetattr(pram.Fd(), &modes), 0);
  modes.c_lflag |= ICANON | ECHO;  // as a shell leaves it
  ASSERT_EQ(tcsetattr(pram.Fd(), TCSANOW, &modes), 0);
  kill(pram.Pid(), SIGCONT);
  const std::string& shown = pram.WaitForPrompts(2);
  EXPECT_NE(shown.find("\r\nCONTROL|T0>COMPXX"), std::string::npos) << shown;
  pram.Type("LEX\x1b[F\x7f\x7f\r");  // COMPLEXXX, End, two back
  const std::string& out = pram.WaitForPrompts(3);
  EXPECT_EQ(pram.Count("MaxProcessor"), 1u) << out;
  pram.Type("\x04");
  EXPECT_EQ(pram.Exit(), 0);
}

// Lines pasted at once, while the editor waits with the echo off: each is
// shown after its own prompt as it is read (a command, a value, the next
// command), not carried out unseen.
TEST(LineEditing, PastedLinesAreShownEachAfterItsPrompt) {
  PramOnTerminal pram;
  ASSERT_TRUE(pram.Started());
  pram.WaitForPrompts(1);
  pram.Type("TIME\r5\rCOMPLEX\rTIME\r7\r");
  const std::string& out = pram.WaitFor("CONTROL|T7>", 1);
  // (The terminal adds a CR before each line end's LF.)
  EXPECT_NE(out.find("CONTROL|T0>TIME\r\r\nTIME :0: 5\r\r\nCONTROL|T5>COMPLEX\r\r\nMaxProcessor"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("CONTROL|T5>TIME\r\r\nTIME :5: 7\r\r\nCONTROL|T7>"), std::string::npos) << out;
  pram.Type("\x04");
  EXPECT_EQ(pram.Exit(), 0);
}

}  // namespace
