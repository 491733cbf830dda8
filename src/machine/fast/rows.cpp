// Rows (see rows.h): compiling a run of region data steps, the proof at
// entry, and the runners in their forms.
#include "machine/fast/rows.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "machine/fast/ops.h"
#include "machine/fast_run.h"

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

class Compiler {
 public:
  explicit Compiler(RowProgram& program) : program_(program) {}

  // Adds one instruction's steps; false (and nothing added) when rows
  // cannot carry it out.
  bool Add(const Slot& slot, uint32_t address);
  // The stores that leave every written word as the steps left it.
  void Finish();
  bool Full() const { return rows_ + static_cast<int>(stack_.size() + frame_.size()) + 4 > kRows; }

 private:
  int NewRow() { return rows_++; }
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
    Value v{Value::Row, 0, NewRow()};
    Emit(RowKind::GatherStack, v.row, 0, 0, static_cast<Word>(o));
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
    Value v{Value::Row, 0, NewRow()};
    Emit(RowKind::GatherFrame, v.row, 0, 0, d);
    frame_[d] = v;
    return v;
  }
  bool StackIs(int64_t o, Value::Kind kind) const {
    const auto it = stack_.find(o);
    return it != stack_.end() && it->second.kind == kind;
  }

  RowProgram& program_;
  int rows_ = 0;
  int64_t depth_ = 0;                 // S less S at the start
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
  program_.s_moved = static_cast<Word>(depth_);
  std::vector<RowOp> stores;
  for (const auto& [o, v] : stack_) {
    stores.push_back(RowOp{RowKind::StoreStack, 0, static_cast<uint8_t>(RowOf(v)), 0, static_cast<Word>(o)});
  }
  for (const auto& [d, written] : dirty_) {
    stores.push_back(RowOp{RowKind::StoreFrame, 0, static_cast<uint8_t>(RowOf(frame_[d])), 0, d});
  }
  program_.ops.insert(program_.ops.end(), stores.begin(), stores.end());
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

bool RowsProven(const RowProgram& program, const RowLanes& lanes, const Word* memory) {
  if (!lanes.regular) return false;
  // Every word in the memory: the stack words for every S, the frame words for every B.
  const bool stack = program.touch_lo <= program.touch_hi;
  const bool frame = program.frame_lo <= program.frame_hi;
  if (stack && (lanes.s_lo + program.touch_lo < 0 || lanes.s_hi + program.touch_hi > kTop)) return false;
  if (frame && (lanes.b_lo + program.frame_lo < 0 || lanes.b_hi + program.frame_hi > kTop)) return false;
  if (!stack && !frame) return true;
  // The first place's words; every other place's lie stride further on.
  const int64_t s0 = Signed(lanes.s[0]);
  const int64_t b0 = Signed(lanes.b[0]);
  const int64_t stack_lo = s0 + program.touch_lo, stack_hi = s0 + program.touch_hi;
  const int64_t frame_lo = b0 + program.frame_lo, frame_hi = b0 + program.frame_hi;
  // A stack word that is also a frame word.
  if (stack && frame && frame_hi >= stack_lo && frame_lo <= stack_hi) return false;
  const int64_t lo = std::min(stack ? stack_lo : frame_lo, frame ? frame_lo : stack_lo);
  const int64_t hi = std::max(stack ? stack_hi : frame_hi, frame ? frame_hi : stack_hi);
  const int64_t stride = lanes.stride < 0 ? -lanes.stride : lanes.stride;
  if (lanes.count > 1 && hi - lo >= stride) return false;
  if (program.globals.empty()) return true;
  // A global read through the static link lies in the memory, outside
  // every place's words (which are all the steps write).
  const int64_t last = int64_t{lanes.count - 1} * lanes.stride;
  const int64_t all_lo = lo + std::min<int64_t>(0, last), all_hi = hi + std::max<int64_t>(0, last);
  for (const Word d : program.globals) {
    for (int i = 0; i < lanes.count; ++i) {
      const Word g = memory[lanes.b[i]] + d;
      if (g >= kMemoryWords || (Signed(g) >= all_lo && Signed(g) <= all_hi)) return false;
    }
  }
  return true;
}

namespace {

// One runner's body: the gathers and stores for the active places only,
// the computations over whole rows (the places past the active ones hold
// words nobody reads).
#define PRAM_ROW_RUNNER(name, attributes)                                                         \
  attributes void name(const RowProgram& program, const RowLanes& lanes, Word* memory,            \
                       Row* rows) {                                                               \
    const int n = lanes.count;                                                                    \
    const Word* const s = lanes.s;                                                                \
    const Word* const b = lanes.b;                                                                \
    Word* const m = memory;                                                                       \
    for (const RowOp& op : program.ops) {                                                         \
      Word* __restrict const d = rows[op.dst].data();                                             \
      const Word* const x = rows[op.a].data();                                                    \
      const Word* const y = rows[op.b].data();                                                    \
      const Word v = op.imm;                                                                      \
      switch (op.kind) {                                                                          \
        case RowKind::GatherFrame: for (int i = 0; i < n; ++i) d[i] = m[b[i] + v]; break;         \
        case RowKind::GatherStack: for (int i = 0; i < n; ++i) d[i] = m[s[i] + v]; break;         \
        case RowKind::GatherAt: for (int i = 0; i < n; ++i) d[i] = m[x[i] + v]; break;            \
        case RowKind::StoreStack: for (int i = 0; i < n; ++i) m[s[i] + v] = x[i]; break;          \
        case RowKind::StoreFrame: for (int i = 0; i < n; ++i) m[b[i] + v] = x[i]; break;          \
        case RowKind::Splat: for (int i = 0; i < kLanes; ++i) d[i] = v; break;                    \
        case RowKind::Address: for (int i = 0; i < n; ++i) d[i] = b[i] + v; break;                \
        case RowKind::AddImmediate: for (int i = 0; i < kLanes; ++i) d[i] = x[i] + v; break;      \
        case RowKind::Add: for (int i = 0; i < kLanes; ++i) d[i] = x[i] + y[i]; break;            \
        case RowKind::Subtract: for (int i = 0; i < kLanes; ++i) d[i] = x[i] - y[i]; break;       \
        case RowKind::Multiply: for (int i = 0; i < kLanes; ++i) d[i] = x[i] * y[i]; break;       \
        case RowKind::Equal: for (int i = 0; i < kLanes; ++i) d[i] = x[i] == y[i] ? 1 : 0; break; \
        case RowKind::NotEqual:                                                                   \
          for (int i = 0; i < kLanes; ++i) d[i] = x[i] != y[i] ? 1 : 0;                           \
          break;                                                                                  \
        case RowKind::Less:                                                                       \
          for (int i = 0; i < kLanes; ++i) d[i] = Signed(x[i]) < Signed(y[i]) ? 1 : 0;            \
          break;                                                                                  \
        case RowKind::Greater:                                                                    \
          for (int i = 0; i < kLanes; ++i) d[i] = Signed(x[i]) > Signed(y[i]) ? 1 : 0;            \
          break;                                                                                  \
        case RowKind::NotLess:                                                                    \
          for (int i = 0; i < kLanes; ++i) d[i] = Signed(x[i]) >= Signed(y[i]) ? 1 : 0;           \
          break;                                                                                  \
        case RowKind::NotGreater:                                                                 \
          for (int i = 0; i < kLanes; ++i) d[i] = Signed(x[i]) <= Signed(y[i]) ? 1 : 0;           \
          break;                                                                                  \
        case RowKind::And: for (int i = 0; i < kLanes; ++i) d[i] = x[i] & y[i]; break;            \
        case RowKind::Or: for (int i = 0; i < kLanes; ++i) d[i] = x[i] | y[i]; break;             \
        case RowKind::Xor: for (int i = 0; i < kLanes; ++i) d[i] = x[i] ^ y[i]; break;            \
        case RowKind::ShiftLeft:                                                                  \
          for (int i = 0; i < kLanes; ++i) d[i] = x[i] << (y[i] & 31);                            \
          break;                                                                                  \
        case RowKind::ShiftRight:                                                                 \
          for (int i = 0; i < kLanes; ++i) d[i] = x[i] >> (y[i] & 31);                            \
          break;                                                                                  \
        case RowKind::Minus: for (int i = 0; i < kLanes; ++i) d[i] = Word{0} - x[i]; break;       \
        case RowKind::Not: for (int i = 0; i < kLanes; ++i) d[i] = x[i] == 0 ? 1 : 0; break;      \
      }                                                                                           \
    }                                                                                             \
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
PRAM_ROW_RUNNER(RunBaseline, )
PRAM_ROW_RUNNER(RunScalar, PRAM_ROWS_SCALAR)
#if PRAM_ROWS_X86
PRAM_ROW_RUNNER(RunAvx2, __attribute__((target("avx2"))))
#endif
#undef PRAM_ROW_RUNNER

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

RowRunner RowRunnerFor(RowForm form) {
  switch (form) {
    case RowForm::Off: return nullptr;
    case RowForm::Scalar: return &RunScalar;
#if PRAM_ROWS_X86
    case RowForm::Avx2: return &RunAvx2;
#endif
    default: return &RunBaseline;
  }
}

}  // namespace pram::fast
