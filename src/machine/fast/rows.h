// Rows: a region block's run of data steps carried out for all active
// processors at once, one row of a word per processor for each value the
// steps make (structure of arrays), so that each step is a loop over the
// processors that the compiler turns into SIMD operations.
//
// The run of steps is compiled once per slot into a row program: the stack
// and frame words it reads are gathered into rows, the values it makes are
// computed row by row, and the stack and frame words it writes are stored
// back at its end, each holding the last value a step wrote there. That
// order differs from Step's (each step for every processor in ascending
// order), and the result is the same only while no processor's steps can
// reach another's words or a stack word of a processor is also one of its
// frame words: the loop proves that at each entry (RowsProven) and runs
// the steps one by one otherwise. Only steps that cannot fail once the
// proof holds join a row program (no division, index, address taken from
// memory), so a row program always runs to its end.
//
// The row compiler is row_compiler.*, the proofs row_proofs.cpp, the
// operations by family row_ops.h, the runners in their forms
// row_runners.cpp.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "machine/machine.h"

namespace pram {

struct Slot;
struct DecodedCode;

namespace fast {

constexpr int kLanes = kElementalCount;
constexpr int kRows = 96;  // rows a program may use
using Row = std::array<Word, kLanes>;

// The row operations: the gathers and stores of a RowProgram, the
// computations, and a resident loop's own (RowLoop).
//   GatherFrame   dst = M[B + imm]
//   GatherStack   dst = M[S + imm]
//   GatherAt      dst = M[a + imm] (a global through the static link)
//   StoreStack    M[S + imm] = a
//   StoreFrame    M[B + imm] = a
//   Splat         dst = imm
//   Address       dst = B + imm
//   AddImmediate, MultiplyImmediate: dst = a + imm, a * imm
//   Add .. ShiftRight: dst = a op b
//   Minus, Not    dst = -a, a == 0
//   Copy          dst = a
//   PushPattern   the control processor's PUSHPATTERN, or out at RowLoop::exits[imm]
//   PopPattern    POPPATTERN of the same set, or out at RowLoop::exits[imm]
//   CopyTops      COPYTOPS of all ones in row a (the set stays), or out at RowLoop::exits[imm]
//   Back          the turn's end: the next turn, or out at the head
#define PRAM_ROW_KINDS(X)                                                                          \
  X(GatherFrame) X(GatherStack) X(GatherAt) X(StoreStack) X(StoreFrame) X(Splat) X(Address)        \
  X(AddImmediate) X(MultiplyImmediate) X(Add) X(Subtract) X(Multiply) X(Equal) X(NotEqual) X(Less) \
  X(Greater) X(NotLess) X(NotGreater) X(And) X(Or) X(Xor) X(ShiftLeft) X(ShiftRight) X(Minus)      \
  X(Not) X(Copy) X(PushPattern) X(PopPattern) X(CopyTops) X(Back)

enum class RowKind : uint8_t {
#define PRAM_ROW_KIND(kind) kind,
  PRAM_ROW_KINDS(PRAM_ROW_KIND)
#undef PRAM_ROW_KIND
};

struct RowOp {
  RowKind kind;
  uint8_t dst = 0, a = 0, b = 0;
  Word imm = 0;
};

struct RowLoop;

struct RowProgram {
  bool in_block = false;          // the block's steps below are worth running in rows
  std::shared_ptr<const RowLoop> loop;  // the loop this slot heads, resident in rows
  std::vector<RowOp> ops;         // the gathers and computations, then the stores
  uint32_t steps = 0;             // steps it stands for
  uint32_t after = 0;             // the address of the slot after them
  Word s_moved = 0;               // S after less S before
  int64_t touch_lo = 0, touch_hi = -1;  // stack words read or written, from S
  int64_t frame_lo = 0, frame_hi = -1;  // frame words read or written, from B
  std::vector<Word> globals;      // GLOBALVALUE offsets from M[B]
  std::vector<uint32_t> assigns;  // the counted assignments' addresses, in order
};

// Compiles the data steps from start on (within its block) that rows can
// carry out; false when there are too few to be worth it.
bool CompileRows(const Slot* slots, const Slot& start, RowProgram& program, bool everywhere);

// Resident rows: a loop of region steps from a slot back to it, one turn
// compiled into row operations over rows that stand for the stack words
// (by offset from S at the loop's entry) and frame words (by offset from
// B) the turn touches, its homes. The homes are gathered from the memory
// when the loop is entered, stay in the rows across blocks and turns, and
// are written back whenever the loop is left: at the turn's end for the
// budget, the poll or Ctrl-C, and before an instruction of the turn that
// the rows do not carry out in the case at hand (a COPYTOPS or POPPATTERN
// that changes the set, a control stack word outside its bounds). The
// turn's data steps go block by block as in a RowProgram, each block's
// values moved into the homes at its end; the instructions that end the
// blocks are the control processor's PUSHPATTERN and POPPATTERN, COPYTOPS,
// GOIFZERO, GOIFNOZERO and GOTO, the one backward transfer being the one
// back to the head.
struct LoopExit {
  const Slot* slot = nullptr;  // the instruction the fast loop carries out next
  Word moved = 0;              // every active S moved by this much up to it
  uint32_t entered = 0;        // RowLoop::blocks the turn entered up to it
  uint64_t steps_after = 0, assigns_after = 0;  // those of the blocks it did not enter
  uint32_t recorded = 0;       // the turn's counted assignments (RowLoop::records) made up to it
};
// A loop's operation with its rows' words at hand.
struct BoundRowOp {
  RowKind kind;
  Word imm;
  Word* d;
  const Word* x;
  const Word* y;
};
struct RowLoop {
  struct Home {
    uint8_t row = 0;
    bool frame = false;
    Word offset = 0;  // from S at the entry, or from B
  };
  const Slot* head = nullptr;
  LoopExit at_head;        // the head, its block not taken
  std::vector<RowOp> ops;  // one turn from the head's block on; Back last
  std::vector<Home> homes;
  std::vector<const Slot*> blocks;  // the blocks a turn enters after the head's, in order
  std::vector<LoopExit> exits;
  std::vector<uint32_t> records;  // a turn's counted assignments' addresses, in order
  uint64_t turn_steps = 0, turn_assigns = 0;  // a turn's, the head's block's included
  int64_t touch_lo = 0, touch_hi = -1;  // stack words, from S at the entry
  int64_t frame_lo = 0, frame_hi = -1;  // frame words, from B
  int64_t control_lo = 0, control_hi = -1;  // control stack words, from its S at the entry
  std::vector<Word> globals;  // GLOBALVALUE offsets from M[B]

  // The operations over these rows (made again when the rows move).
  const BoundRowOp* Bound(Row* rows) const;

 private:
  mutable std::vector<BoundRowOp> bound_;
  mutable const Row* bound_rows_ = nullptr;
};

// Compiles the loop from the slot at address, decoding the blocks it enters;
// null when there is none that rows can carry out.
std::shared_ptr<const RowLoop> CompileRowLoop(const Machine& m, DecodedCode& decoded, Word address);

// The active processors as the loop keeps them: S and B by place.
struct RowLanes {
  int count = 0;
  Word s[kLanes] = {};
  const Word* b = nullptr;  // kLanes of them (those past count are not read but by whole rows)
  // Layout, set when the set changes: every place's S and B lie the same
  // distance (stride) from the one before.
  bool regular = false;
  int64_t stride = 0;
  int64_t s_lo = 0, s_hi = 0, b_lo = 0, b_hi = 0;  // S and B over the places
};

// Whether the program's steps, run in rows for these lanes, leave exactly
// what Step leaves.
bool RowsProven(const RowProgram& program, const RowLanes& lanes, const Word* memory);
// The same for a resident loop's turns, its control stack words (from the
// control processor's S) apart from every processor's words too.
bool LoopProven(const RowLoop& loop, const RowLanes& lanes, const Word* memory, Word control_s);

// How the rows are carried out: by default the widest form the processor
// has (AVX2 where cpuid shows it, else SSE2; SIMD128 in the browser);
// PRAM_FAST_ROWS (off, scalar, sse2, avx2) forces one. everywhere: rows
// for every run of three data steps or more and any number of processors,
// where they are not worth it too (for the differential test).
enum class RowForm { Off, Scalar, Sse2, Avx2, Simd128 };
struct RowSettings {
  RowForm form = RowForm::Off;
  bool everywhere = false;
};
// The settings in force (read from the environment once; tests change them).
RowSettings& RowSettingsInForce();
// The forms this build and processor can run, Off first.
std::vector<RowForm> AvailableRowForms();
const char* RowFormName(RowForm form);

// Runs a proven program over rows (kRows of them). The runners, this and
// LoopRunner, compute only the first vectors of each row, as many as hold
// the active places (1, 2, 4 or all), so that few processors cost little.
using RowRunner = void (*)(const RowProgram& program, const RowLanes& lanes, Word* memory, Row* rows);
RowRunner RowRunnerFor(RowForm form);

// A resident loop's run, entered right after the fast loop took its head's
// block: the counts it keeps in and out, and where it ended.
struct LoopRun {
  uint64_t budget = 0;
  uint64_t assigned = 0;   // counted assignments at the present width
  uint64_t poll_mark = 0;  // the turn ends at the head once the budget is down to it
  bool accounting = false;
  enum End : uint8_t {
    Declined,  // not proven, or too little budget for a turn: nothing done
    Backward,  // at the head, not yet entered: a backward transfer
    Dispatch,  // at exits' slot, inside a block already taken
  } end = Declined;
  Word moved = 0;  // every active S moved by this much
  const Slot* resume = nullptr;
};
// Runs turns of the loop for the lanes while the proof holds (RowLoop).
using LoopRunner = void (*)(const RowLoop& loop, const RowLanes& lanes, Machine& m, Row* rows, LoopRun& run);
LoopRunner LoopRunnerFor(RowForm form);

}  // namespace fast
}  // namespace pram
