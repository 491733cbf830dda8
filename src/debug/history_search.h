// Searches of the history for the debugger: the last step at which a
// forward run would have stopped (a breakpoint reached, a watched word
// changed), and the last writes of one data word. Each replays the spans
// between checkpoints from the newest back, step by step, only as far back
// as it must look; the machine is left at the present (LastWrites) or
// anywhere (LastStop: the caller goes to the step found). Ctrl-C ends a
// search after the span it is in, with what it found by then.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "debug/watchpoints.h"
#include "machine/history.h"

namespace pram {

// Why a run would have stopped after a step: P at a breakpoint, or the
// first watched word the step changed.
struct StopReason {
  bool breakpoint = false;
  Word word = 0;  // when not a breakpoint
  Word before = 0, after = 0;
};

// The latest step before the present after which P stands at a breakpoint
// (flags as RunLimits::breakpoints, may be null) or a watched word changed;
// reason, when given, gets why.
std::optional<uint64_t> LastStop(History& history, const std::vector<uint8_t>* breakpoints,
                                 const Watchpoints& watchpoints, StopReason* reason = nullptr);

struct WordWrite {
  uint64_t step = 0;  // of the history
  uint64_t t = 0;     // T after the step
  Word p = 0;         // the writing instruction's address
  uint64_t writers = 0;  // bit k + 1 for processor k, bit 0 for the control processor
  Word before = 0;
  Word after = 0;
};

// The last `count` steps that wrote the word, newest first.
std::vector<WordWrite> LastWrites(History& history, Word address, std::size_t count);

// The same handed on as the search finds them: `found` gets the writes of
// each span searched, newest first, before the next span is replayed, so
// that what is kept at once is bounded by a span's share, not by count.
// What the search saw and did not hand on for the count: `more` writes,
// all at or after T `since_t` (where the last span searched begins).
struct WritesBeyond {
  std::size_t more = 0;
  uint64_t since_t = 0;
};
WritesBeyond StreamLastWrites(History& history, Word address, std::size_t count,
                              const std::function<void(std::span<const WordWrite>)>& found);

}  // namespace pram
