// Constants, variable addresses through frames and static links, INDEX and
// its range report, block fetches and stores (overlapping, wrapping around
// 2^32, running off the memory, longer than the memory), and FREE.
#include <gtest/gtest.h>

#include <vector>

#include "support/data_fixture.h"

namespace pram {
namespace {

using testing::DataFixture;
using testing::ModelMemory;

constexpr int64_t kMax = 2147483647LL;

struct StackCase {
  Opcode opcode;
  std::vector<int64_t> operands;
  std::vector<int64_t> before;
  std::vector<int32_t> after;
};

void RunCases(const StackCase* begin, const StackCase* end, void (*prepare)(DataFixture&)) {
  for (const StackCase* c = begin; c != end; ++c) {
    SCOPED_TRACE(::testing::Message() << Info(static_cast<int>(c->opcode)).mnemonic << " "
                                      << ::testing::PrintToString(c->operands) << " on "
                                      << ::testing::PrintToString(c->before));
    DataFixture f;
    prepare(f);
    for (int64_t w : c->before) f.m.Push(kControl, AsWord(w));
    f.m.code[0] = static_cast<Word>(c->opcode);
    for (std::size_t i = 0; i < c->operands.size(); ++i) f.m.code[1 + i] = AsWord(c->operands[i]);
    Step(f.m);
    EXPECT_EQ(f.StackOf(kControl), c->after);
    EXPECT_EQ(f.m.p, static_cast<Word>(Info(static_cast<int>(c->opcode)).length));
    EXPECT_EQ(f.io.text, "");
  }
}

TEST(MemoryAccess, PushesConstantsAddressesAndFetchedWords) {
  const StackCase cases[] = {
      {Opcode::CONSTANT, {-7}, {}, {-7}},
      {Opcode::LOCALVAR, {5}, {}, {105}},
      {Opcode::LOCALVAR, {-101}, {}, {-1}},
      {Opcode::LOCALVALUE, {5}, {}, {55}},
      {Opcode::GLOBALVAR, {4}, {}, {44}},
      {Opcode::GLOBALVALUE, {4}, {}, {66}},
      {Opcode::VARIABLE, {2, 3}, {}, {13}},
      {Opcode::VARIABLE, {0, 3}, {}, {103}},
      {Opcode::VARIABLE, {-1, 3}, {}, {103}},
      {Opcode::VARPARAM, {1, 3}, {}, {777}},
      {Opcode::FIELD, {-2}, {1, 50}, {1, 48}},
      {Opcode::SIMPLEVALUE, {}, {1, 105}, {1, 55}},
      {Opcode::VALUE, {1}, {1, 105}, {1, 55}},
  };
  // B = 100 with the static chain 100 -> 40 -> 10.
  RunCases(std::begin(cases), std::end(cases), [](DataFixture& f) {
    f.m.Proc(kControl).b = 100;
    f.m.data[100] = 40;
    f.m.data[40] = 10;
    f.m.data[105] = 55;
    f.m.data[44] = 66;
    f.m.data[43] = 777;
  });
}

TEST(MemoryAccess, StoresAndDiscardsWords) {
  const StackCase cases[] = {
      {Opcode::VALUE, {3}, {1, 60}, {1, 600, 610, 620}},
      {Opcode::VALUE, {0}, {1, 60}, {1}},
      {Opcode::VALUE, {-2}, {1, 2, 3, 60}, {1}},  // S lowered by 1 - n
      {Opcode::FREE, {3}, {1, 2, 3, 4}, {1}},
      {Opcode::FREE, {0}, {1, 2}, {1, 2}},
      {Opcode::FREE, {-2}, {1}, {1, 0, 0}},
      {Opcode::ASSIGN, {0}, {1, 70}, {1}},
      {Opcode::ASSIGN, {-2}, {1, 70}, {1, 70, 0}},  // S raised by -n - 1
  };
  RunCases(std::begin(cases), std::end(cases), [](DataFixture& f) {
    f.m.data[60] = 600;
    f.m.data[61] = 610;
    f.m.data[62] = 620;
  });

  DataFixture f;
  f.PushAll(kControl, {1, 70, 5, 6});
  f.Run(Opcode::ASSIGN, {2});
  EXPECT_EQ(f.StackOf(kControl), std::vector<int32_t>{1});
  EXPECT_EQ(f.m.data[70], 5u);
  EXPECT_EQ(f.m.data[71], 6u);
  EXPECT_EQ(f.m.data[72], 0u);

  f.PushAll(kControl, {80, 9});
  f.Run(Opcode::SIMPLEASSIGN);
  EXPECT_EQ(f.StackOf(kControl), std::vector<int32_t>{1});
  EXPECT_EQ(f.m.data[80], 9u);
  EXPECT_EQ(f.io.text, "");
}

TEST(MemoryAccess, EachProcessorAddressesThroughItsOwnFrame) {
  DataFixture f;
  f.Activate({0, 1});
  f.m.Proc(0).b = 3000;
  f.m.Proc(1).b = 4000;
  f.m.data[3002] = 32;
  f.m.data[4002] = 42;
  f.Run(Opcode::LOCALVALUE, {2});
  EXPECT_EQ(f.StackOf(0), std::vector<int32_t>{32});
  EXPECT_EQ(f.StackOf(1), std::vector<int32_t>{42});
  EXPECT_EQ(f.StackOf(kControl), std::vector<int32_t>{});
}

TEST(MemoryAccess, TheHighestProcessorStoringIntoAWordWins) {
  DataFixture f;
  f.Activate({0, 1, 2});
  for (int k = 0; k < 3; ++k) f.PushAll(k, {500, 10 + k});
  f.Run(Opcode::SIMPLEASSIGN);
  EXPECT_EQ(f.m.data[500], 12u);
  for (int k = 0; k < 3; ++k) EXPECT_EQ(f.Depth(k), 0);
}

TEST(MemoryAccess, IndexComputesElementAddressesAndReportsOutOfRange) {
  struct Case {
    std::vector<int64_t> bounds;  // lower, upper, element length
    int64_t index;
    int32_t address;  // 0: out of range
  };
  const Case cases[] = {
      {{1, 10, 3}, 4, 209},
      {{1, 10, 3}, 10, 227},
      {{1, 10, 3}, 1, 200},
      {{1, 10, 3}, 0, 0},
      {{1, 10, 3}, 11, 0},
      {{-5, 5, 2}, -5, 200},
      {{0, 10, 1}, -1, 0},  // signed: -1 is below 0
      {{-2147483648LL, kMax, 1}, kMax, 199},  // (i - lower) * length wraps
      {{0, 10, 1 << 30}, 4, 200},            // the product keeps its low 32 bits
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << ::testing::PrintToString(c.bounds) << " index "
                                      << c.index);
    DataFixture f;
    f.PushAll(kControl, {1, 200, c.index});
    f.m.run_mode = RunMode::Go;
    f.Run(Opcode::INDEX, {c.bounds[0], c.bounds[1], c.bounds[2], 42}, 30);
    EXPECT_EQ(f.m.p, 35u);
    if (c.address != 0) {
      EXPECT_EQ(f.StackOf(kControl), (std::vector<int32_t>{1, c.address}));
      EXPECT_EQ(f.io.text, "");
    } else {
      EXPECT_EQ(f.StackOf(kControl), (std::vector<int32_t>{1, 200}));
      EXPECT_EQ(f.io.text, DataFixture::Report(kControl, 42, " Index out of Range."));
      EXPECT_EQ(f.m.run_mode, RunMode::Stop);
    }
  }
}

TEST(MemoryAccess, AccessesOutsideTheMemoryReadZeroWriteNothingAndReport) {
  struct Case {
    Opcode opcode;
    std::vector<int64_t> operands;
    std::vector<int64_t> before;
    std::vector<int32_t> after;
  };
  const Case cases[] = {
      {Opcode::SIMPLEVALUE, {}, {20000}, {0}},
      {Opcode::SIMPLEVALUE, {}, {-1}, {0}},
      {Opcode::LOCALVALUE, {-201}, {}, {0}},    // B + d = -1
      {Opcode::GLOBALVALUE, {16383}, {}, {0}},  // M[B] = 0
      {Opcode::VARPARAM, {0, 20000}, {}, {0}},
      {Opcode::SIMPLEASSIGN, {}, {-1, 9}, {}},
      {Opcode::ASSIGN, {1}, {16383, 9}, {}},
      {Opcode::VALUE, {2}, {16382}, {7, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Info(static_cast<int>(c.opcode)).mnemonic);
    DataFixture f;
    f.Activate({2});
    f.m.Proc(2).b = 200;
    f.m.data[16382] = 7;
    for (int64_t w : c.before) f.m.Push(2, AsWord(w));
    const std::vector<Word> before = f.m.data;
    f.m.code[0] = static_cast<Word>(c.opcode);
    for (std::size_t i = 0; i < c.operands.size(); ++i) f.m.code[1 + i] = AsWord(c.operands[i]);
    Step(f.m);
    EXPECT_EQ(f.StackOf(2), c.after);
    EXPECT_EQ(f.io.text, DataFixture::AddressFault(2));
    // Only processor 2's own stack words may have changed.
    for (Word a = 0; a < kMemoryWords; ++a) {
      if (a > DataFixture::StartTop(2) && a < DataFixture::StartTop(2) + 8) continue;
      ASSERT_EQ(f.m.data[a], before[a]) << a;
    }
  }
}

std::vector<Word> MixedMemory() {
  std::vector<Word> words(kMemoryWords);
  for (Word a = 0; a < kMemoryWords; ++a) words[a] = a * 2654435761u + 17;
  return words;
}

TEST(MemoryAccess, BlockCopiesMatchAnAscendingWordByWordCopy) {
  struct Case {
    Opcode opcode;
    Word first;   // VALUE: the top S (holding the address); ASSIGN: the first value word
    Word target;  // VALUE: the source address; ASSIGN: the destination address
    int32_t n;
  };
  const Case cases[] = {
      {Opcode::VALUE, 1000, 990, 25},         // source below: words repeat every 10
      {Opcode::VALUE, 1000, 1005, 25},        // source above the destination
      {Opcode::VALUE, 1000, 1000, 5},         // in place
      {Opcode::VALUE, 16375, 500, 20},        // destination runs off the top
      {Opcode::VALUE, 1000, 16380, 10},       // source runs off the top
      {Opcode::VALUE, 1000, AsWord(-3), 8},   // source wraps from 2^32 - 3 to 0
      {Opcode::VALUE, AsWord(-2), 0, 10},     // destination wraps onto its own source
      {Opcode::VALUE, 100, 50, 20000},        // longer than the memory
      {Opcode::VALUE, 5000, 9000, 40000},
      {Opcode::ASSIGN, 1000, 1010, 25},       // destination above: values repeat every 10
      {Opcode::ASSIGN, 1000, 990, 25},
      {Opcode::ASSIGN, 16370, 100, 30},       // values run off the top
      {Opcode::ASSIGN, 1000, AsWord(-4), 10}, // destination wraps to 0
      {Opcode::ASSIGN, AsWord(-3), 0, 10},    // values wrap onto the destination
      {Opcode::ASSIGN, 100, 150, 20000},
      {Opcode::ASSIGN, 9000, 3000, 40000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << Info(static_cast<int>(c.opcode)).mnemonic << " "
                                      << c.n << " first " << Signed(c.first) << " target "
                                      << Signed(c.target));
    DataFixture f;
    f.m.data = MixedMemory();
    f.Activate({3});
    // The address word lies at S (VALUE) or just beneath the values (ASSIGN).
    const Word address_at = c.opcode == Opcode::VALUE ? c.first : c.first - 1;
    if (address_at < kMemoryWords) f.m.data[address_at] = c.target;
    const Word s = c.opcode == Opcode::VALUE ? c.first : c.first + AsWord(c.n) - 1;

    ModelMemory model{f.m.data};
    Word model_s = s;
    if (c.opcode == Opcode::VALUE) {
      const Word a = model.Load(model_s);
      for (int32_t j = 0; j < c.n; ++j) {
        model.Store(model_s + AsWord(j), model.Load(a + AsWord(j)));
      }
      model_s += AsWord(c.n) - 1;
    } else {
      model_s -= AsWord(c.n) + 1;
      const Word a = model.Load(model_s + 1);
      for (int32_t j = 0; j < c.n; ++j) {
        model.Store(a + AsWord(j), model.Load(model_s + 2 + AsWord(j)));
      }
    }

    f.m.Proc(3).s = s;
    f.Run(c.opcode, {c.n});
    EXPECT_EQ(f.m.Proc(3).s, model_s);
    EXPECT_TRUE(f.m.data == model.data);
    EXPECT_EQ(f.io.text, model.fault ? DataFixture::AddressFault(3) : "");
  }
}

// Counts near 2^31: the words inside the memory end as an ascending copy
// over the whole count would leave them, and the step finishes at once.
TEST(MemoryAccess, HugeBlockCopiesChangeOnlyTheWordsInsideTheMemory) {
  {
    // VALUE from just below S: the word beneath spreads to the top.
    DataFixture f;
    f.m.data = MixedMemory();
    f.Activate({0});
    f.m.data[100] = 99;
    const std::vector<Word> before = f.m.data;
    f.Run(Opcode::VALUE, {kMax});
    EXPECT_EQ(f.m.Proc(0).s, AsWord(100 + kMax - 1));
    for (Word a = 0; a < kMemoryWords; ++a) {
      ASSERT_EQ(f.m.data[a], a < 100 ? before[a] : before[99]) << a;
    }
    EXPECT_EQ(f.io.text, DataFixture::AddressFault(0));
  }
  {
    // ASSIGN of the values from 1000 on to 1200: they repeat every 200 words.
    DataFixture f;
    f.m.data = MixedMemory();
    f.Activate({0});
    f.m.data[999] = 1200;
    f.m.Proc(0).s = AsWord(998 + kMax + 1);
    const std::vector<Word> before = f.m.data;
    f.Run(Opcode::ASSIGN, {kMax});
    EXPECT_EQ(f.m.Proc(0).s, 998u);
    for (Word a = 0; a < kMemoryWords; ++a) {
      ASSERT_EQ(f.m.data[a], a < 1200 ? before[a] : before[1000 + (a - 1200) % 200]) << a;
    }
    EXPECT_EQ(f.io.text, DataFixture::AddressFault(0));
  }
  {
    // A level of 2^31 - 1 around a cycle of static links.
    DataFixture f;
    f.m.Proc(kControl).b = 50;
    f.m.data[50] = 60;
    f.m.data[60] = 50;
    f.Run(Opcode::VARIABLE, {kMax, 1});
    EXPECT_EQ(f.StackOf(kControl), std::vector<int32_t>{61});
    EXPECT_EQ(f.io.text, "");
  }
}

}  // namespace
}  // namespace pram
