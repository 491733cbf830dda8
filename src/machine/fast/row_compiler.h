// Compiling region data steps into row operations (see rows.h): the
// values the steps leave on stack and frame words, the homes of a resident
// loop, and the compiler of one run of steps, shared by the row programs
// of a block and the resident loops.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "machine/fast/rows.h"
#include "machine/fast_run.h"

namespace pram::fast {

// A value a compiled step leaves on a stack word or in a frame word: a row,
// a constant or a frame word's address (LOCALVAR), the last two made into
// rows only where a row is needed.
struct Value {
  // StackAddress: S at the entry + v, a frame word of a block the region
  // program opened (a region program's).
  enum Kind : uint8_t { Row, Constant, FrameAddress, StackAddress } kind = Row;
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
  // The row of every place's N (a region program's PUSHNAME).
  int Names() {
    if (names_ < 0) names_ = next_home_++;
    return names_;
  }
  int NamesRow() const { return names_; }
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
  int names_ = -1;
  int next_temporary_ = kRows - 1;
  int lowest_temporary_ = kRows;
  bool overflow_ = false;
};

// A block of a region program (RegionProgram) as the compiler sees it: the
// set at its start (whether some places may be inactive, their S then
// frozen from S at the entry), where the stubs of its tests go and the
// exits the program leaves by.
struct RegionBlock {
  RegionProgram* program = nullptr;
  std::vector<RowOp>* stubs = nullptr;
  const DecodedCode* decoded = nullptr;
  bool narrowed = false;
  int64_t frozen = 0;
  // In a block the program opened (NEWBLOCK): every place's B is its S at
  // the entry + base, its frame words stack words.
  bool shifted = false;
  int64_t base = 0;
  bool stubbed = false;  // a test of the block has a stub
};
// Adds an exit of a region program: at `at`, the places' S as depth and
// frozen give them (inside a block the program entered for a Dispatch: the
// words the rest of that block reaches must lie in the memory).
uint32_t RegionExitAt(RegionBlock& block, const Slot* at, RegionExit::Kind kind, int64_t depth);

class Compiler {
 public:
  // Without homes: a RowProgram that gathers the words it reads and stores
  // those it writes. With homes: one block of a RowLoop, whose stack words
  // lie depth from S at the loop's entry; with a region block too, one
  // block of a RegionProgram, which also carries out the steps that test
  // (indexes, addresses taken from memory, divisions: each test going to a
  // stub that leaves the program before its step) and PUSHNAME.
  explicit Compiler(RowProgram& program, Homes* homes = nullptr, int64_t depth = 0,
                    RegionBlock* region = nullptr)
      : program_(program), homes_(homes), region_(region), depth_(depth), start_(depth) {}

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
  // Moves every word the block wrote so far into its home, into `out`;
  // retarget: an operation's result may go into its home directly (at the
  // block's end); blend: only where a place is active.
  void MoveIntoHomes(std::vector<RowOp>& out, bool retarget, bool blend);
  // The stub for a test before the step at `at`: the block's values into
  // their homes, then out there; its operation's index, marked as a stub's.
  uint32_t Stub(const Slot& at);
  // A region program's own forms of a step: 1 added, 0 rows cannot carry
  // it out, -1 the common forms apply.
  int AddInRegion(const Slot& slot, uint32_t address);
  void Emit(RowKind kind, int dst, int a, int b, Word imm, Word imm2 = 0, uint32_t target = 0) {
    program_.ops.push_back(RowOp{kind, static_cast<uint8_t>(dst), static_cast<uint8_t>(a),
                                 static_cast<uint8_t>(b), imm, imm2, target});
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
    Emit(v.kind == Value::Constant       ? RowKind::Splat
         : v.kind == Value::FrameAddress ? RowKind::Address
                                         : RowKind::StackAddress,
         row, 0, 0, v.v);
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
  RegionBlock* const region_;
  int rows_ = 0;
  int64_t depth_ = 0;                 // S less S at the start (or the loop's entry)
  const int64_t start_;
  std::map<int64_t, Value> stack_;    // stack words written, by offset from S at the start
  std::map<int64_t, Value> loaded_;   // stack words read before any write
  std::map<Word, Value> frame_;       // frame words read or written, by offset from B
  std::map<Word, bool> dirty_;        // frame words written
};

// The row operation of a binary step's fast operation (binary false: none).
RowKind BinaryKind(uint16_t op, bool& binary);

}  // namespace pram::fast
