// Grading: where two outputs first differ, line by line or byte for byte,
// and how the difference is shown.
#include <gtest/gtest.h>

#include "lab/grade.h"

namespace pram {
namespace {

TEST(Grade, WhereOutputsFirstDiffer) {
  struct Case {
    const char* expected;
    const char* actual;
    Comparison comparison;
    const char* place;  // nullptr: equal
  };
  constexpr Comparison kLines = Comparison::Lines;
  constexpr Comparison kExact = Comparison::Exact;
  const Case cases[] = {
      {"Sum: 5\n", "Sum: 5\r\n", kLines, nullptr},      // CR LF equals LF
      {"a\nb", "a\r\nb\r\n", kLines, nullptr},          // no line end after the last line
      {"Max: 12\n", "Max: 12\r\n\r\n", kLines, nullptr},  // writeln, then the run's own line end
      {"a\n\n\n", "a", kLines, nullptr},                // empty lines at the end do not count
      {"", "", kLines, nullptr},
      {"a\n\nb\n", "a\nb\n", kLines, "line 2, column 1"},  // an empty line inside does
      {"a\nbcd\n", "a\nbxd\n", kLines, "line 2, column 2"},
      {"a\n", "a\nextra\n", kLines, "line 2, column 1"},
      {"ab\n", "abc\n", kLines, "line 1, column 3"},
      {"1\r\n", "1 \r\n", kLines, "line 1, column 2"},
      {"Sum: 5\r\n", "Sum: 5\r\n", kExact, nullptr},
      {"Sum: 5\n", "Sum: 5\r\n", kExact, "line 1, column 7"},
      {"a\n", "a\n\r\n", kExact, "line 2, column 1"},
      {"a", "a\n", kExact, "line 1, column 2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.expected) + " | " + c.actual);
    const auto difference = CompareOutputs(c.expected, c.actual, c.comparison);
    if (c.place == nullptr) {
      EXPECT_FALSE(difference.has_value()) << difference->Shown();
    } else {
      ASSERT_TRUE(difference.has_value());
      EXPECT_EQ(difference->Place(), c.place);
    }
  }
}

TEST(Grade, BothLinesInFullWithACaret) {
  EXPECT_EQ(CompareOutputs("Max: 12\n", "Max: 17\r\n", Comparison::Lines)->Shown(),
            "line 1, column 7:\n"
            "  expected: Max: 12\n"
            "  got:      Max: 17\n"
            "                  ^\n");
  // A missing line; control bytes as \xNN, the caret still under the column.
  EXPECT_EQ(CompareOutputs("a\n", "a\nx\n", Comparison::Lines)->Shown(),
            "line 2, column 1:\n"
            "  expected: (end of output)\n"
            "  got:      x\n"
            "            ^\n");
  EXPECT_EQ(CompareOutputs("\tab\n", "\tax\n", Comparison::Lines)->Shown(),
            "line 1, column 3:\n"
            "  expected: \\x09ab\n"
            "  got:      \\x09ax\n"
            "                 ^\n");
  EXPECT_EQ(CompareOutputs("a\n", "a\r\n", Comparison::Exact)->Shown(),
            "line 1, column 2:\n"
            "  expected: a\n"
            "  got:      a\\x0d\n"
            "             ^\n");
  // A long line is shown up to 200 characters; a difference far into it
  // with the start cut, the caret still under it.
  const std::string long_line(300, 'x');
  const auto tail = CompareOutputs(long_line + "a\n", long_line + "b\n", Comparison::Lines)->Shown();
  EXPECT_NE(tail.find("  expected: ..." + std::string(20, 'x') + "a\n"), std::string::npos) << tail;
  EXPECT_NE(tail.find("\n" + std::string(12 + 3 + 20, ' ') + "^\n"), std::string::npos) << tail;
  const auto head = CompareOutputs("y" + long_line, "z" + long_line, Comparison::Lines)->Shown();
  EXPECT_NE(head.find("  expected: y" + std::string(199, 'x') + "...\n"), std::string::npos) << head;
}

}  // namespace
}  // namespace pram
