// Ctrl-C on a terminal: a request to stop the running program at the next
// step boundary, or to drop the line being typed. Outside a terminal SIGINT
// keeps its ordinary meaning and ends the program.
#pragma once

#include <csignal>

namespace pram {

namespace detail {
extern volatile std::sig_atomic_t interrupt_requested;
extern void (*interrupt_poll)();
}

// Installs the handler (only when standard input is a terminal).
void CatchInterrupts();

inline bool InterruptRequested() { return detail::interrupt_requested != 0; }
inline void ClearInterrupt() { detail::interrupt_requested = 0; }
// For tests: behave as if Ctrl-C had been pressed.
inline void RequestInterrupt() { detail::interrupt_requested = 1; }

// A host without signals (the browser) sets a poll: a run calls it every
// few thousand steps, and it may call RequestInterrupt(). Null: no poll.
inline void SetInterruptPoll(void (*poll)()) { detail::interrupt_poll = poll; }
inline void (*InterruptPoll())() { return detail::interrupt_poll; }

}  // namespace pram
