/*
 * Keeps each breakpoint twice, as a flag per memory word and in a sorted list, and changes both
 * together.
 */
#include "debug/breakpoints.h"

#include <algorithm>

namespace pram {

bool Breakpoints::Add(Word address) {
  if (!CanStandAt(address) || flags_[address] != 0) return false;
  flags_[address] = 1;
  addresses_.insert(std::lower_bound(addresses_.begin(), addresses_.end(), address), address);
  return true;
}

bool Breakpoints::Remove(Word address) {
  if (!CanStandAt(address) || flags_[address] == 0) return false;
  flags_[address] = 0;
  std::erase(addresses_, address);
  return true;
}

void Breakpoints::Clear() {
  // The list names the set flags, so no other need be touched.
  for (const Word address : addresses_) flags_[address] = 0;
  addresses_.clear();
}

}  // namespace pram
