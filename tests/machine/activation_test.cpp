// The activation instructions: opening and closing parallel regions, saving
// and combining patterns, the jumps on the active set and PUSHNAME.
#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "machine/instruction_table.h"
#include "support/recording_io.h"

namespace pram {
namespace {

using testing::MachineFixture;

// Gives an opcode the type of the code words, so that opcodes and plain operands can share one
// braced list such as {Op(Opcode::PATTERN), 20}.
constexpr int64_t Op(Opcode opcode) { return static_cast<int64_t>(opcode); }

// Reads the machine's own list through ActiveCount and Active, not the bits of active_pattern, so
// a comparison with it also checks that the list was rebuilt, and in ascending order.
std::vector<int> ActiveList(const Machine& m) {
  std::vector<int> list;
  for (int i = 0; i < m.ActiveCount(); ++i) list.push_back(m.Active(i));
  return list;
}

// PATTERN and NESTEDPATTERN are both held to this exact text, line breaks included.
const std::string kOverflow = "\r\nOverflow Number of Processors. Max > 32\r\n";

TEST(Activation, JumpsOnTheActiveSet) {
  struct Case {
    Opcode opcode;
    bool active;
    Word p;
  };
  // The code starts at 10 and the operand is relative to the opcode: a jump taken gives 10 + 6 =
  // 16, one not taken steps over opcode and operand to 12. GOIFZERO jumps when no processor is
  // active, GOIFNOZERO when at least one is. The condition is the active set itself, so the
  // control stack stays at 12.
  const Case cases[] = {
      {Opcode::GOIFZERO, false, 16},
      {Opcode::GOIFZERO, true, 12},
      {Opcode::GOIFNOZERO, false, 12},
      {Opcode::GOIFNOZERO, true, 16},
  };
  for (const Case& c : cases) {
    MachineFixture f;
    if (c.active) f.Activate({31});
    f.Code({Op(c.opcode), 6}, 10);
    Step(f.m);
    EXPECT_EQ(f.m.p, c.p) << Info(Op(c.opcode)).mnemonic << " " << c.active;
    EXPECT_EQ(f.m.Proc(kControl).s, 12u);
  }
}

TEST(Activation, PushPatternAndPopPatternUseTheControlStack) {
  MachineFixture f;
  f.Activate({0, 31});
  f.Code({Op(Opcode::PUSHPATTERN), Op(Opcode::POPPATTERN)});
  Step(f.m);
  // Processors 0 and 31 are bits 0 and 31 of the saved word, 0x80000001, which reads as INT32_MIN
  // + 1 when signed. Pushing it leaves the active set and the elemental stacks alone.
  EXPECT_EQ(f.TopOf(kControl), INT32_MIN + 1);
  EXPECT_EQ(f.m.Proc(kControl).s, 13u);
  EXPECT_EQ(f.m.Proc(0).s, 100u);
  EXPECT_EQ(ActiveList(f.m), (std::vector<int>{0, 31}));
  // Changing the saved word between the two steps proves that POPPATTERN takes the set from the
  // stack and rebuilds the list from it; with the word left as it was, a POPPATTERN that did
  // nothing to the set would pass too.
  f.m.data[13] = 0b10110;  // as if saved with processors 1, 2 and 4
  Step(f.m);
  EXPECT_EQ(f.m.active_pattern, 0b10110u);
  EXPECT_EQ(ActiveList(f.m), (std::vector<int>{1, 2, 4}));
  EXPECT_EQ(f.m.Proc(kControl).s, 12u);
  EXPECT_EQ(f.m.p, 2u);
}

// The saved set 0b1111 less the active 0b1010 (processors 1 and 3) leaves 0b0101, processors 0 and
// 2. The saved word is read but not popped, so S stays at 13 and the enclosing set can still be
// restored later.
TEST(Activation, ComplementLeavesTheRestOfTheSavedSet) {
  MachineFixture f;
  f.PushAll(kControl, {0b1111});
  f.Activate({1, 3});
  f.Code({Op(Opcode::COMPLEMENT)});
  Step(f.m);
  EXPECT_EQ(ActiveList(f.m), (std::vector<int>{0, 2}));
  EXPECT_EQ(f.m.Proc(kControl).s, 13u);
  EXPECT_EQ(f.TopOf(kControl), 0b1111);
  EXPECT_EQ(f.m.p, 1u);
}

TEST(Activation, CopyTopsShiftsEachTopToItsProcessor) {
  struct Top {
    int processor;
    int64_t value;
  };
  struct Case {
    std::vector<Top> tops;
    std::vector<int> active_after;
  };
  // The new pattern is the OR of each active processor's top shifted left by its number. A top
  // need not be 0 or 1: 3 on processor 4 gives bits 4 and 5, and -1 on processor 30 gives bits 30
  // and 31.
  const Case cases[] = {
      {{{0, 1}, {1, 0}, {2, 1}}, {0, 2}},
      {{{4, 3}}, {4, 5}},
      {{{30, -1}}, {30, 31}},
      {{{31, 2}, {6, 0}}, {}},  // bits shifted past 31 are lost
      {{}, {}},                 // no processor active: nothing is popped
  };
  for (const Case& c : cases) {
    MachineFixture f;
    f.m.active_pattern = 0;
    for (const Top& t : c.tops) {
      // The 55 under each top shows that exactly one word is popped.
      f.PushAll(t.processor, {55, t.value});
      f.m.active_pattern |= Word{1} << t.processor;
    }
    f.m.RebuildActiveList();
    f.Code({Op(Opcode::COPYTOPS)});
    Step(f.m);
    EXPECT_EQ(ActiveList(f.m), c.active_after);
    for (const Top& t : c.tops) EXPECT_EQ(f.TopOf(t.processor), 55) << t.processor;
    EXPECT_EQ(f.m.Proc(kControl).s, 12u);
    EXPECT_EQ(f.m.p, 1u);
  }
}

// The range 7..7 needs one processor, so processor 0 gets N = 7 and the control's B, 40, after
// saving its former N and B, 9 and 333, at 101 and 102. The order of that pair matters to
// OLDPATTERN, which restores both. Processor 5 leaves the active set with its stack and N
// untouched.
TEST(Activation, PatternOverOneValue) {
  MachineFixture f;
  f.Activate({0, 5});  // processor 5 simply drops out
  f.m.Proc(kControl).b = 40;
  f.m.Proc(0).n = 9;
  f.m.Proc(0).b = 333;
  f.PushAll(kControl, {7, 7});
  f.Code({Op(Opcode::PATTERN), 20}, 10);
  Step(f.m);
  EXPECT_EQ(ActiveList(f.m), std::vector<int>{0});
  EXPECT_EQ(f.m.Proc(0).n, 7u);
  EXPECT_EQ(f.m.Proc(0).b, 40u);
  EXPECT_EQ(f.m.Proc(0).s, 102u);
  EXPECT_EQ(f.m.data[101], 9u);
  EXPECT_EQ(f.m.data[102], 333u);
  EXPECT_EQ(f.m.Proc(5).s, f.m.Proc(5).stack_base);
  EXPECT_EQ(f.m.Proc(5).n, 5u);
  EXPECT_EQ(f.m.Proc(kControl).s, 12u);
  EXPECT_EQ(f.m.p, 12u);
  EXPECT_EQ(f.m.max_processor, 1u);
}

TEST(Activation, PatternOverThirtyTwoValues) {
  MachineFixture f;
  f.m.max_processor = 3;
  // -16..15 is exactly 32 values, the largest range accepted. Processor k is named -16 + k, so the
  // last one gets 15, and max_processor rises from 3 to 32.
  f.PushAll(kControl, {-16, 15});
  f.Code({Op(Opcode::PATTERN), 20});
  Step(f.m);
  EXPECT_EQ(Signed(f.m.active_pattern), -1);
  EXPECT_EQ(f.m.ActiveCount(), 32);
  EXPECT_EQ(f.m.max_processor, 32u);
  EXPECT_EQ(Signed(f.m.Proc(0).n), -16);
  EXPECT_EQ(f.m.Proc(31).n, 15u);
  EXPECT_EQ(f.m.Proc(31).s, f.m.Proc(31).stack_base + 2);
  EXPECT_EQ(f.io.text, "");
}

// An empty range (width negative in 32-bit arithmetic) jumps; a range of
// more than 32 values is refused like NESTEDPATTERN's overflow. Either way
// the bounds are consumed and no processor changes.
TEST(Activation, PatternWithoutWorkableRange) {
  struct Case {
    int64_t lower, upper;
    Word p;
    bool overflow;
  };
  // p = 30 is the jump over the region, 10 + 20; p = 10 means that the refused instruction did not
  // advance. 0..32 has width 32 but 33 values, one too many, whereas a wrapped width is negative
  // and so counts as empty.
  const Case cases[] = {
      {8, 7, 30, false},
      {INT32_MIN, INT32_MAX, 30, false},  // width wraps to -1
      {INT32_MIN, 0, 30, false},          // width wraps to -2^31
      {0, 32, 10, true},
      {-1, INT32_MAX - 1, 10, true},
      {0, INT32_MAX, 10, true},
  };
  for (const Case& c : cases) {
    MachineFixture f;
    f.Activate({2, 3});
    f.m.max_processor = 1;
    f.PushAll(kControl, {c.lower, c.upper});
    f.Code({Op(Opcode::PATTERN), 20}, 10);
    f.m.run_mode = RunMode::Go;
    Step(f.m);
    SCOPED_TRACE(::testing::Message() << c.lower << ".." << c.upper);
    EXPECT_EQ(f.m.p, c.p);
    EXPECT_EQ(f.io.text, c.overflow ? kOverflow : "");
    EXPECT_EQ(f.m.run_mode, c.overflow ? RunMode::Stop : RunMode::Go);
    EXPECT_EQ(f.m.Proc(kControl).s, 12u);
    EXPECT_EQ(ActiveList(f.m), (std::vector<int>{2, 3}));
    EXPECT_EQ(f.m.max_processor, 2u);  // the rule still runs, on the unchanged list
    for (int k = 0; k < kElementalCount; ++k) {
      ASSERT_EQ(f.m.Proc(k).s, f.m.Proc(k).stack_base) << k;
      ASSERT_EQ(f.m.Proc(k).n, static_cast<Word>(k)) << k;
    }
  }
}

TEST(Activation, NestedPatternLaysRangesOnConsecutiveProcessors) {
  MachineFixture f;
  f.Activate({0, 1});
  for (int k = 0; k < 5; ++k) {
    f.m.Proc(k).n = static_cast<Word>(50 + k);
    f.m.Proc(k).b = static_cast<Word>(200 + k);
  }
  f.PushAll(0, {1, 3});
  f.PushAll(1, {10, 11});
  f.Code({Op(Opcode::NESTEDPATTERN), 20}, 10);
  Step(f.m);
  EXPECT_EQ(ActiveList(f.m), (std::vector<int>{0, 1, 2, 3, 4}));
  // Processor 0's range 1..3 takes processors 0 to 2 and processor 1's range 10..11 takes 3 and 4.
  // Processor 1 is thus handed out by processor 0 while it hands out others: its own B becomes
  // 200, yet its former B, 201, must still reach 3 and 4.
  const Word n[] = {1, 2, 3, 10, 11};
  const Word b[] = {200, 200, 200, 201, 201};
  for (int k = 0; k < 5; ++k) {
    const ProcessorRecord& r = f.m.Proc(k);
    SCOPED_TRACE(k);
    EXPECT_EQ(r.n, n[k]);
    EXPECT_EQ(r.b, b[k]);
    // Each saved its own former N and B where its stack stood after the bounds.
    EXPECT_EQ(r.s, r.stack_base + 2);
    EXPECT_EQ(f.m.data[r.s - 1], static_cast<Word>(50 + k));
    EXPECT_EQ(f.m.data[r.s], static_cast<Word>(200 + k));
  }
  EXPECT_EQ(f.m.Proc(5).s, f.m.Proc(5).stack_base);
  EXPECT_EQ(f.m.p, 12u);
  EXPECT_EQ(f.m.max_processor, 5u);
}

// 5..4 and 0..-1 are both empty, so nothing is handed out and p becomes 10 + 20. Unlike PATTERN on
// an empty range, this clears the active set. The bounds come from the active processors' own
// stacks, so the two words on the control stack stay there and S remains 14.
TEST(Activation, NestedPatternWithoutProcessorsToHandOutJumps) {
  for (const bool any_active : {false, true}) {
    MachineFixture f;
    if (any_active) {
      f.Activate({3, 7});
      f.PushAll(3, {5, 4});
      f.PushAll(7, {0, -1});
    }
    f.PushAll(kControl, {1, 2});
    f.Code({Op(Opcode::NESTEDPATTERN), 20}, 10);
    Step(f.m);
    EXPECT_EQ(f.m.p, 30u);
    EXPECT_TRUE(f.m.PatternEmpty());
    EXPECT_EQ(f.m.ActiveCount(), 0);
    EXPECT_EQ(f.m.Proc(kControl).s, 14u);
    EXPECT_EQ(f.m.Proc(3).s, f.m.Proc(3).stack_base);
    EXPECT_EQ(f.m.Proc(7).s, f.m.Proc(7).stack_base);
  }
}

TEST(Activation, NestedPatternUpToThirtyTwoProcessors) {
  struct Case {
    int64_t second_upper;
    bool overflow;
  };
  // Processor 0 asks for 16 processors, processor 1 for second_upper + 1,
  // processor 2 for one more, whose bounds are not reached after an overflow.
  const Case cases[] = {{15, false}, {16, true}, {INT32_MAX, true}};
  for (const Case& c : cases) {
    MachineFixture f;
    f.Activate({0, 1, 2});
    f.PushAll(0, {100, 115});
    f.PushAll(1, {0, c.second_upper});
    // -5..-6 is empty, so the first case totals 16 + 16 + 0 = 32 processors and just fits.
    f.PushAll(2, {-5, -6});
    f.Code({Op(Opcode::NESTEDPATTERN), 20}, 10);
    f.m.run_mode = RunMode::Go;
    Step(f.m);
    SCOPED_TRACE(c.second_upper);
    // These values hold after an overflow too: the pattern and the names up to processor 31 are
    // already set by then, while the list still holds processors 0 to 2. max_processor follows the
    // list, hence 3 and not 32.
    EXPECT_EQ(Signed(f.m.active_pattern), -1);
    EXPECT_EQ(f.m.Proc(15).n, 115u);
    EXPECT_EQ(f.m.Proc(16).n, 0u);
    EXPECT_EQ(f.m.Proc(31).n, 15u);
    EXPECT_EQ(f.m.Proc(31).b, 0u);
    EXPECT_EQ(f.m.max_processor, c.overflow ? 3u : 32u);
    if (c.overflow) {
      EXPECT_EQ(f.io.text, kOverflow);
      EXPECT_EQ(f.m.run_mode, RunMode::Stop);
      EXPECT_EQ(f.m.p, 10u);
      EXPECT_EQ(ActiveList(f.m), (std::vector<int>{0, 1, 2}));
      EXPECT_EQ(f.m.Proc(0).s, f.m.Proc(0).stack_base);      // bounds popped
      EXPECT_EQ(f.m.Proc(1).s, f.m.Proc(1).stack_base);      // nothing pushed
      EXPECT_EQ(f.m.Proc(2).s, f.m.Proc(2).stack_base + 2);  // not reached
      EXPECT_EQ(f.m.Proc(20).s, f.m.Proc(20).stack_base);
    } else {
      EXPECT_EQ(f.io.text, "");
      EXPECT_EQ(f.m.p, 12u);
      EXPECT_EQ(f.m.ActiveCount(), 32);
      EXPECT_EQ(f.m.Proc(20).s, f.m.Proc(20).stack_base + 2);
    }
  }
}

// PUSHPATTERN, PATTERN, OLDPATTERN around a body that leaves the stacks as
// it found them gives every processor back what it had.
TEST(Activation, OldPatternClosesAPatternRegion) {
  MachineFixture f;
  f.Activate({5});
  for (int k : {0, 1}) {
    f.m.Proc(k).n = static_cast<Word>(60 + k);
    f.m.Proc(k).b = static_cast<Word>(70 + k);
  }
  f.Code({Op(Opcode::PUSHPATTERN), Op(Opcode::PATTERN), 9, Op(Opcode::OLDPATTERN)});
  Step(f.m);
  // The bounds go on after PUSHPATTERN has run, because PATTERN takes the top two words; they must
  // lie above the saved set, which is then on top again for OLDPATTERN.
  f.PushAll(kControl, {3, 4});
  Step(f.m);
  ASSERT_EQ(ActiveList(f.m), (std::vector<int>{0, 1}));
  EXPECT_EQ(f.m.Proc(1).n, 4u);
  Step(f.m);
  EXPECT_EQ(ActiveList(f.m), std::vector<int>{5});
  for (int k : {0, 1}) {
    EXPECT_EQ(f.m.Proc(k).n, static_cast<Word>(60 + k));
    EXPECT_EQ(f.m.Proc(k).b, static_cast<Word>(70 + k));
    EXPECT_EQ(f.m.Proc(k).s, f.m.Proc(k).stack_base);
  }
  EXPECT_EQ(f.m.Proc(kControl).s, 12u);
  EXPECT_EQ(f.m.p, 4u);
}

TEST(Activation, PushNamePushesEachActiveName) {
  MachineFixture f;
  f.Activate({0, 4});
  // What is pushed is N, not the processor's number, and a negative N is accepted unless it is -1,
  // the control's name. The operand 42 is the line number for messages and is stepped over.
  f.m.Proc(4).n = AsWord(-9);
  f.Code({Op(Opcode::PUSHNAME), 42}, 10);
  Step(f.m);
  EXPECT_EQ(f.TopOf(0), 0);
  EXPECT_EQ(f.TopOf(4), -9);
  EXPECT_EQ(f.m.Proc(kControl).s, 12u);
  EXPECT_EQ(f.m.p, 12u);
  EXPECT_EQ(f.io.text, "");
}

TEST(Activation, PushNameOnTheControlProcessorWarns) {
  MachineFixture f;
  f.Code({Op(Opcode::PUSHNAME), 42}, 10);
  f.m.run_mode = RunMode::Go;
  Step(f.m);
  // The literal is split because B and e are hexadecimal digits and would otherwise be read as
  // part of the \xAD escape.
  EXPECT_EQ(f.io.text, "\xAD" "Be Carefully!. Control try to do PushName!\r\n");
  EXPECT_EQ(f.m.run_mode, RunMode::Stop);
  EXPECT_EQ(f.m.Proc(kControl).s, 12u);
  EXPECT_EQ(f.m.p, 12u);
}

// A report does not cut the walk short: processor 2 still pushes its name and processor 3 is still
// reported. The processors reported push nothing, and p moves on although the run stops.
TEST(Activation, PushNameReportsEachProcessorNamedLikeTheControl) {
  MachineFixture f;
  f.Activate({1, 2, 3});
  f.m.Proc(1).n = f.m.Proc(3).n = AsWord(-1);
  f.Code({Op(Opcode::PUSHNAME), 42}, 10);
  f.m.run_mode = RunMode::Go;
  Step(f.m);
  EXPECT_EQ(f.io.text,
            "Error. Processor :   1 N  -1 -> Linea   42 : CONTROL to have go at PushName.\r\n"
            "Error. Processor :   3 N  -1 -> Linea   42 : CONTROL to have go at PushName.\r\n");
  EXPECT_EQ(f.io.shown, (std::vector<int>{1, 3}));
  EXPECT_EQ(f.TopOf(2), 2);
  EXPECT_EQ(f.m.Proc(1).s, f.m.Proc(1).stack_base);
  EXPECT_EQ(f.m.run_mode, RunMode::Stop);
  EXPECT_EQ(f.m.p, 12u);
}

// The instructions that walk the active processors report a stack outside
// the memory for the processor that owns it, once.
TEST(Activation, AddressFaultsNameTheProcessor) {
  const std::vector<int64_t> programs[] = {
      {Op(Opcode::COPYTOPS)},
      {Op(Opcode::OLDPATTERN)},
      {Op(Opcode::NESTEDPATTERN), 5},
      {Op(Opcode::PUSHNAME), 8},
  };
  for (const auto& program : programs) {
    MachineFixture f;
    f.Activate({1, 2, 3});
    f.PushAll(1, {5, 4});
    f.PushAll(3, {5, 4});
    // kMemoryWords is the first address past the memory, so already reading the top of this stack
    // faults. Processors 1 and 3 have valid stacks and must not be named.
    f.m.Proc(2).s = kMemoryWords;
    f.m.code[0] = AsWord(program[0]);
    if (program.size() > 1) f.m.code[1] = AsWord(program[1]);
    Step(f.m);
    SCOPED_TRACE(Info(static_cast<int>(program[0])).mnemonic);
    EXPECT_EQ(f.io.text.rfind("Error. Processor :   2 N ", 0), 0u) << f.io.text;
    EXPECT_NE(f.io.text.find(" -> Linea    0 :  Address out of Memory.\r\n"), std::string::npos);
    // The search starts at 1 to skip the report at the beginning; finding no other shows that an
    // instruction needing two words of the stack still reports once.
    EXPECT_EQ(f.io.text.find("Error.", 1), std::string::npos);
    EXPECT_EQ(f.io.shown, std::vector<int>{2});
  }
}

TEST(Activation, PatternReportsAnElementalStackOutsideTheMemory) {
  MachineFixture f;
  // S itself is still inside the memory here; it is the first push, to S + 1, that falls outside.
  // The fault does not undo the region: all three processors become active and processor 2 still
  // saves its two words.
  f.m.Proc(1).s = kMemoryWords - 1;
  f.PushAll(kControl, {0, 2});
  f.Code({Op(Opcode::PATTERN), 5});
  Step(f.m);
  EXPECT_EQ(f.io.text, "Error. Processor :   1 N   1 -> Linea    0 :  Address out of Memory.\r\n");
  EXPECT_EQ(ActiveList(f.m), (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(f.m.Proc(2).s, f.m.Proc(2).stack_base + 2);
}

TEST(Activation, RebuildActiveListFollowsThePattern) {
  MachineFixture f;
  f.m.active_pattern = 0x80000001u;
  f.m.RebuildActiveList();
  EXPECT_EQ(ActiveList(f.m), (std::vector<int>{0, 31}));
  // active_last is the index of the last entry, not a count, so two processors give 1 and an empty
  // list gives -1.
  EXPECT_EQ(f.m.active_last, 1);
  f.m.active_pattern = 0;
  f.m.RebuildActiveList();
  EXPECT_EQ(f.m.active_last, -1);
}

}  // namespace
}  // namespace pram
