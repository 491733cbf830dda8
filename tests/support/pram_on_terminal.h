// The real pram on a pseudo-terminal of its own: keys typed as a user types
// them, the output read as the terminal shows it. Every wait has a deadline
// of 60 s, one only a stuck session reaches (even on a machine busy with the
// sanitizer suite), so a stuck session fails its test instead of hanging it.
#pragma once

#include <gtest/gtest.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "support/run_binary.h"

namespace pram::testing {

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
    if (pid_ > 0) WaitOrKill(pid_, 60);
  }
  PramOnTerminal(const PramOnTerminal&) = delete;
  PramOnTerminal& operator=(const PramOnTerminal&) = delete;

  bool Started() const { return pid_ > 0 && fd_ >= 0; }
  pid_t Pid() const { return pid_; }
  int Fd() const { return fd_; }

  void Type(const std::string& keys) { ASSERT_EQ(write(fd_, keys.data(), keys.size()), ssize_t(keys.size())); }

  // Reads until the output holds text `count` times in all, the end, or 60 s.
  const std::string& WaitFor(const std::string& text, std::size_t count = 1) {
    ReadUntil(fd_, output_, text, count);
    return output_;
  }
  const std::string& WaitForPrompts(std::size_t count) { return WaitFor("CONTROL|T0>", count); }
  std::size_t Count(const std::string& text) const { return Occurrences(output_, text); }

  // The wait status once pram ends, the terminal kept open meanwhile, so
  // that its modes can be read after.
  int Ended() {
    const int status = WaitOrKill(pid_, 60);
    pid_ = -1;
    return status;
  }
  // Reads to the end of the output, then waits: the exit status (-1 if
  // pram did not exit normally or had to be killed).
  int Exit() {
    WaitForPrompts(SIZE_MAX);
    const int status = Ended();
    return status >= 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  termios Modes() const {
    termios modes{};
    tcgetattr(fd_, &modes);
    return modes;
  }

 private:
  pid_t pid_ = -1;
  int fd_ = -1;
  std::string output_;
};

}  // namespace pram::testing
