// The SIGINT handler only sets the request; reads that it breaks off return
// with EINTR (the handler is installed without SA_RESTART).
#include "platform/interrupt.h"

namespace pram {

namespace detail {
volatile std::sig_atomic_t interrupt_requested = 0;
void (*interrupt_poll)() = nullptr;
}

namespace {
extern "C" void OnInterrupt(int) { detail::interrupt_requested = 1; }
}  // namespace

void CatchInterrupts() {
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;
  sigaction(SIGINT, &action, nullptr);
}

}  // namespace pram
