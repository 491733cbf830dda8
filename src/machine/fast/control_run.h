// The control processor's blocks in a loop of their own: while no
// processor is active, the fast loop
// hands its blocks to RunControl, a small function that keeps S, B, the
// budget and the slot in registers across blocks, calls and returns. It
// carries out the control processor's data steps, fused operations,
// transfers, calls and returns exactly as the fast loop's own handlers do
// (the same statements, control_steps.h); at anything else it gives the
// slot back to the fast loop, which goes on from there as if it had run
// every step itself.
#pragma once

#include <cstdint>

#include "machine/assignment_log.h"
#include "machine/machine.h"

namespace pram {

struct Slot;
struct BlockSpan;

namespace fast {

// Counted assignments the loop has made and not yet handed to the
// assignment log, in their order; handed over whenever anything outside the
// loop may look at the machine.
struct PendingAssignments {
  static constexpr int kCapacity = 256;
  uint32_t p[kCapacity];
  uint8_t active[kCapacity];  // 0..32
  int count = 0;
};

inline void HandOver(AssignmentLog& log, PendingAssignments& pending) {
  log.RecordMany(pending.p, pending.active, static_cast<std::size_t>(pending.count));
  pending.count = 0;
}


struct ControlRun {
  Machine* machine = nullptr;   // for WRITEINT and WRITESTR
  const Slot* slots = nullptr;  // the slot of each code address
  Word* memory = nullptr;
  int64_t stack_low = 0, stack_high = 0;  // the control stack's bounds
  uint64_t poll_mark = 0;  // a backward transfer at or below it ends the run
  bool tracing = false;    // traces in force: a backward transfer to a possible head ends it
  // In: the registers and the first slot of a block to enter; out: the
  // registers and the slot where the fast loop goes on, and how.
  Word s = 0;
  Word b = 0;
  uint64_t budget = 0;
  const Slot* sl = nullptr;
  // Assignments: counted or not, the count at the present width (added
  // to), and the records not yet handed to the log.
  bool accounting = false;
  uint64_t assigned = 0;
  PendingAssignments* pending = nullptr;
  AssignmentLog* log = nullptr;
  // Watched words (run.h's FastTerms), or null: a block whose stack words
  // hold one, and a step that would assign to one, go back to the fast
  // loop (which hands them to Step); spans: each slot's (fast_run.h).
  const uint8_t* watched = nullptr;
  const uint32_t* watched_below = nullptr;
  const BlockSpan* spans = nullptr;
  // Enter: the block at sl (its budget or entry test failed here);
  // Dispatch: sl's operation, its block entered (one this loop does not
  // carry out, or a step that must go through Step: it has changed
  // nothing); Backward: a backward transfer to sl (Ctrl-C, the poll, a
  // trace); BackwardCall: a backward call or return to sl (for the poll
  // or Ctrl-C); Stopped: a write stopped the machine (an output error),
  // sl the slot after it.
  enum class End : uint8_t { Enter, Dispatch, Backward, BackwardCall, Stopped } end = End::Enter;
};

void RunControl(ControlRun& run);

// In force unless PRAM_FAST_CONTROL=off (read once; tests change it).
bool& ControlLoopInForce();

}  // namespace fast
}  // namespace pram
