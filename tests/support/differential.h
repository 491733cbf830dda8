// The differential check of the run loop: a random program and a random
// session of commands over it run twice, once as runs normally go and once
// with every step of every run through Step, and the two sessions must end
// alike: the same output bytes, every data word, every processor record,
// the registers, the counters, the assignment log and the run statistics.
//
// Programs and sessions are drawn from a Draw (a seeded generator in the
// test suite, the fuzzer's bytes in the fuzz target). They aim at what the
// fast loop must get right: control code and loops, procedures, blocks,
// regions of 1, a few, 16, 32 and 33 processors, COPYTOPS narrowing,
// stack overflows, address faults, division by zero, writes into other
// stacks and over static links, UNTIL in mid-block and on operand words,
// MAKE and TRACE, edits of P, S, B and the active set between runs, ASS
// over code that has run, a PROGRAM run again, and a later PROGRAM that
// changes the stacks' sizes during a run with a stop address or a
// breakpoint set on the code after it.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "console/session.h"
#include "console/simulator.h"
#include "machine/instruction_table.h"
#include "platform/scripted_terminal.h"

namespace pram::differential {

// Draws a number in 0..bound-1.
using Draw = std::function<uint32_t(uint32_t bound)>;

struct Case {
  std::vector<Word> code;
  std::string script;  // console input, ending with QUIT
};

namespace detail {

struct Instruction {
  Opcode opcode;
  std::vector<int64_t> operands;
  int jump_operand = -1;  // which operand is a jump distance
  int target = 0;         // instruction index it jumps to
  int target_skew = 0;    // words past the target's start (into its operands)
  bool rows = false;      // a PATTERN whose region is a RowBody
};

inline int64_t Pick(const Draw& draw, std::initializer_list<int64_t> values) {
  const auto i = draw(static_cast<uint32_t>(values.size()));
  return *(values.begin() + i);
}

// Small numbers mostly, now and then a word that reaches outside memory.
inline int64_t Value(const Draw& draw) {
  switch (draw(8)) {
    case 0: return Pick(draw, {-1, 16383, 16382, 70000, -2147483647 - 1, 2147483647});
    case 1: return static_cast<int64_t>(draw(200)) + 90;  // into elemental stacks
    default: return static_cast<int64_t>(draw(12)) - 2;
  }
}

inline Instruction RandomInstruction(const Draw& draw, int count, int globals) {
  Instruction in{Opcode::CONSTANT, {}};
  auto jump = [&](Opcode op, std::vector<int64_t> operands, int at) {
    in.opcode = op;
    in.operands = std::move(operands);
    in.jump_operand = at;
    in.target = static_cast<int>(draw(static_cast<uint32_t>(count)));
    in.target_skew = draw(12) == 0 ? 1 : 0;
  };
  auto set = [&](Opcode op, std::vector<int64_t> operands = {}) {
    in.opcode = op;
    in.operands = std::move(operands);
  };
  const int64_t local = 3 + static_cast<int64_t>(draw(static_cast<uint32_t>(globals + 2)));
  const int64_t n = draw(6) == 0 ? Pick(draw, {0, 2, 3, -1}) : 1;
  switch (draw(40)) {
    case 0: case 1: case 2: set(Opcode::CONSTANT, {Value(draw)}); break;
    case 3: case 4: set(Opcode::LOCALVAR, {draw(10) == 0 ? Value(draw) : local}); break;
    case 5: case 6: set(Opcode::LOCALVALUE, {draw(10) == 0 ? Value(draw) : local}); break;
    case 7: set(draw(2) ? Opcode::GLOBALVAR : Opcode::GLOBALVALUE, {draw(4) == 0 ? Value(draw) : local}); break;
    case 8: set(draw(2) ? Opcode::VARIABLE : Opcode::VARPARAM, {static_cast<int64_t>(draw(4)) - 1, local}); break;
    case 9: set(Opcode::SIMPLEVALUE); break;
    case 10: case 11: set(Opcode::SIMPLEASSIGN); break;
    case 12: set(draw(2) ? Opcode::ASSIGN : Opcode::VALUE, {n}); break;
    case 13: set(static_cast<Opcode>(Pick(draw, {1, 57, 33, 9, 32, 31}))); break;  // ADD SUBTRACT MULTIPLY DIVIDE MODULO MINUS
    case 14: case 15:
      set(static_cast<Opcode>(Pick(draw, {14, 39, 27, 24, 41, 40, 2, 43, 63, 53, 54, 37})), {n});
      break;
    case 16: set(Opcode::FIELD, {Value(draw)}); break;
    case 17: set(Opcode::FREE, {Pick(draw, {-2, -1, 0, 1, 2, 3, 40000})}); break;
    case 18: set(Opcode::INDEX, {0, static_cast<int64_t>(draw(8)), static_cast<int64_t>(draw(3)) + 1, 7}); break;
    case 19: set(static_cast<Opcode>(Pick(draw, {16, 30, 25})), {n}); break;  // FILL MARKED IN
    case 20: case 21: jump(draw(2) ? Opcode::DO : Opcode::NOTDO, {0}, 0); break;
    case 22: case 23: jump(Opcode::GOTO, {0}, 0); break;
    case 24: jump(draw(2) ? Opcode::GOIFZERO : Opcode::GOIFNOZERO, {0}, 0); break;
    case 25: set(Opcode::PUSHPATTERN); break;
    case 26: jump(Opcode::PATTERN, {0}, 0); break;
    case 27: set(static_cast<Opcode>(Pick(draw, {6, 6, 4, 42, 45}))); break;  // COPYTOPS COMPLEMENT OLDPATTERN POPPATTERN
    case 28: set(Opcode::PUSHNAME, {9}); break;
    case 29: jump(Opcode::NESTEDPATTERN, {0}, 0); break;
    case 30: jump(Opcode::PROCCALL, {static_cast<int64_t>(draw(4)) - 1, 0}, 1); break;
    case 31: jump(Opcode::GLOBALCALL, {0}, 0); break;
    case 32: jump(Opcode::PROCEDURE, {static_cast<int64_t>(draw(4)), 0}, 1); break;
    case 33: set(Opcode::ENDPROC, {static_cast<int64_t>(draw(3))}); break;
    case 34: set(Opcode::NEWBLOCK, {static_cast<int64_t>(draw(4))}); break;
    case 35: set(Opcode::ENDBLOCK); break;
    case 36: set(draw(3) ? Opcode::WRITEINT : Opcode::ACTIVE); break;
    case 37: set(Opcode::WRITESTR, {static_cast<int64_t>(draw(3)), static_cast<int64_t>(draw(9))}); break;
    case 38: set(draw(4) ? Opcode::ENDPROG : Opcode::DEFADDR); break;
    default: set(draw(2) ? Opcode::PROGRAM : Opcode::READLN, {});
             if (in.opcode == Opcode::PROGRAM) {
               in.operands = {static_cast<int64_t>(draw(20)), static_cast<int64_t>(draw(4)) + 1,
                              static_cast<int64_t>(draw(60)), 5};
             }
             break;
  }
  return in;
}

// A frame word's offset: the block's own words mostly, now and then one of
// its links, a word of another processor's stack or one outside memory.
inline int64_t FrameOffset(const Draw& draw) {
  switch (draw(10)) {
    case 0: return Pick(draw, {0, 1, 2, -1, -3});
    case 1: return Value(draw);
    case 2: return Pick(draw, {300, 520, -520, 16383});
    default: return 3 + static_cast<int64_t>(draw(5));
  }
}

// An expression on the stack from data steps alone.
inline void RowExpression(const Draw& draw, std::vector<Instruction>& out, int depth) {
  if (depth == 0 || draw(3) == 0) {
    switch (draw(5)) {
      case 0: out.push_back({Opcode::CONSTANT, {Value(draw)}}); break;
      case 1: {
        // A global, or (with one control stack unit) a word of the first
        // processors' frames or stacks.
        const int64_t d = draw(3) ? 3 + static_cast<int64_t>(draw(4))
                          : draw(2) ? FrameOffset(draw)
                                    : Pick(draw, {53, 55, 57, 59, 61, 64, 566, 568, 570, 574});
        out.push_back({Opcode::GLOBALVALUE, {d}});
        break;
      }
      case 2:
        out.push_back({Opcode::LOCALVAR, {FrameOffset(draw)}});
        out.push_back({Opcode::SIMPLEVALUE, {}});
        break;
      default: out.push_back({Opcode::LOCALVALUE, {FrameOffset(draw)}}); break;
    }
    return;
  }
  if (draw(5) == 0) {
    RowExpression(draw, out, depth - 1);
    const Opcode unary[] = {Opcode::MINUS, Opcode::NOT, Opcode::FIELD};
    const Opcode op = unary[draw(3)];
    if (op == Opcode::FIELD) {
      out.push_back({op, {static_cast<int64_t>(draw(7)) - 2}});
    } else {
      out.push_back({op, op == Opcode::NOT ? std::vector<int64_t>{1} : std::vector<int64_t>{}});
    }
    return;
  }
  RowExpression(draw, out, depth - 1);
  RowExpression(draw, out, depth - 1);
  const int64_t op = Pick(draw, {1, 57, 33, 14, 39, 27, 24, 41, 40, 2, 43, 63, 53, 54});
  const bool one_word = op != 1 && op != 57 && op != 33;
  out.push_back({static_cast<Opcode>(op), one_word ? std::vector<int64_t>{1} : std::vector<int64_t>{}});
}

// Statements of data steps that the fast loop may carry out in rows:
// assignments of expressions to frame words, now and then a step that
// leaves the stack uneven or takes an address from memory.
inline void RowStatements(const Draw& draw, std::vector<Instruction>& out, int statements) {
  for (int i = 0; i < statements; ++i) {
    switch (draw(6)) {
      case 0: {
        const Opcode loose[] = {Opcode::ADD, Opcode::FREE, Opcode::SIMPLEVALUE, Opcode::CONSTANT, Opcode::SIMPLEASSIGN};
        const Opcode op = loose[draw(5)];
        if (op == Opcode::FREE) out.push_back({op, {static_cast<int64_t>(draw(5)) - 2}});
        else if (op == Opcode::CONSTANT) out.push_back({op, {Value(draw)}});
        else out.push_back({op, {}});
        break;
      }
      case 1: {
        // A frame word's value kept on the stack over the word's own
        // assignment, or the word above the stack (an earlier statement's)
        // assigned and then written over.
        const int64_t d = FrameOffset(draw);
        if (draw(2)) {
          out.push_back({Opcode::LOCALVALUE, {d}});
          out.push_back({Opcode::LOCALVAR, {d}});
          RowExpression(draw, out, static_cast<int>(draw(3)));
          out.push_back({Opcode::CONSTANT, {1}});
          out.push_back({Opcode::ADD, {}});
          out.push_back({Opcode::SIMPLEASSIGN, {}});
          out.push_back({Opcode::CONSTANT, {Value(draw)}});
          out.push_back({Opcode::CONSTANT, {Value(draw)}});
          out.push_back({Opcode::FREE, {3}});
        } else {
          out.push_back({Opcode::LOCALVAR, {d}});
          out.push_back({Opcode::FREE, {-1}});
          out.push_back({Opcode::SIMPLEASSIGN, {}});
          out.push_back({Opcode::CONSTANT, {Value(draw)}});
          out.push_back({Opcode::CONSTANT, {Value(draw)}});
          out.push_back({Opcode::FREE, {2}});
        }
        break;
      }
      default:
        out.push_back({Opcode::LOCALVAR, {FrameOffset(draw)}});
        RowExpression(draw, out, static_cast<int>(draw(4)));
        out.push_back({Opcode::SIMPLEASSIGN, {}});
        break;
    }
  }
}

// A loop as compilers make one in a region: i := a start; while i < a
// bound (a constant, a frame word or a global), the set narrowed by
// COPYTOPS and saved around the test, statements and i := i + 1. The
// start is now and then the processor's number, so that the set narrows
// in steps.
inline void RowLoop(const Draw& draw, std::vector<Instruction>& out) {
  const int64_t i = 3 + static_cast<int64_t>(draw(3));
  out.push_back({Opcode::LOCALVAR, {i}});
  if (draw(3) == 0) {
    out.push_back({Opcode::PUSHNAME, {9}});
  } else {
    out.push_back({Opcode::CONSTANT, {static_cast<int64_t>(draw(3))}});
  }
  out.push_back({Opcode::SIMPLEASSIGN, {}});
  // The set saved around the test; or saved, narrowed to the even
  // processors, and taken back at the head of every turn (the first turn
  // widens it again), then saved anew.
  const int style = static_cast<int>(draw(4));
  const bool saved = style != 0;
  if (saved) out.push_back({Opcode::PUSHPATTERN, {}});
  if (style == 3) {
    out.push_back({Opcode::PUSHNAME, {9}});
    out.push_back({Opcode::CONSTANT, {2}});
    out.push_back({Opcode::MODULO, {}});
    out.push_back({Opcode::CONSTANT, {0}});
    out.push_back({Opcode::EQUAL, {1}});
    out.push_back({Opcode::COPYTOPS, {}});
  }
  const int head = static_cast<int>(out.size());
  if (style == 3) out.push_back({Opcode::POPPATTERN, {}});
  if (saved) out.push_back({Opcode::PUSHPATTERN, {}});
  out.push_back({Opcode::LOCALVALUE, {i}});
  switch (draw(3)) {
    case 0: out.push_back({Opcode::LOCALVALUE, {FrameOffset(draw)}}); break;
    case 1: out.push_back({Opcode::GLOBALVALUE, {3 + static_cast<int64_t>(draw(4))}}); break;
    default: out.push_back({Opcode::CONSTANT, {static_cast<int64_t>(draw(40))}}); break;
  }
  out.push_back({Opcode::LESS, {1}});
  out.push_back({Opcode::COPYTOPS, {}});
  Instruction leave{Opcode::GOIFZERO, {0}, 0};
  const std::size_t leave_at = out.size();
  out.push_back(leave);
  if (saved && style != 3) out.push_back({Opcode::POPPATTERN, {}});
  RowStatements(draw, out, static_cast<int>(draw(4)));
  out.push_back({Opcode::LOCALVAR, {i}});
  out.push_back({Opcode::LOCALVALUE, {i}});
  out.push_back({Opcode::CONSTANT, {1}});
  out.push_back({Opcode::ADD, {}});
  out.push_back({Opcode::SIMPLEASSIGN, {}});
  Instruction back{Opcode::GOTO, {0}, 0};
  back.target = head;
  out.push_back(back);
  out[leave_at].target = static_cast<int>(out.size());
  if (saved) out.push_back({Opcode::POPPATTERN, {}});
  if (saved && style != 3) out.push_back({Opcode::POPPATTERN, {}});
}

// What PAL compiles a region's statements into, drawn as pramc would draw
// them and now and then askew: indexes into shared arrays (from a global's
// address, the processor's name and a constant; the index at and beyond
// the bounds), words read and written through them, private variables,
// divisions by constants and by values that may be 0, elemental ifs
// (the set saved, narrowed by COPYTOPS, complemented, restored) and
// elemental whiles, ACTIVE around a statement; askew: a branch that leaves
// the stack uneven, a condition that is not 0 or 1, an index whose address
// falls into the processors' own stacks or outside the memory.
inline void PalExpression(const Draw& draw, std::vector<Instruction>& out, int depth);

// An element of a shared array: its address on the stack.
inline void PalElement(const Draw& draw, std::vector<Instruction>& out) {
  // The array: a global's address mostly; now and then one in the
  // processors' stacks or near the memory's end.
  if (draw(8) != 0) {
    out.push_back({Opcode::GLOBALVAR, {3 + static_cast<int64_t>(draw(6))}});
  } else {
    out.push_back({Opcode::CONSTANT, {Pick(draw, {100, 560, 16370, 16383})}});
  }
  out.push_back({Opcode::PUSHNAME, {9}});
  if (draw(2) != 0) {
    out.push_back({Opcode::CONSTANT, {static_cast<int64_t>(draw(5)) - 2}});
    out.push_back({draw(2) ? Opcode::ADD : Opcode::SUBTRACT, {}});
  }
  // Names run from 10: lower 10 keeps them inside, now and then an index
  // above the upper bound or below the lower one.
  const int64_t lower = draw(10) == 0 ? 12 : 10;
  const int64_t upper = draw(10) == 0 ? 20 : 43;
  out.push_back({Opcode::INDEX, {lower, upper, draw(6) == 0 ? 2 : 1, 21}});
}

inline void PalExpression(const Draw& draw, std::vector<Instruction>& out, int depth) {
  if (depth == 0 || draw(3) == 0) {
    switch (draw(6)) {
      case 0: out.push_back({Opcode::CONSTANT, {Value(draw)}}); break;
      case 1: out.push_back({Opcode::PUSHNAME, {9}}); break;
      case 2: out.push_back({Opcode::LOCALVALUE, {3 + static_cast<int64_t>(draw(3))}}); break;
      case 3:
        // A global, or a word two static links up (in a nested region,
        // the outer region's frames).
        if (draw(3) == 0) {
          out.push_back({Opcode::VARPARAM, {2, static_cast<int64_t>(draw(6))}});
        } else {
          out.push_back({Opcode::GLOBALVALUE, {3 + static_cast<int64_t>(draw(6))}});
        }
        break;
      default:
        PalElement(draw, out);
        out.push_back({Opcode::SIMPLEVALUE, {}});
        break;
    }
    return;
  }
  PalExpression(draw, out, depth - 1);
  if (draw(4) == 0) {
    // A division by a constant (a power of two mostly) or by a value.
    if (draw(2)) {
      out.push_back({Opcode::CONSTANT, {Pick(draw, {2, 4, -2, 3, 7, 1, -1, -2147483647 - 1, 0})}});
    } else {
      PalExpression(draw, out, depth - 1);
    }
    out.push_back({draw(2) ? Opcode::MODULO : Opcode::DIVIDE, {}});
    return;
  }
  PalExpression(draw, out, depth - 1);
  const int64_t op = Pick(draw, {1, 57, 33, 14, 39, 27, 24, 41, 40, 2, 43});
  const bool one_word = op != 1 && op != 57 && op != 33;
  out.push_back({static_cast<Opcode>(op), one_word ? std::vector<int64_t>{1} : std::vector<int64_t>{}});
}

// A condition: a comparison (0 or 1) mostly, now and then any value.
inline void PalCondition(const Draw& draw, std::vector<Instruction>& out) {
  PalExpression(draw, out, 1);
  if (draw(8) == 0) return;
  PalExpression(draw, out, 1);
  out.push_back({static_cast<Opcode>(Pick(draw, {14, 39, 27, 24, 41, 40})), {1}});
}

inline void PalStatements(const Draw& draw, std::vector<Instruction>& out, int statements, int depth);

inline void PalStatement(const Draw& draw, std::vector<Instruction>& out, int depth) {
  const auto jump = [](Opcode op) {
    Instruction in{op, {0}};
    in.jump_operand = 0;
    return in;
  };
  switch (draw(depth > 0 ? 8 : 4)) {
    case 0: case 1:
      // A shared element := an expression.
      PalElement(draw, out);
      PalExpression(draw, out, static_cast<int>(draw(3)));
      out.push_back({Opcode::SIMPLEASSIGN, {}});
      break;
    case 2:
      // A private variable := an expression.
      out.push_back({Opcode::LOCALVAR, {3 + static_cast<int64_t>(draw(3))}});
      PalExpression(draw, out, static_cast<int>(draw(3)));
      out.push_back({Opcode::SIMPLEASSIGN, {}});
      break;
    case 3:
      // Uncounted.
      out.push_back({Opcode::ACTIVE, {}});
      PalStatements(draw, out, 1, 0);
      out.push_back({Opcode::ACTIVE, {}});
      break;
    case 4: case 5: case 6: {
      // if c then s [else s]: the set saved, narrowed, complemented, restored.
      out.push_back({Opcode::PUSHPATTERN, {}});
      PalCondition(draw, out);
      out.push_back({Opcode::COPYTOPS, {}});
      const std::size_t to_else = out.size();
      out.push_back(jump(Opcode::GOIFZERO));
      PalStatements(draw, out, 1 + static_cast<int>(draw(2)), depth - 1);
      if (draw(12) == 0) out.push_back({Opcode::CONSTANT, {1}});  // the stack left uneven
      out[to_else].target = static_cast<int>(out.size());
      out.push_back({Opcode::COMPLEMENT, {}});
      const std::size_t to_end = out.size();
      out.push_back(jump(Opcode::GOIFZERO));
      if (draw(2)) PalStatements(draw, out, 1, depth - 1);
      out[to_end].target = static_cast<int>(out.size());
      out.push_back({Opcode::POPPATTERN, {}});
      break;
    }
    default: {
      // while c do s, a private counter bounding it: k := name mod 4;
      // while k < 3 (and c) do s; k := k + 1.
      const int64_t k = 3 + static_cast<int64_t>(draw(3));
      out.push_back({Opcode::LOCALVAR, {k}});
      out.push_back({Opcode::PUSHNAME, {9}});
      out.push_back({Opcode::CONSTANT, {4}});
      out.push_back({Opcode::MODULO, {}});
      out.push_back({Opcode::SIMPLEASSIGN, {}});
      out.push_back({Opcode::PUSHPATTERN, {}});
      const std::size_t to_test = out.size();
      out.push_back(jump(Opcode::GOTO));
      const int body = static_cast<int>(out.size());
      PalStatements(draw, out, 1, depth - 1);
      out.push_back({Opcode::LOCALVAR, {k}});
      out.push_back({Opcode::LOCALVALUE, {k}});
      out.push_back({Opcode::CONSTANT, {1}});
      out.push_back({Opcode::ADD, {}});
      out.push_back({Opcode::SIMPLEASSIGN, {}});
      out[to_test].target = static_cast<int>(out.size());
      out.push_back({Opcode::LOCALVALUE, {k}});
      out.push_back({Opcode::CONSTANT, {3}});
      out.push_back({Opcode::LESS, {1}});
      if (draw(3) == 0) {
        PalCondition(draw, out);
        out.push_back({Opcode::AND, {1}});
      }
      out.push_back({Opcode::COPYTOPS, {}});
      Instruction back = jump(Opcode::GOIFNOZERO);
      back.target = body;
      out.push_back(back);
      out.push_back({Opcode::POPPATTERN, {}});
      break;
    }
  }
}

inline void PalStatements(const Draw& draw, std::vector<Instruction>& out, int statements, int depth) {
  for (int i = 0; i < statements; ++i) PalStatement(draw, out, depth);
}

// In a region: private frames (NEWBLOCK) mostly, then a run of data steps that
// the fast loop may carry out in rows: assignments of expressions to frame
// words, now and then a step that leaves the stack uneven or takes an
// address from memory; the block left again or not.
inline void RowBody(const Draw& draw, std::vector<Instruction>& out) {
  // Now and then no frames of their own: every processor's B is the
  // control processor's.
  const bool frames = draw(5) != 0;
  if (frames) out.push_back({Opcode::NEWBLOCK, {draw(4) == 0 ? static_cast<int64_t>(draw(3)) : 5 + static_cast<int64_t>(draw(4))}});
  if (frames && draw(3) == 0) {
    // A forall's body as PAL compiles it: the name pushed as the index
    // variable, then statements; now and then a forall inside it
    // (NESTEDPATTERN: each processor's range 0 to its name mod 4, or
    // beyond, the set saved around it; no processor handed out goes on
    // at the POPPATTERN after it).
    out.push_back({Opcode::PUSHNAME, {9}});
    PalStatements(draw, out, 1 + static_cast<int>(draw(4)), 2);
    if (draw(3) == 0) {
      out.push_back({Opcode::PUSHPATTERN, {}});
      out.push_back({Opcode::CONSTANT, {0}});
      out.push_back({Opcode::PUSHNAME, {9}});
      out.push_back({Opcode::CONSTANT, {draw(4) == 0 ? 8 : 4}});
      out.push_back({Opcode::MODULO, {}});
      Instruction nested{Opcode::NESTEDPATTERN, {0}};
      nested.jump_operand = 0;
      const std::size_t at = out.size();
      out.push_back(nested);
      out.push_back({Opcode::NEWBLOCK, {5}});
      out.push_back({Opcode::PUSHNAME, {9}});
      PalStatements(draw, out, 1 + static_cast<int>(draw(3)), 1);
      out.push_back({Opcode::ENDBLOCK, {}});
      out.push_back({Opcode::OLDPATTERN, {}});
      Instruction over{Opcode::GOTO, {0}};
      over.jump_operand = 0;
      over.target = static_cast<int>(out.size()) + 2;
      out.push_back(over);
      out[at].target = static_cast<int>(out.size());
      out.push_back({Opcode::POPPATTERN, {}});
    }
  } else if (frames && draw(2) == 0) {
    RowLoop(draw, out);
  } else {
    RowStatements(draw, out, 1 + static_cast<int>(draw(6)));
  }
  if (frames && draw(2)) out.push_back({Opcode::ENDBLOCK, {}});
}

}  // namespace detail

// A program: PROGRAM with random sizes, then a body of random instructions
// with jumps to random instructions of it (now and then into an operand).
inline std::vector<Word> RandomProgram(const Draw& draw) {
  using detail::Instruction;
  const int globals = static_cast<int>(draw(12));
  const int count = 4 + static_cast<int>(draw(40));
  std::vector<Instruction> body;
  // Now and then the sequences compilers emit most: x := c, x := y + c,
  // x := y - c, x := y + z, and a loop test.
  const auto local = [&] { return 3 + static_cast<int64_t>(draw(static_cast<uint32_t>(globals + 3))) - (draw(9) == 0 ? 5 : 0); };
  for (int i = 0; i < count; ++i) {
    switch (draw(8)) {
      case 2: {
        // A loop that pushes until the control stack overflows.
        const Opcode pushes[] = {Opcode::PUSHPATTERN, Opcode::CONSTANT, Opcode::LOCALVAR, Opcode::NEWBLOCK};
        const Opcode push = pushes[draw(4)];
        const int64_t length = Info(static_cast<int>(push)).length;
        body.push_back({push, length > 1 ? std::vector<int64_t>{1} : std::vector<int64_t>{}});
        body.push_back({Opcode::GOTO, {-length}});
        break;
      }
      case 5:
        if (draw(2) == 0) {
          // A region of many processors over private frames (see RowBody),
          // the set restored after it.
          Instruction pattern{Opcode::PATTERN, {0}, 0, static_cast<int>(body.size()) + 1};
          pattern.rows = true;
          body.push_back(pattern);
          body.push_back({Opcode::OLDPATTERN, {}});
        } else {
          body.push_back(detail::RandomInstruction(draw, count, globals));
        }
        break;
      case 4:
        if (draw(2)) {
          // A global reached through a static link, out of memory.
          body.push_back({draw(2) ? Opcode::GLOBALVALUE : Opcode::VARPARAM,
                          draw(2) ? std::vector<int64_t>{detail::Pick(draw, {16383, 16380, 70000, -1})}
                                  : std::vector<int64_t>{1, detail::Pick(draw, {16383, 70000, -4})}});
          if (body.back().opcode == Opcode::GLOBALVALUE) break;
          body.back().operands = {1, detail::Pick(draw, {16383, 70000, -4})};
        } else {
          // A return address overwritten, then the return.
          body.push_back({Opcode::LOCALVAR, {2}});
          body.push_back({Opcode::CONSTANT, {detail::Pick(draw, {8191, 9000, 40000, -5, 8190})}});
          body.push_back({Opcode::SIMPLEASSIGN, {}});
          body.push_back({Opcode::ENDPROC, {static_cast<int64_t>(draw(2))}});
        }
        break;
      case 3: {
        // An index at and around the bounds.
        const int64_t upper = static_cast<int64_t>(draw(6));
        body.push_back({Opcode::CONSTANT, {static_cast<int64_t>(draw(40))}});
        body.push_back({Opcode::CONSTANT, {upper - 1 + static_cast<int64_t>(draw(4))}});
        body.push_back({Opcode::INDEX, {draw(4) == 0 ? upper + 1 : 0, upper, static_cast<int64_t>(draw(3)), 11}});
        break;
      }
      case 0:
        if (draw(4) == 0) {
          // A global updated: GLOBALVAR g; GLOBALVALUE g (now and then
          // another); a constant or a frame word; ADD or SUBTRACT; SIMPLEASSIGN.
          const int64_t g = local();
          body.push_back({Opcode::GLOBALVAR, {g}});
          body.push_back({Opcode::GLOBALVALUE, {draw(8) == 0 ? local() : g}});
          body.push_back(draw(2) ? Instruction{Opcode::LOCALVALUE, {local()}}
                                 : Instruction{Opcode::CONSTANT, {detail::Value(draw)}});
          body.push_back({draw(3) == 0 ? Opcode::SUBTRACT : Opcode::ADD, {}});
          body.push_back({Opcode::SIMPLEASSIGN, {}});
          break;
        }
        body.push_back({Opcode::LOCALVAR, {local()}});
        if (draw(3) == 0) {
          body.push_back({Opcode::CONSTANT, {detail::Value(draw)}});
        } else {
          body.push_back({Opcode::LOCALVALUE, {local()}});
          body.push_back(draw(3) == 0 ? Instruction{Opcode::LOCALVALUE, {local()}}
                                      : Instruction{Opcode::CONSTANT, {detail::Value(draw)}});
          body.push_back({draw(3) == 0 ? Opcode::SUBTRACT : Opcode::ADD, {}});
        }
        body.push_back({Opcode::SIMPLEASSIGN, {}});
        break;
      case 1: {
        body.push_back({Opcode::LOCALVALUE, {local()}});
        body.push_back(draw(2) ? Instruction{Opcode::LOCALVALUE, {local()}}
                               : Instruction{Opcode::CONSTANT, {detail::Value(draw)}});
        body.push_back({static_cast<Opcode>(detail::Pick(draw, {14, 39, 27, 24, 41, 40})), {1}});
        Instruction test{draw(2) ? Opcode::DO : Opcode::NOTDO, {0}};
        test.jump_operand = 0;
        test.target = static_cast<int>(draw(static_cast<uint32_t>(count)));
        body.push_back(test);
        break;
      }
      default: body.push_back(detail::RandomInstruction(draw, count, globals)); break;
    }
  }
  // Regions: the bounds go right before each PATTERN.
  std::vector<Instruction> program;
  for (Instruction& in : body) {
    if (in.opcode == Opcode::PATTERN && (in.rows || draw(4) != 0)) {
      const int64_t width = in.rows ? detail::Pick(draw, {1, 3, 4, 5, 7, 8, 9, 15, 16, 31, 32})
                                    : detail::Pick(draw, {1, 2, 3, 16, 32, 33, 5});
      program.push_back({Opcode::PUSHPATTERN, {}});
      program.push_back({Opcode::CONSTANT, {10}});
      program.push_back({Opcode::CONSTANT, {9 + width}});
      program.push_back(in);
      switch (in.rows ? 2 : draw(4)) {
        case 2: detail::RowBody(draw, program); break;
        case 0:
          // A division in the region, by zero now and then.
          program.push_back({Opcode::CONSTANT, {7}});
          program.push_back({Opcode::CONSTANT, {static_cast<int64_t>(draw(3))}});
          program.push_back({draw(2) ? Opcode::DIVIDE : Opcode::MODULO, {}});
          break;
        case 1:
          // Every processor writes one word: into a stack, or outside memory.
          program.push_back({Opcode::CONSTANT, {detail::Pick(draw, {16383, 70000, -1, 100, 200, 3})}});
          program.push_back({Opcode::PUSHNAME, {9}});
          program.push_back({Opcode::SIMPLEASSIGN, {}});
          break;
        default: break;
      }
      continue;
    }
    if (in.opcode == Opcode::PROGRAM && draw(2) == 0) {
      // The stacks laid out anew, with a small control stack, then pushed full.
      program.push_back({Opcode::PROGRAM, {static_cast<int64_t>(draw(8)), 1, static_cast<int64_t>(draw(40)), 5}});
      program.push_back({Opcode::CONSTANT, {1}});
      program.push_back({Opcode::GOTO, {-2}});
      continue;
    }
    program.push_back(in);
  }
  // Jump targets were drawn over the body; map them onto the program.
  std::vector<int> address(program.size() + 1, 0);
  int at = 5;
  for (std::size_t i = 0; i < program.size(); ++i) {
    address[i] = at;
    at += Info(static_cast<int>(program[i].opcode)).length;
  }
  address[program.size()] = at;
  const int64_t control_units = detail::Pick(draw, {1, 2, 3, 4, 4, 0, 400});
  const int64_t elemental = static_cast<int64_t>(draw(3) == 0 ? draw(700) : draw(60));
  std::vector<Word> code = {48, static_cast<Word>(globals), static_cast<Word>(control_units),
                            static_cast<Word>(elemental), 5};
  for (std::size_t i = 0; i < program.size(); ++i) {
    const Instruction& in = program[i];
    code.push_back(static_cast<Word>(in.opcode));
    for (std::size_t j = 0; j < in.operands.size(); ++j) {
      int64_t operand = in.operands[j];
      if (static_cast<int>(j) == in.jump_operand) {
        const std::size_t target = std::min<std::size_t>(static_cast<std::size_t>(in.target), program.size());
        operand = address[target] + in.target_skew - address[i];
        if (detail::Pick(draw, {0, 0, 0, 0, 0, 0, 0, 0, 0, 1}) == 1) operand = detail::Pick(draw, {0, -address[i] - 1, 9000});
      }
      code.push_back(static_cast<Word>(operand));
    }
  }
  code.push_back(13);  // ENDPROG
  return code;
}

// A command that switches a check on or off: watched words (globals,
// stack words, any word), breakpoints, an access model (ARBITRARY with
// a seed, COUNT only), STRICT, STATS ON (the stacks' peaks).
inline std::string CheckCommand(const Draw& draw, std::size_t code_words) {
  const auto word = [&] {
    switch (draw(4)) {
      case 0: return std::to_string(3 + draw(12));
      case 1: return std::to_string(90 + draw(300));
      case 2: return std::to_string(draw(60));
      default: return std::to_string(draw(kMemoryWords));
    }
  };
  switch (draw(12)) {
    case 0: case 1: return "watch " + word() + "\n";
    case 2: {
      const std::string first = word();
      return "watch " + first + ", " + std::to_string(std::stoul(first) + draw(40)) + "\n";
    }
    case 3: return "unwatch\n";
    case 4: return "break " + std::to_string(draw(static_cast<uint32_t>(code_words + 2))) + "\n";
    case 5: return "unbreak\n";
    case 6: {
      const char* models[] = {"erew", "crew", "common", "crew count", "erew count", "common count", "off"};
      return std::string("model ") + models[draw(7)] + "\n";
    }
    case 7: return "model arbitrary " + std::to_string(draw(5)) + "\n";
    case 8: return draw(3) != 0 ? "strict on\n" : "strict off\n";
    case 9: return draw(2) != 0 ? "stats on\n" : "stats off\n";
    case 10: return "stats\n";
    default: return "model\n";
  }
}

// Commands over the program: runs of every kind and edits between them,
// and now and then checks switched on or off.
inline std::string RandomScript(const Draw& draw, const std::vector<Word>& code) {
  const auto address = [&] { return std::to_string(draw(static_cast<uint32_t>(code.size() + 2))); };
  // The PROGRAM instructions, found by walking the code from address 0.
  std::vector<uint32_t> programs;
  for (std::size_t at = 0; at < code.size() && ValidOpcodeWord(code[at]);) {
    if (code[at] == static_cast<Word>(Opcode::PROGRAM)) programs.push_back(static_cast<uint32_t>(at));
    at += static_cast<std::size_t>(Info(static_cast<int>(code[at])).length);
  }
  std::string script;
  const int commands = 1 + static_cast<int>(draw(7));
  const bool checks = draw(3) != 0;
  for (int i = 0; i < commands; ++i) {
    // At most a few: a draw that runs out of input gives 0 for ever.
    for (int k = 0; checks && k < 4 && draw(2) == 0; ++k) script += CheckCommand(draw, code.size());
    switch (draw(programs.size() > 1 ? 19 : 17)) {
      case 0: case 1: case 2: case 3: script += "go\n"; break;
      case 4: case 5: script += "until " + address() + "\n"; break;
      case 6: script += "make\n"; break;
      case 7: script += "trace\n"; break;
      case 8: script += "rec p\n" + address() + "\n"; break;
      case 9: script += "rec s\n" + std::to_string(draw(2) ? draw(140) : 47 + draw(4) + 50 * draw(3)) + "\n"; break;
      case 10: script += "rec b\n" + std::to_string(draw(20)) + "\n"; break;
      case 11: script += "rec c\n" + std::to_string(draw(3) == 0 ? 65535 : draw(16)) + "\n"; break;
      case 12: script += "imp " + std::to_string(static_cast<int>(draw(33)) - 1) + "\nrec s\n" +
                         std::to_string(draw(3) ? draw(400) + 90 : detail::Pick(draw, {0, 1, 16382, 16383})) + "\n";
               break;
      case 13: {
        const char* lines[] = {"CONSTANT 5", "GOTO -2", "ADD", "SIMPLEASSIGN", "LOCALVALUE 3", "PROGRAM 2,1,10,5",
                               "DO 4", "FREE -3"};
        script += "ass " + address() + "\n" + lines[draw(8)] + "\n" + lines[draw(8)] + "\n\n";
        break;
      }
      case 14: {
        // Words of the first frame too: its links and its return address.
        const uint32_t address = draw(2) ? draw(150) : draw(3);
        const int64_t value = draw(2) ? static_cast<int64_t>(draw(70000)) : detail::Pick(draw, {8190, 8191, 9000, 32767, 60});
        script += "fill " + std::to_string(address) + "\n" + std::to_string(value) + "\n\n";
        break;
      }
      case 15: {
        // Code at the end of code memory, run up to and over its end.
        const char* lines[] = {"CONSTANT 1", "ADD", "FREE 1", "DO 2", "GOTO 3", "LOCALVALUE 3", "FIELD 1", "MINUS"};
        script += "rec p\n0\ngo\nrec s\n" + std::to_string(10 + draw(20)) + "\nass 8185\n";
        for (int j = 0; j < 4; ++j) script += std::string(lines[draw(8)]) + "\n";
        script += "\nrec p\n" + std::to_string(8185 + draw(4)) + "\n" + (draw(2) ? "go\n" : "until 8190\n");
        break;
      }
      case 16: script += "rec p\n0\ngo\n"; break;  // PROGRAM again: the stacks laid out anew
      case 17: case 18: {
        // A run that stops at a later PROGRAM, then one that runs it and
        // stops (at an address or a breakpoint) on the words after it:
        // the stacks change size while a stop is patched in.
        const uint32_t at = programs[1 + draw(static_cast<uint32_t>(programs.size() - 1))];
        const std::string after = std::to_string(at + 5 + draw(4));
        script += "until " + std::to_string(at) + "\n";
        script += draw(2) ? "until " + after + "\n" : "break " + after + "\ngo\nunbreak\n";
        if (draw(2)) script += "go\n";
        break;
      }
    }
  }
  script += "quit\n";
  return script;
}

inline Case RandomCase(const Draw& draw) {
  Case c;
  c.code = RandomProgram(draw);
  c.script = RandomScript(draw, c.code);
  return c;
}

// Lets every step go through Step (it gives the fast loop no terms).
class EveryStep final : public StepObserver {
 public:
  bool AfterStep(Machine&) override { return false; }
};

struct Outcome {
  std::string output;
  std::vector<Word> data;
  std::vector<Word> state;  // registers, records, counters, the log
};

// Registers, records, counters, the log and the run statistics, as words.
inline std::vector<Word> StateOf(const Machine& m) {
  std::vector<Word> s;
  // Word by word: GCC 12 warns of an overflow (falsely) where an
  // initializer list is inserted at the end of an empty vector.
  const auto put = [&s](std::initializer_list<Word> words) {
    for (const Word w : words) s.push_back(w);
  };
  for (const uint64_t counter : {m.t, m.seq_time, m.par_time}) {
    put({static_cast<Word>(counter), static_cast<Word>(counter >> 32)});
  }
  put({m.p, m.max_processor, m.accounting, static_cast<Word>(m.run_mode),
       m.stop_address, static_cast<Word>(m.shown_processor), m.active_pattern,
       static_cast<Word>(m.active_last), static_cast<Word>(m.control_stack_size),
       static_cast<Word>(m.control_stack_low), static_cast<Word>(m.control_stack_high)});
  for (int i = 0; i < kElementalCount; ++i) s.push_back(static_cast<Word>(m.active_list[static_cast<std::size_t>(i)]));
  for (int k = kControl; k < kElementalCount; ++k) {
    const ProcessorRecord& r = m.Proc(k);
    put({static_cast<Word>(r.number), r.n, r.b, r.s, r.stack_base});
  }
  const RunStatistics& stats = m.run_statistics;
  for (uint64_t n : stats.executed) s.push_back(static_cast<Word>(n));
  s.push_back(static_cast<Word>(stats.peak_control_s));
  s.push_back(static_cast<Word>(stats.control_base));
  put({static_cast<Word>(stats.stacks_observed), static_cast<Word>(stats.peak_elemental_depth),
       static_cast<Word>(stats.checked_steps), static_cast<Word>(stats.breach_places)});
  for (const uint64_t n : stats.breaches) s.push_back(static_cast<Word>(n));
  for (int i = 0; i < stats.breach_places; ++i) {
    const Breach& b = stats.first_breaches[static_cast<std::size_t>(i)];
    put({b.p, b.word, static_cast<Word>(b.first), static_cast<Word>(b.second),
         static_cast<Word>(b.kind), static_cast<Word>(stats.place_counts[static_cast<std::size_t>(i)])});
  }
  for (int w = 0; w <= AssignmentLog::kMaxActive; ++w) s.push_back(static_cast<Word>(m.assignment_log.StepsWith(w)));
  for (const AssignmentLog::Entry& e : m.assignment_log.Series()) {
    put({e.p, static_cast<Word>(e.steps), static_cast<Word>(e.active_sum), e.active_min, e.active_max});
  }
  return s;
}

inline Outcome RunCase(const Case& c, bool step_by_step, uint64_t budget) {
  ScriptedTerminal terminal(c.script);
  Session session(terminal);
  session.ResetMachine();
  for (std::size_t i = 0; i < c.code.size() && i < kMemoryWords; ++i) {
    session.machine.WriteCode(static_cast<Word>(i), c.code[i]);
  }
  // Every step through Step, with the checks the session switches on
  // around it as the debugger has them.
  EveryStep every_step;
  if (step_by_step) session.debugger.step_observers.Add(&every_step);
  DriveSession(session, budget);
  return {terminal.Output(), session.machine.data, StateOf(session.machine)};
}

}  // namespace pram::differential
