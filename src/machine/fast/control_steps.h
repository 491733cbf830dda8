// The control processor's data steps as the fast loop carries them out,
// for its handlers (fast_run.cpp) and the traces' runner (traces.cpp)
// alike. Each is a statement over M (data memory), B (the control
// processor's frame register) and sl (the slot), and over the stack by
// TOP(k), the word k above S (k may be negative), and MOVE(n), S moved by
// n; written for a block whose entry test has placed every stack and
// frame word in the memory. A step that must go through Step instead does
// FAIL() before it changes anything; a counted assignment does
// ASSIGNED(P of its step) before its store; WATCHED(a) tells whether the
// word a step assigns to must be seen through Step (checks in force; false
// where none is). The user defines TOP, MOVE, FAIL, ASSIGNED and WATCHED
// (and HERE, if ASSIGNED uses its argument), then moves on to the next
// slot itself.
#pragma once

#include "machine/machine.h"

namespace pram::fast {

// DIVIDE and MODULO on magnitudes, so that -2^31 / -1 wraps.
inline Word Quotient(Word a, Word b) {
  const Word ma = Signed(a) < 0 ? Word{0} - a : a;
  const Word mb = Signed(b) < 0 ? Word{0} - b : b;
  const Word q = ma / mb;
  return (Signed(a) < 0) != (Signed(b) < 0) ? Word{0} - q : q;
}
inline Word Remainder(Word a, Word b) {
  const Word ma = Signed(a) < 0 ? Word{0} - a : a;
  const Word mb = Signed(b) < 0 ? Word{0} - b : b;
  const Word r = ma % mb;
  return Signed(a) < 0 ? Word{0} - r : r;
}

}  // namespace pram::fast

// The binary operations on x (below) and y (the top): name, value.
#define PRAM_BINARY_OPS(X)                \
  X(ADD, x + y)                           \
  X(SUBTRACT, x - y)                      \
  X(MULTIPLY, x * y)                      \
  X(EQUAL1, Word{Signed(x) == Signed(y)}) \
  X(NOTEQUAL1, Word{Signed(x) != Signed(y)}) \
  X(LESS1, Word{Signed(x) < Signed(y)})   \
  X(GREATER1, Word{Signed(x) > Signed(y)}) \
  X(NOTLESS1, Word{Signed(x) >= Signed(y)}) \
  X(NOTGREATER1, Word{Signed(x) <= Signed(y)}) \
  X(AND1, x & y)                          \
  X(OR1, x | y)                           \
  X(XOR1, x ^ y)                          \
  X(SHL1, x << (y & 31))                  \
  X(SHR1, x >> (y & 31))

#define PRAM_CONTROL_BINARY_STEP(expression) \
  MOVE(-1);                                  \
  const Word x = TOP(0);                     \
  const Word y = TOP(1);                     \
  TOP(0) = (expression);

// The other steps that go on to the next slot: name, statement.
#define PRAM_CONTROL_STEPS(X)                                                         \
  X(CONSTANT, MOVE(1); TOP(0) = sl->a;)                                               \
  X(LOCALVAR, MOVE(1); TOP(0) = B + sl->a;)                                           \
  X(LOCALVALUE, const Word v = M[B + sl->a]; MOVE(1); TOP(0) = v;)                    \
  X(GLOBALVAR, const Word v = M[B] + sl->a; MOVE(1); TOP(0) = v;)                     \
  X(GLOBALVALUE, const Word a = M[B] + sl->a; if (a >= kMemoryWords) FAIL();          \
    const Word v = M[a]; MOVE(1); TOP(0) = v;)                                        \
  X(SIMPLEVALUE, const Word a = TOP(0); if (a >= kMemoryWords) FAIL(); TOP(0) = M[a];) \
  X(SIMPLEASSIGN, const Word a = TOP(-1); if (a >= kMemoryWords || WATCHED(a)) FAIL(); \
    ASSIGNED(HERE()); M[a] = TOP(0); MOVE(-2);)                                       \
  X(MINUS, TOP(0) = Word{0} - TOP(0);)                                                \
  X(FIELD, TOP(0) += sl->a;)                                                          \
  X(NOT1, TOP(0) = TOP(0) == 0 ? 1 : 0;)                                              \
  X(FREE, MOVE(-int64_t{Signed(sl->a)});)                                             \
  X(DIVIDE, const Word y = TOP(0); if (y == 0) FAIL(); MOVE(-1);                      \
    TOP(0) = Quotient(TOP(0), y);)                                                    \
  X(MODULO, const Word y = TOP(0); if (y == 0) FAIL(); MOVE(-1);                      \
    TOP(0) = Remainder(TOP(0), y);)                                                   \
  X(INDEX, const Word i = TOP(0);                                                     \
    if (Signed(i) < Signed(sl->a) || Signed(i) > Signed(sl->b)) FAIL();               \
    MOVE(-1); TOP(0) += (i - sl->a) * sl->c;)

// VARIABLE and VARPARAM over more than one link, each link tested: the fast
// loop's own handlers (the control processor's loop and the traces leave
// them to it).
#define PRAM_CHAIN_STEPS(X)                                                           \
  X(VARIABLE, Word f = M[B];                                                          \
    for (Word k = 1; k < sl->b; ++k) { if (f >= kMemoryWords) FAIL(); f = M[f]; }     \
    MOVE(1); TOP(0) = f + sl->a;)                                                     \
  X(VARPARAM, Word f = M[B];                                                          \
    for (Word k = 1; k < sl->b; ++k) { if (f >= kMemoryWords) FAIL(); f = M[f]; }     \
    const Word a = f + sl->a; if (a >= kMemoryWords) FAIL();                          \
    const Word v = M[a]; MOVE(1); TOP(0) = v;)

// Fused operations (decode.cpp's Fuse): every word their steps write, in
// order; they go on to sl->fused_next. name, statement.
#define PRAM_FUSED_ASSIGN_STEP(second, combine) \
  if (WATCHED(B + sl->a)) FAIL();               \
  const Word a = B + sl->a;                     \
  TOP(1) = a;                                   \
  const Word x = M[B + sl->b];                  \
  TOP(2) = x;                                   \
  const Word y = (second);                      \
  TOP(3) = y;                                   \
  const Word v = (combine);                     \
  TOP(2) = v;                                   \
  ASSIGNED(sl->d);                              \
  M[a] = v;
// LOCALVALUE a; CONSTANT c; ADD or SUBTRACT: the sum or difference pushed.
#define PRAM_FUSED_PUSH_STEP(combine) \
  const Word x = M[B + sl->a];        \
  TOP(1) = x;                         \
  TOP(2) = sl->c;                     \
  TOP(1) = (combine);                 \
  MOVE(1);
// GLOBALVAR g; GLOBALVALUE g; CONSTANT c or LOCALVALUE l; ADD or
// SUBTRACT; SIMPLEASSIGN: a global updated (slot a g, b c or l, c 1 for a
// local). Exact where B is the word above S too (the pushed address is then
// the link GLOBALVALUE reads): both addresses are tested before anything is
// written.
#define PRAM_FUSED_GLOBAL_STEP(combine)                      \
  const Word link = M[B];                                    \
  const Word a = link + sl->a;                               \
  const Word read = (&M[B] == &TOP(1) ? a : link) + sl->a;   \
  if (a >= kMemoryWords || read >= kMemoryWords || WATCHED(a)) FAIL(); \
  TOP(1) = a;                                                \
  const Word x = M[read];                                    \
  TOP(2) = x;                                                \
  const Word y = sl->c != 0 ? M[B + sl->b] : sl->b;          \
  TOP(3) = y;                                                \
  const Word v = (combine);                                  \
  TOP(2) = v;                                                \
  ASSIGNED(sl->d);                                           \
  M[a] = v;
#define PRAM_FUSED_STEPS(X)                                                   \
  X(SETCONST, if (WATCHED(B + sl->a)) FAIL(); const Word a = B + sl->a;       \
    TOP(1) = a; TOP(2) = sl->c;                                               \
    ASSIGNED(sl->d); M[a] = sl->c;)                                           \
  X(INCR_ADD, PRAM_FUSED_ASSIGN_STEP(sl->c, x + y))                           \
  X(INCR_SUB, PRAM_FUSED_ASSIGN_STEP(sl->c, x - y))                           \
  X(ADDVARS, PRAM_FUSED_ASSIGN_STEP(M[B + sl->c], x + y))                      \
  X(PUSH_ADD, PRAM_FUSED_PUSH_STEP(x + sl->c))                                 \
  X(PUSH_SUB, PRAM_FUSED_PUSH_STEP(x - sl->c))                                 \
  X(GLOBAL_ADD, PRAM_FUSED_GLOBAL_STEP(x + y))                                 \
  X(GLOBAL_SUB, PRAM_FUSED_GLOBAL_STEP(x - y))

// A fused test's steps up to its transfer: t, the truth value DO pops.
// second: the compared value (sl->c, or M[B + sl->c]).
#define PRAM_FUSED_TEST_STEP(second)                                       \
  const Word x = M[B + sl->a];                                             \
  TOP(1) = x;                                                              \
  const Word y = (second);                                                 \
  TOP(2) = y;                                                              \
  const int order = (Signed(x) > Signed(y)) - (Signed(x) < Signed(y)) + 1; \
  const Word t = (sl->b >> order) & 1;                                     \
  TOP(1) = t;

// The control processor's steps that end a block (a transfer, a call or a
// return, a frame made or dropped), each checking its own stack and frame
// words: name, statement. Besides the above they use S and B themselves,
// slots (the slot of each code address), FITS(s, lo, hi, after) (the
// words s + lo to s + hi in the memory and s + after in the control
// stack's bounds), and end with JUMP_TO(slot), CALL_TO(slot) (a call's or
// a return's transfer) or ENTER_NEXT() (the next slot begins a block). A
// call's return address is its slot's next, the address after it.
// PRAM_CONTROL_RETURN is ENDPROC alone (the control processor's loop has a
// form of its own that enters the return's block), the rest are
// PRAM_CONTROL_CALLS_AND_BLOCKS.
#define PRAM_CONTROL_RETURN(X)                                                      \
  X(ENDPROC, /* B + 1 and B + 2 in the memory; the return address in P's range */ \
    if (static_cast<uint64_t>(int64_t{Signed(B)} + 1) > kMemoryWords - 2) FAIL(); \
    const Word s = B - sl->a - 1; const Word to = M[B + 2];                       \
    if (!FITS(s, 0, 0, 0) || to > Word{kHighestP}) FAIL();                        \
    S = s; B = M[B + 1]; CALL_TO(slots + to);)
#define PRAM_CONTROL_TRANSFERS(X) PRAM_CONTROL_CALLS_AND_BLOCKS(X) PRAM_CONTROL_RETURN(X)
#define PRAM_CONTROL_CALLS_AND_BLOCKS(X)                                             \
  X(DO, if (!FITS(S, 0, 0, -1)) FAIL(); const Word v = M[S--];                     \
    JUMP_TO(v == 0 ? sl->jump_slot : sl->next_slot);)                             \
  X(NOTDO, if (!FITS(S, 0, 0, -1)) FAIL(); const Word v = M[S--];                  \
    JUMP_TO(v != 0 ? sl->jump_slot : sl->next_slot);)                             \
  X(PROCCALL, if (!FITS(S, 1, 3, 3) || (sl->a == 1 && B >= kMemoryWords)) FAIL();  \
    const Word link = sl->a == 0 ? B : M[B]; const Word frame = S + 1;            \
    M[frame] = link; M[frame + 1] = B; M[frame + 2] = sl->next;                 \
    B = frame; S = frame + 2; CALL_TO(sl->jump_slot);)                            \
  X(GLOBALCALL, if (!FITS(S, 1, 3, 3) || B >= kMemoryWords) FAIL();                \
    M[S + 1] = M[B]; M[S + 2] = B; M[S + 3] = sl->next;                         \
    B = S + 1; S = B + 2; CALL_TO(sl->jump_slot);)                                \
  X(PROCEDURE, const Word s = S + sl->a; if (!FITS(s, 0, 0, 0)) FAIL();            \
    S = s; JUMP_TO(sl->jump_slot);)                                               \
  X(NEWBLOCK, const Word s = S + 3 + sl->a;                                        \
    if (!FITS(S, 1, 2, 0) || !FITS(s, 0, 0, 0)) FAIL();                           \
    M[S + 1] = B; M[S + 2] = B; B = S + 1; S = s; ENTER_NEXT();)                  \
  X(ENDBLOCK, const int64_t b = Signed(B);                                         \
    if (b + 1 < 0 || b + 1 >= kMemoryWords || !FITS(B - 1, 0, 0, 0)) FAIL();      \
    S = B - 1; B = M[B + 1]; ENTER_NEXT();)

// A PROCEDURE, PROCCALL, GLOBALCALL or GOTO joined with the block at its target
// (decode.cpp's Join): the block's entry test covers its stack and frame
// words and those of the block it leads to, so it checks nothing and goes
// on in the same block, by GO_ON(slot) (a forward PROCEDURE or GOTO) or
// CALL_ON(slot) (a call, which still looks at the poll and Ctrl-C when it
// goes backward). name, statement.
#define PRAM_JOINED_TRANSFERS(X)                                                   \
  X(PROCEDURE_ON, MOVE(sl->a); GO_ON(sl->jump_slot);)                              \
  X(GOTO_ON, GO_ON(sl->jump_slot);)                                                \
  X(PROCCALL_ON, const Word link = sl->a == 0 ? B : M[B]; const Word frame = S + 1; \
    M[frame] = link; M[frame + 1] = B; M[frame + 2] = sl->next;                  \
    B = frame; S = frame + 2; CALL_ON(sl->jump_slot);)                             \
  X(GLOBALCALL_ON, M[S + 1] = M[B]; M[S + 2] = B; M[S + 3] = sl->next;            \
    B = S + 1; S = B + 2; CALL_ON(sl->jump_slot);)                                 \
  X(PUSH_ADD_CALL, PRAM_FUSED_PUSH_CALL_STEP(x + sl->c))                           \
  X(PUSH_SUB_CALL, PRAM_FUSED_PUSH_CALL_STEP(x - sl->c))
// LOCALVALUE a; CONSTANT c; ADD or SUBTRACT; GLOBALCALL joined with its
// procedure (decode.cpp's Fuse): the argument pushed, then the call, whose
// return address is slot b, its target fused_next.
#define PRAM_FUSED_PUSH_CALL_STEP(combine)                                         \
  PRAM_FUSED_PUSH_STEP(combine)                                                    \
  M[S + 1] = M[B]; M[S + 2] = B; M[S + 3] = sl->b;                                 \
  B = S + 1; S = B + 2; CALL_ON(sl->fused_next);
