// Constants, variable addresses, fetches, assignments and discarding words.
//
// Addresses come from the stack and from the chain of static links and are
// not checked by the program; every access goes through Load/Store, which
// keep it inside DataMemory and mark an address fault otherwise. The block
// copies of VALUE and ASSIGN visit only the destination words that exist
// (see data_span.h), in ascending order, so an overlapping copy propagates
// words exactly as a word-by-word copy over the whole count would.
#include "machine/data_span.h"
#include "machine/families.h"

namespace pram {

namespace {

// Marks the fault of a block copy whose source or destination leaves the
// memory: the bounded walk does not touch every such word itself.
void CheckCopyRange(Machine& m, Word source, Word destination, Word n) {
  if (!Machine::RangeInData(source, n) || !Machine::RangeInData(destination, n)) {
    m.MarkAddressFault();
  }
}

}  // namespace

void ExecCONSTANT(Machine& m, int k, const Word* operands) { m.Push(k, operands[0]); }

void ExecLOCALVAR(Machine& m, int k, const Word* operands) {
  m.Push(k, m.Proc(k).b + operands[0]);
}

void ExecLOCALVALUE(Machine& m, int k, const Word* operands) {
  m.Push(k, m.Load(m.Proc(k).b + operands[0]));
}

void ExecGLOBALVAR(Machine& m, int k, const Word* operands) {
  m.Push(k, m.Load(m.Proc(k).b) + operands[0]);
}

void ExecGLOBALVALUE(Machine& m, int k, const Word* operands) {
  m.Push(k, m.Load(m.Load(m.Proc(k).b) + operands[0]));
}

void ExecVARIABLE(Machine& m, int k, const Word* operands) {
  m.Push(k, m.Frame(k, operands[0]) + operands[1]);
}

void ExecVARPARAM(Machine& m, int k, const Word* operands) {
  m.Push(k, m.Load(m.Frame(k, operands[0]) + operands[1]));
}

void ExecFIELD(Machine& m, int k, const Word* operands) {
  const Word s = m.Proc(k).s;
  m.Store(s, m.Load(s) + operands[0]);
}

// Operands: lower bound, upper bound, element length, source line.
void ExecINDEX(Machine& m, int k, const Word* operands) {
  const Word lower = operands[0];
  const Word upper = operands[1];
  const Word i = m.Pop(k);
  if (Signed(i) < Signed(lower) || Signed(i) > Signed(upper)) {
    m.ReportRunError(k, operands[3], " Index out of Range.", FailureKind::Index, i);
    return;
  }
  const Word s = m.Proc(k).s;
  m.Store(s, m.Load(s) + (i - lower) * operands[2]);
}

// The n words at a replace the address, the first where the address was.
void ExecVALUE(Machine& m, int k, const Word* operands) {
  const Word n = operands[0];
  ProcessorRecord& r = m.Proc(k);
  const Word s = r.s;
  const Word a = m.Load(s);
  if (Signed(n) > 0) {
    ForEachOffsetInData(s, n, [&](Word j) { m.Store(s + j, m.Load(a + j)); });
    CheckCopyRange(m, a, s, n);
  }
  r.s = s + n - 1;
}

void ExecSIMPLEVALUE(Machine& m, int k, const Word*) {
  const Word s = m.Proc(k).s;
  m.Store(s, m.Load(m.Load(s)));
}

// The address lies beneath the n values; all n + 1 words leave the stack.
// With no value to store the address is not read.
void ExecASSIGN(Machine& m, int k, const Word* operands) {
  const Word n = operands[0];
  ProcessorRecord& r = m.Proc(k);
  r.s = r.s - n - 1;
  if (Signed(n) <= 0) return;
  const Word a = m.Load(r.s + 1);
  const Word values = r.s + 2;
  ForEachOffsetInData(a, n, [&](Word j) { m.Store(a + j, m.Load(values + j)); });
  CheckCopyRange(m, values, a, n);
}

void ExecSIMPLEASSIGN(Machine& m, int k, const Word*) {
  ProcessorRecord& r = m.Proc(k);
  const Word value = m.Load(r.s);
  const Word address = m.Load(r.s - 1);
  m.Store(address, value);
  r.s -= 2;
}

void ExecFREE(Machine& m, int k, const Word* operands) { m.Proc(k).s -= operands[0]; }

}  // namespace pram
