// Runs a program of this project in a folder with a given standard input,
// collecting its standard output and exit status.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace pram::testing {

struct RunResult {
  std::string output;
  int status = -1;  // exit status, or -1 when it did not exit normally
};

// file_size_limit (when not negative): the largest file, in bytes, the
// program may write (RLIMIT_FSIZE, with SIGXFSZ ignored, so that a write
// beyond it fails with EFBIG as on a full disk). Its standard output is a
// file too: keep what it prints below the limit.
RunResult RunBinary(const std::string& binary, const std::vector<std::string>& arguments,
                    const std::string& input, const std::string& folder, long file_size_limit = -1);

// Runs a program under a file size limit with SIGXFSZ left at its default
// action (as a shell's ulimit -f leaves it), its standard output and
// error together through a pipe, which the limit does not touch.
RunResult RunBinaryWithFileSizeSignal(const std::string& binary, const std::vector<std::string>& arguments,
                                      const std::string& input, const std::string& folder,
                                      long file_size_limit);

// Runs body in a child process under the same kind of limit; its result, or
// false when the child did not end normally.
bool RunInChildWithFileLimit(long file_size_limit, const std::function<bool()>& body);

// Waits for child process pid to end, for at most `seconds`; one still
// running then is killed, so a stuck program fails its test instead of
// hanging it. The wait status, or -1 when it was killed or not waited for.
int WaitOrKill(int pid, int seconds);

// A fresh empty folder under the system's temporary folder.
std::string MakeTemporaryFolder();

std::string ReadFileBytes(const std::string& path);
// What one writer writes into the FIFO at path, read until it closes the
// FIFO; whatever came when no writer closed it within `seconds` (a test of
// a writer that replaced the FIFO instead ends, never hangs).
std::string ReadFifo(const std::string& path, int seconds = 30);
void WriteFileBytes(const std::string& path, const std::string& bytes);

// How often text occurs in output.
std::size_t Occurrences(const std::string& output, const std::string& text);
// Reads from descriptor onto output until it holds text `count` times in
// all, the descriptor ends, or `seconds` pass (a deadline only a stuck
// program reaches); whether text came that often.
bool ReadUntil(int descriptor, std::string& output, const std::string& text, std::size_t count = 1,
               int seconds = 60);

}  // namespace pram::testing
