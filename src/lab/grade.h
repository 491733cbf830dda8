// Grading a run's output against an expected output: line by line as
// people write answers, or byte for byte.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace pram {

enum class Comparison {
  // LF and CR LF are the same line end, the last line needs none, and empty
  // lines at the end do not count.
  Lines,
  Exact,  // every byte counts
  // As Lines, and also runs of blanks (spaces and tabs) compare equal and
  // blanks at the end of a line are ignored, as diff -b compares.
  IgnoreSpaceChange,
};

// Where two outputs first differ.
struct OutputDifference {
  std::size_t line = 1;    // counted from 1
  std::size_t column = 1;  // the first differing byte of the run's line, from 1
  // The same in the expected line: other than column only where runs of
  // blanks of other lengths were passed over (IgnoreSpaceChange).
  std::size_t expected_column = 1;
  // The two lines, without their line ends; none past the end of that output.
  std::optional<std::string> expected;
  std::optional<std::string> got;
  // Where the lines differ in blanks only at that column: what a reader
  // cannot see, in words ("a space at the end of the line"); else empty.
  std::string blanks;

  // "line 2, column 6"
  std::string Place() const;
  // The place and, for a difference in blanks, what it is:
  // "line 1, column 6: a space at the end of the line".
  std::string Summary() const;
  // The place, then both lines (up to 200 characters each, control bytes as
  // \xNN) and a caret under the first differing column:
  //   line 2, column 6:
  //     expected: Max: 12
  //     got:      Max: 17
  //                    ^
  // with "(end of output)" for a missing line; lines end in LF. A
  // difference in blanks is named after the caret.
  std::string Shown() const;
};

// None when the outputs are equal under the comparison.
std::optional<OutputDifference> CompareOutputs(std::string_view expected, std::string_view actual,
                                               Comparison comparison);

}  // namespace pram
