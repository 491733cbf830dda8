// The table built from the instruction list, and the mnemonic search.
#include "machine/instruction_table.h"

#include <array>

namespace pram {

namespace {

// A row's index is its opcode: the Opcode enum expands the same list, so moving an entry renumbers
// both together. The list must stay in ascending mnemonic order for FindMnemonic.
constexpr std::array<InstructionInfo, kHighestOpcode + 1> kTable = {{
#define INSTRUCTION(name, length, kind, step) {#name, length, InstructionClass::kind, step},
#include "machine/instructions.def"
#undef INSTRUCTION
}};

static_assert(kTable.size() == 64, "the instruction list must hold 64 opcodes");

constexpr std::array<InstructionReference, kHighestOpcode + 1> kReference = {{
#define REFERENCE(name, family, counted, operands, stack, meaning, p, example) \
  {#name, InstructionFamily::family, Counted::counted, operands, stack, meaning, p, example},
#include "machine/instruction_reference.def"
#undef REFERENCE
}};

// Compares the mnemonics row by row at compile time, since Info and Reference use the same opcode
// as index into separate tables.
constexpr bool ReferenceFollowsTable() {
  for (std::size_t op = 0; op < kTable.size(); ++op) {
    if (kTable[op].mnemonic != kReference[op].mnemonic) return false;
  }
  return true;
}
static_assert(ReferenceFollowsTable(), "instruction_reference.def must list the opcodes of instructions.def in order");

}  // namespace

// The index is not checked here, so a raw code word has to pass ValidOpcodeWord first.
const InstructionInfo& Info(int opcode) { return kTable[static_cast<std::size_t>(opcode)]; }

const InstructionReference& Reference(int opcode) { return kReference[static_cast<std::size_t>(opcode)]; }

std::optional<int> FindMnemonic(std::string_view text) {
  int lo = 0;
  int hi = kHighestOpcode;
  while (lo <= hi) {
    const int mid = (lo + hi) / 2;
    const int order = kTable[static_cast<std::size_t>(mid)].mnemonic.compare(text);
    if (order == 0) return mid;
    // The row sorts before text, so the search goes right: from 0..63 the first probe is 31,
    // leaving 32..63 and then probe 47.
    if (order < 0) {
      lo = mid + 1;
    } else {
      // For text below the first mnemonic hi ends at -1, which is why the bounds are signed.
      hi = mid - 1;
    }
  }
  return std::nullopt;
}

}  // namespace pram
