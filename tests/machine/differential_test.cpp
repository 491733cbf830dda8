// Random programs and sessions run as runs normally go and with every step
// through Step must end alike (see support/differential.h). The fuzz target
// differential_fuzz does the same at length.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "support/differential.h"

namespace pram {
namespace {

std::string Words(const std::vector<Word>& code) {
  std::string text;
  for (Word w : code) text += std::to_string(Signed(w)) + " ";
  return text;
}

TEST(Differential, RandomSessionsEndAlikeEitherWay) {
  std::mt19937 random(20261224);
  const differential::Draw draw = [&](uint32_t bound) {
    return bound == 0 ? 0 : static_cast<uint32_t>(random() % bound);
  };
  for (int i = 0; i < 3000; ++i) {
    const differential::Case c = differential::RandomCase(draw);
    const auto fast = differential::RunCase(c, false, 4000);
    const auto slow = differential::RunCase(c, true, 4000);
    SCOPED_TRACE("case " + std::to_string(i) + "\ncode: " + Words(c.code) + "\nscript:\n" + c.script);
    ASSERT_EQ(fast.output, slow.output);
    const auto [fast_state, slow_state] = std::mismatch(fast.state.begin(), fast.state.end(), slow.state.begin(), slow.state.end());
    ASSERT_EQ(fast.state, slow.state) << "first difference at " << (fast_state - fast.state.begin())
                                      << " of the state (see RunCase)";
    ASSERT_EQ(fast.data, slow.data);
  }
}

}  // namespace
}  // namespace pram
