// Jumps, calls and returns, blocks, PROGRAM's layout of the data memory and
// ENDPROG, each executed through Step.
#include <gtest/gtest.h>

#include "machine/instruction_table.h"
#include "support/recording_io.h"

namespace pram {
namespace {

using testing::MachineFixture;

// The code words are int64_t and a scoped enum does not convert by itself, so this cast lets
// opcodes stand beside plain operands in one braced list.
constexpr int64_t Op(Opcode opcode) { return static_cast<int64_t>(opcode); }

// Both instructions sit at address 10 with operand 7, so an expected P of 17 is the jump, 10 + 7,
// and 12 is the fall-through past two words. DO jumps when the tested word is 0, NOTDO when it is
// not; -5 behaves like 1.
struct ConditionalCase {
  Opcode opcode;
  int64_t top;
  Word expected_p;
};

TEST(ControlFlow, DoAndNotDoTestAndPopTheControlTopWhateverThePattern) {
  const ConditionalCase cases[] = {
      {Opcode::DO, 0, 17},    {Opcode::DO, 1, 12},    {Opcode::DO, -5, 12},
      {Opcode::NOTDO, 0, 12}, {Opcode::NOTDO, 1, 17}, {Opcode::NOTDO, -5, 17},
  };
  // The second round has processors 0 and 1 active, to show that the branch still depends on the
  // control processor's word and not on the 99 pushed for processor 0.
  for (const bool elemental_active : {false, true}) {
    for (const ConditionalCase& c : cases) {
      MachineFixture f;
      if (elemental_active) f.Activate({0, 1});
      f.PushAll(0, {99});
      f.PushAll(kControl, {4, c.top});
      f.Code({Op(c.opcode), 7}, 10);
      Step(f.m);
      SCOPED_TRACE(::testing::Message() << Info(Op(c.opcode)).mnemonic << " " << c.top << " active "
                                      << elemental_active);
      EXPECT_EQ(f.m.p, c.expected_p);
      // The control S starts at 12 in this fixture: two pushes make it 14, and removing the tested
      // word leaves 13 with the 4 on top.
      EXPECT_EQ(f.m.Proc(kControl).s, 13u);
      EXPECT_EQ(f.TopOf(kControl), 4);
      EXPECT_EQ(f.m.Proc(0).s, 101u);  // the elemental stack is not looked at
      EXPECT_EQ(f.io.text, "");
    }
  }
}

TEST(ControlFlow, GotoJumpsFromItsOwnAddress) {
  // The distance counts from the address of GOTO itself, not from the word after it: from 10,
  // these lead to 15, 7 and 12. A distance of 2 is the instruction's own length, so it lands on
  // the following instruction and is an ordinary jump.
  for (const int64_t distance : {5, -3, 2}) {
    MachineFixture f;
    f.Code({Op(Opcode::GOTO), distance}, 10);
    f.m.run_mode = RunMode::Go;
    Step(f.m);
    EXPECT_EQ(Signed(f.m.p), 10 + distance);
    EXPECT_EQ(f.m.run_mode, RunMode::Go);
    EXPECT_EQ(f.io.text, "");
  }
}

TEST(ControlFlow, GotoZeroIsAnInfiniteLoopAndStaysPut) {
  MachineFixture f;
  f.Code({Op(Opcode::GOTO), 0}, 10);
  // Starting in Go makes the later check for Stop meaningful, since the step itself has to change
  // the mode.
  f.m.run_mode = RunMode::Go;
  Step(f.m);
  EXPECT_EQ(f.io.text, "\r\nInfinite Loop.\r\n");
  EXPECT_EQ(f.m.run_mode, RunMode::Stop);
  EXPECT_EQ(f.m.p, 10u);
  EXPECT_EQ(f.m.t, 1u);
}

TEST(ControlFlow, ProcCallBuildsTheControlFrameAndEndProcRemovesIt) {
  // The call at 20 has distance 10, so P becomes 30, and it is three words long, so the return
  // address is 23. The frame begins just above the old S of 5: words 6 to 8 hold the header, B is
  // 6 and S is 8.
  MachineFixture f;
  f.m.Proc(kControl).s = 5;
  f.Code({Op(Opcode::PROCCALL), 0, 10}, 20);
  f.Code({Op(Opcode::ENDPROC), 2}, 30);
  // Two pieces of code are loaded here, so the starting address is set explicitly to that of the
  // call.
  f.m.p = 20;
  // Both links are expected to be 0, so the words are dirtied first; otherwise a call that wrote
  // nothing would pass.
  f.m.data[6] = f.m.data[7] = f.m.data[8] = 77;
  Step(f.m);
  EXPECT_EQ(f.m.data[6], 0u);   // static link
  EXPECT_EQ(f.m.data[7], 0u);   // dynamic link
  EXPECT_EQ(f.m.data[8], 23u);  // return address
  EXPECT_EQ(f.m.Proc(kControl).b, 6u);
  EXPECT_EQ(f.m.Proc(kControl).s, 8u);
  EXPECT_EQ(f.m.p, 30u);
  // ENDPROC 2 takes S to one below the frame and then drops two parameter words: 6 - 1 - 2 = 3. B
  // comes back from the dynamic link and P from the return address.
  Step(f.m);
  EXPECT_EQ(f.m.Proc(kControl).s, 3u);
  EXPECT_EQ(f.m.Proc(kControl).b, 0u);
  EXPECT_EQ(f.m.p, 23u);
  EXPECT_EQ(f.io.text, "");
}

// The level says how many static links are followed, starting at the caller's B, to find the new
// frame's static link. Level 2 goes from 50 to 40 to 30 and stores 30 in word 61, the first above
// S = 60. A negative level follows none, like level 0.
TEST(ControlFlow, ProcCallLevelFollowsStaticLinks) {
  struct Case {
    int64_t level;
    Word link;
  };
  // B = 50, whose static link leads to 40, then 30, then 20.
  for (const Case& c : {Case{0, 50}, Case{-4, 50}, Case{1, 40}, Case{2, 30}, Case{3, 20}}) {
    MachineFixture f;
    f.m.Proc(kControl).b = 50;
    f.m.Proc(kControl).s = 60;
    f.m.data[50] = 40;
    f.m.data[40] = 30;
    f.m.data[30] = 20;
    f.Code({Op(Opcode::PROCCALL), c.level, 100});
    Step(f.m);
    EXPECT_EQ(f.m.data[61], c.link) << c.level;
    // The dynamic link is the caller's own B whatever the level, because the return has to restore
    // the caller and not the enclosing scope.
    EXPECT_EQ(f.m.data[62], 50u) << c.level;
  }
}

TEST(ControlFlow, GlobalCallIsProcCallOneWithAShorterReturn) {
  MachineFixture proccall;
  MachineFixture globalcall;
  // Both machines get the same state, so a difference after the step can only come from the
  // instruction. The control processor and processor 2 have separate static chains, 50 to 40 and
  // 1200 to 1100, which shows that each processor follows its own.
  for (MachineFixture* f : {&proccall, &globalcall}) {
    f->Activate({2});
    f->m.Proc(kControl).b = 50;
    f->m.Proc(kControl).s = 60;
    f->m.Proc(2).b = 1200;
    f->m.Proc(2).s = 1210;
    f->m.data[50] = 40;
    f->m.data[1200] = 1100;
  }
  proccall.Code({Op(Opcode::PROCCALL), 1, 100}, 10);
  globalcall.Code({Op(Opcode::GLOBALCALL), 100}, 10);
  Step(proccall.m);
  Step(globalcall.m);
  for (int k : {kControl, 2}) {
    EXPECT_EQ(globalcall.m.Proc(k).b, proccall.m.Proc(k).b) << k;
    EXPECT_EQ(globalcall.m.Proc(k).s, proccall.m.Proc(k).s) << k;
  }
  EXPECT_EQ(globalcall.m.Proc(kControl).b, 61u);
  EXPECT_EQ(globalcall.m.Proc(2).b, 1211u);
  // Only the two links are compared between the machines. Word 63 holds the return address, which
  // must differ: 10 + 3 = 13 for PROCCALL and 10 + 2 = 12 for GLOBALCALL, which has no level
  // operand.
  for (Word a : {61u, 62u, 1211u, 1212u}) EXPECT_EQ(globalcall.m.data[a], proccall.m.data[a]) << a;
  EXPECT_EQ(globalcall.m.data[61], 40u);
  EXPECT_EQ(globalcall.m.data[1211], 1100u);
  EXPECT_EQ(proccall.m.data[63], 13u);
  EXPECT_EQ(globalcall.m.data[63], 12u);
  EXPECT_EQ(globalcall.m.p, 110u);
}

// A procedure executed by processors 0 and 1: their frames have two header
// words, the control frame three; ENDPROC drops the parameters from the
// elemental stacks only.
TEST(ControlFlow, ParallelCallKeepsParametersOnTheElementalStacks) {
  MachineFixture f;
  f.Activate({0, 1});
  f.PushAll(0, {5, 6});  // two parameters each
  f.PushAll(1, {7, 8});
  f.m.data[105] = f.m.data[613] = 77;  // the third header words
  f.Code({Op(Opcode::PROCCALL), 0, 40}, 10);
  f.Code({Op(Opcode::PROCEDURE), 4, 3}, 50);
  f.Code({Op(Opcode::ENDPROC), 2}, 53);
  f.m.p = 10;
  Step(f.m);
  EXPECT_EQ(f.m.Proc(0).b, 103u);
  // S moves past three header words although only two are written, so word 105 keeps its 77. The
  // return address is stored once, in word 15 of the control frame.
  EXPECT_EQ(f.m.Proc(0).s, 105u);
  EXPECT_EQ(f.m.data[103], 0u);
  EXPECT_EQ(f.m.data[104], 0u);
  EXPECT_EQ(f.m.data[105], 77u);
  EXPECT_EQ(f.m.Proc(1).b, 611u);
  EXPECT_EQ(f.m.data[613], 77u);
  EXPECT_EQ(f.m.Proc(kControl).b, 13u);
  EXPECT_EQ(f.m.Proc(kControl).s, 15u);
  EXPECT_EQ(f.m.data[15], 13u);
  EXPECT_EQ(f.m.p, 50u);

  Step(f.m);  // PROCEDURE 4, 3: local words on the executing processors only
  EXPECT_EQ(f.m.Proc(0).s, 109u);
  EXPECT_EQ(f.m.Proc(1).s, 617u);
  EXPECT_EQ(f.m.Proc(kControl).s, 15u);
  EXPECT_EQ(f.m.p, 53u);

  Step(f.m);
  // Processor 0 returns to 103 - 1 - 2 = 100, its S before the parameters were pushed. The control
  // S goes from frame 13 to 12 with no parameters taken off, unlike a call made with no elemental
  // processor active, where the control stack loses them.
  EXPECT_EQ(f.m.Proc(0).s, 100u);
  EXPECT_EQ(f.m.Proc(0).b, 0u);
  EXPECT_EQ(f.m.Proc(1).s, 608u);
  EXPECT_EQ(f.m.Proc(1).b, 0u);
  EXPECT_EQ(f.m.Proc(kControl).s, 12u);
  EXPECT_EQ(f.m.Proc(kControl).b, 0u);
  EXPECT_EQ(f.m.p, 13u);
}

// With no elemental processor active the three local words go on the control stack, 12 + 3 = 15.
// The second operand is a signed distance from the instruction, so -6 leads from 20 back to 14.
TEST(ControlFlow, ProcedureOnTheControlProcessorJumpsOverNestedCode) {
  MachineFixture f;
  f.Code({Op(Opcode::PROCEDURE), 3, -6}, 20);
  Step(f.m);
  EXPECT_EQ(f.m.Proc(kControl).s, 15u);
  EXPECT_EQ(f.m.p, 14u);
}

// B is 0 here, so the usual arithmetic gives S = 0 - 1 - 2 = -3, and the return address is taken
// from word 2, which is 0. The step still completes these changes as well as reporting and
// stopping.
TEST(ControlFlow, EndProcInTheFirstFrameUnderflowsTheControlStack) {
  MachineFixture f;
  f.Code({Op(Opcode::ENDPROC), 2}, 40);
  Step(f.m);
  EXPECT_EQ(Signed(f.m.Proc(kControl).s), -3);
  EXPECT_EQ(f.m.p, 0u);
  EXPECT_EQ(f.io.text, "Stack Control overflow.\r\n");
  EXPECT_EQ(f.m.run_mode, RunMode::Stop);
}

TEST(ControlFlow, NewBlockAndEndBlockOnEachExecutingProcessor) {
  for (const bool elemental_active : {false, true}) {
    MachineFixture f;
    // The same addresses serve both rounds, so one set of expectations covers a block opened by
    // the control processor and one opened by processor 3.
    const int k = elemental_active ? 3 : kControl;
    if (elemental_active) f.Activate({3});
    f.m.Proc(k).b = 0;
    f.m.Proc(k).s = 12;
    f.m.data[13] = f.m.data[14] = f.m.data[15] = 77;
    f.Code({Op(Opcode::NEWBLOCK), 3, Op(Opcode::ENDBLOCK)}, 10);
    Step(f.m);
    EXPECT_EQ(f.m.data[13], 0u);
    EXPECT_EQ(f.m.data[14], 0u);
    EXPECT_EQ(f.m.data[15], 77u);  // the third header word is left alone
    EXPECT_EQ(f.m.Proc(k).b, 13u);
    // Three header words and three block words: 12 + 3 + 3 = 18. ENDBLOCK needs no operand, as it
    // simply returns S to one below the frame, 13 - 1 = 12.
    EXPECT_EQ(f.m.Proc(k).s, 18u);
    EXPECT_EQ(f.m.p, 12u);
    Step(f.m);
    EXPECT_EQ(f.m.Proc(k).b, 0u);
    EXPECT_EQ(f.m.Proc(k).s, 12u);
    EXPECT_EQ(f.m.p, 13u);
    // In the elemental round this shows that the control stack took no part in the block.
    EXPECT_EQ(f.m.Proc(kControl).s, 12u);
  }
}

TEST(ControlFlow, EndProgEndsTheLineAndStops) {
  MachineFixture f;
  f.Code({Op(Opcode::ENDPROG)}, 30);
  f.m.run_mode = RunMode::Go;
  Step(f.m);
  EXPECT_EQ(f.io.text, "\r\n");
  EXPECT_EQ(f.m.run_mode, RunMode::Stop);
  EXPECT_EQ(f.m.p, 31u);
}

// PROGRAM starts from a machine left dirty by an earlier run.
struct ProgramFixture : MachineFixture {
  // The values are chosen to differ from what PROGRAM should leave, so a reset that is skipped
  // shows up. The control processor's n and global word 5 are the exceptions: they are set in
  // order to check that they survive.
  ProgramFixture() {
    Activate({1, 4});
    m.max_processor = 9;
    m.seq_time = 50;
    m.par_time = 40;
    m.assignment_log.Record(7, 3);
    m.accounting = false;
    m.Proc(kControl).b = 33;
    m.Proc(kControl).s = 44;
    m.Proc(kControl).n = 5;
    m.data[5] = 123;  // a global word
    for (int k = 0; k < kElementalCount; ++k) {
      m.Proc(k).number = 0;
      m.Proc(k).n = 99;
      m.Proc(k).b = 1000;
      m.Proc(k).s = 2000;
    }
    m.run_mode = RunMode::Go;
  }
  // The final operand 5 equals the instruction's own length, and the code starts at address 0, so
  // P is expected to be 5 in each test that checks it.
  void Run(int64_t globals, int64_t units, int64_t elemental) {
    Code({Op(Opcode::PROGRAM), globals, units, elemental, 5});
    Step(m);
  }
};

TEST(ControlFlow, ProgramLaysOutTheMachine) {
  struct Case {
    int64_t elemental;
    const char* text;
  };
  // With 2 units the control stack takes 50 * 2 = 100 words, leaving 16382 - 100 = 16282 for 32
  // elemental stacks, or 508 each after rounding down. A request of 508 therefore just fits and
  // 509 is the first to be refused.
  const Case cases[] = {
      {30, ""},
      {508, ""},
      {509, "Error. Stack of Elemental Processors Insufficient. \r\n"},
  };
  for (const Case& c : cases) {
    ProgramFixture f;
    // Filling the elemental area with 77 shows how far PROGRAM clears each stack: the words at
    // base and base + 2 become 0 while base + 3 keeps its 77.
    for (Word a = 100; a < 16382; ++a) f.m.data[a] = 77;
    f.Run(10, 2, c.elemental);
    SCOPED_TRACE(c.elemental);
    EXPECT_EQ(f.io.text, c.text);
    // A refused size stops the machine, but the layout checked below is the same as in the
    // accepted cases.
    EXPECT_EQ(f.m.run_mode, *c.text ? RunMode::Stop : RunMode::Go);
    // Three header words and ten globals fill words 0 to 12.
    EXPECT_EQ(f.m.Proc(kControl).s, 12u);
    EXPECT_EQ(f.m.Proc(kControl).b, 0u);
    EXPECT_EQ(f.m.Proc(kControl).n, 5u);  // the rest of the control record stays
    EXPECT_EQ(f.m.data[5], 123u);
    EXPECT_EQ(f.m.control_stack_size, 100);
    EXPECT_EQ(f.m.control_stack_low, 0);
    EXPECT_EQ(f.m.control_stack_high, 99);
    EXPECT_EQ(f.m.elemental_area, 16282);
    EXPECT_EQ(f.m.elemental_stack_size, 508);
    for (int k = 0; k < kElementalCount; ++k) {
      const Word base = static_cast<Word>(100 + 508 * k);
      const ProcessorRecord& r = f.m.Proc(k);
      EXPECT_EQ(r.number, k);
      EXPECT_EQ(r.n, static_cast<Word>(k));
      EXPECT_EQ(r.b, 0u);
      EXPECT_EQ(r.stack_base, base);
      EXPECT_EQ(r.s, base);
      EXPECT_EQ(f.m.data[base], 0u);
      EXPECT_EQ(f.m.data[base + 2], 0u);
      EXPECT_EQ(f.m.data[base + 3], 77u);
    }
    EXPECT_EQ(f.m.p, 5u);
    EXPECT_EQ(f.m.active_pattern, 0u);
    EXPECT_EQ(f.m.ActiveCount(), 0);
    EXPECT_EQ(f.m.max_processor, 1u);
    EXPECT_EQ(f.m.seq_time, 0u);
    EXPECT_EQ(f.m.par_time, 0u);
    EXPECT_EQ(f.m.assignment_log.Steps(), 0u);
    EXPECT_TRUE(f.m.assignment_log.Series().empty());
    EXPECT_TRUE(f.m.accounting);
  }
}

// The bounds are 16-bit values: a large second operand wraps, and regions
// beyond the memory are not written but reported once, after the message.
TEST(ControlFlow, ProgramBoundsWrapInSixteenBits) {
  struct Case {
    int64_t units, elemental;
    int16_t size, high, area, stack_size;
    int32_t base0, base31;
  };
  // For 700 units, 50 * 700 = 35000 wraps to -30536. The area 16382 + 30536 = 46918 wraps to
  // -18618, and dividing by 32 truncates towards zero to -581. Processor 31's base, -30536 - 31 *
  // 581 = -48547, wraps again to 16989.
  const Case cases[] = {
      {400, 0, 20000, 19999, -3618, -113, 20000, 16497},
      {700, 0, -30536, -30537, -18618, -581, -30536, 16989},
      {656, 0, -32736, -32737, -16418, -513, -32736, 16897},
      {16384, 0, -32768, 32767, -16386, -512, -32768, 16896},
      {32768, 0, 0, -1, 16382, 511, 0, 15841},
  };
  for (const Case& c : cases) {
    ProgramFixture f;
    f.Run(10, c.units, c.elemental);
    SCOPED_TRACE(c.units);
    EXPECT_EQ(f.m.control_stack_size, c.size);
    EXPECT_EQ(f.m.control_stack_high, c.high);
    EXPECT_EQ(f.m.elemental_area, c.area);
    EXPECT_EQ(f.m.elemental_stack_size, c.stack_size);
    // The bases are read as signed because a negative 16-bit bound is sign-extended when stored in
    // the wider word.
    EXPECT_EQ(Signed(f.m.Proc(0).stack_base), c.base0);
    EXPECT_EQ(Signed(f.m.Proc(31).stack_base), c.base31);
    EXPECT_EQ(f.m.Proc(31).s, f.m.Proc(31).stack_base);
    EXPECT_EQ(f.m.p, 5u);
  }
}

TEST(ControlFlow, ProgramRegionsOutsideTheMemoryAreReportedOnce) {
  ProgramFixture f;
  // The control stack takes 20000 words, so the elemental size is -113, less than the 30
  // requested. The bases run from 20000 down to 16497, all beyond the memory, yet the 32 regions
  // give one address report, made for the control processor.
  f.Run(10, 400, 30);
  EXPECT_EQ(f.io.text,
            "Error. Stack of Elemental Processors Insufficient. \r\n"
            "Error. Processor :  -1 N   5 -> Linea    0 :  Address out of Memory.\r\n");
  EXPECT_EQ(f.io.shown, std::vector<int>{kControl});
  EXPECT_EQ(f.m.p, 5u);
  EXPECT_TRUE(f.m.accounting);
}

TEST(ControlFlow, ProgramWithTheLastRegionPartlyOutside) {
  // 50 * 327 = 16350 leaves one word per processor; processor 31's three
  // header words run from 16381 past the end of the memory.
  ProgramFixture f;
  // These two words are the part of processor 31's header that still lies inside the memory, so
  // they must be cleared even though the third word cannot be written.
  f.m.data[16381] = f.m.data[16382] = 77;
  f.Run(10, 327, 1);
  EXPECT_EQ(f.m.elemental_stack_size, 1);
  EXPECT_EQ(f.m.Proc(31).stack_base, 16381u);
  EXPECT_EQ(f.m.data[16381], 0u);
  EXPECT_EQ(f.m.data[16382], 0u);
  // The requested size of 1 equals the available size, so the message about insufficient stacks is
  // absent and only the address report appears.
  EXPECT_EQ(f.io.text, "Error. Processor :  -1 N   5 -> Linea    0 :  Address out of Memory.\r\n");
  EXPECT_EQ(f.m.run_mode, RunMode::Stop);
}

}  // namespace
}  // namespace pram
