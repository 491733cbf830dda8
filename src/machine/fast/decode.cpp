// Decoding code memory into slots and blocks (see decode.h).
#include "machine/fast/decode.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "machine/fast/ops.h"
#include "machine/fast/traces.h"
#include "machine/instruction_table.h"

namespace pram::fast {

namespace {

constexpr Word kWords = kMemoryWords;
constexpr int64_t kNone = BlockSpan::kNone;
// The deepest static chain VARIABLE and VARPARAM follow in the fast loop.
constexpr int32_t kDeepestChain = 8;

// One instruction's reach on its executing processor, relative to S and B
// before it.
struct Effect {
  bool ends_block = true;
  bool assign = false;
  int64_t touch_lo = kNone, touch_hi = -kNone;  // stack words read or written
  int64_t after = 0;                            // S after - S before
  int64_t b_lo = kNone, b_hi = -kNone;          // frame words read, from B
  int64_t target = -1;                          // a jump's target
};


Effect Stack(int64_t lo, int64_t hi, int64_t after) {
  Effect e;
  e.ends_block = false;
  e.touch_lo = lo;
  e.touch_hi = hi;
  e.after = after;
  return e;
}

Effect Frame(Effect e, int64_t offset) {
  e.b_lo = std::min(e.b_lo, offset);
  e.b_hi = std::max(e.b_hi, offset);
  return e;
}

// Decodes the instruction at address into slot and tells its effect.
Effect Decode(const Machine& m, Word address, Slot& slot) {
  slot = Slot{};
  slot.op = F_FALLBACK;
  const Effect fallback;
  const Word word = m.code[address];
  if (!ValidOpcodeWord(word)) return fallback;
  const int length = Info(static_cast<int>(word)).length;
  if (address + static_cast<Word>(length) > kWords) return fallback;
  const Word* o = &m.code[address + 1];
  const int64_t here = address;
  const int64_t next = here + length;
  const int32_t n = length > 1 ? Signed(o[0]) : 0;
  auto data = [&](FastOp op, Effect e) {
    if (!InP(next)) return fallback;
    slot.op = op;
    slot.next = static_cast<uint16_t>(next);
    return e;
  };
  auto jump = [&](FastOp op, int64_t target, bool falls_through) {
    if (!InP(target) || (falls_through && !InP(next))) return fallback;
    slot.op = op;
    slot.next = static_cast<uint16_t>(next);
    slot.c = static_cast<Word>(target);
    Effect e;
    e.target = target;
    return e;
  };
  const Effect push = Stack(1, 1, 1);
  const Effect binary = Stack(-1, 0, -1);
  const Effect in_place = Stack(0, 0, 0);
  switch (static_cast<Opcode>(word)) {
    case Opcode::CONSTANT: slot.a = o[0]; return data(F_CONSTANT, push);
    case Opcode::LOCALVAR: slot.a = o[0]; return data(F_LOCALVAR, push);
    case Opcode::LOCALVALUE: slot.a = o[0]; return data(F_LOCALVALUE, Frame(push, n));
    case Opcode::GLOBALVAR: slot.a = o[0]; return data(F_GLOBALVAR, Frame(push, 0));
    case Opcode::GLOBALVALUE: slot.a = o[0]; return data(F_GLOBALVALUE, Frame(push, 0));
    // Levels 0 and 1 of the static chain are B and M[B].
    // Deeper levels: the links from M[B] on, each tested by the step (slot b
    // the level); a long chain goes to Step.
    case Opcode::VARIABLE:
      slot.a = o[1];
      slot.b = static_cast<Word>(n);
      if (n <= 0) return data(F_LOCALVAR, push);
      if (n == 1) return data(F_GLOBALVAR, Frame(push, 0));
      if (n <= kDeepestChain) return data(F_VARIABLE, Frame(push, 0));
      return fallback;
    case Opcode::VARPARAM:
      slot.a = o[1];
      slot.b = static_cast<Word>(n);
      if (n <= 0) return data(F_LOCALVALUE, Frame(push, Signed(o[1])));
      if (n == 1) return data(F_GLOBALVALUE, Frame(push, 0));
      if (n <= kDeepestChain) return data(F_VARPARAM, Frame(push, 0));
      return fallback;
    case Opcode::SIMPLEVALUE: return data(F_SIMPLEVALUE, in_place);
    case Opcode::SIMPLEASSIGN: {
      Effect e = Stack(-1, 0, -2);
      e.assign = true;
      return data(F_SIMPLEASSIGN, e);
    }
    case Opcode::ADD: return data(F_ADD, binary);
    case Opcode::SUBTRACT: return data(F_SUBTRACT, binary);
    case Opcode::MULTIPLY: return data(F_MULTIPLY, binary);
    case Opcode::DIVIDE: return data(F_DIVIDE, binary);
    case Opcode::MODULO: return data(F_MODULO, binary);
    case Opcode::MINUS: return data(F_MINUS, in_place);
    case Opcode::FIELD: slot.a = o[0]; return data(F_FIELD, in_place);
    case Opcode::FREE:
      if (n < -kMemoryWords || n > kMemoryWords) return fallback;
      slot.a = o[0];
      return data(F_FREE, Stack(kNone, -kNone, -int64_t{n}));
    case Opcode::INDEX:
      slot.a = o[0];
      slot.b = o[1];
      slot.c = o[2];
      return data(F_INDEX, binary);
#define PRAM_ONE_WORD(name, fast)                              \
  case Opcode::name:                                         \
    return n == 1 ? data(fast, name##_EFFECT) : fallback;
#define EQUAL_EFFECT binary
#define NOTEQUAL_EFFECT binary
#define LESS_EFFECT binary
#define GREATER_EFFECT binary
#define NOTLESS_EFFECT binary
#define NOTGREATER_EFFECT binary
#define AND_EFFECT binary
#define OR_EFFECT binary
#define XOR_EFFECT binary
#define SHL_EFFECT binary
#define SHR_EFFECT binary
#define NOT_EFFECT in_place
      PRAM_ONE_WORD(EQUAL, F_EQUAL1)
      PRAM_ONE_WORD(NOTEQUAL, F_NOTEQUAL1)
      PRAM_ONE_WORD(LESS, F_LESS1)
      PRAM_ONE_WORD(GREATER, F_GREATER1)
      PRAM_ONE_WORD(NOTLESS, F_NOTLESS1)
      PRAM_ONE_WORD(NOTGREATER, F_NOTGREATER1)
      PRAM_ONE_WORD(AND, F_AND1)
      PRAM_ONE_WORD(OR, F_OR1)
      PRAM_ONE_WORD(XOR, F_XOR1)
      PRAM_ONE_WORD(SHL, F_SHL1)
      PRAM_ONE_WORD(SHR, F_SHR1)
      PRAM_ONE_WORD(NOT, F_NOT1)
#undef PRAM_ONE_WORD
    case Opcode::DO: return jump(F_DO, here + n, true);
    case Opcode::NOTDO: return jump(F_NOTDO, here + n, true);
    case Opcode::GOIFZERO: return jump(F_GOIFZERO, here + n, true);
    case Opcode::GOIFNOZERO: return jump(F_GOIFNOZERO, here + n, true);
    case Opcode::GOTO:
      if (n == 0) return fallback;
      return jump(F_GOTO, here + n, false);
    case Opcode::PUSHPATTERN: return jump(F_PUSHPATTERN, next, false);
    case Opcode::POPPATTERN: return jump(F_POPPATTERN, next, false);
    case Opcode::COPYTOPS: return jump(F_COPYTOPS, next, false);
    case Opcode::ACTIVE: return jump(F_ACTIVE, next, false);
    case Opcode::COMPLEMENT: return jump(F_COMPLEMENT, next, false);
    case Opcode::OLDPATTERN: return jump(F_OLDPATTERN, next, false);
    case Opcode::PATTERN: return jump(F_PATTERN, here + n, true);
    case Opcode::NESTEDPATTERN: return jump(F_NESTEDPATTERN, here + n, true);
    // With processors active a push of each one's N; the control
    // processor's PUSHNAME goes to Step, which reports it.
    case Opcode::PUSHNAME: slot.a = o[0]; return data(F_PUSHNAME, push);
    case Opcode::PROCCALL:
      if (n > 1) return fallback;
      slot.a = static_cast<Word>(n <= 0 ? 0 : 1);
      return jump(F_PROCCALL, here + Signed(o[1]), false);
    case Opcode::GLOBALCALL: return jump(F_GLOBALCALL, here + n, false);
    case Opcode::PROCEDURE:
      slot.a = o[0];
      return jump(F_PROCEDURE, here + Signed(o[1]), false);
    case Opcode::ENDPROC: slot.a = o[0]; return jump(F_ENDPROC, next, false);
    case Opcode::NEWBLOCK: slot.a = o[0]; return jump(F_NEWBLOCK, next, false);
    case Opcode::ENDBLOCK: return jump(F_ENDBLOCK, next, false);
    case Opcode::WRITEINT: return jump(F_WRITEINT, next, false);
    case Opcode::WRITESTR:
      slot.a = o[0];
      slot.b = o[1];
      return jump(F_WRITESTR, next, false);
    default: return fallback;
  }
}

}  // namespace

// The control processor's entry test: S and B each inside its range by one
// unsigned compare. An empty range starts above every S and B.
void SetControlTest(Slot& slot) {
  auto set = [](int64_t min, int64_t max, uint64_t& from, uint64_t& width) {
    from = min <= max ? static_cast<uint64_t>(min) : uint64_t{1} << 62;
    width = min <= max ? static_cast<uint64_t>(max) - static_cast<uint64_t>(min) : 0;
  };
  set(slot.control_s_min, slot.control_s_max, slot.control_s_from, slot.control_s_width);
  set(slot.b_min, slot.b_max, slot.b_from, slot.b_width);
}

// The ranges of S and B a block's entry test admits, for the stack bounds.
void SetEntryRanges(Slot& slot, const BlockSpan& span, int16_t low, int16_t high) {
  constexpr int64_t kTop = kMemoryWords - 1;
  slot.elemental_s_min = -span.touch_lo;
  slot.elemental_s_max = kTop - span.touch_hi;
  slot.control_s_min = std::max(slot.elemental_s_min, int64_t{low} - span.after_lo);
  slot.control_s_max = std::min(slot.elemental_s_max, int64_t{high} - span.after_hi);
  slot.b_min = -span.b_lo;
  slot.b_max = kTop - span.b_hi;
  SetControlTest(slot);
}

namespace {

// Fused operations: sequences the examples and the compiler's templates
// emit most, run as one operation that still writes every word its steps
// write, in their order. A fused assignment's address is the frame word
// B + a: it returns it, for the block's entry test to cover.
constexpr Word kCompareMask[] = {1, 2, 4, 5, 6, 3};  // less, equal, greater bits
int CompareIndex(uint16_t op) {
  switch (op) {
    case F_LESS1: return 0;
    case F_EQUAL1: return 1;
    case F_GREATER1: return 2;
    case F_NOTEQUAL1: return 3;
    case F_NOTLESS1: return 4;
    case F_NOTGREATER1: return 5;
    default: return -1;
  }
}

std::optional<int64_t> Fuse(const Machine& m, DecodedCode& decoded, Slot& slot) {
  // The slots that follow within the block (the block's last one included).
  const Slot* following[4] = {};
  const Slot* at = &slot;
  for (const Slot*& next : following) {
    if (at->steps <= 1) break;
    next = at = at->next_slot;
  }
  static const Slot kNothing;
  const Slot* s1 = following[0] ? following[0] : &kNothing;
  const Slot* s2 = following[1] ? following[1] : &kNothing;
  const Slot* s3 = following[2] ? following[2] : &kNothing;
  const Slot* s4 = following[3] ? following[3] : &kNothing;
  const Word start = static_cast<Word>(&slot - decoded.slots.data());
  auto fuse = [&](FastOp op, const Slot* last, const Slot* after) {
    slot.op = op;
    slot.fused_words = static_cast<uint16_t>(static_cast<Word>(last - decoded.slots.data()) - start + 1);
    slot.d = static_cast<Word>(last - decoded.slots.data());
    slot.fused_next = after;
  };
  (void)m;
  // Each slot of a sequence is a non-final instruction of the same block,
  // so its next slot lies within code memory.
  if (slot.op == F_LOCALVAR && s1->plain_op == F_CONSTANT && s1->steps > 1 &&
      s2->plain_op == F_SIMPLEASSIGN) {
    slot.c = s1->a;
    fuse(F_SETCONST, s2, s2->next_slot);
    return Signed(slot.a);
  }
  if (slot.op == F_LOCALVAR && s1->plain_op == F_LOCALVALUE && s2->plain_op == F_CONSTANT &&
      (s3->plain_op == F_ADD || s3->plain_op == F_SUBTRACT) && s4->plain_op == F_SIMPLEASSIGN &&
      s1->steps > 1 && s2->steps > 1 && s3->steps > 1) {
    slot.b = s1->a;
    slot.c = s2->a;
    fuse(s3->plain_op == F_ADD ? F_INCR_ADD : F_INCR_SUB, s4, s4->next_slot);
    return Signed(slot.a);
  }
  if (slot.op == F_LOCALVAR && s1->plain_op == F_LOCALVALUE && s2->plain_op == F_LOCALVALUE &&
      s3->plain_op == F_ADD && s4->plain_op == F_SIMPLEASSIGN && s1->steps > 1 && s2->steps > 1 &&
      s3->steps > 1) {
    slot.b = s1->a;
    slot.c = s2->a;
    fuse(F_ADDVARS, s4, s4->next_slot);
    return Signed(slot.a);
  }
  if (slot.op == F_GLOBALVAR && s1->plain_op == F_GLOBALVALUE && s1->a == slot.a &&
      (s2->plain_op == F_CONSTANT || s2->plain_op == F_LOCALVALUE) &&
      (s3->plain_op == F_ADD || s3->plain_op == F_SUBTRACT) && s4->plain_op == F_SIMPLEASSIGN && s1->steps > 1 &&
      s2->steps > 1 && s3->steps > 1) {
    slot.b = s2->a;
    slot.c = s2->plain_op == F_LOCALVALUE ? 1 : 0;
    fuse(s3->plain_op == F_ADD ? F_GLOBAL_ADD : F_GLOBAL_SUB, s4, s4->next_slot);
    return std::nullopt;
  }
  // An argument computed and pushed, then a GLOBALCALL joined with its
  // procedure: one operation that goes on at the procedure.
  if (slot.op == F_LOCALVALUE && s1->plain_op == F_CONSTANT &&
      (s2->plain_op == F_ADD || s2->plain_op == F_SUBTRACT) && s3->plain_op == F_GLOBALCALL_ON &&
      s1->steps > 1 && s2->steps > 1) {
    slot.c = s1->a;
    slot.b = s3->next;
    fuse(s2->plain_op == F_ADD ? F_PUSH_ADD_CALL : F_PUSH_SUB_CALL, s3, s3->jump_slot);
    return std::nullopt;
  }
  if (slot.op == F_LOCALVALUE && s1->plain_op == F_CONSTANT &&
      (s2->plain_op == F_ADD || s2->plain_op == F_SUBTRACT) && s1->steps > 1 && s2->steps > 1) {
    slot.c = s1->a;
    fuse(s2->plain_op == F_ADD ? F_PUSH_ADD : F_PUSH_SUB, s2, s2->next_slot);
    return std::nullopt;
  }
  if (slot.op == F_LOCALVALUE && (s1->plain_op == F_CONSTANT || s1->plain_op == F_LOCALVALUE) &&
      CompareIndex(s2->plain_op) >= 0 && (s3->plain_op == F_DO || s3->plain_op == F_NOTDO) &&
      s1->steps > 1 && s2->steps > 1) {
    const bool constant = s1->plain_op == F_CONSTANT;
    slot.c = s1->a;
    slot.b = kCompareMask[CompareIndex(s2->plain_op)];
    fuse(constant ? F_TEST_C : F_TEST_L, s3, s3->next_slot);
    slot.d = s3->plain_op == F_DO ? 0 : 1;  // jump when the truth value is this
    slot.fused_jump = s3->jump_slot;
    return std::nullopt;
  }
  return std::nullopt;
}

// Joining. A PROCEDURE, a call and a GOTO end no block when the block at
// their target is linked already: it goes on there, under the one entry
// test of the block they are in, so that a call's frame, the procedure's S
// and the first block of its body take one test, and a GOTO over an else
// part none of its own. A PROCEDURE and a GOTO join only a target ahead of
// them (a joined transfer does not poll); a call polls when it goes
// backward (control_steps.h).
bool Joinable(uint16_t op) { return op == F_PROCEDURE || op == F_PROCCALL || op == F_GLOBALCALL || op == F_GOTO; }

uint16_t JoinedOp(uint16_t op) {
  switch (op) {
    case F_PROCEDURE: return F_PROCEDURE_ON;
    case F_PROCCALL: return F_PROCCALL_ON;
    case F_GOTO: return F_GOTO_ON;
    default: return F_GLOBALCALL_ON;
  }
}

// The reach of a joined transfer and the rest of the block from its
// target on (to: the target's reach), relative to S and B before it.
BlockSpan JoinedSpan(uint16_t op, const Slot& slot, const BlockSpan& to) {
  BlockSpan span;
  if (op == F_GOTO) {
    // S and B stay.
    span = to;
    span.after_lo = std::min<int64_t>(0, to.after_lo);
    span.after_hi = std::max<int64_t>(0, to.after_hi);
    return span;
  }
  if (op == F_PROCEDURE) {
    // S + a in the memory and the stack's bounds; B stays.
    const int64_t a = Signed(slot.a);
    span.touch_lo = std::min(a, a + to.touch_lo);
    span.touch_hi = std::max(a, a + to.touch_hi);
    span.after_lo = std::min(a, a + to.after_lo);
    span.after_hi = std::max(a, a + to.after_hi);
    span.b_lo = to.b_lo;
    span.b_hi = to.b_hi;
    return span;
  }
  // The frame S + 1 .. S + 3, S + 3 in the stack's bounds, the caller's
  // link M[B] read (GLOBALCALL, PROCCALL at level 1); from then on B is
  // S + 1, so the target's frame words are stack words.
  span.touch_lo = std::min({int64_t{1}, 3 + to.touch_lo, 1 + to.b_lo});
  span.touch_hi = std::max({int64_t{3}, 3 + to.touch_hi, 1 + to.b_hi});
  span.after_lo = std::min(int64_t{3}, 3 + to.after_lo);
  span.after_hi = std::max(int64_t{3}, 3 + to.after_hi);
  if (op == F_GLOBALCALL || slot.a == 1) span.b_lo = span.b_hi = 0;
  return span;
}

// Links one decoded slot into its block: its next and jump slots, and the
// steps, assignments and reach from it to the block's end, from those of
// the slot after it (decoded already) and its own effect.
void Link(const Machine& m, DecodedCode& decoded, Word address, const Effect& e, bool joined) {
  Slot& slot = decoded.slots[address];
  const uint16_t own_op = slot.op;
  if (joined) slot.op = JoinedOp(own_op);
  slot.plain_op = slot.op;
  if (ValidOpcodeWord(m.code[address])) slot.code_op = static_cast<uint8_t>(m.code[address]);
  Slot* const base = decoded.slots.data();
  slot.next_slot = base + std::min<int64_t>(slot.next, kHighestP);
  if (e.target >= 0) slot.jump_slot = base + e.target;
  BlockSpan& span = decoded.spans[address];
  if (joined) {
    // The block goes on at the target, linked already.
    slot.next_slot = slot.jump_slot;
    slot.steps = 1 + slot.jump_slot->steps;
    slot.assigns = slot.jump_slot->assigns;
    span = JoinedSpan(own_op, slot, decoded.spans[e.target]);
    span.step_after = own_op == F_PROCEDURE ? int64_t{Signed(slot.a)} : own_op == F_GOTO ? 0 : 3;
  } else if (e.ends_block) {
    slot.steps = 1;
    slot.assigns = 0;
    span = BlockSpan{};
  } else {
    const Slot& next = decoded.slots[slot.next];
    const BlockSpan& after = decoded.spans[slot.next];
    slot.steps = 1 + next.steps;
    slot.assigns = (e.assign ? 1 : 0) + next.assigns;
    span.touch_lo = std::min(e.touch_lo, e.after + after.touch_lo);
    span.touch_hi = std::max(e.touch_hi, e.after + after.touch_hi);
    span.after_lo = std::min(e.after, e.after + after.after_lo);
    span.after_hi = std::max(e.after, e.after + after.after_hi);
    span.b_lo = std::min(e.b_lo, after.b_lo);
    span.b_hi = std::max(e.b_hi, after.b_hi);
    span.step_after = e.after;
    if (const auto frame_word = Fuse(m, decoded, slot)) {
      span.b_lo = std::min(span.b_lo, *frame_word);
      span.b_hi = std::max(span.b_hi, *frame_word);
    }
  }
  SetEntryRanges(slot, span, decoded.control_stack_low, decoded.control_stack_high);
  decoded.decoded.push_back(static_cast<uint16_t>(address));
}

}  // namespace

// Decodes the block that begins at address, if its slot is not decoded:
// forward to the block's end or to the first slot decoded already (a block
// entered earlier further in), then linked from the end backwards, so that
// every slot gets exactly what decoding all of code memory would give it.
namespace {

// As DecodeBlock; join: the block's last instruction may join its target
// (a target ahead not decoded yet is decoded first, without joining).
void DecodeChain(const Machine& m, DecodedCode& decoded, Word address, bool join) {
  thread_local std::vector<std::pair<Word, Effect>> chains[2];
  std::vector<std::pair<Word, Effect>>& chain = chains[join ? 1 : 0];
  chain.clear();
  for (Word a = address; decoded.slots[a].op == F_DECODE;) {
    const Effect e = Decode(m, a, decoded.slots[a]);
    chain.emplace_back(a, e);
    if (e.ends_block) break;
    a = decoded.slots[a].next;  // above a, inside 0..kHighestP
  }
  bool joined = false;
  if (join && !chain.empty() && Joinable(decoded.slots[chain.back().first].op)) {
    const Word last = chain.back().first;
    const int64_t to = chain.back().second.target;
    const bool ahead = to > int64_t{last};
    if (ahead && decoded.slots[to].op == F_DECODE) DecodeChain(m, decoded, static_cast<Word>(to), false);
    // Linked already: decoded, and not one of this chain's slots (at or
    // below last), whose links are still to come.
    const auto in_chain = [&] {
      for (const auto& [a, e] : chain) {
        if (int64_t{a} == to) return true;
      }
      return false;
    };
    const uint16_t last_op = decoded.slots[last].op;
    joined = (ahead || (last_op != F_PROCEDURE && last_op != F_GOTO)) && decoded.slots[to].op != F_DECODE &&
             !in_chain();
  }
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    Link(m, decoded, it->first, it->second, joined && it == chain.rbegin());
  }
}

}  // namespace

void DecodeBlock(const Machine& m, DecodedCode& decoded, Word address) { DecodeChain(m, decoded, address, true); }

namespace {

// Every slot back to not decoded (the code changed).
void Forget(DecodedCode& decoded, uint64_t code_version) {
  if (decoded.slots.empty()) {
    decoded.slots.assign(kHighestP + 1, Slot{});
    decoded.spans.assign(kHighestP + 1, BlockSpan{});
  } else {
    for (const uint16_t a : decoded.decoded) {
      decoded.slots[a] = Slot{};
      decoded.spans[a] = BlockSpan{};
    }
  }
  decoded.decoded.clear();
  decoded.row_programs.clear();
  decoded.traces.clear();
  decoded.code_version = code_version;
}

}  // namespace

// The decoded slots' entry ranges for the machine's present control stack
// bounds (those not decoded admit everything: their decoding comes first).
// The traces' entry tests follow from the old ones: they are built anew.
void SetAllEntryRanges(const Machine& m, DecodedCode& decoded) {
  DropTraces(decoded);
  for (const uint16_t a : decoded.decoded) {
    SetEntryRanges(decoded.slots[a], decoded.spans[a], m.control_stack_low, m.control_stack_high);
  }
  decoded.control_stack_low = m.control_stack_low;
  decoded.control_stack_high = m.control_stack_high;
}

// Brings the decoded code up to date with code memory and the bounds.
DecodedCode& Decoded(Machine& m) {
  if (!m.decoded_code) m.decoded_code = std::make_unique<DecodedCode>();
  DecodedCode& decoded = *m.decoded_code;
  if (decoded.code_version != m.code_version()) Forget(decoded, m.code_version());
  if (decoded.control_stack_low != m.control_stack_low ||
      decoded.control_stack_high != m.control_stack_high) {
    SetAllEntryRanges(m, decoded);
  }
  return decoded;
}

}  // namespace pram::fast
