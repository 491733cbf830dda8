// Arithmetic on single words, word-by-word logic and shifts, and block comparisons.
//
// The operands are the top words of processor k's stack: a single-word
// operation takes a (beneath) and b (top); a block operation takes the lower
// block L and the upper block U of n words each, L[j] paired with U[j].
// Every loop over a block is bounded by the words of the block that lie
// inside DataMemory (see data_span.h); the others read as 0, are not
// written, and mark an address fault.
#include "machine/data_span.h"
#include "machine/families.h"

namespace pram {

namespace {

// Pops b and leaves op(a, b) in a's place.
template <typename Op>
void Binary(Machine& m, int k, Op op) {
  ProcessorRecord& r = m.Proc(k);
  r.s -= 1;
  const Word a = m.Load(r.s);
  const Word b = m.Load(r.s + 1);
  m.Store(r.s, op(a, b));
}

Word Magnitude(Word w) { return Signed(w) < 0 ? Word{0} - w : w; }

// Truncating division on magnitudes, so that -2^31 / -1 wraps to -2^31
// instead of overflowing.
Word Quotient(Word a, Word b) {
  const Word q = Magnitude(a) / Magnitude(b);
  return (Signed(a) < 0) != (Signed(b) < 0) ? Word{0} - q : q;
}

// The remainder takes the sign of the dividend.
Word Remainder(Word a, Word b) {
  const Word r = Magnitude(a) % Magnitude(b);
  return Signed(a) < 0 ? Word{0} - r : r;
}

// DIVIDE and MODULO: a zero divisor leaves the dividend on top and reports.
template <typename Op>
void Division(Machine& m, int k, Op op) {
  Binary(m, k, [&](Word a, Word b) {
    if (b != 0) return op(a, b);
    // The instruction has no line operand; its CodeMemory address stands in.
    m.ReportRunError(k, m.instruction_address, " Division by zero.", FailureKind::Division);
    return a;
  });
}

// L[j] := op(L[j], U[j]) for j = 0..n-1, then the upper block is popped.
// U is only read and each L[j] is written once, so the order of the pairs
// does not matter.
template <typename Op>
void WordByWord(Machine& m, int k, Word n, Op op) {
  ProcessorRecord& r = m.Proc(k);
  if (Signed(n) > 0) {
    const Word lower = r.s - n - n + 1;
    const Word upper = lower + n;
    ForEachOffsetInData(lower, n, [&](Word j) {
      m.Store(lower + j, op(m.Load(lower + j), m.Load(upper + j)));
    });
    if (!Machine::RangeInData(lower, uint64_t{n} * 2)) m.MarkAddressFault();
  }
  r.s -= n;
}

// t := the relation over every pair; both blocks give way to t at L[0].
// A pair whose two words lie outside DataMemory compares 0 with 0, so all
// such pairs together count once.
template <typename Relation>
void Comparison(Machine& m, int k, Word n, Relation holds) {
  ProcessorRecord& r = m.Proc(k);
  const Word lower = r.s - n - n + 1;
  bool t = true;
  if (Signed(n) > 0) {
    const Word upper = lower + n;
    Word pairs_seen = 0;
    ForEachOffsetInData(lower, n, [&](Word j) {
      t = holds(Signed(m.Load(lower + j)), Signed(m.Load(upper + j))) && t;
      ++pairs_seen;
    });
    ForEachOffsetInData(upper, n, [&](Word j) {
      if (Machine::InData(lower + j)) return;  // compared above
      t = holds(0, Signed(m.Load(upper + j))) && t;
      ++pairs_seen;
    });
    if (pairs_seen < n) t = holds(0, 0) && t;
    if (!Machine::RangeInData(lower, uint64_t{n} * 2)) m.MarkAddressFault();
  }
  r.s = lower;
  m.Store(r.s, t ? 1 : 0);
}

}  // namespace

void ExecADD(Machine& m, int k, const Word*) {
  Binary(m, k, [](Word a, Word b) { return a + b; });
}

void ExecSUBTRACT(Machine& m, int k, const Word*) {
  Binary(m, k, [](Word a, Word b) { return a - b; });
}

void ExecMULTIPLY(Machine& m, int k, const Word*) {
  Binary(m, k, [](Word a, Word b) { return a * b; });
}

void ExecDIVIDE(Machine& m, int k, const Word*) { Division(m, k, Quotient); }

void ExecMODULO(Machine& m, int k, const Word*) { Division(m, k, Remainder); }

void ExecMINUS(Machine& m, int k, const Word*) {
  const Word s = m.Proc(k).s;
  m.Store(s, Word{0} - m.Load(s));
}

void ExecAND(Machine& m, int k, const Word* operands) {
  WordByWord(m, k, operands[0], [](Word l, Word u) { return l & u; });
}

void ExecOR(Machine& m, int k, const Word* operands) {
  WordByWord(m, k, operands[0], [](Word l, Word u) { return l | u; });
}

void ExecXOR(Machine& m, int k, const Word* operands) {
  WordByWord(m, k, operands[0], [](Word l, Word u) { return l ^ u; });
}

void ExecSHL(Machine& m, int k, const Word* operands) {
  WordByWord(m, k, operands[0], [](Word l, Word u) { return l << (u & 31); });
}

void ExecSHR(Machine& m, int k, const Word* operands) {
  WordByWord(m, k, operands[0], [](Word l, Word u) { return l >> (u & 31); });
}

// A logical negation of each of the top n words; S stays.
void ExecNOT(Machine& m, int k, const Word* operands) {
  const Word n = operands[0];
  if (Signed(n) <= 0) return;
  const Word first = m.Proc(k).s - n + 1;
  ForEachOffsetInData(first, n, [&](Word j) {
    m.Store(first + j, m.Load(first + j) == 0 ? 1 : 0);
  });
  if (!Machine::RangeInData(first, n)) m.MarkAddressFault();
}

void ExecEQUAL(Machine& m, int k, const Word* operands) {
  Comparison(m, k, operands[0], [](int32_t l, int32_t u) { return l == u; });
}

void ExecNOTEQUAL(Machine& m, int k, const Word* operands) {
  Comparison(m, k, operands[0], [](int32_t l, int32_t u) { return l != u; });
}

void ExecGREATER(Machine& m, int k, const Word* operands) {
  Comparison(m, k, operands[0], [](int32_t l, int32_t u) { return l > u; });
}

void ExecLESS(Machine& m, int k, const Word* operands) {
  Comparison(m, k, operands[0], [](int32_t l, int32_t u) { return l < u; });
}

void ExecNOTGREATER(Machine& m, int k, const Word* operands) {
  Comparison(m, k, operands[0], [](int32_t l, int32_t u) { return l <= u; });
}

void ExecNOTLESS(Machine& m, int k, const Word* operands) {
  Comparison(m, k, operands[0], [](int32_t l, int32_t u) { return l >= u; });
}

}  // namespace pram
