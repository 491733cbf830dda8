// The program listing: code words as instructions, with their raw words.
#pragma once

#include <vector>

#include "machine/machine.h"
#include "platform/terminal.h"

namespace pram {

// Lists count items of code from start (an instruction, or one word that is
// no opcode), then an empty line.
void ListProgram(Terminal& out, const std::vector<Word>& code, Word start, Word count);

}  // namespace pram
