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
  constexpr Comparison kBlanks = Comparison::IgnoreSpaceChange;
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
      // -b: runs of blanks alike, blanks at line ends and blank last lines ignored.
      {"1 3 6\n", "1 3 6 \r\n", kBlanks, nullptr},
      {"1 3 6\n", "1  3\t6\r\n", kBlanks, nullptr},
      {"1 3 6\n", "1 3 6\n  \n\t\n", kBlanks, nullptr},
      {"a \n", "a\n", kBlanks, nullptr},
      {"1 3 6\n", "13 6\n", kBlanks, "line 1, column 2"},    // a blank is not nothing
      {"1 3 6\n", " 1 3 6\n", kBlanks, "line 1, column 1"},  // nor at a line's start
      {"1  3 7\n", "1 3 6\n", kBlanks, "line 1, column 5"},  // the run's column
      {"a\n\nb\n", "a\n \nb\n", kBlanks, nullptr},
      {"a\nb\n", "a\n\nb\n", kBlanks, "line 2, column 1"},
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

// Where lines differ in blanks only, the difference is named: nobody sees
// a space at the end of a line.
TEST(Grade, ADifferenceInBlanksIsNamed) {
  struct Case {
    const char* expected;
    const char* actual;
    const char* summary;
  };
  const Case cases[] = {
      {"1 3 6\n", "1 3 6 \r\n", "line 1, column 6: a space at the end of the line"},
      {"1 3 6\n", "1 3 6   \r\n", "line 1, column 6: 3 spaces at the end of the line"},
      {"1 3 6\n", "1 3 6\t\n", "line 1, column 6: a tab at the end of the line"},
      {"1 3 6 \n", "1 3 6\n", "line 1, column 6: a space missing at the end of the line"},
      {"1 3 6\n", "1  3 6\n", "line 1, column 3: 2 spaces where a space is expected"},
      {"1 3 6\n", "1\t3 6\n", "line 1, column 2: a tab where a space is expected"},
      {"1 3 6\n", "1 3  6 \n", "line 1, column 5: 2 spaces where a space is expected"},
      {"13 6\n", "1 3 6\n", "line 1, column 2: a space where none is expected"},
      {"1 3 6\n", "13 6\n", "line 1, column 2: a space missing"},
      {"1 3 6\n", "1 3 7\n", "line 1, column 5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.actual);
    const auto difference = CompareOutputs(c.expected, c.actual, Comparison::Lines);
    ASSERT_TRUE(difference.has_value());
    EXPECT_EQ(difference->Summary(), c.summary);
  }
  EXPECT_EQ(CompareOutputs("Sum: 5\n", "Sum: 5 \r\n", Comparison::Lines)->Shown(),
            "line 1, column 7:\n"
            "  expected: Sum: 5\n"
            "  got:      Sum: 5 \n"
            "                  ^ a space at the end of the line\n");
  // Under -b the caret stands under the run's line where the blanks differ.
  EXPECT_EQ(CompareOutputs("1  3 7\n", "1 3 6\n", Comparison::IgnoreSpaceChange)->Shown(),
            "line 1, column 5:\n"
            "  expected: 1  3 7\n"
            "  got:      1 3 6\n"
            "                ^\n");
}

}  // namespace
}  // namespace pram
