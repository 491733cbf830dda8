// Process running for the transcript tests: fork, redirect, exec, collect.
#include "support/run_binary.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace pram::testing {

std::string ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void WriteFileBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// The search resumes one character after each match starts, so overlapping matches count: "aa"
// occurs twice in "aaa".
std::size_t Occurrences(const std::string& output, const std::string& text) {
  std::size_t n = 0;
  for (std::size_t at = output.find(text); at != std::string::npos; at = output.find(text, at + 1)) ++n;
  return n;
}

// Appends to output and counts over the whole of it, so text left there by earlier calls counts
// towards count. A caller waiting for one more occurrence has to ask for a higher total.
bool ReadUntil(int descriptor, std::string& output, const std::string& text, std::size_t count, int seconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (Occurrences(output, text) < count && std::chrono::steady_clock::now() < deadline) {
    pollfd ready{descriptor, POLLIN, 0};
    // The short poll brings the loop back to its deadline test at least every 100 ms or so while
    // nothing arrives. A timeout and an interrupted poll are both simply tried again.
    if (::poll(&ready, 1, 100) <= 0) continue;
    char buffer[4096];
    const ssize_t n = ::read(descriptor, buffer, sizeof buffer);
    // A pipe reports its end as 0, but on Linux a pseudo-terminal whose other side has closed
    // gives an error (EIO), so both end the loop.
    if (n <= 0) break;  // the program ended
    output.append(buffer, static_cast<std::size_t>(n));
  }
  return Occurrences(output, text) >= count;
}

std::string ReadFifo(const std::string& path, int seconds) {
  // Opened without waiting for a writer; the end is the hang-up after one
  // came (Linux reports none before any writer opened it).
  const int descriptor = ::open(path.c_str(), O_RDONLY | O_NONBLOCK);
  if (descriptor < 0) return {};
  std::string bytes;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd ready{descriptor, POLLIN, 0};
    if (::poll(&ready, 1, 100) <= 0) continue;
    char buffer[4096];
    const ssize_t n = ::read(descriptor, buffer, sizeof buffer);
    // Bytes still in the FIFO are taken before the hang-up counts, since read returns 0 only once
    // it is empty. A negative result, such as EAGAIN, just polls again.
    if (n > 0) {
      bytes.append(buffer, static_cast<std::size_t>(n));
    } else if (n == 0 && (ready.revents & POLLHUP) != 0) {
      break;
    }
  }
  ::close(descriptor);
  return bytes;
}

std::string MakeTemporaryFolder() {
  const char* base = std::getenv("TMPDIR");
  // mkdtemp replaces the X's in place, so the pattern must be a writable string, which then holds
  // the folder's real name.
  std::string pattern = std::string(base != nullptr ? base : "/tmp") + "/pram-test-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) return {};
  return pattern;
}

// Returns the raw wait status, to be decoded with WIFEXITED and the like, or -1 if waiting failed
// or the child had to be killed. Callers must therefore test for >= 0 before decoding. The child
// is reaped here, so its pid must not be waited for again.
int WaitOrKill(int pid, int seconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  int status = 0;
  for (;;) {
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) return status;
    if (done < 0) return -1;
    // Tested after waitpid, so a child that has already ended still yields its status, even with
    // seconds at 0.
    if (std::chrono::steady_clock::now() >= deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, &status, 0);
  return -1;
}

namespace {

// Changes the calling process for good, so it is called only in a forked child. A negative limit
// means none. With SIGXFSZ ignored, which exec preserves, a write beyond the limit fails with
// EFBIG instead of killing the program.
void LimitFileSize(long file_size_limit) {
  if (file_size_limit < 0) return;
  ::signal(SIGXFSZ, SIG_IGN);
  const rlimit limit{static_cast<rlim_t>(file_size_limit), static_cast<rlim_t>(file_size_limit)};
  if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(125);
}

// In the child: becomes binary with its arguments (127 when it cannot).
[[noreturn]] void Exec(const std::string& binary, const std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(binary.c_str()));
  for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  ::execv(binary.c_str(), argv.data());
  ::_exit(127);
}

}  // namespace

// Only the verdict of body comes back, as exit code 0 or 1; whatever it changes in memory stays in
// the child. Leaving by _exit keeps the child from flushing stdio buffers copied from the parent.
bool RunInChildWithFileLimit(long file_size_limit, const std::function<bool()>& body) {
  const pid_t child = ::fork();
  if (child == 0) {
    LimitFileSize(file_size_limit);
    ::_exit(body() ? 0 : 1);
  }
  if (child < 0) return false;
  const int status = WaitOrKill(child, 300);
  return status >= 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Here a write beyond the limit raises SIGXFSZ with its default action, which ends the program.
// Output and errors share one pipe, to which the file size limit does not apply.
RunResult RunBinaryWithFileSizeSignal(const std::string& binary, const std::vector<std::string>& arguments,
                                      const std::string& input, const std::string& folder,
                                      long file_size_limit) {
  std::string scratch = (std::filesystem::temp_directory_path() / "pram-run-XXXXXX").string();
  if (::mkdtemp(scratch.data()) == nullptr) return RunResult{};
  const std::string in_path = scratch + "/stdin";
  WriteFileBytes(in_path, input);
  int out[2];
  if (::pipe(out) != 0) return RunResult{};
  const pid_t child = ::fork();
  if (child == 0) {
    const int in = ::open(in_path.c_str(), O_RDONLY);
    if (in < 0 || ::chdir(folder.c_str()) != 0) ::_exit(126);
    ::signal(SIGXFSZ, SIG_DFL);
    const rlimit limit{static_cast<rlim_t>(file_size_limit), static_cast<rlim_t>(file_size_limit)};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(125);
    ::dup2(in, STDIN_FILENO);
    ::dup2(out[1], STDOUT_FILENO);
    ::dup2(out[1], STDERR_FILENO);
    ::close(out[0]);
    Exec(binary, arguments);
  }
  ::close(out[1]);
  RunResult result;
  char buffer[4096];
  // Drained before waiting, as a child facing a full pipe would block and never end. The loop
  // stops only when every write end is closed, the parent's own included.
  for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;) result.output.append(buffer, static_cast<std::size_t>(n));
  ::close(out[0]);
  // After a failed fork child is -1, which waitpid would take as any child and kill as every
  // process it may signal.
  const int status = child > 0 ? WaitOrKill(child, 300) : -1;
  if (status >= 0 && WIFEXITED(status)) result.status = WEXITSTATUS(status);
  ::unlink(in_path.c_str());
  ::rmdir(scratch.c_str());
  return result;
}

RunResult RunBinary(const std::string& binary, const std::vector<std::string>& arguments,
                    const std::string& input, const std::string& folder, long file_size_limit) {
  // The redirections live in a folder of their own, so the folder the
  // program runs in (the examples, which the install test copies) never
  // holds files of the test.
  std::string scratch = (std::filesystem::temp_directory_path() / "pram-run-XXXXXX").string();
  if (::mkdtemp(scratch.data()) == nullptr) return RunResult{};
  const std::string in_path = scratch + "/stdin";
  const std::string out_path = scratch + "/stdout";
  WriteFileBytes(in_path, input);
  const pid_t child = ::fork();
  if (child == 0) {
    const int in = ::open(in_path.c_str(), O_RDONLY);
    const int out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0 || ::chdir(folder.c_str()) != 0) ::_exit(126);
    LimitFileSize(file_size_limit);
    ::dup2(in, STDIN_FILENO);
    ::dup2(out, STDOUT_FILENO);
    // Runs after the chdir, so a relative binary path is resolved against folder.
    Exec(binary, arguments);
  }
  RunResult result;
  const int status = child > 0 ? WaitOrKill(child, 300) : -1;
  // Setup failures in the child arrive here as ordinary exit codes: 125 for the limit, 126 for
  // files or folder, 127 for exec. A program ended by a signal leaves the default status.
  if (status >= 0 && WIFEXITED(status)) result.status = WEXITSTATUS(status);
  result.output = ReadFileBytes(out_path);
  ::unlink(in_path.c_str());
  ::unlink(out_path.c_str());
  ::rmdir(scratch.c_str());
  return result;
}

}  // namespace pram::testing
