// The control processor's blocks in a loop of their own (see control_run.h).
#include "machine/fast/control_run.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "machine/fast/control_steps.h"
#include "machine/families.h"
#include "machine/fast/decode.h"
#include "machine/fast/ops.h"
#include "machine/fast_run.h"

#if !PRAM_THREADED_DISPATCH && (defined(__GNUC__) || defined(__clang__))
// Each operation keeps its label; the switch reaches it by its case.
#pragma GCC diagnostic ignored "-Wunused-label"
#endif

namespace pram::fast {

bool& ControlLoopInForce() {
  static bool in_force = [] {
    const char* forced = std::getenv("PRAM_FAST_CONTROL");
    return forced == nullptr || std::string(forced) != "off";
  }();
  return in_force;
}

namespace {

// Steps between two looks at Ctrl-C while the loop runs calls, returns and
// jumps on its own.
constexpr uint64_t kInterruptEvery = 4096;

// One copy with assignments counted, one without; each with watched words
// or without.
template <bool accounting, bool watching>
void RunControlCounting(ControlRun& run) {
  const Slot* const slots = run.slots;
  Word* const M = run.memory;
  [[maybe_unused]] const uint8_t* const watched = run.watched;
  [[maybe_unused]] const uint32_t* const below = run.watched_below;
  // The control stack's bounds as a start and a width (an empty range
  // starts above every S).
  const bool no_stack = run.stack_high < run.stack_low;
  const uint64_t stack_from = no_stack ? uint64_t{INT64_MAX} : static_cast<uint64_t>(run.stack_low);
  const uint64_t stack_width = no_stack ? 0 : static_cast<uint64_t>(run.stack_high - run.stack_low);
  // The stack's bounds within the memory, for an S alone.
  const int64_t s_low = std::max<int64_t>(run.stack_low, 0);
  const int64_t s_high = std::min<int64_t>(run.stack_high, kMemoryWords - 1);
  const uint64_t s_from = s_low <= s_high ? static_cast<uint64_t>(s_low) : uint64_t{INT64_MAX};
  const uint64_t s_width = s_low <= s_high ? static_cast<uint64_t>(s_high - s_low) : 0;
  // A backward transfer gives the run back to the fast loop at the poll's
  // mark, and at least every kInterruptEvery steps, where the fast loop
  // looks at Ctrl-C: a transfer need not look at it itself.
  const uint64_t poll_mark =
      std::max(run.poll_mark, run.budget > kInterruptEvery ? run.budget - kInterruptEvery : uint64_t{0});
  const bool tracing = run.tracing;
  Word S = run.s;
  Word B = run.b;
  uint64_t budget = run.budget;
  const Slot* sl = run.sl;
  uint64_t assigned = run.assigned;
  PendingAssignments& pending = *run.pending;
  // The count of pending records, kept here while the loop runs (the
  // stores of the steps might otherwise be taken to change it).
  int pending_count = pending.count;
  using End = ControlRun::End;
  End end = End::Enter;

#if PRAM_THREADED_DISPATCH
#define PRAM_CONTROL_RUN_LABEL(name, in_region) &&L_##name,
  static const void* const labels[] = {PRAM_FAST_OPS(PRAM_CONTROL_RUN_LABEL)};
#undef PRAM_CONTROL_RUN_LABEL
#define DISPATCH() goto* labels[sl->op]
#define OP(name) L_##name:
#else
#define DISPATCH() goto dispatch
#define OP(name)  \
  case F_##name: \
  L_##name:
#endif
#define HERE() static_cast<Word>(sl - slots)
#define TOP(k) M[S + (k)]
#define MOVE(n) S += static_cast<Word>(n)
#define FAIL()             \
  do {                     \
    end = End::Dispatch;   \
    goto out;              \
  } while (false)
#define ASSIGNED(at_)                                                        \
  if constexpr (accounting) {                                                \
    pending.p[pending_count] = (at_);                                        \
    pending.active[pending_count] = 1;                                       \
    if (++pending_count == PendingAssignments::kCapacity) {                  \
      pending.count = pending_count;                                         \
      HandOver(*run.log, pending);                                           \
      pending_count = 0;                                                     \
    }                                                                        \
  }
// One unsigned compare for the memory (lo <= hi), one for the bounds;
// watching, no watched word among the words.
#define FITS(s, lo, hi, after)                                                           \
  (static_cast<uint64_t>(int64_t{Signed(s)} + (lo)) <= uint64_t{kMemoryWords - 1 - ((hi) - (lo))} && \
   static_cast<uint64_t>(int64_t{Signed(s)} + (after)) - stack_from <= stack_width &&   \
   (!watching || WatchFree(below, int64_t{Signed(s)} + (lo), int64_t{Signed(s)} + (hi))))
// S alone in the memory and the stack's bounds (no word of its own).
#define S_FITS(s) (static_cast<uint64_t>(int64_t{Signed(s)}) - s_from <= s_width)
#define WATCHED(a) (watching && watched[(a)] != 0)
#define NEXT()          \
  do {                  \
    sl = sl->next_slot; \
    DISPATCH();         \
  } while (false)
#define WRITTEN()                        \
  do {                                   \
    if (run.machine->run_mode == RunMode::Stop) { \
      sl = sl->next_slot;                \
      end = End::Stopped;                \
      goto out;                          \
    }                                    \
    ENTER_NEXT();                        \
  } while (false)
#define ENTER_NEXT()    \
  do {                  \
    sl = sl->next_slot; \
    goto enter;         \
  } while (false)
// A transfer of control. A backward one goes on here unless it ends the
// run (`ends`, tested at the target) or the budget is at the mark: a jump
// where its target heads a trace or may come to; a call or a return,
// whose target heads none, never.
#define GO_TO(slot, ends, why)                                                  \
  do {                                                                          \
    const Slot* const to_ = (slot);                                             \
    const bool back_ = to_ <= sl;                                               \
    sl = to_;                                                                   \
    if (back_ && ((ends) || budget <= poll_mark)) {                             \
      end = (why);                                                              \
      goto out;                                                                 \
    }                                                                           \
    goto enter;                                                                 \
  } while (false)
#define JUMP_TO(slot) GO_TO(slot, tracing && sl->trace != Slot::kUntraceable, End::Backward)
#define CALL_TO(slot) GO_TO(slot, false, End::BackwardCall)
// A joined transfer goes on in its block (control_steps.h); a backward
// call that finds the budget at the mark leaves at its target,
// giving back the rest of the block, and the fast loop enters it anew.
#define GO_ON(slot)  \
  do {               \
    sl = (slot);     \
    DISPATCH();      \
  } while (false)
#define CALL_ON(slot)                                                   \
  do {                                                                  \
    const Slot* const to_ = (slot);                                     \
    const bool back_ = to_ <= sl;                                       \
    sl = to_;                                                           \
    if (back_ && budget <= poll_mark) {                                 \
      budget += sl->steps;                                              \
      if constexpr (accounting) assigned -= sl->assigns;                \
      sl->entries -= 1;                                                 \
      end = End::BackwardCall;                                          \
      goto out;                                                         \
    }                                                                   \
    DISPATCH();                                                         \
  } while (false)
#define PRAM_CONTROL_RUN_STEP(name, statement) \
  OP(name) {                                   \
    statement                                  \
    NEXT();                                    \
  }
#define PRAM_CONTROL_RUN_BINARY(name, expression) PRAM_CONTROL_RUN_STEP(name, PRAM_CONTROL_BINARY_STEP(expression))
#define PRAM_CONTROL_RUN_FUSED(name, statement) \
  OP(name) {                                    \
    statement                                   \
    sl = sl->fused_next;                        \
    DISPATCH();                                 \
  }
#define PRAM_CONTROL_RUN_TRANSFER(name, statement) \
  OP(name) {                                       \
    statement                                      \
  }

// A block entered: the budget and the entry test (one unsigned compare
// each for S and B), then its steps taken at once.
enter:
  if (sl->steps > budget ||
      static_cast<uint64_t>(int64_t{Signed(S)}) - sl->control_s_from > sl->control_s_width ||
      static_cast<uint64_t>(int64_t{Signed(B)}) - sl->b_from > sl->b_width) {
    end = End::Enter;
    goto out;
  }
  if constexpr (watching) {
    const BlockSpan& span = run.spans[sl - slots];
    if (!WatchFree(below, int64_t{Signed(S)} + span.touch_lo, int64_t{Signed(S)} + span.touch_hi)) {
      end = End::Enter;
      goto out;
    }
  }
  budget -= sl->steps;
  if constexpr (accounting) assigned += sl->assigns;
  sl->entries += 1;
#if PRAM_THREADED_DISPATCH
  DISPATCH();
  {
#else
  for (;;) {
  dispatch:
    switch (sl->op) {
#endif
    PRAM_CONTROL_STEPS(PRAM_CONTROL_RUN_STEP)
    PRAM_BINARY_OPS(PRAM_CONTROL_RUN_BINARY)
    PRAM_FUSED_STEPS(PRAM_CONTROL_RUN_FUSED)
    PRAM_CONTROL_CALLS_AND_BLOCKS(PRAM_CONTROL_RUN_TRANSFER)
    // ENDPROC enters the return's block itself: its tests of S (in the
    // memory and the bounds) and of the return address, then the block's
    // entry test on the new S and B. Where that fails, the transfer as
    // every other (which leaves the block to the fast loop).
    OP(ENDPROC) {
      if (static_cast<uint64_t>(int64_t{Signed(B)} + 1) > kMemoryWords - 2) FAIL();
      const Word s = B - sl->a - 1;
      const Word to = M[B + 2];
      if (!(watching ? FITS(s, 0, 0, 0) : S_FITS(s)) || to > Word{kHighestP}) FAIL();
      const Word b = M[B + 1];
      const Slot* const r = slots + to;
      S = s;
      B = b;
      if constexpr (!watching) {
        if (r->steps <= budget &&
            static_cast<uint64_t>(int64_t{Signed(s)}) - r->control_s_from <= r->control_s_width &&
            static_cast<uint64_t>(int64_t{Signed(b)}) - r->b_from <= r->b_width) {
          const bool back = r <= sl;
          sl = r;
          if (back && budget <= poll_mark) {
            end = End::BackwardCall;
            goto out;
          }
          budget -= r->steps;
          if constexpr (accounting) assigned += r->assigns;
          r->entries += 1;
          DISPATCH();
        }
      }
      CALL_TO(r);
    }
    PRAM_JOINED_TRANSFERS(PRAM_CONTROL_RUN_TRANSFER)
    OP(TEST_C) {
      PRAM_FUSED_TEST_STEP(sl->c)
      JUMP_TO(t == sl->d ? sl->fused_jump : sl->fused_next);
    }
    OP(TEST_L) {
      PRAM_FUSED_TEST_STEP(M[B + sl->c])
      JUMP_TO(t == sl->d ? sl->fused_jump : sl->fused_next);
    }
    OP(GOTO)
    OP(GOIFZERO) {  // the control processor alone: GOIFZERO always jumps
      JUMP_TO(sl->jump_slot);
    }
    OP(GOIFNOZERO) {
      ENTER_NEXT();
    }
    // The writes, as the fast loop's own handlers make them: the machine's
    // P and S for the instruction, then Step's own; a write that stops the
    // machine (an output error) ends the run after it.
    OP(WRITEINT) {
      if (!FITS(S, 0, 0, -1)) FAIL();
      Machine& m = *run.machine;
      ProcessorRecord& control = m.Proc(kControl);
      control.s = S;
      m.p = m.instruction_address = HERE();
      m.current_processor = kControl;
      ExecWRITEINT(m, &m.code[HERE() + 1]);
      S = control.s;
      WRITTEN();
    }
    OP(WRITESTR) {
      const int64_t words = Signed(sl->a);
      // S - w at 0 or above keeps the first word in memory too.
      if (words < 1 || words > 64 || Signed(S) >= kMemoryWords || !FITS(S - sl->a, 0, 0, 0)) FAIL();
      Machine& m = *run.machine;
      ProcessorRecord& control = m.Proc(kControl);
      control.s = S;
      m.p = m.instruction_address = HERE();
      m.current_processor = kControl;
      ExecWRITESTR(m, &m.code[HERE() + 1]);
      S = control.s;
      WRITTEN();
    }
    // The rest: the fast loop's own.
    OP(DECODE)
    OP(STOPADDRESS)
    OP(BREAKPOINT)
    OP(FALLBACK)
    OP(PUSHPATTERN)
    OP(POPPATTERN)
    OP(COPYTOPS)
    OP(ACTIVE)
    OP(PUSHNAME)
    OP(COMPLEMENT)
    OP(PATTERN)
    OP(OLDPATTERN)
    OP(NESTEDPATTERN)
    OP(VARIABLE)
    OP(VARPARAM) {
      end = End::Dispatch;
      goto out;
    }
#if !PRAM_THREADED_DISPATCH
    default:
      end = End::Dispatch;
      goto out;
    }
#endif
  }

out:
  pending.count = pending_count;
  run.s = S;
  run.b = B;
  run.budget = budget;
  run.assigned = assigned;
  run.sl = sl;
  run.end = end;

#undef DISPATCH
#undef OP
#undef HERE
#undef TOP
#undef MOVE
#undef FAIL
#undef ASSIGNED
#undef FITS
#undef S_FITS
#undef WATCHED
#undef NEXT
#undef ENTER_NEXT
#undef WRITTEN
#undef GO_TO
#undef JUMP_TO
#undef CALL_TO
#undef GO_ON
#undef CALL_ON
#undef PRAM_CONTROL_RUN_STEP
#undef PRAM_CONTROL_RUN_BINARY
#undef PRAM_CONTROL_RUN_FUSED
#undef PRAM_CONTROL_RUN_TRANSFER
}

}  // namespace

void RunControl(ControlRun& run) {
  if (run.watched != nullptr) {
    if (run.accounting) {
      RunControlCounting<true, true>(run);
    } else {
      RunControlCounting<false, true>(run);
    }
  } else if (run.accounting) {
    RunControlCounting<true, false>(run);
  } else {
    RunControlCounting<false, false>(run);
  }
}

}  // namespace pram::fast
