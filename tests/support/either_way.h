// A session run both ways, with the fast loop and with every step through
// Step (the one definition of every instruction), compared.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>

#include "support/differential.h"

namespace pram::testing {

// c run each way for at most budget steps: the same output, machine state
// and data memory. Its failures are fatal to it alone: a caller that stops
// at the first wraps it in ASSERT_NO_FATAL_FAILURE.
inline void ExpectEndsAlikeEitherWay(const differential::Case& c, uint64_t budget) {
  const auto fast = differential::RunCase(c, false, budget);
  const auto slow = differential::RunCase(c, true, budget);
  ASSERT_EQ(fast.output, slow.output);
  ASSERT_EQ(fast.state, slow.state);
  ASSERT_EQ(fast.data, slow.data);
}

}  // namespace pram::testing
