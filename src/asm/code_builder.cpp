// The code builder: words, labels and jump fixups.
#include "asm/code_builder.h"

#include "asm/jump_operands.h"

namespace pram {

CodeBuilder::Label CodeBuilder::NewLabel(std::string name) {
  labels_.push_back({std::move(name), std::nullopt});
  // A label is its index in labels_; entries are only ever appended, so labels handed out earlier
  // stay valid.
  return labels_.size() - 1;
}

bool CodeBuilder::Place(Label label) {
  if (labels_[label].address) return false;
  labels_[label].address = Address();
  return true;
}

int64_t CodeBuilder::Emit(int opcode, std::span<const Word> operands) {
  const int64_t address = Address();
  const int length = Info(opcode).length;
  code_.push_back(static_cast<Word>(opcode));
  // length counts the opcode word, so length 3 with one operand given emits the opcode, that
  // operand and a 0.
  for (int k = 0; k + 1 < length; ++k) {
    code_.push_back(static_cast<std::size_t>(k) < operands.size() ? operands[k] : 0);
  }
  instructions_.push_back({address, length, line_});
  return address;
}

int64_t CodeBuilder::EmitJump(Opcode opcode, Label target, std::initializer_list<Word> operands) {
  const int64_t address = Emit(opcode, operands);
  const std::optional<int> jump = JumpOperandIndex(static_cast<int>(opcode));
  // The + 1 skips the opcode word: for a PROCCALL at address 10 the distance is operand 1, so word
  // 12 is fixed up.
  if (jump) JumpFrom(static_cast<std::size_t>(address + 1 + *jump), address, target);
  return address;
}

void CodeBuilder::JumpFrom(std::size_t word, int64_t instruction, Label target) {
  fixups_.push_back({word, instruction, target});
}

void CodeBuilder::ResolveJumps() {
  for (const Fixup& fixup : fixups_) {
    const auto& address = labels_[fixup.target].address;
    // Backward jumps give negative distances: a target at 4 seen from an instruction at 10 stores
    // -6.
    if (address) code_[fixup.word] = AsWord(*address - fixup.instruction);
  }
}

}  // namespace pram
