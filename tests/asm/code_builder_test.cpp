// The code builder: layout, jumps both ways, labels and source lines.
#include "asm/code_builder.h"

#include <gtest/gtest.h>

#include <vector>

namespace pram {
namespace {

// Builds short instruction sequences by hand and compares the resulting words, addresses and
// source lines with worked-out values. Labels are created first and placed when the code reaches
// them, so a jump may be emitted before its target has an address. ResolveJumps then fills in the
// distances, which is why the words are compared only after that call.
TEST(CodeBuilderTest, LaysOutWordsAndFixesJumpsBothWays) {
  CodeBuilder builder;
  const auto top = builder.NewLabel("top");
  const auto end = builder.NewLabel();
  builder.SetLine(3);
  ASSERT_TRUE(builder.Place(top));
  builder.Emit(Opcode::CONSTANT, {5});                      // 0
  builder.EmitJump(Opcode::DO, end);                        // 2
  builder.SetLine(4);
  builder.EmitJump(Opcode::PROCCALL, top, {2, 99});         // 4: level kept, distance fixed
  builder.EmitJump(Opcode::GOTO, top);                      // 7
  ASSERT_TRUE(builder.Place(end));
  builder.Emit(Opcode::ENDPROG);                            // 9
  // A second Place is refused and does not move the label: end stays at 9 although the code now
  // ends at 10.
  EXPECT_FALSE(builder.Place(end));
  builder.ResolveJumps();

  // Each distance is the target's address minus the address of the jump itself: 9 - 2 = 7, 0 - 4 =
  // -4 and 0 - 7 = -7. The 99 was a placeholder in the last operand.
  const std::vector<Word> expected = {
      static_cast<Word>(Opcode::CONSTANT), 5,
      static_cast<Word>(Opcode::DO), 7,
      static_cast<Word>(Opcode::PROCCALL), 2, AsWord(-4),
      static_cast<Word>(Opcode::GOTO), AsWord(-7),
      static_cast<Word>(Opcode::ENDPROG)};
  EXPECT_EQ(builder.code(), expected);

  const auto& instructions = builder.instructions();
  ASSERT_EQ(instructions.size(), 5u);
  EXPECT_EQ(instructions[2].address, 4);
  EXPECT_EQ(instructions[2].length, 3);
  // A line set with SetLine holds for the instructions emitted after it, until the next call.
  EXPECT_EQ(instructions[1].line, 3);
  EXPECT_EQ(instructions[2].line, 4);
  EXPECT_EQ(builder.labels()[top].name, "top");
  EXPECT_EQ(builder.AddressOf(end), 9);
}

TEST(CodeBuilderTest, PadsMissingOperandsAndLeavesUnplacedTargetsZero) {
  CodeBuilder builder;
  const auto nowhere = builder.NewLabel();
  builder.Emit(Opcode::INDEX, {1, 2});
  builder.EmitJump(Opcode::GOTO, nowhere);
  builder.ResolveJumps();
  // INDEX has four operands, so the two not given are filled with zeros.
  EXPECT_EQ(builder.code(), (std::vector<Word>{static_cast<Word>(Opcode::INDEX), 1, 2, 0, 0,
                                                static_cast<Word>(Opcode::GOTO), 0}));
  EXPECT_FALSE(builder.IsPlaced(nowhere));
}

}  // namespace
}  // namespace pram
