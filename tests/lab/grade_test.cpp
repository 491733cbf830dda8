// Line-by-line grading: where two outputs first differ, if they do.
#include <gtest/gtest.h>

#include "lab/grade.h"

namespace pram {
namespace {

TEST(Grade, FirstDifference) {
  struct Case {
    const char* expected;
    const char* actual;
    const char* difference;  // nullptr: the same lines
  };
  const Case cases[] = {
      {"Sum: 5\n", "Sum: 5\r\n", nullptr},      // CR LF equals LF
      {"a\nb", "a\r\nb\r\n", nullptr},          // no line end after the last line
      {"", "", nullptr},
      {"a\nb\n", "a\nc\n", "line 2: expected \"b\", got \"c\""},
      {"a\n", "a\nextra\n", "line 2: expected end of output, got \"extra\""},
      {"a\nb\n", "a\n", "line 2: expected \"b\", got end of output"},
      {"a\n\n", "a\n", "line 2: expected \"\", got end of output"},  // a blank line counts
      {"x\n", "x\ty\x01\n", "line 1: expected \"x\", got \"x\\x09y\\x01\""},
      {"1\r\n", "1 \r\n", "line 1: expected \"1\", got \"1 \""},
  };
  for (const Case& c : cases) {
    const auto difference = FirstDifference(c.expected, c.actual);
    SCOPED_TRACE(c.expected);
    if (c.difference == nullptr) {
      EXPECT_FALSE(difference.has_value()) << *difference;
    } else {
      ASSERT_TRUE(difference.has_value());
      EXPECT_EQ(*difference, c.difference);
    }
  }
}

}  // namespace
}  // namespace pram
