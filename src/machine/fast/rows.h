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

#include "machine/fast/control_run.h"
#include "machine/machine.h"
#include "machine/run.h"

namespace pram {

struct Slot;
struct BlockSpan;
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
//   StackAddress  dst = S + imm (S at the entry: a region program's)
//   PushPattern   the control processor's PUSHPATTERN, or out at RowLoop::exits[imm]
//   PopPattern    POPPATTERN of the same set, or out at RowLoop::exits[imm]
//   CopyTops      COPYTOPS of all ones in row a (the set stays), or out at RowLoop::exits[imm]
//   Back          the turn's end: the next turn, or out at the head
// A region program's own (RegionProgram), over the active places (the set,
// a mask of the places kept by the program), a failing test going to the
// operation at target (a stub that moves the block's values into their
// homes and leaves):
//   Gather        dst = M[a], each address in the memory and outside every
//                 processor's words, else to target
//   Scatter       M[a] = b in the places' order, the addresses as Gather's;
//                 a counted assignment at P imm
//   IndexCheck    a within imm..imm2 (signed), else to target
//   DivideChecked, ModuloChecked: dst = a / b, a rem b; a zero b to target
//   DivideImmediate, ModuloImmediate: dst = a / imm, a rem imm (imm not 0)
//   BlendCopy, BlendSplat, BlendAddress, BlendStackAddress: dst = a, imm,
//                 B + imm, S + imm where active
//   Enter         a block entered (its address imm2): its steps from the
//                 budget and its counted assignments, or out at
//                 exits[target] where the budget is short (or, imm 1, the
//                 set empty)
//   Jump, JumpIfEmpty, JumpIfNotEmpty: to ops[target] (always, or on the
//                 set); a backward one (imm not kNoExit) out at exits[imm]
//                 first where the poll is due or Ctrl-C was asked for
//   SetPush, SetPop, SetComplement: PUSHPATTERN, POPPATTERN, COMPLEMENT,
//                 or out at exits[target] (a control stack word out of its
//                 bounds, a set not within the entry's)
//   SetCopyTops   COPYTOPS of the tops in row a, or out at exits[target]
//                 (a top not 0 or 1)
//   Whole         out at exits[target] unless every place is active
//   LinkCheck     the same, and unless a is every place's B (ENDBLOCK's
//                 dynamic link)
//   Toggle        ACTIVE
//   Assign        a counted assignment at P imm
//   Out           out at exits[imm]
#define PRAM_ROW_KINDS(X)                                                                          \
  X(GatherFrame) X(GatherStack) X(GatherAt) X(StoreStack) X(StoreFrame) X(Splat) X(Address)        \
  X(AddImmediate) X(MultiplyImmediate) X(Add) X(Subtract) X(Multiply) X(Equal) X(NotEqual) X(Less) \
  X(Greater) X(NotLess) X(NotGreater) X(And) X(Or) X(Xor) X(ShiftLeft) X(ShiftRight) X(Minus)      \
  X(Not) X(Copy) X(StackAddress) X(PushPattern) X(PopPattern) X(CopyTops) X(Back) PRAM_REGION_ROW_KINDS(X)
#define PRAM_REGION_ROW_KINDS(X)                                                                   \
  X(Gather) X(Scatter) X(IndexCheck) X(DivideChecked) X(ModuloChecked) X(DivideImmediate)          \
  X(ModuloImmediate) X(BlendCopy) X(BlendSplat) X(BlendAddress) X(BlendStackAddress) X(Enter)      \
  X(Jump) X(JumpIfEmpty) X(JumpIfNotEmpty) X(SetPush) X(SetPop) X(SetComplement) X(SetCopyTops)      \
  X(Whole) X(LinkCheck) X(Toggle) X(Assign) X(Out)

enum class RowKind : uint8_t {
#define PRAM_ROW_KIND(kind) kind,
  PRAM_ROW_KINDS(PRAM_ROW_KIND)
#undef PRAM_ROW_KIND
};

struct RowOp {
  RowKind kind;
  uint8_t dst = 0, a = 0, b = 0;
  Word imm = 0;
  Word imm2 = 0;        // a region program's second operand
  uint32_t target = 0;  // a region program's operation or exit
};
constexpr Word kNoExit = ~Word{0};

struct RowLoop;

struct RegionProgram;

struct RowProgram {
  bool in_block = false;          // the block's steps below are worth running in rows
  std::shared_ptr<const RowLoop> loop;  // the loop this slot heads, resident in rows
  std::shared_ptr<const RegionProgram> region;  // the region program from this slot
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

// Region programs: the region steps from a slot as far as rows can carry
// them out, over the blocks they reach, in rows that stand for the stack
// and frame words they touch (homes, as a resident loop's). Besides the
// data steps they carry out the tests of indexes, of addresses taken from
// memory (gathers and scatters) and of divisors, PUSHNAME, ACTIVE, and the
// instructions that steer the set in a region (PUSHPATTERN, COPYTOPS,
// COMPLEMENT, POPPATTERN, GOIFZERO, GOIFNOZERO, GOTO): the set is a mask of
// the places active at the entry, the steps of a block are carried out for
// every place and their values moved into the homes of the active ones
// alone. A test that fails on an active place, and every instruction the
// rows do not carry out, leave the program before their step with every
// word, S, the set and the counts as Step would have them there; the fast
// loop goes on from that step. The places' S: the active ones' all lie the
// same distance (depth) from their S at the entry, the inactive ones' all
// another (frozen), which the compiler knows at every block (a change of
// the set where they would part ends the program).
struct RegionExit {
  const Slot* slot = nullptr;  // where the fast loop goes on
  // Enter: at a block's start, not entered; Backward: the same, reached by
  // a backward transfer (the poll first); Dispatch: inside a block the
  // program entered.
  enum Kind : uint8_t { Enter, Backward, Dispatch } kind = Enter;
  bool narrowed = false;  // some places may be inactive
  Word depth = 0;         // the active places' S less their S at the entry
  Word frozen = 0;        // the inactive places'
  bool shifted = false;   // in a block the program opened: every B is S at the entry + base
  Word base = 0;
};
// A stub's operation index, marked until the stubs follow the blocks.
constexpr uint32_t kStubMark = uint32_t{1} << 31;
// A region program's operation with its rows' words at hand.
struct BoundRegionOp {
  RowKind kind;
  Word imm;
  Word imm2;
  uint32_t target;
  Word* d;
  const Word* x;
  const Word* y;
};
struct RegionProgram {
  std::vector<RowOp> ops;  // the blocks (each begun by its Enter), then the stubs
  std::vector<RegionExit> exits;
  std::vector<RowLoop::Home> homes;
  int names = -1;       // the row of the places' N, filled at the entry (PUSHNAME), or none
  uint32_t blocks = 0;  // blocks compiled
  int64_t touch_lo = 0, touch_hi = -1;  // the stack homes, from S at the entry
  int64_t frame_lo = 0, frame_hi = -1;  // the frame homes, from B
  int64_t control_lo = 0, control_hi = -1;  // control stack words, from its S at the entry
  // The words the rest of a block left at a Dispatch exit reaches, from S
  // at the entry and from B: in the memory (its steps do not test them).
  int64_t reach_lo = 0, reach_hi = -1, reach_b_lo = 0, reach_b_hi = -1;
  std::vector<Word> globals;  // GLOBALVALUE offsets from M[B]
  // The stack homes by groups of eight words from touch_lo on, so that a
  // place's words of a group go back to the memory as one vector (where
  // the places' S lie further apart than the homes reach): the row of each
  // word of the group (a word that is no home takes the row of one that
  // is, and is not stored) and which words are homes (bit k: word k).
  struct HomeGroup {
    Word offset = 0;  // the group's first word, from S at the entry
    uint8_t rows[8] = {};
    uint8_t homes = 0;
  };
  std::vector<HomeGroup> home_groups;

  const BoundRegionOp* Bound(Row* rows) const;

 private:
  mutable std::vector<BoundRegionOp> bound_;
  mutable const Row* bound_rows_ = nullptr;
};

// Compiles the region program from the slot at address (a block's start),
// decoding the blocks it reaches; null where rows carry out none of it.
std::shared_ptr<const RegionProgram> CompileRegion(const Machine& m, DecodedCode& decoded, Word address);

// The active processors as the loop keeps them: S and B by place.
struct RowLanes {
  int count = 0;
  Word s[kLanes] = {};
  const Word* b = nullptr;  // kLanes of them (those past count are not read but by whole rows)
  // Layout, set when the set changes: every place's S and B lie the same
  // distance (stride) from the one before (stack_regular: every S).
  bool regular = false;
  bool stack_regular = false;
  bool ascending = false;  // every place's S above the one before (a region program's other layout)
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

// A region program's run, entered right after the fast loop took the block
// of its first slot (with the counts up to date): the budget, lowered by the
// steps it takes, and where it ended. The counted assignments go into
// SeqTime and ParTime, the assignment log (through pending) and the
// counting into the machine.
// Checks in force over a region program's run (the fast loop's, see
// run.h's FastTerms): the program leaves before a scatter to a watched
// word, and before a scatter or gather whose words the checks would note
// (told to observer's AccessesClear); where the peaks are kept, each block
// it enters adds the highest its active processors' S reach (as the fast
// loop does at a block's entry), and the last block entered is told back
// (for a leave inside it).
struct RegionChecks {
  StepObserver* observer = nullptr;
  // One byte per data word (nonzero: watched), and the watched words below
  // each address (kMemoryWords + 1 counts).
  const uint8_t* watched = nullptr;
  const uint32_t* watched_below = nullptr;
  bool writes = false;  // the scatters' words and values
  bool reads = false;   // the gathers' words
  bool peaks = false;
  const BlockSpan* spans = nullptr;  // each slot's (fast_run.h)
  // In and out: the highest control S and S - StackBase of an active
  // processor so far (INT64_MIN: none).
  int64_t peak_s = INT64_MIN, peak_d = INT64_MIN;
  // Out, where a block other than the first was entered: that block's
  // slot, its active processors' S less their S at the entry, and the
  // peaks before it.
  const Slot* block_at = nullptr;
  Word block_depth = 0;
  int64_t peak_s_before = INT64_MIN, peak_d_before = INT64_MIN;
  // Out: the active processors' S less their S at the entry, at the exit.
  Word exit_depth = 0;
};

struct RegionRun {
  uint64_t budget = 0;
  uint64_t poll_mark = 0;  // a backward transfer at or below it leaves
  const Slot* slots = nullptr;
  const int8_t* list = nullptr;  // the active processors, by place
  PendingAssignments* pending = nullptr;
  enum End : uint8_t {
    Declined,  // not proven: nothing done
    Enter,     // at resume's block, not entered
    Backward,  // the same, by a backward transfer
    Dispatch,  // at resume, inside a block entered already
  } end = Declined;
  const Slot* resume = nullptr;
  // The set and every B as at the entry, every S moved by `moved`: the
  // records are not written. Otherwise they are, the set too.
  bool kept = false;
  Word moved = 0;
  RegionChecks* checks = nullptr;  // null: none in force
};
using RegionRunner = void (*)(const RegionProgram& program, const RowLanes& lanes, Machine& m, Row* rows,
                              RegionRun& run);
RegionRunner RegionRunnerFor(RowForm form);
// Whether a region program's steps, run in rows for these lanes, leave
// exactly what Step leaves: the homes as a resident loop's words, the
// control stack words apart from them, the rest of the blocks it leaves
// inside in the memory; then lo..hi: every place's homes (the addresses
// its gathers and scatters must keep out of).
bool RegionProven(const RegionProgram& program, const RowLanes& lanes, const Word* memory, Word control_s,
                  int64_t& lo, int64_t& hi);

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
