// Ctrl-C on a terminal: a request to stop the running program at the next
// step boundary, or to drop the line being typed. Outside a terminal SIGINT
// keeps its ordinary meaning and ends the program.
#pragma once

#include <csignal>

namespace pram {

namespace detail {
extern volatile std::sig_atomic_t interrupt_requested;
extern volatile std::sig_atomic_t termination_signal;
extern void (*interrupt_poll)();
}

// Installs the handler (only when standard input is a terminal).
void CatchInterrupts();

// For a search of the history: Ctrl-C stops it on a pipe or a file as on
// a terminal. While the object lives, SIGINT with its ordinary action
// only asks to stop; after, the ordinary action comes back (a SIGINT
// ignored, or caught already, stays as it is).
class InterruptsCaught {
 public:
  InterruptsCaught();
  ~InterruptsCaught();
  InterruptsCaught(const InterruptsCaught&) = delete;
  InterruptsCaught& operator=(const InterruptsCaught&) = delete;

 private:
  struct sigaction before_ {};
  bool installed_ = false;
};

inline bool InterruptRequested() { return detail::interrupt_requested != 0; }
inline void ClearInterrupt() { detail::interrupt_requested = 0; }
// For tests: behave as if Ctrl-C had been pressed.
inline void RequestInterrupt() { detail::interrupt_requested = 1; }

// SIGTERM, SIGHUP and SIGQUIT (Ctrl-\\): a request to end the program. The
// handler gives the terminal back its modes at once (through the restore
// a reader set while it has the terminal in raw mode) and asks the run or
// the read in progress to stop, as Ctrl-C does; the console then writes
// out what it holds and ends with status 128 + the signal. A second such
// signal ends the process at once, the temporaries being written removed.
// A signal ignored when the program starts (nohup) stays ignored.
void CatchTerminationSignals();
inline bool TerminationRequested() { return detail::termination_signal != 0; }
inline int TerminationSignal() { return detail::termination_signal; }
// The restore the handler calls: only async-signal-safe calls (tcsetattr).
// Null: nothing to restore.
void SetTerminalRestore(void (*restore)());

// A host without signals (the browser) sets a poll: a run calls it every
// few thousand steps, and it may call RequestInterrupt(). Null: no poll.
inline void SetInterruptPoll(void (*poll)()) { detail::interrupt_poll = poll; }
inline void (*InterruptPoll())() { return detail::interrupt_poll; }

}  // namespace pram
