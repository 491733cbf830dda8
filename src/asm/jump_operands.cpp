// The jump-distance operand of each instruction that has one. The distance
// counts code words from the address of the jumping instruction itself.
#include "asm/jump_operands.h"

#include "machine/instruction_table.h"

namespace pram {

std::optional<int> JumpOperandIndex(int opcode) {
  switch (static_cast<Opcode>(opcode)) {
    case Opcode::DO:
    case Opcode::NOTDO:
    case Opcode::GOTO:
    case Opcode::GOIFZERO:
    case Opcode::GOIFNOZERO:
    case Opcode::PATTERN:
    case Opcode::NESTEDPATTERN:
    case Opcode::GLOBALCALL:
      return 0;
    case Opcode::PROCCALL:   // level, distance
    case Opcode::PROCEDURE:  // local words, distance
      return 1;
    case Opcode::PROGRAM:  // globals, control stack units, elemental stack words, distance
      return 3;
    default:
      return std::nullopt;
  }
}

}  // namespace pram
