// The line assembler: instructions typed in mnemonic form, one per line,
// stored into code memory from a start address until an empty line.
#pragma once

#include <vector>

#include "machine/machine.h"
#include "platform/terminal.h"

namespace pram {

void Assemble(Terminal& terminal, std::vector<Word>& code, Word start);
// The same into the machine's code memory, through its write funnel.
// Returns one past the highest word it stored (start when it stored none).
Word Assemble(Terminal& terminal, Machine& machine, Word start);

}  // namespace pram
