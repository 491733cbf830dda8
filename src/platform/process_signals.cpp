// The handler does only what a signal handler may: unlink, restore the
// default action and raise the signal again.
#include "platform/process_signals.h"

#include <csignal>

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

}  // namespace pram
