// The fast loop's operations: one per instruction it carries out itself,
// the fused sequences, and the slots' own (not decoded, a stop, Step).
#pragma once

#include <cstdint>

// Threaded dispatch (a computed goto at the end of each handler) where the
// compiler has it; a switch in the browser build and where
// PRAM_PORTABLE_DISPATCH asks for it.
#if (defined(__GNUC__) || defined(__clang__)) && !defined(__EMSCRIPTEN__) && \
    !defined(PRAM_PORTABLE_DISPATCH)
#define PRAM_THREADED_DISPATCH 1
#else
#define PRAM_THREADED_DISPATCH 0
#endif

namespace pram::fast {

// name, runs in a region (else Step runs it there)
#define PRAM_FAST_OPS(X)                                                            \
  X(DECODE, 1) X(STOPADDRESS, 1) X(BREAKPOINT, 1) X(FALLBACK, 1) X(CONSTANT, 1) X(LOCALVAR, 1)   \
  X(LOCALVALUE, 1) X(GLOBALVAR, 1) X(GLOBALVALUE, 1) X(SIMPLEVALUE, 1)              \
  X(SIMPLEASSIGN, 1) X(ADD, 1) X(SUBTRACT, 1) X(MULTIPLY, 1) X(MINUS, 1) X(FIELD, 1) \
  X(FREE, 1) X(EQUAL1, 1) X(NOTEQUAL1, 1) X(LESS1, 1) X(GREATER1, 1) X(NOTLESS1, 1)  \
  X(NOTGREATER1, 1) X(AND1, 1) X(OR1, 1) X(XOR1, 1) X(SHL1, 1) X(SHR1, 1) X(NOT1, 1) \
  X(DIVIDE, 1) X(MODULO, 1) X(INDEX, 1) X(DO, 1) X(NOTDO, 1) X(GOTO, 1)              \
  X(GOIFZERO, 1) X(GOIFNOZERO, 1) X(PUSHPATTERN, 1) X(POPPATTERN, 1) X(COPYTOPS, 1) \
  X(ACTIVE, 1) X(PROCCALL, 0) X(GLOBALCALL, 0) X(PROCEDURE, 0) X(ENDPROC, 0)         \
  X(NEWBLOCK, 1) X(ENDBLOCK, 1) X(SETCONST, 2) X(INCR_ADD, 2) X(INCR_SUB, 2)              \
  X(ADDVARS, 2) X(PUSH_ADD, 2) X(PUSH_SUB, 2) X(TEST_C, 2) X(TEST_L, 2) X(WRITEINT, 0) X(WRITESTR, 0)   \
  X(PROCEDURE_ON, 0) X(PROCCALL_ON, 0) X(GLOBALCALL_ON, 0)         \
  X(PUSHNAME, 1) X(COMPLEMENT, 1) X(PATTERN, 1) X(OLDPATTERN, 1) X(GOTO_ON, 1)  \
  X(GLOBAL_ADD, 2) X(GLOBAL_SUB, 2)  \
  X(VARIABLE, 1) X(VARPARAM, 1) X(NESTEDPATTERN, 1) X(PUSH_ADD_CALL, 2) X(PUSH_SUB_CALL, 2)

enum FastOp : uint16_t {
#define PRAM_ENUM(name, region) F_##name,
  PRAM_FAST_OPS(PRAM_ENUM)
#undef PRAM_ENUM
      kFastOpCount
};

}  // namespace pram::fast
