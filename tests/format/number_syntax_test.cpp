// The number syntax shared by the prompt, value lines and files.
#include <gtest/gtest.h>

#include "format/number_syntax.h"

namespace pram {
namespace {

// Decimal texts stop at 2147483647 on either side of zero, so -2147483648 is refused here, while
// hex digits fill the 32-bit word: $FFFFFFFF reads as -1 and $80000000 as INT32_MIN. Leading
// blanks pass, but a tab, a trailing blank or a blank after the sign does not.
TEST(NumberSyntax, ValidAndInvalidTexts) {
  struct Case { const char* text; std::optional<int64_t> value; };
  const Case cases[] = {
      {"0", 0}, {"5", 5}, {"  5", 5}, {"+7", 7}, {"-7", -7}, {"0007", 7},
      {"2147483647", 2147483647}, {"-2147483647", -2147483647},
      {"2147483648", std::nullopt}, {"-2147483648", std::nullopt},
      {"$1F", 31}, {"$1f", 31}, {"$FFFFFFFF", -1}, {"$0000000001", 1}, {"-$1", -1},
      {"-$80000000", INT32_MIN}, {"$80000000", INT32_MIN}, {"$100000000", std::nullopt},
      {"", std::nullopt}, {" ", std::nullopt}, {"-", std::nullopt}, {"+", std::nullopt},
      {"$", std::nullopt}, {"-$", std::nullopt}, {"$ 1", std::nullopt}, {"5 ", std::nullopt},
      {"\t5", std::nullopt}, {"- 5", std::nullopt}, {"1,2", std::nullopt}, {"12x", std::nullopt},
      {"99999999999999999999", std::nullopt}, {"\xB1" "1", std::nullopt},
  };
  for (const Case& c : cases) {
    const auto parsed = ParseNumber(c.text);
    if (c.value) {
      // An assertion rather than an expectation, because the next line dereferences the result.
      ASSERT_TRUE(parsed) << '"' << c.text << '"';
      EXPECT_EQ(Signed(*parsed), *c.value) << c.text;
    } else {
      EXPECT_FALSE(parsed) << '"' << c.text << '"';
    }
  }
}

// Unlike ParseNumber, ParseToken takes -2147483648 and refuses a leading blank; one further down,
// -2147483649, is out of range.
TEST(NumberSyntax, FilesAcceptTheSmallestWordButNoBlanks) {
  EXPECT_EQ(ParseToken("-2147483648"), AsWord(INT32_MIN));
  EXPECT_EQ(ParseToken("+2147483648"), std::nullopt);
  EXPECT_EQ(ParseToken("-2147483649"), std::nullopt);
  EXPECT_EQ(ParseToken(" 1"), std::nullopt);
  EXPECT_EQ(ParseToken("12"), 12u);
}

// Both keep the low 16 bits, so 65536 becomes 0; Signed16 then extends bit 15, which turns 32768
// into -32768.
TEST(NumberSyntax, Widths) {
  EXPECT_EQ(Unsigned16(AsWord(-1)), 65535u);
  EXPECT_EQ(Unsigned16(65536), 0u);
  EXPECT_EQ(Signed(Signed16(65535)), -1);
  EXPECT_EQ(Signed(Signed16(32768)), -32768);
  EXPECT_EQ(Signed(Signed16(32767)), 32767);
}

}  // namespace
}  // namespace pram
