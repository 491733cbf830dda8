// Walks over the part of a run of data addresses that lies inside
// DataMemory. A word count from an operand or a data word may reach 2^31,
// and addresses wrap modulo 2^32, so an operation on such a run visits only
// the offsets whose word exists: at most one pass over the memory.
#pragma once

#include <algorithm>

#include "machine/machine.h"

namespace pram {

// Calls visit(j) for each offset j in 0..count-1 whose address first + j
// (modulo 2^32) lies inside DataMemory, in ascending order of j, so that a
// copy visited this way sees the words it wrote earlier just as a loop over
// every offset would.
template <typename Visit>
void ForEachOffsetInData(Word first, Word count, Visit&& visit) {
  constexpr Word kWords = kMemoryWords;
  if (first < kWords) {
    const Word end = std::min<Word>(count, kWords - first);
    for (Word j = 0; j < end; ++j) visit(j);
  }
  // A run long enough to wrap past 2^32 - 1 comes back to address 0.
  if (first != 0) {
    const Word wrap = Word{0} - first;
    if (wrap < count) {
      const Word end = wrap + std::min<Word>(count - wrap, kWords);
      for (Word j = wrap; j < end; ++j) visit(j);
    }
  }
}

}  // namespace pram
