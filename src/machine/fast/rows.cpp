// Rows (see rows.h): compiling a run of region data steps, the proof at
// entry, and the runners in their forms.
#include "machine/fast/rows.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "machine/fast/decode.h"
#include "machine/fast/ops.h"
#include "machine/fast_run.h"
#include "platform/interrupt.h"

namespace pram::fast {

namespace {

constexpr int64_t kTop = kMemoryWords - 1;

// A value a compiled step leaves on a stack word or in a frame word: a row,
// a constant or a frame word's address (LOCALVAR), the last two made into
// rows only where a row is needed.
struct Value {
  enum Kind : uint8_t { Row, Constant, FrameAddress } kind = Row;
  Word v = 0;
  int row = -1;
};

// A resident loop's rows (RowLoop): the homes from the first row up, one
// per stack word (by offset from S at the loop's entry) and frame word the
// loop touches, and each block's rows for the values it makes from the last
// row down, the same ones again in the next block (every value is in a
// home at each block's end).
class Homes {
 public:
  int Stack(int64_t o) { return Home(stack_, o); }
  int Frame(Word d) { return Home(frame_, d); }
  int Temporary() {
    if (next_temporary_ < 0) {
      overflow_ = true;
      return 0;
    }
    lowest_temporary_ = std::min(lowest_temporary_, next_temporary_);
    return next_temporary_--;
  }
  void NextBlock() { next_temporary_ = kRows - 1; }
  bool IsTemporary(int row) const { return row > next_temporary_; }
  // Every home below every block's rows.
  bool Fit() const { return !overflow_ && next_home_ <= lowest_temporary_; }
  const std::map<int64_t, int>& StackHomes() const { return stack_; }
  const std::map<Word, int>& FrameHomes() const { return frame_; }
  bool frame_link_written = false;  // frame word 0, through which globals are reached

 private:
  template <typename Key>
  int Home(std::map<Key, int>& homes, Key key) {
    const auto [it, added] = homes.emplace(key, next_home_);
    if (added) next_home_ += 1;
    return it->second;
  }
  std::map<int64_t, int> stack_;
  std::map<Word, int> frame_;
  int next_home_ = 0;
  int next_temporary_ = kRows - 1;
  int lowest_temporary_ = kRows;
  bool overflow_ = false;
};

class Compiler {
 public:
  // Without homes: a RowProgram that gathers the words it reads and stores
  // those it writes. With homes: one block of a RowLoop, whose stack words
  // lie depth from S at the loop's entry.
  explicit Compiler(RowProgram& program, Homes* homes = nullptr, int64_t depth = 0)
      : program_(program), homes_(homes), depth_(depth), start_(depth) {}

  // Adds one instruction's steps; false (and nothing added) when rows
  // cannot carry it out.
  bool Add(const Slot& slot, uint32_t address);
  // The stores that leave every written word as the steps left it.
  void Finish();
  bool Full() const {
    return homes_ == nullptr && rows_ + static_cast<int>(stack_.size() + frame_.size()) + 4 > kRows;
  }
  int64_t depth() const { return depth_; }

 private:
  int NewRow() { return homes_ != nullptr ? homes_->Temporary() : rows_++; }
  void MoveIntoHomes();
  void Emit(RowKind kind, int dst, int a, int b, Word imm) {
    program_.ops.push_back(RowOp{kind, static_cast<uint8_t>(dst), static_cast<uint8_t>(a),
                                 static_cast<uint8_t>(b), imm});
  }
  void TouchStack(int64_t o) {
    if (program_.touch_lo > program_.touch_hi) {
      program_.touch_lo = program_.touch_hi = o;
    } else {
      program_.touch_lo = std::min(program_.touch_lo, o);
      program_.touch_hi = std::max(program_.touch_hi, o);
    }
  }
  void TouchFrame(Word d) {
    const int64_t o = Signed(d);
    if (program_.frame_lo > program_.frame_hi) {
      program_.frame_lo = program_.frame_hi = o;
    } else {
      program_.frame_lo = std::min(program_.frame_lo, o);
      program_.frame_hi = std::max(program_.frame_hi, o);
    }
  }
  // The row holding a value, made now if it is a constant or an address.
  int RowOf(const Value& v) {
    if (v.kind == Value::Row) return v.row;
    const int row = NewRow();
    Emit(v.kind == Value::Constant ? RowKind::Splat : RowKind::Address, row, 0, 0, v.v);
    return row;
  }
  Value ReadStack(int64_t o) {
    TouchStack(o);
    if (const auto it = stack_.find(o); it != stack_.end()) return it->second;
    if (const auto it = loaded_.find(o); it != loaded_.end()) return it->second;
    Value v{Value::Row, 0, homes_ != nullptr ? homes_->Stack(o) : NewRow()};
    if (homes_ == nullptr) Emit(RowKind::GatherStack, v.row, 0, 0, static_cast<Word>(o));
    loaded_[o] = v;
    return v;
  }
  void WriteStack(int64_t o, const Value& v) {
    TouchStack(o);
    stack_[o] = v;
  }
  Value ReadFrame(Word d) {
    TouchFrame(d);
    if (const auto it = frame_.find(d); it != frame_.end()) return it->second;
    Value v{Value::Row, 0, homes_ != nullptr ? homes_->Frame(d) : NewRow()};
    if (homes_ == nullptr) Emit(RowKind::GatherFrame, v.row, 0, 0, d);
    frame_[d] = v;
    return v;
  }
  bool StackIs(int64_t o, Value::Kind kind) const {
    const auto it = stack_.find(o);
    return it != stack_.end() && it->second.kind == kind;
  }

  RowProgram& program_;
  Homes* const homes_;
  int rows_ = 0;
  int64_t depth_ = 0;                 // S less S at the start (or the loop's entry)
  const int64_t start_;
  std::map<int64_t, Value> stack_;    // stack words written, by offset from S at the start
  std::map<int64_t, Value> loaded_;   // stack words read before any write
  std::map<Word, Value> frame_;       // frame words read or written, by offset from B
  std::map<Word, bool> dirty_;        // frame words written
};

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

bool Compiler::Add(const Slot& slot, uint32_t address) {
  const Word a = slot.a;
  bool binary = false;
  const RowKind kind = BinaryKind(slot.plain_op, binary);
  if (binary) {
    const Value x = ReadStack(depth_ - 1);
    const Value y = ReadStack(depth_);
    const bool commutes = kind == RowKind::Add || kind == RowKind::Multiply;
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
        program_.globals.push_back(a);
      }
      WriteStack(depth_ + 1, Value{Value::Row, 0, row});
      depth_ += 1;
      return true;
    }
    case F_SIMPLEVALUE: {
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
      frame_[d] = v;
      dirty_[d] = true;
      depth_ -= 2;
      program_.assigns.push_back(address);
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
        x.v += a;
      }
      WriteStack(depth_, x);
      return true;
    }
    case F_FREE: depth_ -= Signed(a); return true;
    default: return false;
  }
}

void Compiler::Finish() {
  program_.s_moved = static_cast<Word>(depth_ - start_);
  if (homes_ != nullptr) {
    MoveIntoHomes();
    return;
  }
  std::vector<RowOp> stores;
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
void Compiler::MoveIntoHomes() {
  struct Move {
    int home;
    Value v;
  };
  std::vector<Move> moves;
  for (const auto& [o, v] : stack_) moves.push_back({homes_->Stack(o), v});
  for (const auto& [d, written] : dirty_) {
    moves.push_back({homes_->Frame(d), frame_[d]});
    if (d == 0) homes_->frame_link_written = true;
  }
  // A value one of the block's operations made goes into its home from that
  // operation on, where nothing after it reads the home's earlier value.
  std::vector<RowOp>& ops = program_.ops;
  for (Move& mv : moves) {
    if (mv.v.kind != Value::Row || !homes_->IsTemporary(mv.v.row)) continue;
    const int made = mv.v.row;
    std::size_t k = ops.size();
    while (k > 0 && ops[k - 1].dst != made) --k;
    if (k == 0) continue;
    const std::size_t at = k - 1;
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
    for (Move& other : moves) {
      if (other.v.kind == Value::Row && other.v.row == made) other.v.row = mv.home;
    }
  }
  std::erase_if(moves, [](const Move& mv) { return mv.v.kind == Value::Row && mv.v.row == mv.home; });
  const auto read_elsewhere = [&](std::size_t k) {
    for (std::size_t j = 0; j < moves.size(); ++j) {
      if (j != k && moves[j].v.kind == Value::Row && moves[j].v.row == moves[k].home) return true;
    }
    return false;
  };
  while (!moves.empty()) {
    std::size_t k = 0;
    while (k < moves.size() && read_elsewhere(k)) ++k;
    if (k == moves.size()) {
      const int home = moves[0].home;
      const int kept = NewRow();
      Emit(RowKind::Copy, kept, home, 0, 0);
      for (Move& mv : moves) {
        if (mv.v.kind == Value::Row && mv.v.row == home) mv.v.row = kept;
      }
      continue;
    }
    const Move mv = moves[k];
    moves.erase(moves.begin() + static_cast<std::ptrdiff_t>(k));
    switch (mv.v.kind) {
      case Value::Row: Emit(RowKind::Copy, mv.home, mv.v.row, 0, 0); break;
      case Value::Constant: Emit(RowKind::Splat, mv.home, 0, 0, mv.v.v); break;
      case Value::FrameAddress: Emit(RowKind::Address, mv.home, 0, 0, mv.v.v); break;
    }
  }
}

}  // namespace

bool CompileRows(const Slot* slots, const Slot& start, RowProgram& program, bool everywhere) {
  program = RowProgram{};
  Compiler compiler(program);
  const Slot* at = &start;
  // A block's last instruction is never a data step, so the run stops inside it.
  while (at->steps > 1 && !compiler.Full() && at->op != F_STOPADDRESS && at->op != F_BREAKPOINT &&
         compiler.Add(*at, static_cast<uint32_t>(at - slots))) {
    program.steps += 1;
    at = at->next_slot;
  }
  if (program.steps < 3) return false;
  program.after = static_cast<uint32_t>(at - slots);
  compiler.Finish();
  // Worth it where the steps outnumber the gathers and stores (a word
  // each per processor, as a step of the lock-step walk takes about one
  // and a half) and the globals' checks.
  std::size_t memory = 2 * program.globals.size();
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

namespace {

// The words a program or loop touches from S and B, and the globals it reads.
struct Reach {
  int64_t touch_lo, touch_hi, frame_lo, frame_hi;
  const std::vector<Word>& globals;
};

// Whether the words of each active processor lie in the memory, apart from
// every other processor's and its stack words apart from its frame words;
// then lo..hi: every word of them all, and the globals outside them.
bool WindowsApart(const Reach& reach, const RowLanes& lanes, const Word* memory, int64_t& all_lo,
                  int64_t& all_hi) {
  if (!lanes.regular) return false;
  // Every word in the memory: the stack words for every S, the frame words for every B.
  const bool stack = reach.touch_lo <= reach.touch_hi;
  const bool frame = reach.frame_lo <= reach.frame_hi;
  if (stack && (lanes.s_lo + reach.touch_lo < 0 || lanes.s_hi + reach.touch_hi > kTop)) return false;
  if (frame && (lanes.b_lo + reach.frame_lo < 0 || lanes.b_hi + reach.frame_hi > kTop)) return false;
  all_lo = 0;
  all_hi = -1;
  if (!stack && !frame) return true;
  // The first place's words; every other place's lie stride further on.
  const int64_t s0 = Signed(lanes.s[0]);
  const int64_t b0 = Signed(lanes.b[0]);
  const int64_t stack_lo = s0 + reach.touch_lo, stack_hi = s0 + reach.touch_hi;
  const int64_t frame_lo = b0 + reach.frame_lo, frame_hi = b0 + reach.frame_hi;
  // A stack word that is also a frame word.
  if (stack && frame && frame_hi >= stack_lo && frame_lo <= stack_hi) return false;
  const int64_t lo = std::min(stack ? stack_lo : frame_lo, frame ? frame_lo : stack_lo);
  const int64_t hi = std::max(stack ? stack_hi : frame_hi, frame ? frame_hi : stack_hi);
  const int64_t stride = lanes.stride < 0 ? -lanes.stride : lanes.stride;
  if (lanes.count > 1 && hi - lo >= stride) return false;
  const int64_t last = int64_t{lanes.count - 1} * lanes.stride;
  all_lo = lo + std::min<int64_t>(0, last);
  all_hi = hi + std::max<int64_t>(0, last);
  // A global read through the static link lies in the memory, outside
  // every place's words (which are all the steps write).
  for (const Word d : reach.globals) {
    for (int i = 0; i < lanes.count; ++i) {
      const Word g = memory[lanes.b[i]] + d;
      if (g >= kMemoryWords || (Signed(g) >= all_lo && Signed(g) <= all_hi)) return false;
    }
  }
  return true;
}

}  // namespace

bool RowsProven(const RowProgram& program, const RowLanes& lanes, const Word* memory) {
  int64_t lo = 0, hi = 0;
  return WindowsApart({program.touch_lo, program.touch_hi, program.frame_lo, program.frame_hi, program.globals},
                      lanes, memory, lo, hi);
}

namespace {

// The resident loop's proof at its entry: the words of the processors as
// for a row program, and the control processor's stack words apart from
// them all.
bool LoopProven(const RowLoop& loop, const RowLanes& lanes, const Word* memory, Word control_s) {
  int64_t lo = 0, hi = -1;
  if (!WindowsApart({loop.touch_lo, loop.touch_hi, loop.frame_lo, loop.frame_hi, loop.globals}, lanes, memory,
                    lo, hi)) {
    return false;
  }
  if (loop.control_lo > loop.control_hi || lo > hi) return true;
  const int64_t c = Signed(control_s);
  return c + loop.control_hi < lo || c + loop.control_lo > hi;
}

}  // namespace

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
  int64_t control_lo = BlockSpan::kNone, control_hi = -BlockSpan::kNone;
  const auto touch_control = [&](int64_t o) {
    control_lo = std::min(control_lo, o);
    control_hi = std::max(control_hi, o);
  };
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
        emit(RowKind::CopyTops, homes.Stack(depth), exit_at(at));
        depth -= 1;
        break;
      case F_GOIFZERO: break;  // with processors active: on
      case F_GOIFNOZERO:
      case F_GOTO:
        next = at->jump_slot;
        backward = next <= at;
        break;
      default: return nullptr;
    }
    if (backward) {
      // The one backward transfer, back to the head, where the turn began.
      if (next != head || depth != 0 || control != 0) return nullptr;
      emit(RowKind::Back, 0, 0);
      break;
    }
    if (next->op == F_DECODE) DecodeBlock(m, decoded, static_cast<Word>(next - slots));
    loop->blocks.push_back(next);
    loop->turn_steps += next->steps;
    loop->turn_assigns += next->assigns;
    at = next;
  }
  if (!homes.Fit() || (homes.frame_link_written && !loop->globals.empty())) return nullptr;
  // What a turn left at each exit has not entered.
  loop->at_head.entered = static_cast<uint32_t>(loop->blocks.size());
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
  if (control_lo <= control_hi) {
    loop->control_lo = control_lo;
    loop->control_hi = control_hi;
  }
  return loop;
}

namespace {

// Vectors of per words each that hold n places, rounded up to 1, 2, 4 or
// more (a row's).
constexpr std::size_t VectorsFor(int n, std::size_t per) {
  const std::size_t vectors = (static_cast<std::size_t>(n) + per - 1) / per;
  return vectors <= 1 ? 1 : vectors <= 2 ? 2 : vectors <= 4 ? 4 : 8;
}

// The computations over the first kSpan places of the rows, a whole number
// of vectors that holds every active place (the places past the active ones
// hold words nobody reads), each begun by H(kind) and ended by E().
#define PRAM_ROW_COMPUTATIONS(H, E)                                                               \
  H(Splat) for (int i = 0; i < kSpan; ++i) d[i] = v; E()                                          \
  H(Address) for (int i = 0; i < kSpan; ++i) d[i] = b[i] + v; E()                                 \
  H(AddImmediate) for (int i = 0; i < kSpan; ++i) d[i] = x[i] + v; E()                            \
  H(MultiplyImmediate) for (int i = 0; i < kSpan; ++i) d[i] = x[i] * v; E()                       \
  H(Add) for (int i = 0; i < kSpan; ++i) d[i] = x[i] + y[i]; E()                                  \
  H(Subtract) for (int i = 0; i < kSpan; ++i) d[i] = x[i] - y[i]; E()                             \
  H(Multiply) for (int i = 0; i < kSpan; ++i) d[i] = x[i] * y[i]; E()                             \
  H(Equal) for (int i = 0; i < kSpan; ++i) d[i] = x[i] == y[i] ? 1 : 0; E()                       \
  H(NotEqual) for (int i = 0; i < kSpan; ++i) d[i] = x[i] != y[i] ? 1 : 0; E()                    \
  H(Less) for (int i = 0; i < kSpan; ++i) d[i] = Signed(x[i]) < Signed(y[i]) ? 1 : 0; E()         \
  H(Greater) for (int i = 0; i < kSpan; ++i) d[i] = Signed(x[i]) > Signed(y[i]) ? 1 : 0; E()      \
  H(NotLess) for (int i = 0; i < kSpan; ++i) d[i] = Signed(x[i]) >= Signed(y[i]) ? 1 : 0; E()     \
  H(NotGreater) for (int i = 0; i < kSpan; ++i) d[i] = Signed(x[i]) <= Signed(y[i]) ? 1 : 0; E()  \
  H(And) for (int i = 0; i < kSpan; ++i) d[i] = x[i] & y[i]; E()                                  \
  H(Or) for (int i = 0; i < kSpan; ++i) d[i] = x[i] | y[i]; E()                                   \
  H(Xor) for (int i = 0; i < kSpan; ++i) d[i] = x[i] ^ y[i]; E()                                  \
  H(ShiftLeft) for (int i = 0; i < kSpan; ++i) d[i] = x[i] << (y[i] & 31); E()                    \
  H(ShiftRight) for (int i = 0; i < kSpan; ++i) d[i] = x[i] >> (y[i] & 31); E()                   \
  H(Minus) for (int i = 0; i < kSpan; ++i) d[i] = Word{0} - x[i]; E()                             \
  H(Not) for (int i = 0; i < kSpan; ++i) d[i] = x[i] == 0 ? 1 : 0; E()                            \
  H(Copy) for (int i = 0; i < kSpan; ++i) d[i] = x[i]; E()

// The same over whole vectors (GCC's and clang's vector types: Vector and
// SignedVector, of four words for SSE2 and SIMD128, of eight for AVX2), a
// step reading every operand's vector before it writes its own, so that a
// row may be an operation's operand and its result.
typedef Word Vector4 __attribute__((vector_size(16), aligned(4), may_alias));
typedef int32_t SignedVector4 __attribute__((vector_size(16), aligned(4), may_alias));
typedef Word Vector8 __attribute__((vector_size(32), aligned(4), may_alias));
typedef int32_t SignedVector8 __attribute__((vector_size(32), aligned(4), may_alias));
#if defined(__GNUC__) && !defined(__clang__)
#define PRAM_ROWS_UNROLL _Pragma("GCC unroll 8")
#else
#define PRAM_ROWS_UNROLL
#endif
#define PRAM_ROW_VECTORS(expression)                                                \
  PRAM_ROWS_UNROLL                                                                  \
  for (std::size_t j = 0; j < kVectors; ++j) {                                     \
    [[maybe_unused]] const Vector xv = reinterpret_cast<const Vector*>(x)[j];       \
    [[maybe_unused]] const Vector yv = reinterpret_cast<const Vector*>(y)[j];       \
    reinterpret_cast<Vector*>(d)[j] = (expression);                                 \
  }
#define PRAM_ROW_TRUTH(relation) ((Vector)(relation) & 1)
#define PRAM_ROW_SIGNED(v) ((SignedVector)(v))
#define PRAM_ROW_VECTOR_COMPUTATIONS(H, E)                                                            \
  H(Splat) PRAM_ROW_VECTORS(Vector{} + v) E()                                                         \
  H(Address) PRAM_ROW_VECTORS(reinterpret_cast<const Vector*>(b)[j] + v) E()                          \
  H(AddImmediate) PRAM_ROW_VECTORS(xv + v) E()                                                        \
  H(MultiplyImmediate) PRAM_ROW_VECTORS(xv * v) E()                                                   \
  H(Add) PRAM_ROW_VECTORS(xv + yv) E()                                                                \
  H(Subtract) PRAM_ROW_VECTORS(xv - yv) E()                                                           \
  H(Multiply) PRAM_ROW_VECTORS(xv * yv) E()                                                           \
  H(Equal) PRAM_ROW_VECTORS(PRAM_ROW_TRUTH(xv == yv)) E()                                             \
  H(NotEqual) PRAM_ROW_VECTORS(PRAM_ROW_TRUTH(xv != yv)) E()                                          \
  H(Less) PRAM_ROW_VECTORS(PRAM_ROW_TRUTH(PRAM_ROW_SIGNED(xv) < PRAM_ROW_SIGNED(yv))) E()              \
  H(Greater) PRAM_ROW_VECTORS(PRAM_ROW_TRUTH(PRAM_ROW_SIGNED(xv) > PRAM_ROW_SIGNED(yv))) E()           \
  H(NotLess) PRAM_ROW_VECTORS(PRAM_ROW_TRUTH(PRAM_ROW_SIGNED(xv) >= PRAM_ROW_SIGNED(yv))) E()          \
  H(NotGreater) PRAM_ROW_VECTORS(PRAM_ROW_TRUTH(PRAM_ROW_SIGNED(xv) <= PRAM_ROW_SIGNED(yv))) E()       \
  H(And) PRAM_ROW_VECTORS(xv & yv) E()                                                                \
  H(Or) PRAM_ROW_VECTORS(xv | yv) E()                                                                 \
  H(Xor) PRAM_ROW_VECTORS(xv ^ yv) E()                                                                \
  H(ShiftLeft) PRAM_ROW_VECTORS(xv << (yv & 31)) E()                                                  \
  H(ShiftRight) PRAM_ROW_VECTORS(xv >> (yv & 31)) E()                                                 \
  H(Minus) PRAM_ROW_VECTORS(Vector{} - xv) E()                                                        \
  H(Not) PRAM_ROW_VECTORS(PRAM_ROW_TRUTH(xv == 0)) E()                                                \
  H(Copy) PRAM_ROW_VECTORS(xv) E()

#define PRAM_ROW_CASE(kind) case RowKind::kind:
#define PRAM_ROW_BREAK() break;

// A runner in one copy for each number of vectors that the active places
// fill (1, 2, 4 or all of a row), chosen by the count of places at its
// entry, so that few processors cost few vectors.
#define PRAM_ROWS_BY_VECTORS(name, vector, arguments)                      \
  switch (VectorsFor(lanes.count, sizeof(vector) / sizeof(Word))) {       \
    case 1: return name<1> arguments;                                      \
    case 2: return name<2> arguments;                                      \
    case 4: return name<4> arguments;                                      \
    default: return name<sizeof(Row) / sizeof(vector)> arguments;          \
  }
#define PRAM_ROWS_SPAN(vector, signed_vector)                                           \
  typedef vector Vector __attribute__((unused));                                        \
  typedef signed_vector SignedVector __attribute__((unused));                           \
  typedef uint64_t Pairs __attribute__((vector_size(sizeof(vector)), aligned(4), may_alias, unused)); \
  [[maybe_unused]] constexpr int kSpan = static_cast<int>(kVectors * sizeof(Vector) / sizeof(Word));

// One runner's body: the gathers and stores for the active places only.
#define PRAM_ROW_RUNNER(name, attributes, computations, vector, signed_vector)                    \
  template <std::size_t kVectors>                                                                 \
  attributes void name##Over(const RowProgram& program, const RowLanes& lanes, Word* memory,      \
                             Row* rows) {                                                         \
    PRAM_ROWS_SPAN(vector, signed_vector)                                                         \
    const int n = lanes.count;                                                                    \
    const Word* const s = lanes.s;                                                                \
    const Word* const b = lanes.b;                                                                \
    Word* const m = memory;                                                                       \
    for (const RowOp& op : program.ops) {                                                         \
      Word* const d = rows[op.dst].data();                                                        \
      const Word* const x = rows[op.a].data();                                                    \
      const Word* const y = rows[op.b].data();                                                    \
      const Word v = op.imm;                                                                      \
      switch (op.kind) {                                                                          \
        case RowKind::GatherFrame: for (int i = 0; i < n; ++i) d[i] = m[b[i] + v]; break;         \
        case RowKind::GatherStack: for (int i = 0; i < n; ++i) d[i] = m[s[i] + v]; break;         \
        case RowKind::GatherAt: for (int i = 0; i < n; ++i) d[i] = m[x[i] + v]; break;            \
        case RowKind::StoreStack: for (int i = 0; i < n; ++i) m[s[i] + v] = x[i]; break;          \
        case RowKind::StoreFrame: for (int i = 0; i < n; ++i) m[b[i] + v] = x[i]; break;          \
        computations(PRAM_ROW_CASE, PRAM_ROW_BREAK)                                               \
        default: break;                                                                           \
      }                                                                                           \
    }                                                                                             \
  }                                                                                               \
  attributes void name(const RowProgram& program, const RowLanes& lanes, Word* memory, Row* rows) { \
    PRAM_ROWS_BY_VECTORS(name##Over, vector, (program, lanes, memory, rows))                      \
  }

// The loop runner's dispatch: threaded where the compiler takes the
// addresses of labels (each handler jumps to the next one's), else one
// switch (the browser build, and the tests' build of the portable dispatch).
#if (defined(__GNUC__) || defined(__clang__)) && !defined(__EMSCRIPTEN__) && !defined(PRAM_PORTABLE_DISPATCH)
#define PRAM_LOOP_LABEL(kind) &&L_##kind,
#define PRAM_LOOP_TABLE static const void* const labels[] = {PRAM_ROW_KINDS(PRAM_LOOP_LABEL)};
#define PRAM_LOOP_JUMP() goto* labels[static_cast<int>(op->kind)]
#define PRAM_LOOP_SWITCH
#else
#define PRAM_LOOP_CASE_GOTO(kind) \
  case RowKind::kind:             \
    goto L_##kind;
#define PRAM_LOOP_TABLE
#define PRAM_LOOP_JUMP() goto dispatch
#define PRAM_LOOP_SWITCH                 \
  dispatch:                              \
  switch (op->kind) {                    \
    PRAM_ROW_KINDS(PRAM_LOOP_CASE_GOTO)  \
  }                                      \
  goto L_Copy;
#endif
// Each handler takes the operands it uses from its operation.
#define PRAM_LOOP_NEXT() \
  do {                   \
    ++op;                \
    PRAM_LOOP_JUMP();    \
  } while (false)
#define PRAM_LOOP_HANDLER(kind) \
  L_##kind:                     \
  d = op->d;                    \
  x = op->x;                    \
  y = op->y;                    \
  v = op->imm;
#define PRAM_LOOP_END() PRAM_LOOP_NEXT();
#define PRAM_LOOP_OUT(exit) \
  do {                      \
    out = (exit);           \
    goto leave;             \
  } while (false)

// A resident loop's runner (RowLoop): the homes gathered, turns while the
// budget, the poll and Ctrl-C let them and the set stays, the homes written
// back. A global is read once for all where every static link is the same.
#define PRAM_LOOP_RUNNER(name, attributes, computations, vector, signed_vector)                   \
  template <std::size_t kVectors>                                                                 \
  attributes void name##Over(const RowLoop& loop, const RowLanes& lanes, Machine& machine,        \
                             Row* rows, LoopRun& run) {                                           \
    PRAM_ROWS_SPAN(vector, signed_vector)                                                         \
    PRAM_LOOP_TABLE                                                                               \
    const int n = lanes.count;                                                                    \
    const Word* const s = lanes.s;                                                                \
    const Word* const b = lanes.b;                                                                \
    Word* const m = machine.data.data();                                                          \
    ProcessorRecord& control = machine.Proc(kControl);                                            \
    if (run.budget + loop.head->steps < loop.turn_steps || !LoopProven(loop, lanes, m, control.s)) { \
      return;                                                                                     \
    }                                                                                             \
    for (const RowLoop::Home& h : loop.homes) {                                                   \
      Word* const to = rows[h.row].data();                                                        \
      const Word at = h.offset;                                                                   \
      if (h.frame) {                                                                              \
        for (int i = 0; i < n; ++i) to[i] = m[b[i] + at];                                         \
      } else {                                                                                    \
        for (int i = 0; i < n; ++i) to[i] = m[s[i] + at];                                         \
      }                                                                                           \
    }                                                                                             \
    Word live[kSpan];                                                                             \
    for (int i = 0; i < kSpan; ++i) live[i] = i < n ? ~Word{0} : 0;                               \
    bool uniform = true;                                                                          \
    for (int i = 1; i < n; ++i) uniform = uniform && m[b[i]] == m[b[0]];                          \
    const Word pattern = machine.active_pattern;                                                  \
    /* The control processor's S while the loop runs, and the words PUSHPATTERN */               \
    /* may write (in the memory, S after it inside its bounds), POPPATTERN read. */              \
    int64_t control_s = Signed(control.s);                                                        \
    const int64_t push_lo = std::max<int64_t>(0, machine.control_stack_low);                      \
    const int64_t push_hi = std::min<int64_t>(kTop, machine.control_stack_high);                  \
    const int64_t pop_lo = std::max<int64_t>(0, int64_t{machine.control_stack_low} + 1);          \
    const int64_t pop_hi = std::min<int64_t>(kTop, int64_t{machine.control_stack_high} + 1);      \
    /* Each turn takes all its blocks' steps and assignments at its start (the */                \
    /* head's block of the first the fast loop took); the way out gives back */                 \
    /* those of the blocks its turn did not enter. */                                             \
    uint64_t budget = run.budget - (loop.turn_steps - loop.head->steps);                          \
    uint64_t assigned = run.assigned + (run.accounting ? loop.turn_assigns - loop.head->assigns : 0); \
    int64_t turns = 0;                                                                            \
    /* A next turn needs the budget for it, above the poll's mark. */                            \
    const uint64_t turn_steps = loop.turn_steps;                                                  \
    const uint64_t budget_floor = std::max(turn_steps, run.poll_mark + 1);                        \
    const uint64_t turn_assigned = run.accounting ? loop.turn_assigns : 0;                        \
    const BoundRowOp* const ops = loop.Bound(rows);                                               \
    const LoopExit* out = nullptr;                                                                \
    const BoundRowOp* op = ops;                                                                   \
    Word* d = nullptr;                                                                            \
    const Word* x = nullptr;                                                                      \
    const Word* y = nullptr;                                                                      \
    Word v = 0;                                                                                   \
    PRAM_LOOP_JUMP();                                                                             \
    PRAM_LOOP_SWITCH                                                                              \
    computations(PRAM_LOOP_HANDLER, PRAM_LOOP_END)                                                \
    PRAM_LOOP_HANDLER(GatherAt)                                                                   \
    if (uniform) {                                                                                \
      const Word g = m[x[0] + v];                                                                 \
      for (int i = 0; i < kSpan; ++i) d[i] = g;                                                   \
    } else {                                                                                      \
      for (int i = 0; i < n; ++i) d[i] = m[x[i] + v];                                             \
    }                                                                                             \
    PRAM_LOOP_NEXT();                                                                             \
    PRAM_LOOP_HANDLER(PushPattern) {                                                              \
      const int64_t c = control_s + 1;                                                            \
      if (c < push_lo || c > push_hi) PRAM_LOOP_OUT(&loop.exits[v]);                              \
      m[c] = pattern;                                                                             \
      control_s = c;                                                                              \
      PRAM_LOOP_NEXT();                                                                           \
    }                                                                                             \
    PRAM_LOOP_HANDLER(PopPattern) {                                                               \
      const int64_t c = control_s;                                                                \
      if (c < pop_lo || c > pop_hi || m[c] != pattern) PRAM_LOOP_OUT(&loop.exits[v]);             \
      control_s = c - 1;                                                                          \
      PRAM_LOOP_NEXT();                                                                           \
    }                                                                                             \
    PRAM_LOOP_HANDLER(CopyTops) {                                                                 \
      /* Whether an active place's word is not 1, over whole vectors. */                        \
      Vector other = Vector{};                                                                    \
      for (std::size_t j = 0; j < kVectors; ++j) {                                                \
        other |= (reinterpret_cast<const Vector*>(x)[j] ^ 1) & reinterpret_cast<const Vector*>(live)[j]; \
      }                                                                                           \
      const Pairs pairs = (Pairs)other;                                                           \
      uint64_t any = 0;                                                                           \
      for (std::size_t k = 0; k < sizeof(Pairs) / sizeof(uint64_t); ++k) any |= pairs[k];         \
      if (any != 0) PRAM_LOOP_OUT(&loop.exits[v]);                                                \
      PRAM_LOOP_NEXT();                                                                           \
    }                                                                                             \
    PRAM_LOOP_HANDLER(Back)                                                                       \
    if (budget < budget_floor || InterruptRequested()) PRAM_LOOP_OUT(&loop.at_head);              \
    budget -= turn_steps;                                                                         \
    assigned += turn_assigned;                                                                    \
    turns += 1;                                                                                   \
    op = ops;                                                                                     \
    PRAM_LOOP_JUMP();                                                                             \
    /* Never in a loop's turn. */                                                                 \
    L_GatherFrame:                                                                                \
    L_GatherStack:                                                                                \
    L_StoreStack:                                                                                 \
    L_StoreFrame:                                                                                 \
    PRAM_LOOP_NEXT();                                                                             \
  leave:                                                                                          \
    control.s = static_cast<Word>(control_s);                                                     \
    budget += out->steps_after;                                                                   \
    if (run.accounting) assigned -= out->assigns_after;                                           \
    loop.head->entries += turns;                                                                  \
    for (std::size_t j = 0; j < loop.blocks.size(); ++j) {                                        \
      loop.blocks[j]->entries += turns + (j < out->entered ? 1 : 0);                              \
    }                                                                                             \
    if (run.accounting) {                                                                         \
      /* The whole turns' counted assignments, then those of the turn left. */                    \
      const uint64_t whole = static_cast<uint64_t>(turns) + (out == &loop.at_head ? 1 : 0);       \
      const auto active = static_cast<uint8_t>(n);                                                \
      machine.assignment_log.RecordRepeat(loop.records.data(), loop.records.size(), active, whole); \
      machine.assignment_log.RecordRepeat(loop.records.data(), out->recorded, active, 1);         \
    }                                                                                             \
    for (const RowLoop::Home& h : loop.homes) {                                                   \
      const Word* const from = rows[h.row].data();                                                \
      const Word at = h.offset;                                                                   \
      if (h.frame) {                                                                              \
        for (int i = 0; i < n; ++i) m[b[i] + at] = from[i];                                       \
      } else {                                                                                    \
        for (int i = 0; i < n; ++i) m[s[i] + at] = from[i];                                       \
      }                                                                                           \
    }                                                                                             \
    run.budget = budget;                                                                          \
    run.assigned = assigned;                                                                      \
    run.end = out == &loop.at_head ? LoopRun::Backward : LoopRun::Dispatch;                       \
    run.moved = out->moved;                                                                       \
    run.resume = out->slot;                                                                       \
  }                                                                                               \
  attributes void name(const RowLoop& loop, const RowLanes& lanes, Machine& machine, Row* rows,   \
                       LoopRun& run) {                                                            \
    PRAM_ROWS_BY_VECTORS(name##Over, vector, (loop, lanes, machine, rows, run))                   \
  }

#if defined(__GNUC__) && !defined(__clang__)
#define PRAM_ROWS_SCALAR __attribute__((optimize("no-tree-vectorize")))
#else
#define PRAM_ROWS_SCALAR
#endif
#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
#define PRAM_ROWS_X86 1
#else
#define PRAM_ROWS_X86 0
#endif

// The baseline: SSE2 on x86-64, SIMD128 in the browser build (which is
// compiled with it), whatever the target's compiler vectorizes to otherwise.
PRAM_ROW_RUNNER(RunBaseline, , PRAM_ROW_VECTOR_COMPUTATIONS, Vector4, SignedVector4)
PRAM_ROW_RUNNER(RunScalar, PRAM_ROWS_SCALAR, PRAM_ROW_COMPUTATIONS, Vector4, SignedVector4)
PRAM_LOOP_RUNNER(LoopBaseline, , PRAM_ROW_VECTOR_COMPUTATIONS, Vector4, SignedVector4)
PRAM_LOOP_RUNNER(LoopScalar, PRAM_ROWS_SCALAR, PRAM_ROW_COMPUTATIONS, Vector4, SignedVector4)
#if PRAM_ROWS_X86
PRAM_ROW_RUNNER(RunAvx2, __attribute__((target("avx2"))), PRAM_ROW_VECTOR_COMPUTATIONS, Vector8, SignedVector8)
PRAM_LOOP_RUNNER(LoopAvx2, __attribute__((target("avx2"))), PRAM_ROW_VECTOR_COMPUTATIONS, Vector8,
                 SignedVector8)
#endif
#undef PRAM_ROW_RUNNER
#undef PRAM_ROWS_BY_VECTORS
#undef PRAM_ROWS_SPAN
#undef PRAM_LOOP_RUNNER
#undef PRAM_ROW_COMPUTATIONS
#undef PRAM_ROW_VECTOR_COMPUTATIONS
#undef PRAM_ROW_VECTORS
#undef PRAM_ROWS_UNROLL
#undef PRAM_ROW_TRUTH
#undef PRAM_ROW_SIGNED
#undef PRAM_ROW_CASE
#undef PRAM_ROW_BREAK
#undef PRAM_LOOP_LABEL
#undef PRAM_LOOP_CASE_GOTO
#undef PRAM_LOOP_TABLE
#undef PRAM_LOOP_JUMP
#undef PRAM_LOOP_SWITCH
#undef PRAM_LOOP_NEXT
#undef PRAM_LOOP_HANDLER
#undef PRAM_LOOP_END
#undef PRAM_LOOP_OUT

#if !defined(__EMSCRIPTEN__)
bool HasAvx2() {
#if PRAM_ROWS_X86
  return __builtin_cpu_supports("avx2");
#else
  return false;
#endif
}
#endif

}  // namespace

RowSettings& RowSettingsInForce() {
  static RowSettings settings = [] {
    RowSettings chosen;
#if defined(__EMSCRIPTEN__)
    chosen.form = RowForm::Simd128;
#else
    chosen.form = HasAvx2() ? RowForm::Avx2 : RowForm::Sse2;
#endif
    const char* forced = std::getenv("PRAM_FAST_ROWS");
    const std::string name = forced != nullptr ? forced : "";
    for (const RowForm form : AvailableRowForms()) {
      if (name == RowFormName(form)) chosen.form = form;
    }
    return chosen;
  }();
  return settings;
}

std::vector<RowForm> AvailableRowForms() {
#if defined(__EMSCRIPTEN__)
  return {RowForm::Off, RowForm::Scalar, RowForm::Simd128};
#else
  if (HasAvx2()) return {RowForm::Off, RowForm::Scalar, RowForm::Sse2, RowForm::Avx2};
  return {RowForm::Off, RowForm::Scalar, RowForm::Sse2};
#endif
}

const char* RowFormName(RowForm form) {
  switch (form) {
    case RowForm::Off: return "off";
    case RowForm::Scalar: return "scalar";
    case RowForm::Sse2: return "sse2";
    case RowForm::Avx2: return "avx2";
    case RowForm::Simd128: return "simd128";
  }
  return "off";
}

namespace {

// A form's runner among a kind's scalar, baseline and AVX2 runners.
template <typename Runner>
Runner RunnerOfForm(RowForm form, Runner scalar, Runner baseline, [[maybe_unused]] Runner avx2) {
  switch (form) {
    case RowForm::Off: return nullptr;
    case RowForm::Scalar: return scalar;
#if PRAM_ROWS_X86
    case RowForm::Avx2: return avx2;
#endif
    default: return baseline;
  }
}

#if PRAM_ROWS_X86
#define PRAM_ROWS_AVX2(runner) &runner
#else
#define PRAM_ROWS_AVX2(runner) nullptr
#endif

}  // namespace

LoopRunner LoopRunnerFor(RowForm form) {
  return RunnerOfForm<LoopRunner>(form, &LoopScalar, &LoopBaseline, PRAM_ROWS_AVX2(LoopAvx2));
}

RowRunner RowRunnerFor(RowForm form) {
  return RunnerOfForm<RowRunner>(form, &RunScalar, &RunBaseline, PRAM_ROWS_AVX2(RunAvx2));
}
#undef PRAM_ROWS_AVX2

}  // namespace pram::fast
