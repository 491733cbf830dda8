// The token rule of code and data files, and code words to text and back.
#include "format/code_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pram {
namespace {

struct CodeTextCase {
  const char* name;  // the test's name
  std::string bytes;
  std::vector<Word> words;
  bool complete;
};

class ReadCodeWordsTest : public testing::TestWithParam<CodeTextCase> {};

TEST_P(ReadCodeWordsTest, ReadsTheWordsBeforeTheEndOrABadToken) {
  const CodeWords read = ReadCodeWords(GetParam().bytes);
  EXPECT_EQ(read.words, GetParam().words);
  EXPECT_EQ(read.complete, GetParam().complete);
}

INSTANTIATE_TEST_SUITE_P(
    Tokens, ReadCodeWordsTest,
    testing::Values(
        CodeTextCase{"empty", "", {}, true},
        CodeTextCase{"blanks", "1 2 3 ", {1, 2, 3}, true},
        // every byte up to 32 but 26 separates, 26 ends the text
        CodeTextCase{"control_bytes", std::string("\x01" "5\x1f" "6\r\n7\0" "8", 9), {5, 6, 7, 8}, true},
        CodeTextCase{"ctrl_z_ends", "4 5\x1a junk", {4, 5}, true},
        CodeTextCase{"hex_and_lowest", "$1F -2147483648", {31, 0x80000000u}, true},
        CodeTextCase{"bad_token", "1 2 x 3", {1, 2}, false},
        // a token counts with its first 32 characters only
        CodeTextCase{"token_cut_at_32", std::string(32, '0') + "99 1", {0, 1}, true},
        CodeTextCase{"token_within_32", std::string(31, '0') + "7x 1", {7, 1}, true}),
    [](const testing::TestParamInfo<CodeTextCase>& info) { return std::string(info.param.name); });

TEST(CodeFileTextTest, WritesEachWordAndABlankThatReadBackTheSame) {
  const std::vector<Word> code = {0, 7, 0x80000000u, 0xFFFFFFFFu, 42};
  EXPECT_EQ(CodeFileText(code, 1, 3), "7 -2147483648 -1 ");
  EXPECT_EQ(ReadCodeWords(CodeFileText(code, 0, 4)).words, code);
  EXPECT_EQ(CodeFileText(code, 3, 2), "");
}

TEST(TokenByteTest, SeparatorsMarkAndTokenBytesPartition) {
  for (int byte = 0; byte < 256; ++byte) {
    const int kinds = (IsTokenSeparator(byte) ? 1 : 0) + (IsTokenByte(byte) ? 1 : 0) +
                      (byte == kEndOfFileMark ? 1 : 0);
    EXPECT_EQ(kinds, 1) << byte;
  }
}

}  // namespace
}  // namespace pram
