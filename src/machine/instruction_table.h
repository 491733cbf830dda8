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

// What a user reads about an instruction (instruction_reference.def).
enum class InstructionFamily : uint8_t {
  Jumps, Procedures, Activation, Arithmetic, Logic, Comparison, Memory, Sets, InputOutput, Accounting, NoEffect
};
enum class Counted : uint8_t { None, Assignment, Peak };

struct InstructionReference {
  std::string_view mnemonic;
  InstructionFamily family;
  Counted counted;  // what COMPLEX counts of it
  std::string_view operands;
  std::string_view stack;
  std::string_view meaning;
  std::string_view p;  // empty: P moves on past the instruction
  std::string_view example;
};

constexpr int kHighestOpcode = 63;
constexpr int kMaxInstructionLength = 5;

const InstructionInfo& Info(int opcode);  // opcode in 0..kHighestOpcode
const InstructionReference& Reference(int opcode);  // opcode in 0..kHighestOpcode

// True when the word, read as a signed 32-bit number, is an opcode.
constexpr bool ValidOpcodeWord(uint32_t word) { return word <= kHighestOpcode; }

// The opcode whose mnemonic equals text exactly, by binary search over the
// ascending mnemonics; nullopt when there is none.
std::optional<int> FindMnemonic(std::string_view text);

}  // namespace pram
