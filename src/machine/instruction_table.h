// Facts about the 64 opcodes, all read from the one instruction list.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace pram {

enum class Opcode : uint8_t {
#define INSTRUCTION(name, length, kind, step) name,
#include "machine/instructions.def"
#undef INSTRUCTION
};

enum class InstructionClass : uint8_t { Data, CallReturn, Machine, NoEffect };

struct InstructionInfo {
  std::string_view mnemonic;
  int length;  // opcode word plus operand words
  InstructionClass kind;
  bool in_step_set;  // MAKE executes it as one step
};

constexpr int kHighestOpcode = 63;
constexpr int kMaxInstructionLength = 5;

const InstructionInfo& Info(int opcode);  // opcode in 0..kHighestOpcode

// True when the word, read as a signed 32-bit number, is an opcode.
constexpr bool ValidOpcodeWord(uint32_t word) { return word <= kHighestOpcode; }

// The opcode whose mnemonic equals text exactly, by binary search over the
// ascending mnemonics; nullopt when there is none.
std::optional<int> FindMnemonic(std::string_view text);

}  // namespace pram
