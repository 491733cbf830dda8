// Sets of small integers as bit sets of n words.
//
// Element e of an n-word set is bit e mod 32 of word e div 32, word 0 the
// deepest on the stack. Elements outside 0..32n-1 have no bit: FILL and
// MARKED set none for them and IN answers 0, so no word outside the set
// changes. FILL and MARKED compute each word of the new set directly and
// visit only the set's words that lie inside DataMemory, which bounds them
// by the memory whatever n and the range.
#include <algorithm>

#include "machine/data_span.h"
#include "machine/families.h"

namespace pram {

namespace {

constexpr Word kBitsPerWord = 32;

// The bits of word j of the set {lower..upper}.
Word RangeBits(Word j, int32_t lower, int32_t upper) {
  const int64_t first_element = int64_t{kBitsPerWord} * j;
  const int64_t from = std::max<int64_t>(lower, first_element);
  const int64_t to = std::min<int64_t>(upper, first_element + kBitsPerWord - 1);
  if (from > to) return 0;
  const int64_t width = to - from + 1;
  const Word ones = width == kBitsPerWord ? ~Word{0} : (Word{1} << width) - 1;
  return ones << (from - first_element);
}

bool HasBit(int32_t e, Word n) {
  return e >= 0 && int64_t{e} < int64_t{kBitsPerWord} * Signed(n);
}

// Writes the n words of a new set from first on, word j := bits(j).
template <typename Bits>
void WriteSet(Machine& m, Word first, Word n, Bits bits) {
  if (Signed(n) <= 0) return;
  ForEachOffsetInData(first, n, [&](Word j) { m.Store(first + j, bits(j)); });
  if (!Machine::RangeInData(first, n)) m.MarkAddressFault();
}

}  // namespace

// lower upper -- the set {lower..upper}; the set starts where lower was.
void ExecFILL(Machine& m, int k, const Word* operands) {
  const Word n = operands[0];
  ProcessorRecord& r = m.Proc(k);
  const int32_t lower = Signed(m.Load(r.s - 1));
  const int32_t upper = Signed(m.Load(r.s));
  r.s -= 2;
  WriteSet(m, r.s + 1, n, [&](Word j) { return RangeBits(j, lower, upper); });
  r.s += n;
}

// e -- the set {e}; the set starts where e was.
void ExecMARKED(Machine& m, int k, const Word* operands) {
  const Word n = operands[0];
  ProcessorRecord& r = m.Proc(k);
  const int32_t e = Signed(m.Load(r.s));
  r.s -= 1;
  const bool present = HasBit(e, n);
  const Word word = static_cast<Word>(e) / kBitsPerWord;
  const Word bit = Word{1} << (static_cast<Word>(e) % kBitsPerWord);
  WriteSet(m, r.s + 1, n, [&](Word j) { return present && j == word ? bit : 0; });
  r.s += n;
}

// e set -- 1 if e is in the set; only the element's word is read.
void ExecIN(Machine& m, int k, const Word* operands) {
  const Word n = operands[0];
  ProcessorRecord& r = m.Proc(k);
  r.s -= n;
  const int32_t e = Signed(m.Load(r.s));
  Word t = 0;
  if (HasBit(e, n)) {
    const Word word = m.Load(r.s + 1 + static_cast<Word>(e) / kBitsPerWord);
    t = (word >> (static_cast<Word>(e) % kBitsPerWord)) & 1;
  }
  m.Store(r.s, t);
}

}  // namespace pram
