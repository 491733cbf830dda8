// Bit sets of n words: FILL, MARKED and IN on the stack, elements without a
// bit, sets far larger than the memory and sets that leave it.
#include <gtest/gtest.h>

#include <vector>

#include "support/data_fixture.h"

namespace pram {
namespace {

using testing::DataFixture;

constexpr int64_t kMin = -2147483648LL;
constexpr int64_t kMax = 2147483647LL;

TEST(Sets, BuildAndTestSetsOnTheControlStack) {
  struct Case {
    Opcode opcode;
    int64_t n;
    std::vector<int64_t> before;
    std::vector<int32_t> after;
  };
  const Case cases[] = {
      {Opcode::FILL, 1, {9, 3, 5}, {9, 56}},
      {Opcode::FILL, 2, {30, 33}, {-(1 << 30), 3}},
      {Opcode::FILL, 1, {5, 3}, {0}},
      {Opcode::FILL, 1, {0, 31}, {-1}},
      {Opcode::FILL, 3, {0, 100}, {-1, -1, -1}},
      {Opcode::FILL, 2, {31, 31}, {static_cast<int32_t>(kMin), 0}},
      {Opcode::FILL, 1, {-5, 2}, {7}},                                  // below 0: no bits
      {Opcode::FILL, 1, {30, 40}, {static_cast<int32_t>(0xC0000000u)}},  // above 32n - 1
      {Opcode::FILL, 1, {kMin, kMax}, {-1}},
      {Opcode::FILL, 0, {9, 1, 2}, {9}},
      {Opcode::FILL, -1, {9, 1, 2}, {}},
      {Opcode::MARKED, 1, {0}, {1}},
      {Opcode::MARKED, 1, {31}, {static_cast<int32_t>(kMin)}},
      {Opcode::MARKED, 2, {40}, {0, 256}},
      {Opcode::MARKED, 3, {9, 95}, {9, 0, 0, static_cast<int32_t>(kMin)}},
      {Opcode::MARKED, 1, {32}, {0}},
      {Opcode::MARKED, 1, {-1}, {0}},
      {Opcode::MARKED, 0, {9, 4}, {9}},
      {Opcode::IN, 2, {40, 0, 256}, {1}},
      {Opcode::IN, 2, {8, 0, 256}, {0}},
      {Opcode::IN, 1, {9, 3, 56}, {9, 1}},
      {Opcode::IN, 1, {2, 56}, {0}},
      {Opcode::IN, 1, {31, static_cast<int32_t>(kMin)}, {1}},
      {Opcode::IN, 1, {-1, -1}, {0}},
      {Opcode::IN, 0, {5}, {0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << Info(static_cast<int>(c.opcode)).mnemonic << " "
                                      << c.n << " on " << ::testing::PrintToString(c.before));
    DataFixture f;
    for (int64_t w : c.before) f.m.Push(kControl, AsWord(w));
    f.Run(c.opcode, {c.n});
    EXPECT_EQ(f.StackOf(kControl), c.after);
    EXPECT_EQ(f.m.p, 2u);
    EXPECT_EQ(f.io.text, "");
  }
}

TEST(Sets, CombineWithTheWordByWordInstructions) {
  DataFixture f;
  f.PushAll(kControl, {2, 4});
  f.Run(Opcode::FILL, {1});
  f.PushAll(kControl, {9});
  f.Run(Opcode::MARKED, {1});
  f.Run(Opcode::OR, {1});
  EXPECT_EQ(f.StackOf(kControl), std::vector<int32_t>{540});
  f.PushAll(kControl, {9});
  f.Run(Opcode::MARKED, {1});
  f.Run(Opcode::AND, {1});
  EXPECT_EQ(f.StackOf(kControl), std::vector<int32_t>{512});
}

// Sets of 2^31 - 1 words reach far past the memory: only their words inside
// it are written, exactly as the bit-by-bit definition would leave them.
TEST(Sets, HugeSetsChangeOnlyTheirWordsInsideTheMemory) {
  struct Case {
    Opcode opcode;
    std::vector<int64_t> operands;  // lower and upper, or the element
    Word word_0;                    // the set's words from S + 1 to the top
    Word word_1;
    Word others;
  };
  const Case cases[] = {
      {Opcode::FILL, {kMin, kMax}, ~0u, ~0u, ~0u},
      {Opcode::FILL, {40, 40}, 0, 256, 0},
      {Opcode::FILL, {33, kMax}, 0, ~1u, ~0u},
      {Opcode::MARKED, {kMax}, 0, 0, 0},  // its word lies outside the memory
      {Opcode::MARKED, {33}, 0, 2, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << Info(static_cast<int>(c.opcode)).mnemonic << " on "
                                      << ::testing::PrintToString(c.operands));
    DataFixture f;
    for (Word a = 0; a < kMemoryWords; ++a) f.m.data[a] = 0x5A5A5A5A;
    f.Activate({0});
    for (int64_t w : c.operands) f.m.Push(0, AsWord(w));
    f.Run(c.opcode, {kMax});
    EXPECT_EQ(f.m.Proc(0).s, AsWord(100 + kMax));
    for (Word a = 0; a < kMemoryWords; ++a) {
      const Word expected = a <= 100 ? 0x5A5A5A5Au : a == 101 ? c.word_0 : a == 102 ? c.word_1 : c.others;
      ASSERT_EQ(f.m.data[a], expected) << a;
    }
    EXPECT_EQ(f.io.text, DataFixture::AddressFault(0));
  }
}

TEST(Sets, InReadsOnlyTheElementsWord) {
  struct Case {
    int64_t n;
    int64_t element;
    int32_t truth;
    bool fault;
  };
  const Case cases[] = {
      {kMax, 5, 1, false},  // the set's other words are never read
      {kMax, 6, 0, false},
      {kMax, 32 + 5, 1, false},
      {kMax, 32 * 20000 + 5, 0, true},  // its word lies beyond the memory
      {kMax, -1, 0, false},
      {1, 32, 0, false},  // no bit in a one-word set, whatever lies above it
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "IN " << c.n << " on " << c.element);
    DataFixture f;
    f.Activate({0});
    f.m.Proc(0).s = AsWord(1000 + c.n);
    f.m.data[1000] = AsWord(c.element);
    f.m.data[1001] = 0x20;
    f.m.data[1002] = ~0u;
    f.Run(Opcode::IN, {c.n});
    EXPECT_EQ(f.m.Proc(0).s, 1000u);
    EXPECT_EQ(f.m.data[1000], static_cast<Word>(c.truth));
    EXPECT_EQ(f.m.data[1001], 0x20u);
    EXPECT_EQ(f.io.text, c.fault ? DataFixture::AddressFault(0) : "");
  }
}

TEST(Sets, SetWordsOutsideTheMemoryAreNotWrittenAndReported) {
  DataFixture f;
  f.Activate({1});
  f.m.Proc(1).s = 16382;
  f.m.data[16382] = 33;
  f.Run(Opcode::MARKED, {2});  // word 0 at 16382, word 1 (holding 33) outside
  EXPECT_EQ(f.m.data[16382], 0u);
  EXPECT_EQ(f.m.Proc(1).s, 16383u);
  EXPECT_EQ(f.io.text, DataFixture::AddressFault(1));

  DataFixture g;
  g.Activate({1});
  g.m.Proc(1).s = 0;  // the lower bound is read from outside as 0
  g.m.data[0] = 40;
  g.m.data[1] = 0x77;
  g.Run(Opcode::FILL, {2});  // word 0 outside, word 1 (elements 32..40) at 0
  EXPECT_EQ(g.m.data[0], 511u);
  EXPECT_EQ(g.m.data[1], 0x77u);
  EXPECT_EQ(g.m.Proc(1).s, 0u);
  EXPECT_EQ(g.io.text, DataFixture::AddressFault(1));
}

}  // namespace
}  // namespace pram
