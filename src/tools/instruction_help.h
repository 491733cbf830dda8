// An instruction told from its rows of the instruction tables: HELP
// mnemonic at the console, and the user's reference docs/instructions.md.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "machine/instruction_table.h"

namespace pram {

std::string_view FamilyTitle(InstructionFamily family);

// The lines HELP mnemonic writes (without line ends).
std::vector<std::string> InstructionHelpLines(int opcode);

// The opcode whose mnemonic is nearest to text (letter case aside), when
// it is near enough to be a slip of the fingers.
std::optional<int> NearestMnemonic(std::string_view text);

// The whole reference in Markdown: the conventions, then every instruction
// by family.
std::string InstructionReferenceMarkdown();

}  // namespace pram
