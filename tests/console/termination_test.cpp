// pram ended by a signal or by its output: SIGTERM, SIGHUP and SIGQUIT at
// the prompt or at a trace page's pause give the terminal back its modes
// (echo and line editing on) and end with 128 + the signal; with standard
// output a file, what the program wrote up to the signal is there, cut at
// a line end; a write that standard output refuses (a full device, a
// closed pipe with SIGPIPE ignored) ends pram with a message and status 1.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <csignal>
#include <random>
#include <string>
#include <thread>

#include "support/pram_on_terminal.h"
#include "support/run_binary.h"

namespace pram::testing {
namespace {

// A region of 32 processors, so that UNTIL's trace page pauses after 19 lines.
const std::string kRegion =
    "ass 0\rprogram 0 1 0 5\rpushpattern\rconstant 100\rconstant 131\rpattern 3\roldpattern\rendprog\r\r";

TEST(Termination, ASignalGivesTheTerminalBackItsModes) {
  std::mt19937 random(2027);
  int trials = 0;
  for (int round = 0; round < 17; ++round) {
    for (const int signal : {SIGTERM, SIGHUP, SIGQUIT}) {
      for (const bool at_pause : {false, true}) {
        SCOPED_TRACE(std::string(strsignal(signal)) + (at_pause ? " at the trace page" : " at the prompt"));
        PramOnTerminal pram;
        ASSERT_TRUE(pram.Started());
        pram.WaitFor("CONTROL|T0>");
        if (at_pause) {
          pram.Type(kRegion);
          pram.WaitFor("CONTROL|T0>", 2);
          pram.Type("until 12\r");
          pram.WaitFor("Any key to continue");
        } else {
          pram.Type("COMPL");  // a line half typed, in the editor
          pram.WaitFor("COMPL");
        }
        // Now, or a moment later: the reader waits in raw mode either way.
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 3000));
        kill(pram.Pid(), signal);
        const int status = pram.Ended();
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 128 + signal) << status;
        const termios modes = pram.Modes();
        EXPECT_NE(modes.c_lflag & ECHO, 0u);
        EXPECT_NE(modes.c_lflag & ICANON, 0u);
        ++trials;
      }
    }
  }
  EXPECT_GE(trials, 100);
}

// An endless run writing "42" lines, ended by each signal at a random
// moment: the file holds all it wrote, up to the step the run stopped at
// (a WRITEINT's "42" may wait for its line end).
TEST(Termination, WhatARunWroteReachesTheFileBeforeItEnds) {
  const std::string folder = MakeTemporaryFolder();
  // The folder goes on every way out, a failed assertion's too: it holds
  // the run's output.
  struct RemoveAtEnd {
    const std::string& path;
    ~RemoveAtEnd() { std::filesystem::remove_all(path); }
  } remove_at_end{folder};
  // PROGRAM 0,1,0,5; 5: CONSTANT 42; WRITEINT; CONSTANT 13+10*256; WRITESTR 1,2; GOTO 5
  WriteFileBytes(folder + "/wl.eje", "48 0 1 0 5 5 42 61 5 2573 62 1 2 23 -8 ");
  std::mt19937 random(28);
  const int signals[] = {SIGTERM, SIGHUP, SIGQUIT};
  for (int trial = 0; trial < 100; ++trial) {
    const int signal = signals[trial % 3];
    SCOPED_TRACE(std::to_string(trial) + ": " + strsignal(signal));
    int input[2];
    ASSERT_EQ(pipe(input), 0);
    const std::string out_path = folder + "/out";
    std::filesystem::remove(out_path);
    const pid_t child = fork();
    if (child == 0) {
      // The run writes without end: a pram that missed its signal would
      // fill the disk before the wait below gives up on it. A cap on the
      // file's size makes such a write fail instead (pram ignores SIGXFSZ),
      // far above what a trial needs.
      const rlimit cap{64 << 20, 64 << 20};
      setrlimit(RLIMIT_FSIZE, &cap);
      const int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (out < 0 || chdir(folder.c_str()) != 0) _exit(126);
      dup2(input[0], STDIN_FILENO);
      dup2(out, STDOUT_FILENO);
      close(input[1]);
      execl(PRAM_BINARY, PRAM_BINARY, "wl", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(input[0]);
    ASSERT_EQ(write(input[1], "GO\n", 3), 3);  // the pipe stays open: no end of input
    // Once the run is under way (its first lines are in the file), a
    // moment later.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    std::error_code no_file;
    while (std::filesystem::file_size(out_path, no_file) + 1 < 9001 && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::this_thread::sleep_for(std::chrono::microseconds(random() % 20000));
    kill(child, signal);
    const int status = WaitOrKill(child, 60);
    close(input[1]);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 128 + signal) << status;
    const std::string out = ReadFileBytes(out_path);
    const std::size_t go = out.find(">GO\r\n");
    ASSERT_NE(go, std::string::npos) << out.substr(0, 400);
    std::string lines = out.substr(go + 5);
    EXPECT_GT(lines.size(), 8000u);
    if (lines.size() % 4 == 2 && lines.ends_with("42")) lines.resize(lines.size() - 2);
    std::string expected;
    for (std::size_t i = 0; i < lines.size() / 4; ++i) expected += "42\r\n";
    EXPECT_EQ(lines, expected);
  }
}

// A run writing to a pipe whose reader has stopped reading (pram blocked
// in its write): one signal still ends pram, with 128 + the signal,
// within a few seconds; what the reader never took is dropped.
TEST(Termination, ASignalEndsAWriteToAStalledReader) {
  const std::string folder = MakeTemporaryFolder();
  WriteFileBytes(folder + "/wl.eje", "48 0 1 0 5 5 42 61 5 2573 62 1 2 23 -8 ");
  for (const int signal : {SIGTERM, SIGHUP, SIGQUIT}) {
    SCOPED_TRACE(strsignal(signal));
    int input[2];
    int output[2];
    ASSERT_EQ(pipe(input), 0);
    ASSERT_EQ(pipe(output), 0);
    const pid_t child = fork();
    if (child == 0) {
      if (chdir(folder.c_str()) != 0) _exit(126);
      dup2(input[0], STDIN_FILENO);
      dup2(output[1], STDOUT_FILENO);
      close(input[1]);
      close(output[0]);
      execl(PRAM_BINARY, PRAM_BINARY, "wl", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(input[0]);
    close(output[1]);
    ASSERT_EQ(write(input[1], "GO\n", 3), 3);  // the pipe stays open: no end of input
    // The reader (this test) takes nothing: once the pipe is full (what it
    // holds stops growing) pram waits in its write.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    int waiting = 0;
    for (int before = -1; std::chrono::steady_clock::now() < deadline; before = waiting) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      if (ioctl(output[0], FIONREAD, &waiting) != 0 || (waiting > 0 && waiting == before)) break;
    }
    kill(child, signal);
    const int status = WaitOrKill(child, 15);
    close(input[1]);
    close(output[0]);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 128 + signal) << status;
  }
  std::filesystem::remove_all(folder);
}

// Standard output refuses a write: a full device, a pipe nobody reads
// with SIGPIPE ignored; in a session and for --help and --version. The
// message, and status 1.
TEST(Termination, AFailedWriteToStandardOutputEndsWithStatusOne) {
  struct Case {
    const char* what;
    bool pipe;
    const char* reason;
    const char* argument;  // nullptr: a session
  };
  const Case cases[] = {
      {"a full device", false, "no space left on device", nullptr},
      {"a closed pipe", true, "broken pipe", nullptr},
      {"--help to a full device", false, "no space left on device", "--help"},
      {"--version to a closed pipe", true, "broken pipe", "--version"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (!c.pipe && access("/dev/full", W_OK) != 0) {
      std::cout << "no /dev/full here: the full device case is skipped\n";
      continue;
    }
    int err[2];
    int out[2];
    ASSERT_EQ(pipe(err), 0);
    ASSERT_EQ(pipe(out), 0);
    const pid_t child = fork();
    if (child == 0) {
      const int in = open("/dev/null", O_RDONLY);
      const int full = c.pipe ? out[1] : open("/dev/full", O_WRONLY);
      if (in < 0 || full < 0) _exit(126);
      signal(SIGPIPE, SIG_IGN);
      dup2(in, STDIN_FILENO);
      dup2(full, STDOUT_FILENO);
      dup2(err[1], STDERR_FILENO);
      close(out[0]);
      close(err[0]);
      execl(PRAM_BINARY, PRAM_BINARY, c.argument, static_cast<char*>(nullptr));
      _exit(127);
    }
    close(out[0]);  // nobody reads the pipe
    close(out[1]);
    close(err[1]);
    std::string said;
    char buffer[512];
    for (ssize_t n; (n = read(err[0], buffer, sizeof buffer)) > 0;) said.append(buffer, static_cast<std::size_t>(n));
    close(err[0]);
    const int status = WaitOrKill(child, 60);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
    EXPECT_EQ(said, "pram: error: cannot write standard output: " + std::string(c.reason) + "\n");
  }
}

// Standard input that cannot be read (a folder, a closed descriptor) is
// no end of input: the session ends there, with the message and status 1
// (a real end of input stays status 0).
TEST(Termination, AFailedReadOfStandardInputEndsWithStatusOne) {
  const std::string folder = MakeTemporaryFolder();
  struct Case {
    const char* what;
    const char* input;  // opened as standard input; nullptr: closed
    int status;
    std::string said;
  };
  const Case cases[] = {
      {"a folder", "/", 1, "pram: error: cannot read standard input: is a directory\n"},
      {"closed", nullptr, 1, "pram: error: cannot read standard input: bad file descriptor\n"},
      {"an empty file", "/dev/null", 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string err_path = folder + "/err";
    const pid_t child = fork();
    if (child == 0) {
      const int out = open("/dev/null", O_WRONLY);
      const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (out < 0 || err < 0) _exit(126);
      if (c.input == nullptr) {
        close(STDIN_FILENO);
      } else {
        const int in = open(c.input, O_RDONLY);
        if (in < 0) _exit(125);
        dup2(in, STDIN_FILENO);
      }
      dup2(out, STDOUT_FILENO);
      dup2(err, STDERR_FILENO);
      execl(PRAM_BINARY, PRAM_BINARY, static_cast<char*>(nullptr));
      _exit(127);
    }
    const int status = WaitOrKill(child, 60);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == c.status) << status;
    EXPECT_EQ(ReadFileBytes(err_path), c.said);
  }
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace pram::testing
