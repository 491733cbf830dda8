// Traces: one turn of a hot loop of the control processor as one run of
// slots, entered with one test per turn.
//
// The loop counts backward transfers of control at their targets; a target
// reached often becomes the head of a trace: the path one turn takes from
// it back to it (every conditional transfer on the way taking the side it
// took when the trace was built, or the one that leads back), copied into
// slots of its own that follow one another. A turn's entry test holds for
// the whole turn: the budget has its steps, and S and B lie where every
// block of the turn and every conditional's own stack word stay in the
// memory and the control stack's bounds. The turn's steps and counted
// assignments are taken at its entry; its assignments reach the log once
// for every run of whole turns (AssignmentLog::RecordRepeat), and its
// steps per opcode once per trace.
//
// The copies run the loop's own handlers, so every word the steps write is
// written, in order. Leaving a trace mid-turn is exact: a conditional that
// goes the other way (a side exit) or a handler's failing test (an address
// outside the memory, a zero divisor, an index out of range) gives back
// the steps and assignments of the turn that did not run and goes on in
// the loop at the slot where the turn left off. Between turns the loop
// looks at Ctrl-C and the poll, as on every backward transfer, and a turn
// the budget cannot hold runs block by block.
//
// A trace covers no stop: in a run with breakpoints or a stop address on
// one of its steps it is not entered. Traces belong to the decoded code:
// a change of code memory or of the control stack's bounds drops them.
#pragma once

#include <cstdint>
#include <vector>

#include "machine/machine.h"

namespace pram {

struct Slot;
struct DecodedCode;

namespace fast {

struct Trace {
  Word head = 0;             // the loop's head: the address a turn begins at
  std::vector<Slot> slots;   // the turn's operations, each one's next slot the next
  // Per slot of the turn: the address it was copied from, the steps and
  // counted assignments of the turn before it, and the steps up to its
  // own last one (a transfer that follows it runs no copy of its own).
  std::vector<Word> origins;
  std::vector<uint32_t> steps_before;
  std::vector<uint32_t> assigns_before;
  std::vector<uint32_t> steps_through;
  uint32_t steps = 0;    // steps of a whole turn
  uint32_t assigns = 0;  // counted assignments of a whole turn
  std::vector<uint32_t> assignment_ps;  // P of each counted assignment, in order
  std::vector<uint8_t> step_opcodes;     // the opcode of each step, in order (for STATS)
  std::vector<Word> step_ps;             // P of each step, in order
  int64_t s_moved = 0;   // S after a whole turn less S before it
  // The stack words the turn's steps reach, from S at the head (for the
  // watched words; lo > hi: none).
  int64_t touch_lo = 0, touch_hi = -1;
  // The entry test: S and B each in a range, as a start and a width.
  uint64_t s_from = 0, s_width = 0, b_from = 0, b_width = 0;
  // Turns begun, and turns left after k of their steps, not yet added to
  // the steps per opcode.
  uint64_t entries = 0;
  std::vector<uint64_t> left_after;
  bool blocked = false;  // a stop of the present run lies on one of its steps
};

enum class TraceMode { Off, Hot, Eager };
// Traces are built at targets of backward transfers reached this often.
constexpr uint32_t kHotTurns = 64;
// The mode in force: Hot by default; PRAM_FAST_TRACES=off turns traces
// off, PRAM_FAST_TRACES=on builds one at the first backward transfer to a
// target (for tests). Read from the environment once; tests change it.
TraceMode& TraceModeInForce();

// A run of a trace's turns: the control processor's registers, and where
// and why it ended.
struct TraceRun {
  Word s = 0;
  Word b = 0;
  // Watched words (run.h's FastTerms), or null: a turn whose stack words
  // hold one is refused, and a copy that would assign to one fails.
  const uint8_t* watched = nullptr;
  const uint32_t* watched_below = nullptr;
  uint64_t budget = 0;  // lowered by the steps of each turn begun
  uint64_t turns = 0;   // whole turns run
  // Refused: a turn's entry test failed, at the head; Poll: a turn ended
  // with the budget at the poll's mark; Interrupt: one ended with Ctrl-C
  // asked for; Side: a conditional went the other way after its step, at
  // copy `at`; Failed: the step of copy `at` must go through Step (the
  // turn began and ran the copies before it).
  enum class End : uint8_t { Refused, Poll, Interrupt, Side, Failed } end = End::Refused;
  uint32_t at = 0;
};
// Runs turns of the trace from its head until one of the ends. It writes
// data memory only; the caller does the counting (RunTrace's turns and
// the turn left mid-way).
void RunTurns(const Trace& trace, Word* memory, uint64_t poll_mark, TraceRun& run);

// Builds the trace of the loop whose head is at address (decoding what the
// turn reaches); false where no turn can be traced from there.
bool BuildTrace(const Machine& m, DecodedCode& decoded, Word head);
// Marks the traces that a stop of this run lies on (breakpoints: flags per
// address, or null; stop: an address, or a negative number).
void BlockTracesAtStops(DecodedCode& decoded, const std::vector<uint8_t>* breakpoints, int64_t stop);
// Adds the steps of the turns run since the last time to the steps per opcode.
void CountTraceSteps(Machine& m, DecodedCode& decoded);
// Drops every trace (their steps counted already), for new stack bounds.
void DropTraces(DecodedCode& decoded);

}  // namespace fast
}  // namespace pram
