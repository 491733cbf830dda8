// An instruction told from its rows of the instruction tables: HELP
// mnemonic at the console, and the user's reference docs/instructions.md.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "machine/instruction_table.h"

namespace pram {

std::string_view FamilyTitle(InstructionFamily family);

// The lines HELP mnemonic writes (without line ends).
std::vector<std::string> InstructionHelpLines(int opcode);

// The whole reference in Markdown: the conventions, then every instruction
// by family.
std::string InstructionReferenceMarkdown();

}  // namespace pram
