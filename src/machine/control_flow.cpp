// Jumps, procedure calls and returns, blocks, and the start and end of a program.
#include "machine/families.h"
#include "machine/instruction_table.h"

namespace pram {

namespace {

// DO and NOTDO: test and pop the control processor's top, whatever the pattern.
void JumpOnControlTop(Machine& m, const Word* operands, bool jump_when_zero) {
  const bool zero = m.Pop(kControl) == 0;
  m.p += zero == jump_when_zero ? operands[0] : Word{2};
}

// PROGRAM's bounds are 16-bit signed values; these wrap as 16-bit arithmetic does.
constexpr int16_t Low16(Word value) { return static_cast<int16_t>(static_cast<uint16_t>(value)); }

}  // namespace

void ExecDO(Machine& m, const Word* operands) { JumpOnControlTop(m, operands, true); }

void ExecNOTDO(Machine& m, const Word* operands) { JumpOnControlTop(m, operands, false); }

void ExecGOTO(Machine& m, const Word* operands) {
  const Word distance = operands[0];
  if (distance == 0) {
    m.io.LineEnd();
    m.io.Write("Infinite Loop.");
    m.io.LineEnd();
    m.Stop();
  }
  m.p += distance;
}

// An elemental frame has static and dynamic links only; the control
// processor's frame also holds the return address, which the single
// instruction stream needs once.
void ExecPROCCALL(Machine& m, int k, const Word* operands) {
  ProcessorRecord& r = m.Proc(k);
  r.s += 1;
  const Word link = m.Frame(k, operands[0]);
  m.Store(r.s, link);
  m.Store(r.s + 1, r.b);
  if (k == kControl) m.Store(r.s + 2, m.p + 3);
  r.b = r.s;
  r.s = r.b + 2;
  if (k == kControl) m.p += operands[1];
}

// The new frame shares the caller's static link: PROCCALL 1, d in two words.
void ExecGLOBALCALL(Machine& m, int k, const Word* operands) {
  ProcessorRecord& r = m.Proc(k);
  m.Store(r.s + 1, m.Load(r.b));
  m.Store(r.s + 2, r.b);
  if (k == kControl) m.Store(r.s + 3, m.p + 2);
  r.b = r.s + 1;
  r.s = r.b + 2;
  if (k == kControl) m.p += operands[0];
}

// Step moves P by the second operand after all processors.
void ExecPROCEDURE(Machine& m, int k, const Word* operands) { m.Proc(k).s += operands[0]; }

// While elemental processors run the body, the parameters live on their
// stacks and the control frame holds only its header: the control part
// drops the parameters only when it ran the body alone.
void ExecENDPROC(Machine& m, int k, const Word* operands) {
  ProcessorRecord& r = m.Proc(k);
  if (k != kControl) {
    r.s = r.b - operands[0] - 1;
    r.b = m.Load(r.b + 1);
    return;
  }
  const Word parameters = m.PatternEmpty() ? operands[0] : Word{0};
  r.s = r.b - parameters - 1;
  m.p = m.Load(r.b + 2);
  r.b = m.Load(r.b + 1);
}

void ExecNEWBLOCK(Machine& m, int k, const Word* operands) {
  ProcessorRecord& r = m.Proc(k);
  r.s += 1;
  m.Store(r.s, r.b);
  m.Store(r.s + 1, r.b);
  r.b = r.s;
  r.s = r.b + 2 + operands[0];
}

void ExecENDBLOCK(Machine& m, int k, const Word*) {
  ProcessorRecord& r = m.Proc(k);
  r.s = r.b - 1;
  r.b = m.Load(r.b + 1);
}

// Lays out the data memory: the control stack below, 32 equal elemental
// regions above. A region reaching outside the memory is not written there;
// Step reports that address fault after the instruction.
void ExecPROGRAM(Machine& m, const Word* operands) {
  const Word globals = operands[0];
  const Word control_units = operands[1];
  const int32_t elemental_words = Signed(operands[2]);

  ProcessorRecord& control = m.Proc(kControl);
  control.s = globals + 2;
  control.b = 0;

  m.control_stack_size = Low16(control_units * 50);
  m.control_stack_low = 0;
  m.control_stack_high = Low16(static_cast<Word>(m.control_stack_size) - 1);
  m.elemental_area = Low16(Word{16382} - static_cast<Word>(m.control_stack_size));
  m.elemental_stack_size = static_cast<int16_t>(m.elemental_area / 32);

  if (m.elemental_stack_size < elemental_words) {
    m.io.Write("Error. Stack of Elemental Processors Insufficient. ");
    m.io.LineEnd();
    m.Stop();
  }

  for (int k = 0; k < kElementalCount; ++k) {
    ProcessorRecord& r = m.Proc(k);
    r.number = static_cast<int16_t>(k);
    r.n = static_cast<Word>(k);
    r.b = 0;
    const Word offset = static_cast<Word>(k) * static_cast<Word>(m.elemental_stack_size);
    const int16_t base = Low16(static_cast<Word>(m.control_stack_size) + offset);
    r.stack_base = static_cast<Word>(static_cast<int32_t>(base));
    r.s = r.stack_base;
    for (Word j = 0; j < 3; ++j) m.Store(r.s + j, 0);
  }

  m.p += operands[3];
  m.active_pattern = 0;
  m.RebuildActiveList();
  m.max_processor = 1;
  m.seq_time = 0;
  m.par_time = 0;
  m.assignment_log.Reset();
  m.run_statistics.Reset(Signed(control.s));
  // The step counted this PROGRAM before the reset: the new record begins with it.
  m.run_statistics.executed[static_cast<std::size_t>(Opcode::PROGRAM)] = 1;
  m.accounting = true;
}

void ExecENDPROG(Machine& m, const Word*) {
  m.io.LineEnd();
  m.Stop();
  m.p += 1;
}

}  // namespace pram
