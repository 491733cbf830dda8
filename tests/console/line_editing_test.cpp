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

#include "support/run_binary.h"

namespace {

class PramOnTerminal {
 public:
  PramOnTerminal() {
    pid_ = forkpty(&fd_, nullptr, nullptr, nullptr);
    if (pid_ == 0) {
      execl(PRAM_BINARY, PRAM_BINARY, static_cast<char*>(nullptr));
      _exit(127);
    }
  }
  ~PramOnTerminal() {
    if (fd_ >= 0) close(fd_);  // the terminal hangs up: the session ends
    if (pid_ > 0) Reap();
  }
  bool Started() const { return pid_ > 0 && fd_ >= 0; }
  pid_t Pid() const { return pid_; }
  int Fd() const { return fd_; }

  void Type(const std::string& keys) { ASSERT_EQ(write(fd_, keys.data(), keys.size()), ssize_t(keys.size())); }

  // Reads until the output holds `count` prompts in all (or the end, or
  // 60 s: a deadline only a stuck session reaches, even on a machine busy
  // with the sanitizer suite).
  const std::string& WaitForPrompts(std::size_t count) { return WaitFor("CONTROL|T0>", count); }
  const std::string& WaitFor(const std::string& text, std::size_t count) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (Count(text) < count && std::chrono::steady_clock::now() < deadline) {
      pollfd ready{fd_, POLLIN, 0};
      if (poll(&ready, 1, 100) <= 0) continue;
      char buffer[4096];
      const ssize_t n = read(fd_, buffer, sizeof buffer);
      if (n <= 0) break;  // the session ended
      output_.append(buffer, static_cast<std::size_t>(n));
    }
    return output_;
  }
  std::size_t Count(const std::string& text) const {
    std::size_t n = 0;
    for (std::size_t at = output_.find(text); at != std::string::npos; at = output_.find(text, at + 1)) ++n;
    return n;
  }
  // Waits for the process; its exit status (-1 if it had to be killed).
  int Exit() {
    WaitForPrompts(SIZE_MAX);  // to the end of output
    return Reap();
  }

 private:
  // The process's exit status once it ends; a session that has not ended
  // 60 s on is killed, so a stuck session fails the test, never hangs it.
  int Reap() {
    const int status = pram::testing::WaitOrKill(pid_, 60);
    pid_ = -1;
    return status >= 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  pid_t pid_ = -1;
  int fd_ = -1;
  std::string output_;
};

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

}  // namespace
