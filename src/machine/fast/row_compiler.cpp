// Compiling region data steps into row operations (see row_compiler.h):
// one step at a time, the stores or home moves at the end, the row
// program of a block and the resident loop of a region.
#include "machine/fast/row_compiler.h"

#include <algorithm>

#include "machine/fast/decode.h"
#include "machine/fast/ops.h"

namespace pram::fast {

// Compiles runs of data steps into operations on whole rows by carrying the steps out on symbolic
// values. A Compiler follows the stack and frame words as constants, addresses or rows, with stack
// offsets counted from S at the entry, and emits an operation mainly where a value has to be
// computed. Steps go to Add in program order, then Finish puts the words written into memory or
// into their home rows. CompileRows does this for one straight run and may stop part way, while
// CompileRowLoop follows blocks until they jump back to the head and gives up on a step it cannot
// take. In a region, steps that test at run time branch to stubs, which fill the homes and leave
// at that same step.
RowKind BinaryKind(uint16_t op, bool& binary) {
  binary = true;
  switch (op) {
    case F_ADD: return RowKind::Add;
    case F_SUBTRACT: return RowKind::Subtract;
    case F_MULTIPLY: return RowKind::Multiply;
    case F_EQUAL1: return RowKind::Equal;
    case F_NOTEQUAL1: return RowKind::NotEqual;
    case F_LESS1: return RowKind::Less;
    case F_GREATER1: return RowKind::Greater;
    case F_NOTLESS1: return RowKind::NotLess;
    case F_NOTGREATER1: return RowKind::NotGreater;
    case F_AND1: return RowKind::And;
    case F_OR1: return RowKind::Or;
    case F_XOR1: return RowKind::Xor;
    case F_SHL1: return RowKind::ShiftLeft;
    case F_SHR1: return RowKind::ShiftRight;
    default: binary = false; return RowKind::Add;
  }
}

// Records the block's present state (narrowed, frozen, shifted, base) with the exit and returns
// the exit's index, which the caller puts into an operation. For Dispatch, at must point into
// block.decoded->slots, as its position there picks the span whose words are added to the
// program's reach.
uint32_t RegionExitAt(RegionBlock& block, const Slot* at, RegionExit::Kind kind, int64_t depth) {
  RegionProgram& program = *block.program;
  const RegionExit out{at,
                       kind,
                       block.narrowed,
                       static_cast<Word>(depth),
                       static_cast<Word>(block.frozen),
                       block.shifted,
                       static_cast<Word>(block.base)};
  if (kind == RegionExit::Dispatch) {
    const BlockSpan& span = block.decoded->spans[static_cast<std::size_t>(at - block.decoded->slots.data())];
    // A range with lo > hi is empty and takes the first range whole, otherwise the two are joined:
    // empty with -1..2 gives -1..2, and then with 0..5 gives -1..5.
    const auto widen = [](int64_t& lo, int64_t& hi, int64_t from, int64_t to) {
      if (lo > hi) {
        lo = from;
        hi = to;
      } else {
        lo = std::min(lo, from);
        hi = std::max(hi, to);
      }
    };
    // The span counts from S at the slot, so depth is added to count from S at the entry: at depth
    // 2 a span of -1..1 reaches 1..3. An empty span must be skipped, or its bounds would widen the
    // reach.
    if (span.touch_lo <= span.touch_hi) {
      widen(program.reach_lo, program.reach_hi, depth + span.touch_lo, depth + span.touch_hi);
    }
    if (span.b_lo <= span.b_hi) {
      // A block the program opened has its frame words on the stack.
      if (block.shifted) {
        widen(program.reach_lo, program.reach_hi, block.base + span.b_lo, block.base + span.b_hi);
      } else {
        // Offsets from B stay in a range of their own here, as there is no base to turn them into
        // stack offsets.
        widen(program.reach_b_lo, program.reach_b_hi, span.b_lo, span.b_hi);
      }
    }
  }
  program.exits.push_back(out);
  return static_cast<uint32_t>(program.exits.size() - 1);
}

// Builds the way out for a test that fails: every word still pending goes into its home, then Out
// leaves at this same slot, so the step runs again from its beginning. It must be called before
// the step changes stack_, frame_ or depth_. The moves do not retarget, since the main path goes
// on using the operations made so far. The result is the index of the stub's first operation, with
// kStubMark set.
uint32_t Compiler::Stub(const Slot& at) {
  region_->stubbed = true;
  std::vector<RowOp>& stubs = *region_->stubs;
  const auto first = static_cast<uint32_t>(stubs.size());
  MoveIntoHomes(stubs, false, region_->narrowed);
  stubs.push_back(RowOp{RowKind::Out, 0, 0, 0, RegionExitAt(*region_, &at, RegionExit::Dispatch, depth_)});
  return kStubMark | first;
}

// A region program's steps that test (each test going to a stub made before
// the step changes anything), PUSHNAME, the globals (through a gather) and
// the frame words of a block the program opened (stack words).
int Compiler::AddInRegion(const Slot& slot, uint32_t address) {
  const bool shifted = region_->shifted;
  const int64_t base = region_->base;
  // The result is 1 for a step done, 0 for a step the program cannot take, and -1 to let Add's
  // general code do it; nothing has been changed when -1 is returned.
  switch (slot.plain_op) {
    case F_LOCALVAR:
      // With the frame outside the program's own stack words, Add treats it as a frame address.
      // Otherwise frame word a is stack word base + a, so with base 5 word 3 is stack word 8.
      if (!shifted) return -1;
      WriteStack(depth_ + 1, Value{Value::StackAddress, static_cast<Word>(base + Signed(slot.a))});
      depth_ += 1;
      return 1;
    case F_LOCALVALUE: {
      if (!shifted) return -1;
      const Value v = ReadStack(base + Signed(slot.a));
      WriteStack(depth_ + 1, v);
      depth_ += 1;
      return 1;
    }
    case F_GLOBALVAR:
    case F_GLOBALVALUE: {
      // Through the static link, frame word 0 as it stands.
      const int link = RowOf(shifted ? ReadStack(base) : ReadFrame(0));
      const int row = NewRow();
      Emit(RowKind::AddImmediate, row, link, 0, slot.a);
      // The row first holds the address and then the word loaded from it. The stub is built while
      // depth_ is still that of the step's start, so it leaves without the pushed value.
      if (slot.plain_op == F_GLOBALVALUE) Emit(RowKind::Gather, row, row, 0, 0, 0, Stub(slot));
      WriteStack(depth_ + 1, Value{Value::Row, 0, row});
      depth_ += 1;
      return 1;
    }
    case F_VARIABLE:
    case F_VARPARAM: {
      // The first link as GLOBALVAR's, the others (and VARPARAM's word)
      // through gathers.
      int f = RowOf(shifted ? ReadStack(base) : ReadFrame(0));
      // One stub serves all the gathers, because the stack and depth_ stay as they were until the
      // last of them has passed.
      const uint32_t stub = Stub(slot);
      // Frame word 0 already gave the first link, so b = 3 takes two gathers here and b = 1 none.
      for (Word k = 1; k < slot.b; ++k) {
        const int link = NewRow();
        Emit(RowKind::Gather, link, f, 0, 0, 0, stub);
        f = link;
      }
      const int row = NewRow();
      Emit(RowKind::AddImmediate, row, f, 0, slot.a);
      if (slot.plain_op == F_VARPARAM) Emit(RowKind::Gather, row, row, 0, 0, 0, stub);
      WriteStack(depth_ + 1, Value{Value::Row, 0, row});
      depth_ += 1;
      return 1;
    }
    case F_SIMPLEVALUE:
      if (StackIs(depth_, Value::FrameAddress)) return -1;
      if (StackIs(depth_, Value::StackAddress)) {
        // The address is a known stack word, so its value is copied symbolically and memory is not
        // read.
        const Value v = ReadStack(Signed(stack_[depth_].v));
        WriteStack(depth_, v);
        return 1;
      }
      break;
    case F_SIMPLEASSIGN:
      if (StackIs(depth_ - 1, Value::FrameAddress)) return -1;
      if (StackIs(depth_ - 1, Value::StackAddress)) {
        // The target and the value are both taken before anything is written, since the target may
        // be any stack word, even one of the two operands.
        const int64_t o = Signed(stack_[depth_ - 1].v);
        const Value v = ReadStack(depth_);
        TouchStack(depth_ - 1);
        WriteStack(o, v);
        depth_ -= 2;
        program_.assigns.push_back(address);
        // The store itself waits for the homes to be filled, but the assignment keeps its place
        // among the operations, before or after the stubs' tests.
        Emit(RowKind::Assign, 0, 0, 0, address);
        return 1;
      }
      break;
    case F_PUSHNAME:
    case F_INDEX:
    case F_DIVIDE:
    case F_MODULO: break;
    default: return -1;
  }
  switch (slot.plain_op) {
    case F_PUSHNAME:
      WriteStack(depth_ + 1, Value{Value::Row, 0, homes_->Names()});
      depth_ += 1;
      return 1;
    case F_INDEX: {
      const Word lower = slot.a;
      const Word upper = slot.b;
      const Word length = slot.c;
      if (Signed(lower) > Signed(upper)) return 0;  // every index out of range
      const Value i = ReadStack(depth_);
      const Value array = ReadStack(depth_ - 1);
      const int index = RowOf(i);
      // The check comes before the stack changes, so an index outside lower..upper leaves with
      // both operands still in place.
      Emit(RowKind::IndexCheck, 0, index, 0, lower, upper, Stub(slot));
      int offset = index;
      // The element's address is array + (index - lower) * length, without the parts that do
      // nothing. For bounds 1..10, length 3, array 100 and index 4: 4 - 1 = 3, times 3 is 9, and
      // the result is 109.
      if (lower != 0) {
        const int row = NewRow();
        Emit(RowKind::AddImmediate, row, offset, 0, Word{0} - lower);
        offset = row;
      }
      if (length != 1) {
        const int row = NewRow();
        Emit(RowKind::MultiplyImmediate, row, offset, 0, length);
        offset = row;
      }
      const int row = NewRow();
      if (array.kind == Value::Constant) {
        Emit(RowKind::AddImmediate, row, offset, 0, array.v);
      } else {
        Emit(RowKind::Add, row, RowOf(array), offset, 0);
      }
      WriteStack(depth_ - 1, Value{Value::Row, 0, row});
      depth_ -= 1;
      return 1;
    }
    case F_DIVIDE:
    case F_MODULO: {
      const bool divide = slot.plain_op == F_DIVIDE;
      const Value y = ReadStack(depth_);
      const int x = RowOf(ReadStack(depth_ - 1));
      const int row = NewRow();
      // A constant divisor is tested for zero now, so only a divisor in a row needs the checked
      // operation and a stub.
      if (y.kind == Value::Constant) {
        if (y.v == 0) return 0;  // always a division by zero
        Emit(divide ? RowKind::DivideImmediate : RowKind::ModuloImmediate, row, x, 0, y.v);
      } else {
        const int divisor = RowOf(y);
        Emit(divide ? RowKind::DivideChecked : RowKind::ModuloChecked, row, x, divisor, 0, 0, Stub(slot));
      }
      WriteStack(depth_ - 1, Value{Value::Row, 0, row});
      depth_ -= 1;
      return 1;
    }
    case F_SIMPLEVALUE: {
      const int at = RowOf(ReadStack(depth_));
      const int row = NewRow();
      Emit(RowKind::Gather, row, at, 0, 0, 0, Stub(slot));
      WriteStack(depth_, Value{Value::Row, 0, row});
      return 1;
    }
    // The target is known only at run time, so unlike an assignment to a known word this one
    // cannot be put off: Scatter stores at once. It carries the slot's address itself, so nothing
    // goes into assigns.
    case F_SIMPLEASSIGN: {
      const int at = RowOf(ReadStack(depth_ - 1));
      const int value = RowOf(ReadStack(depth_));
      Emit(RowKind::Scatter, 0, at, value, address, 0, Stub(slot));
      TouchStack(depth_ - 1);
      depth_ -= 2;
      return 1;
    }
    default: return 0;
  }
}

// Takes one step, or returns false with depth_ unmoved, so that CompileRows can end the run just
// before it. A binary operation has its left operand below the right one, and its result replaces
// the left.
bool Compiler::Add(const Slot& slot, uint32_t address) {
  if (region_ != nullptr) {
    const int added = AddInRegion(slot, address);
    if (added >= 0) return added == 1;
  }
  const Word a = slot.a;
  bool binary = false;
  const RowKind kind = BinaryKind(slot.plain_op, binary);
  if (binary) {
    const Value x = ReadStack(depth_ - 1);
    const Value y = ReadStack(depth_);
    const bool commutes = kind == RowKind::Add || kind == RowKind::Multiply;
    // Subtraction counts only with the constant on the right: x - 5 becomes adding 0 - 5, while 5
    // - x takes the general path below. Where both are constants, y stays the immediate and x gets
    // a row.
    if ((commutes || kind == RowKind::Subtract) && (y.kind == Value::Constant || (commutes && x.kind == Value::Constant))) {
      // With a constant: one operation on the other row.
      const bool y_constant = y.kind == Value::Constant;
      const int r = RowOf(y_constant ? x : y);
      const Word c = y_constant ? y.v : x.v;
      const int row = NewRow();
      if (kind == RowKind::Multiply) {
        Emit(RowKind::MultiplyImmediate, row, r, 0, c);
      } else {
        Emit(RowKind::AddImmediate, row, r, 0, kind == RowKind::Subtract ? Word{0} - c : c);
      }
      WriteStack(depth_ - 1, Value{Value::Row, 0, row});
      depth_ -= 1;
      return true;
    }
    const int rx = RowOf(x);
    const int ry = RowOf(y);
    const int row = NewRow();
    Emit(kind, row, rx, ry, 0);
    WriteStack(depth_ - 1, Value{Value::Row, 0, row});
    depth_ -= 1;
    return true;
  }
  // Constants and frame addresses are pushed as symbolic values without an operation. Keeping an
  // address symbolic is what lets a later SIMPLEVALUE or SIMPLEASSIGN name its frame word
  // directly.
  switch (slot.plain_op) {
    case F_CONSTANT: WriteStack(depth_ + 1, Value{Value::Constant, a}); depth_ += 1; return true;
    case F_LOCALVAR: WriteStack(depth_ + 1, Value{Value::FrameAddress, a}); depth_ += 1; return true;
    case F_LOCALVALUE: {
      const Value v = ReadFrame(a);
      WriteStack(depth_ + 1, v);
      depth_ += 1;
      return true;
    }
    case F_GLOBALVAR:
    case F_GLOBALVALUE: {
      // Through the static link, frame word 0, as it stood at the start.
      if (dirty_.count(0) != 0) return false;
      const int link = RowOf(ReadFrame(0));
      const int row = NewRow();
      if (slot.plain_op == F_GLOBALVAR) {
        Emit(RowKind::AddImmediate, row, link, 0, a);
      } else {
        Emit(RowKind::GatherAt, row, link, 0, a);
        // The offset is kept for the globals' checks: CompileRows weighs their cost, and
        // CompileRowLoop refuses a loop that has such offsets and also writes the link.
        program_.globals.push_back(a);
      }
      WriteStack(depth_ + 1, Value{Value::Row, 0, row});
      depth_ += 1;
      return true;
    }
    case F_SIMPLEVALUE: {
      // Only a known frame word can be read here. Any other address ends the run, or in a region
      // has already been handled by AddInRegion.
      if (!StackIs(depth_, Value::FrameAddress)) return false;
      const Value v = ReadFrame(stack_[depth_].v);
      WriteStack(depth_, v);
      return true;
    }
    case F_SIMPLEASSIGN: {
      if (!StackIs(depth_ - 1, Value::FrameAddress)) return false;
      const Word d = stack_[depth_ - 1].v;
      const Value v = ReadStack(depth_);
      TouchStack(depth_ - 1);
      TouchFrame(d);
      // The store is put off: the word's value is only noted, and Finish writes it once. Two
      // assignments to the same word thus cost one store, of the later value, though both are
      // recorded in assigns.
      frame_[d] = v;
      dirty_[d] = true;
      depth_ -= 2;
      program_.assigns.push_back(address);
      if (region_ != nullptr) Emit(RowKind::Assign, 0, 0, 0, address);
      return true;
    }
    case F_MINUS:
    case F_NOT1: {
      const int x = RowOf(ReadStack(depth_));
      const int row = NewRow();
      Emit(slot.plain_op == F_MINUS ? RowKind::Minus : RowKind::Not, row, x, 0, 0);
      WriteStack(depth_, Value{Value::Row, 0, row});
      return true;
    }
    case F_FIELD: {
      Value x = ReadStack(depth_);
      if (x.kind == Value::Row) {
        const int row = NewRow();
        Emit(RowKind::AddImmediate, row, x.row, 0, a);
        x = Value{Value::Row, 0, row};
      } else {
        // A constant or an address takes the offset without an operation and keeps its kind: frame
        // address 4 with field offset 2 is frame address 6, which a later load or assignment can
        // still resolve.
        x.v += a;
      }
      WriteStack(depth_, x);
      return true;
    }
    case F_FREE: depth_ -= Signed(a); return true;
    case F_GOTO_ON: return true;  // joined with the block ahead: on there
    default: return false;
  }
}

// Called once, after the last Add. With homes the values stay in rows between blocks, without them
// they are stored to memory.
void Compiler::Finish() {
  program_.s_moved = static_cast<Word>(depth_ - start_);
  if (homes_ != nullptr) {
    const bool narrowed = region_ != nullptr && region_->narrowed;
    // Retargeting is ruled out once there are stubs, because they name the rows as they were when
    // made. It is ruled out when narrowed too, because an operation writing straight into a home
    // would bypass the Blend moves.
    MoveIntoHomes(program_.ops, region_ == nullptr || (!region_->stubbed && !narrowed), narrowed);
    return;
  }
  // The stores are collected apart because RowOf may have to add an operation to make a row for a
  // constant or an address. They go in after all of those.
  std::vector<RowOp> stores;
  // Every word in stack_ is stored, also one above the final depth_, so popped words end up in
  // memory too.
  for (const auto& [o, v] : stack_) {
    stores.push_back(RowOp{RowKind::StoreStack, 0, static_cast<uint8_t>(RowOf(v)), 0, static_cast<Word>(o)});
  }
  for (const auto& [d, written] : dirty_) {
    stores.push_back(RowOp{RowKind::StoreFrame, 0, static_cast<uint8_t>(RowOf(frame_[d])), 0, d});
  }
  program_.ops.insert(program_.ops.end(), stores.begin(), stores.end());
}

// Each word the block wrote gets its value in its home: all at once, as a
// parallel move (a home that another move reads is written after that read;
// in a cycle one home's value goes to a row of the block's first).
void Compiler::MoveIntoHomes(std::vector<RowOp>& out, bool retarget, bool blend) {
  const auto emit = [&](RowKind kind, int dst, int a, Word imm) {
    out.push_back(RowOp{kind, static_cast<uint8_t>(dst), static_cast<uint8_t>(a), 0, imm});
  };
  struct Move {
    int home;
    Value v;
  };
  std::vector<Move> moves;
  for (const auto& [o, v] : stack_) moves.push_back({homes_->Stack(o), v});
  for (const auto& [d, written] : dirty_) {
    moves.push_back({homes_->Frame(d), frame_[d]});
    // Remembered across blocks, because global loads go through this word; CompileRowLoop tests it
    // at the end.
    if (d == 0) homes_->frame_link_written = true;
  }
  // A value one of the block's operations made goes into its home from that
  // operation on, where nothing after it reads the home's earlier value.
  std::vector<RowOp>& ops = program_.ops;
  for (Move& mv : moves) {
    if (!retarget) break;
    // Only a temporary may be renamed. A row that is itself a home, or is shared, has other
    // readers.
    if (mv.v.kind != Value::Row || !homes_->IsTemporary(mv.v.row)) continue;
    const int made = mv.v.row;
    // Searches backwards for the last operation that made the row; if there is none in this block,
    // the value keeps its move.
    std::size_t k = ops.size();
    while (k > 0 && ops[k - 1].dst != made) --k;
    if (k == 0) continue;
    const std::size_t at = k - 1;
    // The making operation may read the home itself, only later readers forbid the change. With x
    // in home 3, row 20 = row 3 + 1 becomes row 3 = row 3 + 1, and no copy is left.
    bool read = false;
    for (std::size_t j = at + 1; j < ops.size(); ++j) read = read || ops[j].a == mv.home || ops[j].b == mv.home;
    for (const Move& other : moves) read = read || (other.v.kind == Value::Row && other.v.row == mv.home);
    if (read) continue;
    const auto home = static_cast<uint8_t>(mv.home);
    ops[at].dst = home;
    for (std::size_t j = at + 1; j < ops.size(); ++j) {
      if (ops[j].a == made) ops[j].a = home;
      if (ops[j].b == made) ops[j].b = home;
    }
    // Where two words hold the same value, the first gets it directly and the other is then copied
    // from that home.
    for (Move& other : moves) {
      if (other.v.kind == Value::Row && other.v.row == made) other.v.row = mv.home;
    }
  }
  // A word already in its home needs no move, and left in the list it would make the cycle test
  // harder to follow.
  std::erase_if(moves, [](const Move& mv) { return mv.v.kind == Value::Row && mv.v.row == mv.home; });
  const auto read_elsewhere = [&](std::size_t k) {
    for (std::size_t j = 0; j < moves.size(); ++j) {
      if (j != k && moves[j].v.kind == Value::Row && moves[j].v.row == moves[k].home) return true;
    }
    return false;
  };
  // Emits a move once no other move reads its home. If all are blocked there is a cycle: for 3
  // from 4 and 4 from 3, home 3 is first kept in a new row T, then 3 takes 4, then 4 takes T.
  // Keeping the first home frees its move, so each pass makes progress.
  while (!moves.empty()) {
    std::size_t k = 0;
    while (k < moves.size() && read_elsewhere(k)) ++k;
    if (k == moves.size()) {
      const int home = moves[0].home;
      const int kept = NewRow();
      // A plain Copy even when blending, since the new row has no earlier value to preserve.
      emit(RowKind::Copy, kept, home, 0);
      for (Move& mv : moves) {
        if (mv.v.kind == Value::Row && mv.v.row == home) mv.v.row = kept;
      }
      continue;
    }
    // Copied out before the erase, which shifts the moves behind it.
    const Move mv = moves[k];
    moves.erase(moves.begin() + static_cast<std::ptrdiff_t>(k));
    switch (mv.v.kind) {
      case Value::Row: emit(blend ? RowKind::BlendCopy : RowKind::Copy, mv.home, mv.v.row, 0); break;
      case Value::Constant: emit(blend ? RowKind::BlendSplat : RowKind::Splat, mv.home, 0, mv.v.v); break;
      case Value::FrameAddress: emit(blend ? RowKind::BlendAddress : RowKind::Address, mv.home, 0, mv.v.v); break;
      case Value::StackAddress:
        emit(blend ? RowKind::BlendStackAddress : RowKind::StackAddress, mv.home, 0, mv.v.v);
        break;
    }
  }
}

// Compiles as many data steps from start as it can. A result of false means the run is too short
// or not worth it, though program may then be partly filled. The flag everywhere waives only the
// cost test, not the least length of three steps.
bool CompileRows(const Slot* slots, const Slot& start, RowProgram& program, bool everywhere) {
  program = RowProgram{};
  Compiler compiler(program);
  // The loop below tests op for a stop or breakpoint because Add goes by plain_op and would not
  // notice one.
  const Slot* at = &start;
  // A block's last instruction is never a data step, so the run stops inside it.
  while (at->steps > 1 && !compiler.Full() && at->op != F_STOPADDRESS && at->op != F_BREAKPOINT &&
         compiler.Add(*at, static_cast<uint32_t>(at - slots))) {
    program.steps += 1;
    at = at->next_slot;
  }
  if (program.steps < 3) return false;
  // The first slot not compiled, where execution goes on after the rows.
  program.after = static_cast<uint32_t>(at - slots);
  compiler.Finish();
  // Worth it where the steps outnumber the gathers and stores (a word
  // each per processor, as a step of the lock-step walk takes about one
  // and a half) and the globals' checks.
  std::size_t memory = 2 * program.globals.size();
  // A global load weighs 3 in all, 2 from the line above and 1 for its GatherAt here. With four
  // other gathers and stores the total is 7, so 8 steps are accepted and 6 are not.
  for (const RowOp& op : program.ops) {
    switch (op.kind) {
      case RowKind::GatherFrame: case RowKind::GatherStack: case RowKind::GatherAt:
      case RowKind::StoreStack: case RowKind::StoreFrame:
        memory += 1;
        break;
      default: break;
    }
  }
  return everywhere || program.steps >= memory;
}

// Resolves row numbers to pointers once for each array of rows and keeps the result. It is rebuilt
// only when another array is passed, so ops must not change after the first call.
const BoundRowOp* RowLoop::Bound(Row* rows) const {
  if (bound_rows_ != rows) {
    bound_.clear();
    for (const RowOp& op : ops) {
      bound_.push_back({op.kind, op.imm, rows[op.dst].data(), rows[op.a].data(), rows[op.b].data()});
    }
    bound_rows_ = rows;
  }
  return bound_.data();
}

// Follows one turn of the loop from address, whose slot must already be decoded because its counts
// are read at once. It returns null for a step or block end it cannot take, a turn too long, a
// backward jump elsewhere than the head, or a turn that does not leave both stacks level.
std::shared_ptr<const RowLoop> CompileRowLoop(const Machine& m, DecodedCode& decoded, Word address) {
  auto loop = std::make_shared<RowLoop>();
  const Slot* const slots = decoded.slots.data();
  const Slot* const head = &decoded.slots[address];
  loop->head = head;
  loop->at_head = {head, 0};
  loop->turn_steps = head->steps;
  loop->turn_assigns = head->assigns;
  Homes homes;
  int64_t depth = 0;    // S less S at the entry
  int64_t control = 0;  // the control processor's S less its S at the entry
  // Starts as an empty range, with the low bound above the high one, so the first touch sets both.
  int64_t control_lo = BlockSpan::kNone, control_hi = -BlockSpan::kNone;
  const auto touch_control = [&](int64_t o) {
    control_lo = std::min(control_lo, o);
    control_hi = std::max(control_hi, o);
  };
  // Must be called before the block's last instruction changes depth, so the exit describes the
  // state in which that instruction has not run. The assignments of the data steps before it are
  // already in records and count as recorded.
  const auto exit_at = [&](const Slot* at) {
    LoopExit out{at, static_cast<Word>(depth), static_cast<uint32_t>(loop->blocks.size())};
    out.recorded = static_cast<uint32_t>(loop->records.size());
    loop->exits.push_back(out);
    return static_cast<Word>(loop->exits.size() - 1);
  };
  const auto emit = [&](RowKind kind, int a, Word imm) {
    loop->ops.push_back(RowOp{kind, 0, static_cast<uint8_t>(a), 0, imm});
  };
  const Slot* at = head;
  for (int blocks = 0;; ++blocks) {
    // The block's data steps, then its last instruction.
    if (blocks == 64 || loop->turn_steps > 4096) return nullptr;
    RowProgram block;
    homes.NextBlock();
    // Each block gets a new Compiler, but the homes are shared and the depth carries on, so an
    // offset names the same word and row throughout the turn.
    Compiler compiler(block, &homes, depth);
    for (; at->steps > 1; at = at->next_slot) {
      if (!compiler.Add(*at, static_cast<uint32_t>(at - slots))) return nullptr;
    }
    compiler.Finish();
    loop->ops.insert(loop->ops.end(), block.ops.begin(), block.ops.end());
    loop->globals.insert(loop->globals.end(), block.globals.begin(), block.globals.end());
    loop->records.insert(loop->records.end(), block.assigns.begin(), block.assigns.end());
    depth = compiler.depth();
    const Slot* next = at->next_slot;
    bool backward = false;
    switch (at->plain_op) {
      // A push touches the control word above the old top, a pop the present top. A push followed
      // by a pop therefore touches only offset 1 and comes back to 0.
      case F_PUSHPATTERN:
        emit(RowKind::PushPattern, 0, exit_at(at));
        control += 1;
        touch_control(control);
        break;
      case F_POPPATTERN:
        touch_control(control);
        emit(RowKind::PopPattern, 0, exit_at(at));
        control -= 1;
        break;
      case F_COPYTOPS:
        // Both the home and the exit use the depth before the pop.
        emit(RowKind::CopyTops, homes.Stack(depth), exit_at(at));
        depth -= 1;
        break;
      case F_GOIFZERO: break;  // with processors active: on
      case F_GOIFNOZERO:
      case F_GOTO:
        next = at->jump_slot;
        // Slots lie in address order, so a jump to this slot or an earlier one is backward. A
        // forward jump is simply followed, and the walk goes on at its target.
        backward = next <= at;
        break;
      default: return nullptr;
    }
    // Both stacks must be level again at the head, otherwise the same offsets would mean other
    // words in the next turn and the homes would no longer match them.
    if (backward) {
      // The one backward transfer, back to the head, where the turn began.
      if (next != head || depth != 0 || control != 0) return nullptr;
      emit(RowKind::Back, 0, 0);
      break;
    }
    // The counts below are read from the slot, so it has to be decoded first. The slot table must
    // stay in place meanwhile, as pointers into it are already held.
    if (next->op == F_DECODE) DecodeBlock(m, decoded, static_cast<Word>(next - slots));
    loop->blocks.push_back(next);
    loop->turn_steps += next->steps;
    loop->turn_assigns += next->assigns;
    at = next;
  }
  // Add refuses a global load only after a write to the link in the same block. This catches a
  // write in any other block of the turn, which would change the link for later loads.
  if (!homes.Fit() || (homes.frame_link_written && !loop->globals.empty())) return nullptr;
  // What a turn left at each exit has not entered.
  loop->at_head.entered = static_cast<uint32_t>(loop->blocks.size());
  // The blocks list leaves out the head. If the blocks after it have 3 and 4 steps, an exit in the
  // head gives 7 steps after it, one in the next block 4, and one in the last block 0.
  for (LoopExit& out : loop->exits) {
    for (std::size_t j = out.entered; j < loop->blocks.size(); ++j) {
      out.steps_after += loop->blocks[j]->steps;
      out.assigns_after += loop->blocks[j]->assigns;
    }
  }
  // (The maps are in order of their keys: the first and last are the bounds.)
  for (const auto& [o, row] : homes.StackHomes()) {
    loop->homes.push_back({static_cast<uint8_t>(row), false, static_cast<Word>(o)});
  }
  if (!homes.StackHomes().empty()) {
    loop->touch_lo = homes.StackHomes().begin()->first;
    loop->touch_hi = homes.StackHomes().rbegin()->first;
  }
  // Frame offsets are keyed as Words, where a negative one may sort behind the positive ones, so
  // the bounds are found from the signed values instead of the map's ends.
  int64_t frame_lo = BlockSpan::kNone, frame_hi = -BlockSpan::kNone;
  for (const auto& [d, row] : homes.FrameHomes()) {
    loop->homes.push_back({static_cast<uint8_t>(row), true, d});
    frame_lo = std::min<int64_t>(frame_lo, Signed(d));
    frame_hi = std::max<int64_t>(frame_hi, Signed(d));
  }
  if (frame_lo <= frame_hi) {
    loop->frame_lo = frame_lo;
    loop->frame_hi = frame_hi;
  }
  // A loop without pushes or pops leaves the control range as RowLoop sets it up.
  if (control_lo <= control_hi) {
    loop->control_lo = control_lo;
    loop->control_hi = control_hi;
  }
  return loop;
}

}  // namespace pram::fast
