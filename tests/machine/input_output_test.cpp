// READINT, READLN, WRITEINT and WRITESTR on the control processor's stack,
// and the run-time error report.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "machine/instruction_table.h"
#include "support/recording_io.h"

namespace pram {
namespace {

using testing::MachineFixture;

// A plain int64_t lets opcodes stand in the same braced lists as operands, negative ones included.
constexpr int64_t Op(Opcode opcode) { return static_cast<int64_t>(opcode); }

// Four characters packed into a word, the first in the lowest byte.
constexpr int64_t Pack(const char* text) {
  // Each character goes through uint8_t first, so that one like \xA2 is not sign-extended over the
  // bytes above it; the last is widened before its shift so that it cannot reach an int's sign
  // bit. Pack("ABCD") is 0x44434241. The text must have four characters to read, hence the
  // written-out \0 in short ones.
  return static_cast<uint8_t>(text[0]) | static_cast<uint8_t>(text[1]) << 8 |
         static_cast<uint8_t>(text[2]) << 16 | int64_t{static_cast<uint8_t>(text[3])} << 24;
}

TEST(InputOutput, WriteIntWritesTheTopWithoutPadding) {
  // Both ends of the signed 32-bit range are here, so a word printed as unsigned or negated to
  // find its digits would show.
  for (const int64_t value : {int64_t{-5}, int64_t{0}, int64_t{INT32_MAX}, int64_t{INT32_MIN}}) {
    MachineFixture f;
    f.io.record_attributes = true;
    f.PushAll(kControl, {value});
    f.Code({Op(Opcode::WRITEINT)}, 10);
    Step(f.m);
    EXPECT_EQ(f.io.text, "<IO>" + std::to_string(value) + "<N>");
    // The push took S from 12 to 13 and the instruction takes its operand off again.
    EXPECT_EQ(f.m.Proc(kControl).s, 12u);
    EXPECT_EQ(f.m.p, 11u);
  }
}

TEST(InputOutput, WriteIntOutsideTheMemoryWritesNothing) {
  MachineFixture f;
  // The top of the stack is now the first address past the memory, so the operand itself cannot be
  // read.
  f.m.Proc(kControl).s = kMemoryWords;
  f.Code({Op(Opcode::WRITEINT)}, 10);
  Step(f.m);
  // rfind from position 0 asks only that the text starts with the report; more may follow it.
  EXPECT_EQ(f.io.text.rfind("Error. Processor :  -1 N  -1 -> Linea   10 :  Address out of Memory.\r\n", 0), 0u)
      << f.io.text;
  // S comes down by one even though the operand could not be read.
  EXPECT_EQ(f.m.Proc(kControl).s, kMemoryWords - 1u);
}

TEST(InputOutput, ConsecutiveWriteIntsShareTheLine) {
  MachineFixture f;
  f.PushAll(kControl, {-3, 12});
  f.Code({Op(Opcode::WRITEINT), Op(Opcode::WRITEINT)});
  Step(f.m);
  Step(f.m);
  // The top, 12, is written first, and neither a blank nor a line end comes between the two.
  EXPECT_EQ(f.io.text, "12-3");
}

TEST(InputOutput, WriteStrWritesPackedCharacters) {
  struct Case {
    std::vector<int64_t> words;  // deepest first
    // w is the number of words the instruction takes off the stack, c the number of characters it
    // is asked to write.
    int64_t w, c;
    std::string text;
  };
  // The text ends at whichever runs out first, c or the four characters of each of the w words:
  // 16961 is 0x4241, so one word gives A, B and two zero characters although c is 9. Zero and
  // control characters are written as they are, and a w or c of zero or less writes nothing.
  const Case cases[] = {
      {{Pack("HELL"), 'O'}, 2, 5, "HELLO"},
      {{Pack("ABCD"), Pack("EF\0\0")}, 2, 3, "ABC"},
      {{16961}, 1, 9, std::string("AB\0\0", 4)},
      {{Pack("\r\n\x1A\xA2")}, 1, 4, "\r\n\x1A\xA2"},
      {{Pack("ABCD"), Pack("EFGH")}, 2, 0, ""},
      {{Pack("ABCD"), Pack("EFGH")}, 2, -1, ""},
      {{Pack("ABCD")}, 0, 4, ""},
      {{Pack("ABCD")}, -2, 4, ""},
  };
  for (const Case& c : cases) {
    MachineFixture f;
    for (int64_t word : c.words) f.PushAll(kControl, {word});
    f.io.record_attributes = true;
    f.Code({Op(Opcode::WRITESTR), c.w, c.c}, 10);
    Step(f.m);
    SCOPED_TRACE(::testing::Message() << "WRITESTR " << c.w << ", " << c.c);
    EXPECT_EQ(f.io.text, "<IO>" + c.text + "<N>");
    // S falls by w whatever was written: with one word pushed, a w of 0 leaves 13 and a w of -2
    // raises it to 15.
    EXPECT_EQ(f.m.Proc(kControl).s, AsWord(12 + static_cast<int64_t>(c.words.size()) - c.w));
    EXPECT_EQ(f.m.p, 13u);
  }
}

// Words outside the memory give no characters but use up their four; the
// fault is reported once after the instruction.
TEST(InputOutput, WriteStrOverWordsOutsideTheMemory) {
  struct Case {
    int64_t s, w, c;
    std::string text;
    bool fault;
  };
  // The first word read is at S - w + 1. For S 5 and w 10 that is -4, so four missing words use up
  // 16 characters: c = 20 leaves only the four of word 0, c = 40 leaves 24. In the last case the
  // start wraps to 5, which is above the negative S, so there is no word to read and no fault.
  const Case cases[] = {
      {5, 10, 40, "ABCDEFGHIJKLMNOPQRSTUVWX", true},  // words -4..-1, then 0..5
      {5, 10, 20, "ABCD", true},
      {kMemoryWords, 2, 8, "wxyz", true},  // words 16382 and 16383
      {kMemoryWords, 2, 4, "wxyz", false},  // the last word is not needed
      {12, INT32_MAX, INT32_MAX, "", true},
      {INT32_MIN + 3, INT32_MAX, INT32_MAX, "", false},  // Sc - w + 1 wraps above Sc
  };
  for (const Case& c : cases) {
    MachineFixture f;
    const char* letters = "ABCDEFGHIJKLMNOPQRSTUVWX";
    for (Word i = 0; i < 6; ++i) f.m.data[i] = AsWord(Pack(letters + 4 * i));
    f.m.data[kMemoryWords - 1] = AsWord(Pack("wxyz"));
    f.m.Proc(kControl).s = AsWord(c.s);
    f.Code({Op(Opcode::WRITESTR), c.w, c.c}, 10);
    Step(f.m);
    SCOPED_TRACE(::testing::Message() << "S " << c.s << " WRITESTR " << c.w << ", " << c.c);
    const std::string report = "Error. Processor :  -1 N  -1 -> Linea   10 :  Address out of Memory.\r\n";
    // A huge w leaves the control stack far out of its bounds, as it should.
    const std::string stack = "Stack Control overflow.\r\n";
    const std::string expected = c.fault ? c.text + report : c.text;
    EXPECT_TRUE(f.io.text == expected || f.io.text == expected + stack) << f.io.text;
    // One entry even where four words were missing: the fault is not reported word by word.
    EXPECT_EQ(f.io.shown, c.fault ? std::vector<int>{kControl} : std::vector<int>{});
    EXPECT_EQ(f.m.Proc(kControl).s, AsWord(c.s - c.w));
    EXPECT_EQ(f.m.p, 13u);
  }
}

TEST(InputOutput, ReadIntStoresDataIntegersThenZero) {
  MachineFixture f;
  f.io.record_attributes = true;
  // Two integers for three READINTs: the third finds the data used up and must store 0 over the 99
  // put at address 42.
  f.io.data = {{DataReadStatus::Value, 12}, {DataReadStatus::Value, AsWord(-7)}};
  f.m.data[42] = 99;
  f.Code({Op(Opcode::READINT), Op(Opcode::READINT), Op(Opcode::READINT)});
  for (Word address : {40u, 41u, 42u}) {
    // Each READINT takes its address off the stack, so S is back at 12 after every step.
    f.PushAll(kControl, {address});
    Step(f.m);
    EXPECT_EQ(f.m.Proc(kControl).s, 12u);
  }
  EXPECT_EQ(f.m.data[40], 12u);
  EXPECT_EQ(Signed(f.m.data[41]), -7);
  EXPECT_EQ(f.m.data[42], 0u);
  EXPECT_EQ(f.io.text, "<IO><N><IO><N><IO><N>");
  EXPECT_EQ(f.m.p, 3u);
}

TEST(InputOutput, ReadIntOnABadTokenStopsWithoutStoring) {
  MachineFixture f;
  f.io.data = {{DataReadStatus::Bad, 0}, {DataReadStatus::Value, 5}};
  f.m.data[40] = 99;
  f.PushAll(kControl, {40});
  f.Code({Op(Opcode::READINT)}, 30);
  f.m.run_mode = RunMode::Go;
  Step(f.m);
  EXPECT_EQ(f.io.text, "Error. Processor :  -1 N  -1 -> Linea   30 :  Bad integer in Data File.\r\n");
  EXPECT_EQ(f.io.shown, std::vector<int>{kControl});
  EXPECT_EQ(f.m.run_mode, RunMode::Stop);
  EXPECT_EQ(f.m.data[40], 99u);
  EXPECT_EQ(f.m.Proc(kControl).s, 12u);
  // The bad token is used up and the 5 after it stays for a later read; the address is popped and
  // p moves on as after a good read.
  EXPECT_EQ(f.io.data.size(), 1u);
  EXPECT_EQ(f.m.p, 31u);
}

TEST(InputOutput, ReadIntOutsideTheMemoryStoresNothing) {
  struct Case {
    int64_t address;  // on top of the control stack
    Word s;           // the control processor's S
  };
  // In the last case S itself is outside the memory, so no address can be read; the 77 in word 0
  // shows that the integer is not stored at address 0 instead.
  for (const Case& c : {Case{kMemoryWords, 13}, Case{-1, 13}, Case{0, kMemoryWords}}) {
    MachineFixture f;
    f.m.Proc(kControl).s = c.s;
    f.m.data[13] = AsWord(c.address);
    f.m.data[0] = 77;
    f.io.data = {{DataReadStatus::Value, 5}};
    f.Code({Op(Opcode::READINT)}, 30);
    Step(f.m);
    SCOPED_TRACE(c.address);
    EXPECT_EQ(f.io.text.rfind("Error. Processor :  -1 N  -1 -> Linea   30 :  Address out of Memory.\r\n", 0), 0u);
    // The integer is taken from the data even though it has nowhere to go.
    EXPECT_EQ(f.io.data.size(), 0u);
    EXPECT_EQ(f.m.data[0], 77u);
    EXPECT_EQ(f.m.Proc(kControl).s, c.s - 1);
  }
}

TEST(InputOutput, ReadLnWaitsForALineAndKeepsTheStack) {
  MachineFixture f;
  f.io.record_attributes = true;
  f.Code({Op(Opcode::READLN)}, 10);
  Step(f.m);
  EXPECT_EQ(f.io.keyboard_lines, 1);
  EXPECT_EQ(f.io.text, "<IO><N>");
  EXPECT_EQ(f.m.Proc(kControl).s, 12u);
  EXPECT_EQ(f.m.p, 11u);
}

// Elemental processors have no input or output: with some active, the
// instructions still run once on the control processor's stack.
TEST(InputOutput, ActiveProcessorsDoNotChangeWhoReadsAndWrites) {
  struct Case {
    std::vector<int64_t> code;
    std::vector<int64_t> control_stack;
    std::string text;
    Word stored_at_40;
  };
  const Case cases[] = {
      {{Op(Opcode::READINT)}, {40}, "", 6},
      {{Op(Opcode::READLN)}, {}, "", 0},
      {{Op(Opcode::WRITEINT)}, {8}, "8", 0},
      {{Op(Opcode::WRITESTR), 1, 2}, {Pack("OK\0\0")}, "OK", 0},
  };
  for (const Case& c : cases) {
    MachineFixture f;
    f.Activate({0, 1});
    // These addresses are bait: if processor 0 or 1 ran READINT, its S would drop below 101 or
    // 609, or the 6 would land in word 41 or 42.
    f.PushAll(0, {41});
    f.PushAll(1, {42});
    for (int64_t v : c.control_stack) f.PushAll(kControl, {v});
    f.io.data = {{DataReadStatus::Value, 6}};
    for (std::size_t i = 0; i < c.code.size(); ++i) f.m.code[i] = AsWord(c.code[i]);
    Step(f.m);
    SCOPED_TRACE(Info(static_cast<int>(c.code[0])).mnemonic);
    EXPECT_EQ(f.io.text, c.text);
    EXPECT_EQ(f.m.Proc(kControl).s, 12u);
    EXPECT_EQ(f.m.data[40], c.stored_at_40);
    EXPECT_EQ(f.m.Proc(0).s, 101u);
    EXPECT_EQ(f.m.Proc(1).s, 609u);
    EXPECT_EQ(f.m.data[41], 0u);
    EXPECT_EQ(f.m.data[42], 0u);
  }
}

TEST(InputOutput, RunErrorReportLayout) {
  struct Case {
    int processor;
    int64_t n, line;
    const char* text;
  };
  // The processor's own N is the only highlighted part. N is padded to three columns and the line
  // to five; longer numbers such as 123456 and -123456 are written in full. The second blank
  // before the message is the message's own.
  const Case cases[] = {
      {3, 3, 27, "<N>Error. Processor :   3 N <H>  3<N> -> Linea   27 :  Index out of Range.\r\n"},
      {kControl, -1, 8, "<N>Error. Processor :  -1 N <H> -1<N> -> Linea    8 :  Index out of Range.\r\n"},
      {31, 123456, -123456, "<N>Error. Processor :  31 N <H>123456<N> -> Linea-123456 :  Index out of Range.\r\n"},
  };
  for (const Case& c : cases) {
    MachineFixture f;
    f.io.record_attributes = true;
    f.m.Proc(c.processor).n = AsWord(c.n);
    f.m.run_mode = RunMode::Go;
    f.m.ReportRunError(c.processor, AsWord(c.line), " Index out of Range.", FailureKind::Index);
    EXPECT_EQ(f.io.text, c.text);
    EXPECT_EQ(f.io.shown, std::vector<int>{c.processor});
    EXPECT_EQ(f.m.run_mode, RunMode::Stop);
  }
}

TEST(InputOutput, RunErrorReportContinuesTheCurrentLine) {
  MachineFixture f;
  f.PushAll(kControl, {5});
  f.Code({Op(Opcode::WRITEINT)});
  Step(f.m);
  f.m.ReportRunError(kControl, 8, " Division by zero.", FailureKind::Division);
  // The 5 left the line open, and the report starts right behind it without a line end of its own.
  EXPECT_EQ(f.io.text, "5Error. Processor :  -1 N  -1 -> Linea    8 :  Division by zero.\r\n");
}

}  // namespace
}  // namespace pram
