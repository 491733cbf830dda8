// The handler only records the signal and sets the interrupt request the
// runs poll; the reports are written by the sweep's own thread after it.
#include "lab/lab_signals.h"

#include <csignal>
#include <initializer_list>

#include "platform/interrupt.h"

namespace pram {

namespace {

volatile std::sig_atomic_t stop_signal = 0;

extern "C" void OnStopSignal(int signal) {
  stop_signal = signal;
  RequestInterrupt();
}

}  // namespace

void CatchStopSignals() {
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal, &action, nullptr);
}

int StopSignal() { return stop_signal != 0 ? static_cast<int>(stop_signal) : SIGINT; }

const char* StopSignalName(int signal) {
  switch (signal) {
    case SIGTERM: return "SIGTERM";
    case SIGHUP: return "SIGHUP";
    default: return "SIGINT";
  }
}

}  // namespace pram
