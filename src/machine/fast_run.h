// The fast run loop: code memory decoded into one slot per address (the
// operation to run and its operands, read once), executed by threaded
// dispatch, with the counting of steps and assignments and the control
// stack's bounds test done once per straight-line block instead of once per
// step. Whatever the decoder or a block's entry test cannot show to be
// exactly what Step does is handed to Step, so Step stays the one
// definition of every instruction.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "machine/fast/rows.h"
#include "machine/fast/traces.h"
#include "machine/machine.h"
#include "machine/run.h"

namespace pram {

// One code address decoded as if an instruction began there.
struct Slot {
  uint16_t op = 0;        // the fast operation (fast/ops.h; 0: not decoded)
  uint16_t plain_op = 0;  // for a fused operation: the first instruction's own
  uint16_t next = 0;      // the address after the instruction (or the fused ones)
  uint16_t fused_words = 0;  // code words a fused operation covers
  uint8_t code_op = 0xFF;    // the opcode word's opcode (0xFF: none), for STATS
  // The row program of the data steps from here (fast/rows.h): 1 not yet
  // compiled, 0 none, else 2 (its index in DecodedCode::row_programs + 1),
  // plus 1 where it heads a loop resident in rows (RowProgram::loop).
  uint32_t rows = 1;
  const Slot* next_slot = nullptr;  // slot at next
  const Slot* jump_slot = nullptr;  // slot at a jump's target
  const Slot* fused_next = nullptr;  // a fused operation's slot after it (not taken)
  const Slot* fused_jump = nullptr;  // a fused test's slot when its jump is taken
  Word a = 0;             // operands, as the operation needs them
  Word b = 0;
  Word c = 0;
  Word d = 0;
  // From this slot to the end of its block (the first instruction that
  // jumps, changes the active set, the frame or the counting, or goes to
  // Step), the block's last instruction included:
  uint32_t steps = 0;    // steps
  uint32_t assigns = 0;  // counted assignments
  // The executing processor's S at this slot for which no step of the
  // block before its last instruction leaves the memory or, for the
  // control processor, its stack bounds (the last checks itself). A slot
  // not decoded admits every S and B: its decoding comes first.
  int64_t control_s_min = INT64_MIN, control_s_max = INT64_MAX;
  int64_t elemental_s_min = INT64_MIN, elemental_s_max = INT64_MAX;
  // The B for which every frame word the block reads lies in the memory.
  int64_t b_min = INT64_MIN, b_max = INT64_MAX;
  // The control processor's ranges as a start and a width, for one
  // unsigned compare each (an empty range starts above every S and B).
  uint64_t control_s_from = 0, control_s_width = UINT64_MAX;
  uint64_t b_from = 0, b_width = UINT64_MAX;
  // Blocks entered here, less runs that left here, not yet added to the
  // steps per opcode (0 whenever the fast loop is not running).
  mutable int64_t entries = 0;
  // At a target of backward transfers: its trace (fast/traces.h; 0 none
  // yet, kUntraceable where none can be built, else its index + 1), and
  // the backward transfers that reached it while it had none.
  uint32_t trace = 0;
  mutable uint32_t heat = 0;
  static constexpr uint32_t kUntraceable = UINT32_MAX;
};

// What the steps from a slot to its block's end reach, relative to S and B
// at the slot: stack words touched, S after each step, frame words read.
struct BlockSpan {
  static constexpr int64_t kNone = int64_t{1} << 40;  // bound of an empty range
  int64_t touch_lo = kNone, touch_hi = -kNone;
  int64_t after_lo = kNone, after_hi = -kNone;
  int64_t b_lo = kNone, b_hi = -kNone;
  int64_t step_after = 0;  // S after the slot's own step less S before it
};

// Code memory decoded block by block, as runs first enter the blocks.
struct DecodedCode {
  uint64_t code_version = UINT64_MAX;
  int16_t control_stack_low = 0;
  int16_t control_stack_high = 0;
  std::vector<Slot> slots;       // kHighestP + 1 slots
  std::vector<BlockSpan> spans;  // one per slot
  std::vector<uint16_t> decoded;  // the addresses of the decoded slots
  std::vector<fast::RowProgram> row_programs;
  std::vector<fast::Row> rows;  // the rows' words, fast::kRows of them
  std::vector<fast::Trace> traces;
};

enum class FastEnd {
  Fallback,     // the next step must go through the checks and Step
  Stopped,      // the machine stopped itself
  StopAddress,  // P reached the stop address
  Breakpoint,   // P reached a breakpoint
  Observer,     // a step through Step with the checks made them stop the run
};

// Runs from P (in 0..kHighestP, not at a breakpoint it must stop at) until
// one of the ends. budget: steps the run may still take; lowered by the
// steps taken. terms: null while no check is in force; else what the
// run's observer asks (its FastTermsFor said yes): every step the loop
// cannot run on those terms goes through Step with the observer around it.
FastEnd FastRun(Machine& m, const RunLimits& limits, uint64_t& budget, const FastTerms* terms = nullptr);

}  // namespace pram
