// The handler does only what a signal handler may: unlink, restore the
// default action and raise the signal again.
#include "platform/process_signals.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <new>
#include <string>

#include "platform/file_writes.h"

namespace pram {

namespace {

extern "C" void OnEndingSignal(int signal) {
  RemoveTemporariesNow();
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

}  // namespace

void IgnoreFileSizeSignal() { std::signal(SIGXFSZ, SIG_IGN); }

void RemoveTemporariesOnSignals() {
  struct sigaction action {};
  action.sa_handler = OnEndingSignal;
  sigemptyset(&action.sa_mask);
  for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    struct sigaction before {};
    // A signal the caller ignores (nohup, a background job) stays ignored.
    if (::sigaction(signal, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) continue;
    ::sigaction(signal, &action, nullptr);
  }
}

int FinishStandardOutput(std::string_view tool, int status) {
  errno = 0;
  std::cout.flush();
  const bool failed = !std::cout.good() || std::fflush(stdout) != 0 || std::ferror(stdout) != 0;
  if (!failed) return status;
  const std::string reason = errno != 0 ? SystemErrorText(errno) : "a write error";
  std::cerr << tool << ": error: cannot write standard output: " << reason << "\n";
  return status == 2 ? 2 : 1;
}

int RunTool(std::string_view tool, int short_status, const std::function<int()>& body) {
  int status;
  try {
    status = body();
  } catch (const std::bad_alloc&) {
    RemoveTemporariesNow();
    std::cout.flush();
    std::cerr << tool << ": error: out of memory\n";
    return short_status;
  }
  return FinishStandardOutput(tool, status);
}

}  // namespace pram
