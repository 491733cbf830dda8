// Breakpoints: code addresses before whose instruction a run stops (not on
// its first step, so a run can leave the breakpoint it stands on). The run
// loop reads the flags; the list keeps them in ascending order.
#pragma once

#include <cstdint>
#include <vector>

#include "machine/machine.h"

namespace pram {

class Breakpoints {
 public:
  Breakpoints() : flags_(kMemoryWords, 0) {}

  // False when the address is already a breakpoint.
  bool Add(Word address);
  // False when it was none.
  bool Remove(Word address);
  void Clear();

  const std::vector<Word>& Addresses() const { return addresses_; }
  // What RunLimits::breakpoints takes: null while there is none, so a run
  // without breakpoints tests nothing.
  const std::vector<uint8_t>* Flags() const { return addresses_.empty() ? nullptr : &flags_; }

  // Every breakpoint must stand where a step can begin.
  static constexpr bool CanStandAt(Word address) { return Signed(address) >= 0 && Signed(address) <= kHighestP; }

 private:
  std::vector<uint8_t> flags_;
  std::vector<Word> addresses_;
};

}  // namespace pram
