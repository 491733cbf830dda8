// Which operand of an instruction is a jump distance: the one fact about
// operands that the instruction table does not hold. The code builder
// reads it to fix up jumps to labels.
#pragma once

#include <optional>

namespace pram {

// The 0-based index of the operand that is a jump distance for the opcode
// (0..63), or nullopt when the instruction has none.
std::optional<int> JumpOperandIndex(int opcode);

}  // namespace pram
