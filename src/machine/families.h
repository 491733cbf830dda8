// One operation per instruction, grouped by family in the files beside this
// one. A data or call-and-return operation receives the executing
// processor's number k (kControl for the control processor; for a
// call-and-return instruction kControl is its control part); a machine
// operation works on the machine once and sets P itself. Operands are the
// words after the opcode word, as many as the instruction's length - 1.
#pragma once

#include "machine/machine.h"

namespace pram {

#define PRAM_DECLARE_Data(name) void Exec##name(Machine& m, int k, const Word* operands);
#define PRAM_DECLARE_CallReturn(name) void Exec##name(Machine& m, int k, const Word* operands);
#define PRAM_DECLARE_Machine(name) void Exec##name(Machine& m, const Word* operands);
#define PRAM_DECLARE_NoEffect(name)
#define INSTRUCTION(name, length, kind, step) PRAM_DECLARE_##kind(name)
#include "machine/instructions.def"
#undef INSTRUCTION
#undef PRAM_DECLARE_Data
#undef PRAM_DECLARE_CallReturn
#undef PRAM_DECLARE_Machine
#undef PRAM_DECLARE_NoEffect

}  // namespace pram
