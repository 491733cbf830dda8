// The line assembler and the listing against each other: every mnemonic is
// found in any mixture of cases with its operands, and every instruction the
// listing shows assembles back into the same words.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "machine/instruction_table.h"
#include "platform/scripted_terminal.h"
#include "tools/assembler.h"
#include "tools/listing.h"

namespace pram {
namespace {

// Alternates small and capital letters, starting with a small one.
std::string MixedCase(std::string_view mnemonic) {
  std::string text(mnemonic);
  for (std::size_t i = 0; i < text.size(); i += 2) text[i] = static_cast<char>(text[i] - 'A' + 'a');
  return text;
}

// Operand k of an instruction in these tests: signs, a wide value, zero.
int32_t OperandValue(int opcode, int k) {
  const int32_t values[] = {-7, 2147483647, 0, -2147483647};
  return k == 1 ? opcode : values[(opcode + k) % 4];
}

TEST(Assembler, FindsEveryMnemonicInAnyCaseWithItsOperands) {
  std::string input;
  std::vector<Word> expected;
  for (int op = 0; op <= kHighestOpcode; ++op) {
    const InstructionInfo& info = Info(op);
    input += (op % 2 == 0 ? "\t" : "  ") + MixedCase(info.mnemonic);
    expected.push_back(static_cast<Word>(op));
    for (int k = 1; k < info.length; ++k) {
      const int32_t value = OperandValue(op, k);
      input += (value >= 0 && k % 2 == 0 ? " +" : " ") + std::to_string(value);
      expected.push_back(static_cast<Word>(value));
    }
    input += "\n";
  }
  input += "\n";
  ScriptedTerminal terminal(input);
  std::vector<Word> code(kMemoryWords, 0xDEADu);
  Assemble(terminal, code, 100);

  const std::string& output = terminal.Output();
  EXPECT_EQ(output.find('^'), std::string::npos) << output;
  EXPECT_TRUE(terminal.InputUsedUp());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    ASSERT_EQ(code[100 + i], expected[i]) << "word " << i;
  }
  EXPECT_EQ(code[100 + expected.size()], 0xDEADu);
  EXPECT_EQ(code[99], 0xDEADu);
}

TEST(Assembler, ListedInstructionsAssembleIntoTheSameWords) {
  for (int op = 0; op <= kHighestOpcode; ++op) {
    const int length = Info(op).length;
    std::vector<Word> code(kMemoryWords, 0);
    code[40] = static_cast<Word>(op);
    for (int k = 1; k < length; ++k) {
      code[40 + k] = static_cast<Word>(OperandValue(op, k)) * 3u;  // wraps, as words do
    }

    ScriptedTerminal listing("");
    ListProgram(listing, code, 40, 1);
    const std::string& text = listing.Output();
    const std::size_t end = text.find("\r\n");
    ASSERT_NE(end, std::string::npos);
    const std::string line = text.substr(0, end);
    // The mnemonic part starts in column 36 or, after long raw words, one blank on.
    const std::size_t mnemonic = line.find(Info(op).mnemonic, 35);
    ASSERT_NE(mnemonic, std::string::npos) << line;
    EXPECT_TRUE(mnemonic == 35 || line[mnemonic - 2] != ' ') << line;

    ScriptedTerminal typing(line.substr(mnemonic) + "\n\n");
    std::vector<Word> again(kMemoryWords, 0xDEADu);
    Assemble(typing, again, 40);
    for (int k = 0; k < length; ++k) EXPECT_EQ(again[40 + k], code[40 + k]) << line;
    EXPECT_EQ(again[40 + length], 0xDEADu) << line;
  }
}

TEST(Assembler, NeverStoresPastTheEndOfCodeMemory) {
  // A short memory stands for the end of the real one.
  ScriptedTerminal terminal("constant 1\nindex 1 2 3 4\nconstant 9\n");
  std::vector<Word> code(5, 0xDEADu);
  Assemble(terminal, code, 0);
  EXPECT_EQ(code, (std::vector<Word>{5, 1, 26, 1, 2}));
  const std::string& output = terminal.Output();
  EXPECT_NE(output.find("index 1 2 3 4\r\nError. Address out of Memory.\r\n"), std::string::npos)
      << output;
  EXPECT_FALSE(terminal.InputUsedUp());  // ASS ended before the third line
}

}  // namespace
}  // namespace pram
