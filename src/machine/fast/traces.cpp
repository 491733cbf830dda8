// Building traces of hot loops (see traces.h).
#include "machine/fast/traces.h"

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>

#include "machine/fast/control_steps.h"
#include "machine/fast/decode.h"
#include "machine/fast/ops.h"
#include "machine/fast_run.h"
#include "platform/interrupt.h"

#if !PRAM_THREADED_DISPATCH && (defined(__GNUC__) || defined(__clang__))
// Each operation keeps its label; the switch reaches it by its case.
#pragma GCC diagnostic ignored "-Wunused-label"
#endif

namespace pram::fast {

namespace {

constexpr int64_t kWords = kMemoryWords;
// A turn of more steps is not traced; nor one that needs more tries of
// its conditionals' sides than this to find its way back to its head.
constexpr std::size_t kLongestTurn = 256;
constexpr int kMostWalks = 32;

// The relations a fused test can have.
#define PRAM_TRACE_RELATIONS(X) \
  X(LESS, <) X(EQUAL, ==) X(GREATER, >) X(NOTEQUAL, !=) X(NOTLESS, >=) X(NOTGREATER, <=)

// The operations of a trace's copies (their Slot::op): the control
// processor's steps of control_steps.h, then the traces' own: a DO or
// NOTDO and a fused test that go on in the trace on one side (d) and leave
// it on the other (for fused_jump), and the end of a turn (one that leaves
// S where it found it, or one that moves it).
enum TraceOp : uint16_t {
#define PRAM_TRACE_ENUM(name, ...) T_##name,
  PRAM_CONTROL_STEPS(PRAM_TRACE_ENUM) PRAM_BINARY_OPS(PRAM_TRACE_ENUM) PRAM_FUSED_STEPS(PRAM_TRACE_ENUM)
#undef PRAM_TRACE_ENUM
  T_DO,
#define PRAM_TRACE_TEST_ENUM(name, relation) T_TEST_C_##name, T_TEST_L_##name,
  PRAM_TRACE_RELATIONS(PRAM_TRACE_TEST_ENUM)
#undef PRAM_TRACE_TEST_ENUM
  T_END, T_END_MOVED
};

// A fused test's copy by its relation (the mask of decode.cpp's Fuse:
// bit 0 less, 1 equal, 2 greater) and its second value's kind.
uint16_t TestOpOf(const Slot& slot) {
  const bool constant = slot.op == F_TEST_C;
  switch (slot.b) {
#define PRAM_TRACE_TEST_CASE(name, relation)                                                      \
  case Word{(0 relation 1 ? 1u : 0u) | (0 relation 0 ? 2u : 0u) | (1 relation 0 ? 4u : 0u)}: \
    return constant ? T_TEST_C_##name : T_TEST_L_##name;
    PRAM_TRACE_RELATIONS(PRAM_TRACE_TEST_CASE)
#undef PRAM_TRACE_TEST_CASE
    default: return T_END;  // no relation: no trace (WalkTurn)
  }
}

// The copy's operation for a step of control_steps.h.
uint16_t TraceOpOf(uint16_t op) {
  switch (op) {
#define PRAM_TRACE_CASE(name, ...) \
  case F_##name:                   \
    return T_##name;
    PRAM_CONTROL_STEPS(PRAM_TRACE_CASE)
    PRAM_BINARY_OPS(PRAM_TRACE_CASE)
    PRAM_FUSED_STEPS(PRAM_TRACE_CASE)
#undef PRAM_TRACE_CASE
    default: return T_END;
  }
}

// How an operation that runs in a trace as it is moves S, or nothing for
// the others.
std::optional<int64_t> StraightMove(const Slot& slot) {
  switch (slot.op) {
    case F_CONSTANT:
    case F_LOCALVAR:
    case F_LOCALVALUE:
    case F_GLOBALVAR:
    case F_GLOBALVALUE:
    case F_PUSH_ADD:
    case F_PUSH_SUB: return 1;
    case F_SIMPLEVALUE:
    case F_MINUS:
    case F_FIELD:
    case F_NOT1:
    case F_SETCONST:
    case F_GLOBAL_ADD:
    case F_GLOBAL_SUB:
    case F_INCR_ADD:
    case F_INCR_SUB:
    case F_ADDVARS: return 0;
    case F_SIMPLEASSIGN: return -2;
    case F_ADD:
    case F_SUBTRACT:
    case F_MULTIPLY:
    case F_EQUAL1:
    case F_NOTEQUAL1:
    case F_LESS1:
    case F_GREATER1:
    case F_NOTLESS1:
    case F_NOTGREATER1:
    case F_AND1:
    case F_OR1:
    case F_XOR1:
    case F_SHL1:
    case F_SHR1:
    case F_DIVIDE:
    case F_MODULO:
    case F_INDEX: return -1;
    case F_FREE: return -int64_t{Signed(slot.a)};
    default: return std::nullopt;
  }
}

bool Fused(const Slot& slot) { return slot.fused_words != 0 && slot.op != slot.plain_op; }

// One walk of a turn from the head: each conditional met takes its first
// side (the one that goes to the head, else the one it falls through to)
// unless flipped. met: the conditionals it met. True when the walk came
// back to the head; trace then holds the turn, not yet linked. stopped:
// the walk met a stop patched in for the present run.
bool WalkTurn(const Machine& m, DecodedCode& decoded, Word head, const std::vector<uint8_t>& flips,
              Trace& trace, std::size_t& met, bool& stopped) {
  Slot* const slots = decoded.slots.data();
  const auto address = [slots](const Slot* slot) { return static_cast<Word>(slot - slots); };
  trace = Trace{};
  trace.head = head;
  met = 0;
  // S here less S at the head; the entry ranges of S and B at the head.
  int64_t delta = 0;
  int64_t s_lo = INT64_MIN / 4, s_hi = INT64_MAX / 4, b_lo = INT64_MIN / 4, b_hi = INT64_MAX / 4;
  int64_t touch_lo = BlockSpan::kNone, touch_hi = -BlockSpan::kNone;
  // (A slot that admits every S has the widest ranges: kept far inside
  // int64_t, as delta is, for the sums.)
  const auto narrow_s = [&](int64_t lo, int64_t hi) {
    constexpr int64_t kFar = BlockSpan::kNone;
    s_lo = std::max(s_lo, std::max(lo, -kFar) - delta);
    s_hi = std::min(s_hi, std::min(hi, kFar) - delta);
  };
  // The steps of the operation at `at` (each instruction a fused one covers).
  const auto add_steps = [&](Word at) {
    const Slot& slot = slots[at];
    const Word end = at + (Fused(slot) ? slot.fused_words : 1);
    for (Word a = at; a < end; a = slots[a].next) {
      trace.step_ps.push_back(a);
      trace.step_opcodes.push_back(slots[a].code_op);
    }
    if (trace.steps_through.size() < trace.origins.size()) {
      trace.steps_through.push_back(static_cast<uint32_t>(trace.step_ps.size()));
    }
  };
  const auto copy = [&](Word at, uint16_t op) -> Slot& {
    // S in the memory before every copy (RunTurns keeps it as a pointer).
    narrow_s(0, kWords - 1);
    trace.origins.push_back(at);
    trace.steps_before.push_back(static_cast<uint32_t>(trace.step_ps.size()));
    trace.assigns_before.push_back(static_cast<uint32_t>(trace.assignment_ps.size()));
    trace.slots.push_back(slots[at]);
    trace.slots.back().op = op;
    return trace.slots.back();
  };
  Word at = head;
  bool block_start = true;
  while (trace.step_ps.size() <= kLongestTurn) {
    if (slots[at].op == F_DECODE) DecodeBlock(m, decoded, at);
    const Slot& slot = slots[at];
    if (block_start) {
      // The loop would enter a block here: its entry test, at S + delta.
      narrow_s(slot.control_s_min, slot.control_s_max);
      b_lo = std::max(b_lo, slot.b_min);
      b_hi = std::min(b_hi, slot.b_max);
      const BlockSpan& span = decoded.spans[at];
      if (span.touch_lo <= span.touch_hi) {
        touch_lo = std::min(touch_lo, delta + span.touch_lo);
        touch_hi = std::max(touch_hi, delta + span.touch_hi);
      }
      block_start = false;
    }
    if (const std::optional<int64_t> moved = StraightMove(slot)) {
      copy(at, TraceOpOf(slot.op));
      if (slot.op == F_SIMPLEASSIGN) trace.assignment_ps.push_back(at);
      if (slot.op == F_SETCONST || slot.op == F_INCR_ADD || slot.op == F_INCR_SUB || slot.op == F_ADDVARS ||
          slot.op == F_GLOBAL_ADD || slot.op == F_GLOBAL_SUB) {
        trace.assignment_ps.push_back(slot.d);
      }
      add_steps(at);
      delta += *moved;
      at = address(Fused(slot) ? slot.fused_next : slot.next_slot);
      continue;
    }
    // A transfer of control: the next slot begins a block; a backward one
    // to another address than the head ends the walk.
    Word to = 0;
    switch (slot.op) {
      case F_GOTO:
      case F_GOTO_ON:
      case F_GOIFZERO:  // the control processor alone: GOIFZERO always jumps
        add_steps(at);
        to = address(slot.jump_slot);
        break;
      case F_GOIFNOZERO:
        add_steps(at);
        to = address(slot.next_slot);
        break;
      case F_DO:
      case F_NOTDO:
      case F_TEST_C:
      case F_TEST_L: {
        const bool test = slot.op == F_TEST_C || slot.op == F_TEST_L;
        const Slot* const jump = test ? slot.fused_jump : slot.jump_slot;
        const Slot* const stay = test ? slot.fused_next : slot.next_slot;
        bool jumps = jump == slots + head;
        if (met < flips.size() && flips[met] != 0) jumps = !jumps;
        ++met;
        if (!test) {
          // DO's own test: its stack word in the memory, S after it in the bounds.
          narrow_s(0, kWords - 1);
          narrow_s(int64_t{m.control_stack_low} + 1, int64_t{m.control_stack_high} + 1);
        }
        const uint16_t op = test ? TestOpOf(slot) : uint16_t{T_DO};
        if (op == T_END) return false;
        Slot& branch = copy(at, op);
        // The copy goes on in the trace when (DO) the popped word's being
        // zero, or (a test) its truth value, is d; else it leaves to fused_jump.
        if (test) {
          branch.d = jumps ? slot.d : 1 - slot.d;
        } else {
          const bool jumps_on_zero = slot.op == F_DO;
          branch.d = jumps == jumps_on_zero ? 1 : 0;
        }
        branch.fused_jump = jumps ? stay : jump;
        add_steps(at);
        if (!test) delta -= 1;
        to = address(jumps ? jump : stay);
        break;
      }
      case F_STOPADDRESS:
      case F_BREAKPOINT: stopped = true; return false;
      default: return false;
    }
    block_start = true;
    if (to == head) {
      trace.s_moved = delta;
      copy(head, delta == 0 ? T_END : T_END_MOVED);
      trace.steps_through.push_back(static_cast<uint32_t>(trace.step_ps.size()));
      if (s_lo > s_hi || b_lo > b_hi) return false;
      trace.s_from = static_cast<uint64_t>(s_lo);
      trace.s_width = static_cast<uint64_t>(s_hi) - static_cast<uint64_t>(s_lo);
      trace.b_from = static_cast<uint64_t>(b_lo);
      trace.b_width = static_cast<uint64_t>(b_hi) - static_cast<uint64_t>(b_lo);
      if (touch_lo <= touch_hi) {
        trace.touch_lo = touch_lo;
        trace.touch_hi = touch_hi;
      }
      return true;
    }
    if (to <= at) return false;
    at = to;
  }
  return false;
}

}  // namespace

TraceMode& TraceModeInForce() {
  static TraceMode mode = [] {
    const char* forced = std::getenv("PRAM_FAST_TRACES");
    const std::string name = forced != nullptr ? forced : "";
    if (name == "off") return TraceMode::Off;
    if (name == "on") return TraceMode::Eager;
    return TraceMode::Hot;
  }();
  return mode;
}

bool BuildTrace(const Machine& m, DecodedCode& decoded, Word head) {
  Slot& head_slot = decoded.slots[head];
  head_slot.trace = Slot::kUntraceable;
  bool stopped = false;
  // Tries the sides of the conditionals in turn, the last one met first,
  // until a walk comes back to the head.
  std::vector<uint8_t> flips;
  Trace trace;
  for (int walk = 0; walk < kMostWalks; ++walk) {
    std::size_t met = 0;
    if (WalkTurn(m, decoded, head, flips, trace, met, stopped)) {
      // Each copy's next slot is the copy after it.
      for (std::size_t i = 0; i + 1 < trace.slots.size(); ++i) {
        trace.slots[i].next_slot = trace.slots[i].fused_next = &trace.slots[i + 1];
      }
      trace.steps = static_cast<uint32_t>(trace.step_ps.size());
      trace.assigns = static_cast<uint32_t>(trace.assignment_ps.size());
      trace.left_after.assign(trace.steps, 0);
      decoded.traces.push_back(std::move(trace));
      head_slot.trace = static_cast<uint32_t>(decoded.traces.size());
      return true;
    }
    flips.resize(met, 0);
    while (!flips.empty() && flips.back() != 0) flips.pop_back();
    if (flips.empty()) break;
    flips.back() = 1;
  }
  // A turn that meets a stop of this run may be traced in a later one.
  if (stopped) {
    head_slot.trace = 0;
    head_slot.heat = 0;
  }
  return false;
}

// The turns' loop: the copies' operations over a few registers of its
// own (S, B, the memory, the budget, the slot), the same steps as the fast
// loop's handlers (control_steps.h), threaded where the compiler can.
// (GCC would merge the handlers' like tails into one, a jump more each.)
template <bool watching>
#if defined(__GNUC__) && !defined(__clang__)
__attribute__((optimize("no-crossjumping")))
#endif
void RunTurnsWatching(const Trace& trace, Word* const memory, const uint64_t poll_mark, TraceRun& run) {
  Word* const M = memory;
  [[maybe_unused]] const uint8_t* const watched = run.watched;
  [[maybe_unused]] const uint32_t* const below = run.watched_below;
  // Watching: no watched word among the turn's stack words from S.
  const auto watch_free = [&](int64_t s) {
    if constexpr (!watching) return true;
    if (trace.touch_lo > trace.touch_hi) return true;
    return WatchFree(below, s + trace.touch_lo, s + trace.touch_hi);
  };
  // S as a pointer into the memory while the turns run (every copy's test
  // has S in the memory), for the stack words' addresses.
  Word* sp = nullptr;
  const Word B = run.b;
  uint64_t budget = run.budget;
  const Slot* const first = trace.slots.data();
  const Slot* sl = first;
  using End = TraceRun::End;
  End end = End::Refused;
  // Each turn's one test: the budget, S and B (one unsigned compare each).
  const auto admitted = [&](Word S) {
    return trace.steps <= budget && static_cast<uint64_t>(int64_t{Signed(S)}) - trace.s_from <= trace.s_width &&
           static_cast<uint64_t>(int64_t{Signed(B)}) - trace.b_from <= trace.b_width && watch_free(Signed(S));
  };
  const uint64_t budget_floor = std::max<uint64_t>(poll_mark, trace.steps - 1);
#if PRAM_THREADED_DISPATCH
#define PRAM_TRACE_LABEL(name, ...) &&L_##name,
  static const void* const labels[] = {PRAM_CONTROL_STEPS(PRAM_TRACE_LABEL) PRAM_BINARY_OPS(PRAM_TRACE_LABEL)
                                           PRAM_FUSED_STEPS(PRAM_TRACE_LABEL) &&L_DO,
#define PRAM_TRACE_TEST_LABEL(name, relation) &&L_TEST_C_##name, &&L_TEST_L_##name,
                                       PRAM_TRACE_RELATIONS(PRAM_TRACE_TEST_LABEL)
#undef PRAM_TRACE_TEST_LABEL
                                           &&L_END,
                                           &&L_END_MOVED};
#undef PRAM_TRACE_LABEL
#define DISPATCH() goto* labels[sl->op]
#define OP(name) L_##name:
#else
#define DISPATCH() goto dispatch
#define OP(name) \
  case T_##name: \
  L_##name:
#endif
#define NEXT() \
  do {         \
    ++sl;      \
    DISPATCH(); \
  } while (false)
#define FAIL()          \
  do {                  \
    end = End::Failed;  \
    goto left;          \
  } while (false)
#define ASSIGNED(p)
#define WATCHED(a) (watching && watched[(a)] != 0)
#define TOP(k) sp[k]
#define MOVE(n) sp += (n)
#define PRAM_TRACE_STEP(name, statement) \
  OP(name) {                             \
    statement                            \
    NEXT();                              \
  }
#define PRAM_TRACE_BINARY(name, expression) PRAM_TRACE_STEP(name, PRAM_CONTROL_BINARY_STEP(expression))
// A fused test's steps (as PRAM_FUSED_TEST_STEP) for one relation.
#define PRAM_TRACE_TEST(name, second, relation)              \
  OP(name) {                                                 \
    const Word x = M[B + sl->a];                             \
    TOP(1) = x;                                              \
    const Word y = (second);                                 \
    TOP(2) = y;                                              \
    const Word t = Word{Signed(x) relation Signed(y)};       \
    TOP(1) = t;                                              \
    if (t == sl->d) NEXT();                                  \
    end = End::Side;                                         \
    goto left;                                               \
  }
#define PRAM_TRACE_TESTS(name, relation)                  \
  PRAM_TRACE_TEST(TEST_C_##name, sl->c, relation)         \
  PRAM_TRACE_TEST(TEST_L_##name, M[B + sl->c], relation)
  if (!admitted(run.s)) return;
  sp = M + run.s;
  budget -= trace.steps;
#if PRAM_THREADED_DISPATCH
  DISPATCH();
  {
#else
  for (;;) {
  dispatch:
    switch (sl->op) {
#endif
      PRAM_CONTROL_STEPS(PRAM_TRACE_STEP)
      PRAM_BINARY_OPS(PRAM_TRACE_BINARY)
      PRAM_FUSED_STEPS(PRAM_TRACE_STEP)
      OP(DO) {
        const Word v = TOP(0);
        MOVE(-1);
        if (Word{v == 0} == sl->d) NEXT();
        end = End::Side;
        goto left;
      }
      PRAM_TRACE_RELATIONS(PRAM_TRACE_TESTS)
      // The next turn's test: B stands, and S too where a turn leaves it
      // as it found it; one compare for the budget and the poll's mark.
      // (The whole turns follow from the budget taken.)
      OP(END_MOVED) {
        if (static_cast<uint64_t>(sp - M) - trace.s_from > trace.s_width || !watch_free(sp - M)) {
          sl = first;
          goto between;
        }
      }
#if !PRAM_THREADED_DISPATCH
        [[fallthrough]];
#endif
      OP(END) {
        sl = first;
        if (budget > budget_floor && !InterruptRequested()) {
          budget -= trace.steps;
          DISPATCH();
        }
        if (budget <= poll_mark) {
          end = End::Poll;
        } else if (InterruptRequested()) {
          end = End::Interrupt;
        }
        goto between;
      }
#if !PRAM_THREADED_DISPATCH
      default: goto between;  // a trace holds no other operation (WalkTurn)
    }
#endif
  }
#undef DISPATCH
#undef OP
#undef NEXT
#undef FAIL
#undef ASSIGNED
#undef WATCHED
#undef TOP
#undef MOVE
#undef PRAM_TRACE_STEP
#undef PRAM_TRACE_BINARY
#undef PRAM_TRACE_TEST
#undef PRAM_TRACE_TESTS
between:
  run.at = 0;
  run.end = end;
  run.s = static_cast<Word>(sp - M);
  run.turns = (run.budget - budget) / trace.steps;
  run.budget = budget;
  return;
left:
  run.at = static_cast<uint32_t>(sl - first);
  run.end = end;
  run.s = static_cast<Word>(sp - M);
  run.turns = (run.budget - budget) / trace.steps - 1;  // the one left is no whole turn
  run.budget = budget;
}

void RunTurns(const Trace& trace, Word* const memory, const uint64_t poll_mark, TraceRun& run) {
  if (run.watched != nullptr) {
    RunTurnsWatching<true>(trace, memory, poll_mark, run);
  } else {
    RunTurnsWatching<false>(trace, memory, poll_mark, run);
  }
}

void BlockTracesAtStops(DecodedCode& decoded, const std::vector<uint8_t>* breakpoints, int64_t stop) {
  for (Trace& trace : decoded.traces) {
    trace.blocked = std::any_of(trace.step_ps.begin(), trace.step_ps.end(), [&](Word p) {
      return Signed(p) == stop || (breakpoints != nullptr && (*breakpoints)[p] != 0);
    });
  }
}

void CountTraceSteps(Machine& m, DecodedCode& decoded) {
  for (Trace& trace : decoded.traces) {
    if (trace.entries == 0) continue;
    uint64_t ran = trace.entries;
    for (std::size_t k = 0; k < trace.steps; ++k) {
      // Turns that left after k steps ran no step from the k-th on.
      ran -= trace.left_after[k];
      trace.left_after[k] = 0;
      const uint8_t opcode = trace.step_opcodes[k];
      if (opcode < RunStatistics::kOpcodes) m.run_statistics.executed[opcode] += ran;
    }
    trace.entries = 0;
  }
}

void DropTraces(DecodedCode& decoded) {
  for (const Trace& trace : decoded.traces) decoded.slots[trace.head].trace = 0;
  decoded.traces.clear();
}

}  // namespace pram::fast
