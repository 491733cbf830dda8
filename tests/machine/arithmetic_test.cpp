// Single-word arithmetic, word-by-word logic and block comparisons: results,
// the division-by-zero report, blocks that leave the memory or wrap around
// it, and word counts far larger than the memory.
#include <gtest/gtest.h>

#include <vector>

#include "support/data_fixture.h"

namespace pram {
namespace {

using testing::DataFixture;
using testing::ModelMemory;

constexpr int64_t kMin = -2147483648LL;
constexpr int64_t kMax = 2147483647LL;

struct StackCase {
  Opcode opcode;
  int64_t n;  // the word count, for the instructions that take one
  std::vector<int64_t> before;
  std::vector<int32_t> after;
};

TEST(Arithmetic, LeavesItsResultsOnTheControlStack) {
  const StackCase cases[] = {
      {Opcode::ADD, 0, {kMax, 1}, {static_cast<int32_t>(kMin)}},
      {Opcode::ADD, 0, {9, -4, 6}, {9, 2}},
      {Opcode::SUBTRACT, 0, {kMin, 1}, {kMax}},
      {Opcode::SUBTRACT, 0, {7, 2}, {5}},
      {Opcode::MULTIPLY, 0, {65536, 65536}, {0}},
      {Opcode::MULTIPLY, 0, {-3, 5}, {-15}},
      {Opcode::MULTIPLY, 0, {kMax, kMax}, {1}},
      {Opcode::DIVIDE, 0, {7, 2}, {3}},
      {Opcode::DIVIDE, 0, {-7, 2}, {-3}},
      {Opcode::DIVIDE, 0, {7, -2}, {-3}},
      {Opcode::DIVIDE, 0, {-7, -2}, {3}},
      {Opcode::DIVIDE, 0, {kMin, -1}, {static_cast<int32_t>(kMin)}},
      {Opcode::DIVIDE, 0, {kMin, kMin}, {1}},
      {Opcode::DIVIDE, 0, {kMax, kMin}, {0}},
      {Opcode::MODULO, 0, {7, 2}, {1}},
      {Opcode::MODULO, 0, {-7, 2}, {-1}},
      {Opcode::MODULO, 0, {7, -2}, {1}},
      {Opcode::MODULO, 0, {-7, -2}, {-1}},
      {Opcode::MODULO, 0, {kMin, -1}, {0}},
      {Opcode::MODULO, 0, {kMin, 3}, {-2}},
      {Opcode::MODULO, 0, {kMax, kMin}, {kMax}},
      {Opcode::MINUS, 0, {9, 5}, {9, -5}},
      {Opcode::MINUS, 0, {0}, {0}},
      {Opcode::MINUS, 0, {kMin}, {static_cast<int32_t>(kMin)}},
      // Shift counts are the low five bits; SHR is logical.
      {Opcode::SHL, 1, {1, 33}, {2}},
      {Opcode::SHL, 1, {1, 31}, {static_cast<int32_t>(kMin)}},
      {Opcode::SHL, 1, {3, 32}, {3}},
      {Opcode::SHR, 1, {-1, 28}, {15}},
      {Opcode::SHR, 1, {-8, 1}, {kMax - 3}},
      {Opcode::SHR, 1, {6, -1}, {0}},
      {Opcode::SHR, 1, {kMin, 31}, {1}},
      {Opcode::AND, 1, {12, 10}, {8}},
      {Opcode::OR, 1, {12, 10}, {14}},
      {Opcode::XOR, 1, {12, 10}, {6}},
      {Opcode::AND, 2, {12, 3, 10, 1}, {8, 1}},
      {Opcode::XOR, 2, {5, 3, 6, 6}, {3, 5}},
      {Opcode::SHL, 2, {1, 4, 1, 35}, {2, 32}},
      {Opcode::AND, 0, {4, 5}, {4, 5}},
      {Opcode::AND, -2, {4}, {4, 0, 0}},  // a negative count raises S
      // NOT is a logical negation of the top n words only.
      {Opcode::NOT, 2, {9, 0, 7}, {9, 1, 0}},
      {Opcode::NOT, 1, {-1}, {0}},
      {Opcode::NOT, 1, {5}, {0}},
      {Opcode::NOT, 0, {0}, {0}},
      {Opcode::NOT, -1, {0}, {0}},
      // Comparisons: signed, every pair, the truth word where L[0] was.
      {Opcode::GREATER, 1, {3, 2}, {1}},
      {Opcode::GREATER, 1, {2, 3}, {0}},
      {Opcode::GREATER, 1, {-1, 0}, {0}},
      {Opcode::LESS, 1, {-1, 0}, {1}},
      {Opcode::LESS, 1, {0, -1}, {0}},
      {Opcode::NOTGREATER, 1, {4, 4}, {1}},
      {Opcode::NOTGREATER, 1, {5, 4}, {0}},
      {Opcode::NOTLESS, 1, {4, 4}, {1}},
      {Opcode::NOTLESS, 1, {-1, 0}, {0}},
      {Opcode::EQUAL, 1, {kMin, kMin}, {1}},
      {Opcode::NOTEQUAL, 1, {1, 2}, {1}},
      {Opcode::NOTEQUAL, 1, {1, 1}, {0}},
      {Opcode::EQUAL, 2, {9, 1, 2, 1, 2}, {9, 1}},
      {Opcode::EQUAL, 2, {1, 2, 1, 3}, {0}},
      {Opcode::NOTEQUAL, 2, {1, 2, 1, 3}, {0}},
      {Opcode::NOTEQUAL, 2, {1, 2, 4, 5}, {1}},
      {Opcode::GREATER, 2, {2, 1, 1, 2}, {0}},  // not a lexicographic order
      {Opcode::GREATER, 2, {5, 5, 1, 2}, {1}},
      {Opcode::NOTLESS, 3, {1, 1, 1, 1, 1, 2}, {0}},
      {Opcode::EQUAL, 0, {4}, {4, 1}},
      {Opcode::NOTEQUAL, 0, {}, {1}},
      {Opcode::EQUAL, -1, {4}, {4, 0, 0, 1}},
  };
  for (const StackCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << Info(static_cast<int>(c.opcode)).mnemonic << " "
                                      << c.n << " on " << ::testing::PrintToString(c.before));
    DataFixture f;
    for (int64_t w : c.before) f.m.Push(kControl, AsWord(w));
    const int length = Info(static_cast<int>(c.opcode)).length;
    if (length == 2) {
      f.Run(c.opcode, {c.n});
    } else {
      f.Run(c.opcode);
    }
    EXPECT_EQ(f.StackOf(kControl), c.after);
    EXPECT_EQ(f.m.p, static_cast<Word>(length));
    EXPECT_EQ(f.io.text, "");
  }
}

TEST(Arithmetic, DivisionByZeroLeavesTheDividendAndReportsTheInstructionAddress) {
  for (Opcode opcode : {Opcode::DIVIDE, Opcode::MODULO}) {
    DataFixture f;
    f.PushAll(kControl, {3, 5, 0});
    f.m.run_mode = RunMode::Go;
    f.Run(opcode, {}, 40);
    EXPECT_EQ(f.StackOf(kControl), (std::vector<int32_t>{3, 5}));
    EXPECT_EQ(f.io.text, DataFixture::Report(kControl, 40, " Division by zero."));
    EXPECT_EQ(f.io.shown, std::vector<int>{kControl});
    EXPECT_EQ(f.m.run_mode, RunMode::Stop);
    EXPECT_EQ(f.m.p, 41u);
  }
}

TEST(Arithmetic, DivisionByZeroOnOneProcessorLetsTheOthersDivide) {
  DataFixture f;
  f.Activate({0, 1, 2, 3});
  const int64_t divisors[] = {5, 2, 0, -3};
  for (int k = 0; k < 4; ++k) f.PushAll(k, {10, divisors[k]});
  f.Run(Opcode::DIVIDE, {}, 7);
  EXPECT_EQ(f.StackOf(0), std::vector<int32_t>{2});
  EXPECT_EQ(f.StackOf(1), std::vector<int32_t>{5});
  EXPECT_EQ(f.StackOf(2), std::vector<int32_t>{10});
  EXPECT_EQ(f.StackOf(3), std::vector<int32_t>{-3});
  EXPECT_EQ(f.io.text, DataFixture::Report(2, 7, " Division by zero."));
  EXPECT_EQ(f.io.shown, std::vector<int>{2});
  EXPECT_EQ(f.m.p, 8u);
}

void RunModel(ModelMemory& model, Word& s, Opcode opcode, int32_t n) {
  const Word lower = s - AsWord(n) - AsWord(n) + 1;
  const Word upper = lower + AsWord(n);
  auto combine = [&](auto op) {
    for (int32_t j = 0; j < n; ++j) {
      const Word l = model.Load(lower + AsWord(j));
      model.Store(lower + AsWord(j), op(l, model.Load(upper + AsWord(j))));
    }
    s -= AsWord(n);
  };
  auto compare = [&](auto holds) {
    bool t = true;
    for (int32_t j = 0; j < n; ++j) {
      const int32_t l = Signed(model.Load(lower + AsWord(j)));
      t = holds(l, Signed(model.Load(upper + AsWord(j)))) && t;
    }
    s = lower;
    model.Store(s, t ? 1 : 0);
  };
  switch (opcode) {
    case Opcode::AND: combine([](Word l, Word u) { return l & u; }); break;
    case Opcode::SHL: combine([](Word l, Word u) { return l << (u & 31); }); break;
    case Opcode::EQUAL: compare([](int32_t l, int32_t u) { return l == u; }); break;
    case Opcode::LESS: compare([](int32_t l, int32_t u) { return l < u; }); break;
    case Opcode::NOTGREATER: compare([](int32_t l, int32_t u) { return l <= u; }); break;
    case Opcode::NOT:
      for (int32_t j = 0; j < n; ++j) {
        model.Store(s - AsWord(j), model.Load(s - AsWord(j)) == 0 ? 1 : 0);
      }
      break;
    default: FAIL();
  }
}

TEST(Arithmetic, BlocksThatLeaveOrWrapAroundTheMemoryMatchAWordByWordLoop) {
  struct Placement {
    Word s;
    int32_t n;
  };
  const Placement placements[] = {
      {3, 3},           // L wraps below address 0
      {1, 2},           // L below address 0, U inside
      {16385, 5},       // U runs past the top
      {16390, 6},       // U beyond the top, L straddling it
      {30000, 20000},   // more words than the memory holds
      {100, 100000},    // only U reaches the memory, after wrapping
      {AsWord(-1), 3},  // nothing inside: every pair compares 0 with 0
  };
  const Opcode opcodes[] = {Opcode::AND,  Opcode::SHL,        Opcode::EQUAL,
                            Opcode::LESS, Opcode::NOTGREATER, Opcode::NOT};
  for (bool zeros : {true, false}) {
    for (const Placement& at : placements) {
      for (Opcode opcode : opcodes) {
        SCOPED_TRACE(::testing::Message() << Info(static_cast<int>(opcode)).mnemonic << " "
                                          << at.n << " at S = " << Signed(at.s)
                                          << (zeros ? " over zeros" : " over mixed words"));
        DataFixture f;
        for (Word a = 0; a < kMemoryWords; ++a) {
          f.m.data[a] = zeros ? 0 : (a * 2654435761u) >> (a % 29);
        }
        ModelMemory model{f.m.data};
        Word model_s = at.s;
        RunModel(model, model_s, opcode, at.n);

        f.Activate({4});
        f.m.Proc(4).s = at.s;
        f.Run(opcode, {at.n});
        EXPECT_EQ(f.m.Proc(4).s, model_s);
        EXPECT_TRUE(f.m.data == model.data);
        EXPECT_EQ(f.io.text, model.fault ? DataFixture::AddressFault(4) : "");
      }
    }
  }
}

// Counts near 2^31 reach far outside the memory and wrap around 2^32: the
// words inside change exactly as a loop over every pair would leave them.
TEST(Arithmetic, HugeWordCountsChangeOnlyTheWordsInsideTheMemory) {
  constexpr int64_t kHuge = kMax;
  {
    // From processor 0's S = 100, L starts at 103; every U word inside the
    // memory pairs with an L word outside it.
    DataFixture f;
    f.Activate({0});
    for (Word a = 0; a < kMemoryWords; ++a) f.m.data[a] = 0x5A5A5A5A;
    f.Run(Opcode::AND, {kHuge});
    EXPECT_EQ(f.m.Proc(0).s, AsWord(100 - kHuge));
    for (Word a = 0; a < kMemoryWords; ++a) {
      ASSERT_EQ(f.m.data[a], a < 103 ? 0x5A5A5A5Au : 0u) << a;
    }
    EXPECT_EQ(f.io.text, DataFixture::AddressFault(0));
  }
  // L words inside (103..16382) are -1 against U words outside; U words
  // inside (0..100) are 1 against L words outside; all other pairs are 0, 0.
  for (auto [opcode, truth] : {std::pair{Opcode::LESS, 0}, std::pair{Opcode::NOTGREATER, 1},
                               std::pair{Opcode::EQUAL, 0}}) {
    SCOPED_TRACE(Info(static_cast<int>(opcode)).mnemonic);
    DataFixture f;
    f.Activate({0});
    for (Word a = 0; a < kMemoryWords; ++a) f.m.data[a] = a <= 100 ? 1 : AsWord(-1);
    f.Run(opcode, {kHuge});
    EXPECT_EQ(f.m.Proc(0).s, 103u);
    EXPECT_EQ(f.m.data[103], static_cast<Word>(truth));
    EXPECT_EQ(f.io.text, DataFixture::AddressFault(0));
  }
  {
    // NOT's block ends at S = 100 and begins outside the memory.
    DataFixture f;
    f.Activate({0});
    for (Word a = 0; a < kMemoryWords; ++a) f.m.data[a] = a % 2;
    f.Run(Opcode::NOT, {kHuge});
    for (Word a = 0; a < kMemoryWords; ++a) {
      ASSERT_EQ(f.m.data[a], a <= 100 ? 1 - a % 2 : a % 2) << a;
    }
    EXPECT_EQ(f.m.Proc(0).s, 100u);
    EXPECT_EQ(f.io.text, DataFixture::AddressFault(0));
  }
}

TEST(Arithmetic, AddressFaultsAreReportedOncePerProcessorAfterItsOperation) {
  DataFixture f;
  f.Activate({1, 2, 3});
  f.m.Proc(1).s = 20000;
  f.PushAll(2, {6});
  f.m.Proc(3).s = AsWord(-5);
  f.Run(Opcode::MINUS, {}, 9);
  EXPECT_EQ(f.StackOf(2), std::vector<int32_t>{-6});
  EXPECT_EQ(f.io.text, DataFixture::AddressFault(1, 9) + DataFixture::AddressFault(3, 9));
  EXPECT_EQ(f.io.shown, (std::vector<int>{1, 3}));

  // The divisor read from outside is 0: the division report comes first.
  DataFixture g;
  g.Activate({1});
  g.m.data[16382] = 8;
  g.m.Proc(1).s = 16383;
  g.Run(Opcode::DIVIDE);
  EXPECT_EQ(g.m.Proc(1).s, 16382u);
  EXPECT_EQ(g.m.data[16382], 8u);
  EXPECT_EQ(g.io.text,
            DataFixture::Report(1, 0, " Division by zero.") + DataFixture::AddressFault(1));
}

}  // namespace
}  // namespace pram
