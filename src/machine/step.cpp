// One step of the machine: validate the opcode word at P, let the right
// processors carry the instruction out by its class, count the step and the
// assignments, then test P and the control processor's stack.
#include "machine/families.h"
#include "machine/instruction_table.h"

namespace pram {

namespace {

using DataOperation = void (*)(Machine&, int, const Word*);

// One processor's operation, then the report of any address fault it left.
void RunOn(Machine& m, int k, DataOperation operation, const Word* operands) {
  m.current_processor = k;
  operation(m, k, operands);
  m.CheckAddressFault(k);
}

// Each processor of the list as it stands when the walk begins, ascending.
void RunOnActive(Machine& m, DataOperation operation, const Word* operands) {
  const int count = m.ActiveCount();
  const auto list = m.active_list;
  for (int i = 0; i < count; ++i) RunOn(m, list[static_cast<std::size_t>(i)], operation, operands);
}

// ASSIGN and SIMPLEASSIGN count one parallel step and its work, before they
// run. Kept out of line: inlined, it made every data step's code heavier.
[[gnu::noinline]] void CountAssignment(Machine& m) {
  if (!m.accounting) return;
  const int active = m.PatternEmpty() ? 1 : m.ActiveCount();
  m.par_time += 1;
  m.seq_time += static_cast<uint64_t>(active);
  m.assignment_log.Record(m.p, active);
}

// The control processor alone when no elemental processor is active,
// otherwise each active processor. Then P moves past the instruction (PROCEDURE jumps by its second operand).
// Inlined into Step: as a call of its own it costs every data step a tenth
// more host instructions (callgrind, bench/run).
[[gnu::always_inline]] inline void RunData(Machine& m, Opcode opcode, DataOperation operation,
                                          const Word* operands) {
  if (opcode == Opcode::ASSIGN || opcode == Opcode::SIMPLEASSIGN) CountAssignment(m);
  if (m.PatternEmpty()) {
    RunOn(m, kControl, operation, operands);
  } else {
    RunOnActive(m, operation, operands);
  }
  m.p += opcode == Opcode::PROCEDURE ? operands[1]
                                     : static_cast<Word>(Info(static_cast<int>(opcode)).length);
}

// Each active processor's part, then the control processor's part.
void RunCallReturn(Machine& m, DataOperation operation, const Word* operands) {
  RunOnActive(m, operation, operands);
  RunOn(m, kControl, operation, operands);
}

void ReportInfiniteLoop(Machine& m) {
  m.io.LineEnd();
  m.io.Write("Infinite Loop.");
  m.io.LineEnd();
  m.Stop();
}

// Reads the instruction at P; false when its words are not all in CodeMemory
// or the opcode word is not an opcode.
bool Fetch(const Machine& m, int& opcode, Word* operands) {
  const auto word = m.CodeAt(m.p);
  if (!word || !ValidOpcodeWord(*word)) return false;
  opcode = static_cast<int>(*word);
  const int length = Info(opcode).length;
  for (int j = 1; j < length; ++j) {
    const auto operand = m.CodeAt(m.p + static_cast<Word>(j));
    if (!operand) return false;
    operands[j - 1] = *operand;
  }
  return true;
}

}  // namespace

void ExecACTIVE(Machine& m, const Word*) {
  m.accounting = !m.accounting;
  m.p += 1;
}

void Step(Machine& m) {
  int opcode = 0;
  Word operands[kMaxInstructionLength - 1] = {};
  m.instruction_address = m.p;
  if (!Fetch(m, opcode, operands)) {
    m.io.Write("Error. Executar this instruction is imposible. ");
    m.io.LineEnd();
    m.Stop();
  } else {
    // Counted before the switch, while the opcode is still at hand: every
    // fetched instruction is a step.
    ++m.run_statistics.executed[static_cast<std::size_t>(opcode)];
    switch (static_cast<Opcode>(opcode)) {
#define PRAM_RUN_Data(name) RunData(m, Opcode::name, &Exec##name, operands);
#define PRAM_RUN_CallReturn(name) RunCallReturn(m, &Exec##name, operands);
#define PRAM_RUN_Machine(name) \
  m.current_processor = kControl; \
  Exec##name(m, operands);     \
  m.current_processor = kControl; \
  m.CheckAddressFault(kControl);
// P stays on these, so a run would repeat them for ever: a run stops.
#define PRAM_RUN_NoEffect(name) \
  if (m.run_mode != RunMode::Stop) ReportInfiniteLoop(m);
#define INSTRUCTION(name, length, kind, step) \
  case Opcode::name:                          \
    PRAM_RUN_##kind(name) break;
#include "machine/instructions.def"
#undef INSTRUCTION
#undef PRAM_RUN_Data
#undef PRAM_RUN_CallReturn
#undef PRAM_RUN_Machine
#undef PRAM_RUN_NoEffect
    }
    m.t += 1;
  }
  if (Signed(m.p) < 0 || Signed(m.p) > kHighestP) {
    m.io.Write("Illegal  P  value.");
    m.io.LineEnd();
    m.io.ShowTracePage();
    m.Stop();
  } else {
    const int32_t s = Signed(m.Proc(kControl).s);
    if (s < m.control_stack_low || s > m.control_stack_high) {
      m.io.Write("Stack Control overflow.");
      m.io.LineEnd();
      m.Failed(FailureKind::ControlStack, kControl, m.Proc(kControl).s);
      m.io.ShowTracePage();
      m.Stop();
    }
  }
}

}  // namespace pram
