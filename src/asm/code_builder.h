// The code builder that both the source assembler and the compiler emit
// through: instruction words laid out from address 0, labels, jump
// distances fixed up once their labels are placed, and for every
// instruction the source line it came from (what a source map needs).
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "machine/instruction_table.h"
#include "machine/machine.h"

namespace pram {

class CodeBuilder {
 public:
  using Label = std::size_t;

  struct LabelInfo {
    std::string name;               // empty for the compiler's own labels
    std::optional<int64_t> address;  // set once placed
  };

  struct EmittedInstruction {
    int64_t address = 0;
    int length = 0;
    int line = 0;  // the source line current when it was emitted
  };

  Label NewLabel(std::string name = {});
  // Places the label at the next address; false when it was placed before.
  bool Place(Label label);
  bool IsPlaced(Label label) const { return labels_[label].address.has_value(); }
  std::optional<int64_t> AddressOf(Label label) const { return labels_[label].address; }

  // The source line recorded for the instructions emitted from now on.
  void SetLine(int line) { line_ = line; }
  int64_t Address() const { return static_cast<int64_t>(code_.size()); }

  // Emits an instruction: the opcode, then its operands; missing operands
  // are 0, extra ones are dropped. Returns the instruction's address.
  int64_t Emit(int opcode, std::span<const Word> operands);
  int64_t Emit(Opcode opcode, std::initializer_list<Word> operands = {}) {
    return Emit(static_cast<int>(opcode), std::span<const Word>(operands.begin(), operands.size()));
  }
  // The same for an instruction with a jump distance: that operand (its
  // place in operands is ignored) becomes target's address minus the
  // instruction's address once the target is placed.
  int64_t EmitJump(Opcode opcode, Label target, std::initializer_list<Word> operands = {});

  // The word at index (an operand of an emitted instruction) becomes the
  // distance from instruction to target once the target is placed.
  void JumpFrom(std::size_t word, int64_t instruction, Label target);
  void Patch(std::size_t word, Word value) { code_[word] = value; }

  // Writes every jump distance whose target is placed; the others stay 0.
  void ResolveJumps();

  const std::vector<Word>& code() const { return code_; }
  const std::vector<EmittedInstruction>& instructions() const { return instructions_; }
  const std::vector<LabelInfo>& labels() const { return labels_; }

 private:
  struct Fixup {
    std::size_t word;
    int64_t instruction;
    Label target;
  };

  std::vector<Word> code_;
  std::vector<EmittedInstruction> instructions_;
  std::vector<LabelInfo> labels_;
  std::vector<Fixup> fixups_;
  int line_ = 0;
};

}  // namespace pram
