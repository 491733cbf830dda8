// The instruction table: every row, the order the search relies on, and the
// facts other parts of the system depend on.
#include <gtest/gtest.h>

#include "machine/instruction_table.h"

namespace pram {
namespace {

// Checks the instruction table from several sides: a walk over all opcodes for order, lookup and
// length bounds, a sample of rows with exact values, totals over the whole table, and the range of
// valid opcode words. The totals catch a changed row that the sample leaves out, so adding an
// opcode or moving one to another class means updating them.
TEST(InstructionTable, MnemonicsAscendAndEveryOneIsFound) {
  for (int op = 0; op <= kHighestOpcode; ++op) {
    if (op > 0) {
      // Strictly less, so a duplicate mnemonic fails as well as a misplaced one.
      EXPECT_LT(Info(op - 1).mnemonic, Info(op).mnemonic) << op;
    }
    EXPECT_EQ(FindMnemonic(Info(op).mnemonic), op) << Info(op).mnemonic;
    EXPECT_GE(Info(op).length, 1);
    EXPECT_LE(Info(op).length, kMaxInstructionLength);
  }
  // A name that matches no row must give an empty result, not the nearest row.
  EXPECT_EQ(FindMnemonic(""), std::nullopt);
  EXPECT_EQ(FindMnemonic("MINU"), std::nullopt);
  EXPECT_EQ(FindMnemonic("ZZZ"), std::nullopt);
}

TEST(InstructionTable, LengthsClassesAndStepSet) {
  // The length counts the opcode word and its operands: INDEX has 5, one opcode and four operands.
  struct Row { const char* mnemonic; int length; InstructionClass kind; bool step; };
  const Row rows[] = {
      {"INDEX", 5, InstructionClass::Data, false},
      {"PROGRAM", 5, InstructionClass::Machine, true},
      {"PROCCALL", 3, InstructionClass::CallReturn, false},
      {"PROCEDURE", 3, InstructionClass::Data, true},
      {"VARIABLE", 3, InstructionClass::Data, false},
      {"VARPARAM", 3, InstructionClass::Data, false},
      {"WRITESTR", 3, InstructionClass::Machine, false},
      {"NEWLINE", 2, InstructionClass::NoEffect, false},
      {"DEFADDR", 1, InstructionClass::NoEffect, false},
      {"DEFARG", 1, InstructionClass::NoEffect, false},
      {"GOIFZERO", 2, InstructionClass::Machine, true},
      {"GOIFNOZERO", 2, InstructionClass::Machine, false},
      {"GLOBALCALL", 2, InstructionClass::CallReturn, false},
      {"ENDPROC", 2, InstructionClass::CallReturn, true},
  };
  for (const Row& row : rows) {
    const auto op = FindMnemonic(row.mnemonic);
    // Stops the test here, since the next lines dereference the result.
    ASSERT_TRUE(op) << row.mnemonic;
    EXPECT_EQ(Info(*op).length, row.length) << row.mnemonic;
    EXPECT_EQ(Info(*op).kind, row.kind) << row.mnemonic;
    EXPECT_EQ(Info(*op).in_step_set, row.step) << row.mnemonic;
  }
  int step_set = 0, data = 0, machine = 0, call_return = 0;
  for (int op = 0; op <= kHighestOpcode; ++op) {
    // The flag and the comparisons below add 1 when true and 0 when false.
    step_set += Info(op).in_step_set;
    data += Info(op).kind == InstructionClass::Data;
    machine += Info(op).kind == InstructionClass::Machine;
    call_return += Info(op).kind == InstructionClass::CallReturn;
  }
  EXPECT_EQ(step_set, 7);
  EXPECT_EQ(data, 38);
  EXPECT_EQ(machine, 20);
  EXPECT_EQ(call_return, 3);
}

TEST(InstructionTable, OpcodeWordValidity) {
  EXPECT_TRUE(ValidOpcodeWord(0));
  EXPECT_TRUE(ValidOpcodeWord(63));
  EXPECT_FALSE(ValidOpcodeWord(64));
  // 256 would pass as opcode 0 if the word were cut to a byte before the check; 0xFFFFFFFF is the
  // word form of -1.
  EXPECT_FALSE(ValidOpcodeWord(256));
  EXPECT_FALSE(ValidOpcodeWord(0xFFFFFFFFu));
}

}  // namespace
}  // namespace pram
