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
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "machine/machine.h"

namespace pram {

struct Slot;

namespace fast {

constexpr int kLanes = kElementalCount;
constexpr int kRows = 96;  // rows a program may use
using Row = std::array<Word, kLanes>;

enum class RowKind : uint8_t {
  GatherFrame,  // dst = M[B + imm]
  GatherStack,  // dst = M[S + imm]
  GatherAt,     // dst = M[a + imm] (a global through the static link)
  Splat,        // dst = imm
  Address,      // dst = B + imm
  AddImmediate,  // dst = a + imm
  Add, Subtract, Multiply, Equal, NotEqual, Less, Greater, NotLess, NotGreater, And, Or, Xor,
  ShiftLeft, ShiftRight,
  Minus,  // dst = -a
  Not,    // dst = a == 0
  StoreStack,  // M[S + imm] = a
  StoreFrame,  // M[B + imm] = a
};

struct RowOp {
  RowKind kind;
  uint8_t dst = 0, a = 0, b = 0;
  Word imm = 0;
};

struct RowProgram {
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

// The active processors as the loop keeps them: S and B by place.
struct RowLanes {
  int count = 0;
  Word s[kLanes] = {};
  const Word* b = nullptr;
  // Layout, set when the set changes: every place's S and B lie the same
  // distance (stride) from the one before.
  bool regular = false;
  int64_t stride = 0;
  int64_t s_lo = 0, s_hi = 0, b_lo = 0, b_hi = 0;  // S and B over the places
};

// Whether the program's steps, run in rows for these lanes, leave exactly
// what Step leaves.
bool RowsProven(const RowProgram& program, const RowLanes& lanes, const Word* memory);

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

// Runs a proven program over rows (kRows of them).
using RowRunner = void (*)(const RowProgram& program, const RowLanes& lanes, Word* memory, Row* rows);
RowRunner RowRunnerFor(RowForm form);

}  // namespace fast
}  // namespace pram
