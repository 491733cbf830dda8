// The SIGINT handler only sets the request; reads that it breaks off return
// with EINTR (the handlers are installed without SA_RESTART). The
// termination handler also restores the terminal, and on a second signal
// ends the process itself.
#include "platform/interrupt.h"

#include <unistd.h>

#include "platform/file_writes.h"

namespace pram {

namespace detail {
volatile std::sig_atomic_t interrupt_requested = 0;
volatile std::sig_atomic_t termination_signal = 0;
void (*interrupt_poll)() = nullptr;
}

namespace {

void (*volatile terminal_restore)() = nullptr;

extern "C" void OnInterrupt(int) { detail::interrupt_requested = 1; }

extern "C" void OnTermination(int signal) {
  if (void (*const restore)() = terminal_restore) restore();
  if (detail::termination_signal != 0) {
    RemoveTemporariesNow();
    ::_exit(128 + signal);
  }
  detail::termination_signal = signal;
  detail::interrupt_requested = 1;
}

}  // namespace

void CatchTerminationSignals() {
  struct sigaction action {};
  action.sa_handler = OnTermination;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;
  for (const int signal : {SIGTERM, SIGHUP, SIGQUIT}) {
    struct sigaction before {};
    if (sigaction(signal, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) continue;
    sigaction(signal, &action, nullptr);
  }
}

void SetTerminalRestore(void (*restore)()) { terminal_restore = restore; }

void CatchInterrupts() {
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;
  sigaction(SIGINT, &action, nullptr);
}

InterruptsCaught::InterruptsCaught() {
  if (sigaction(SIGINT, nullptr, &before_) != 0 || before_.sa_handler != SIG_DFL) return;
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;
  installed_ = sigaction(SIGINT, &action, nullptr) == 0;
}

InterruptsCaught::~InterruptsCaught() {
  if (installed_) sigaction(SIGINT, &before_, nullptr);
}

}  // namespace pram
