// Positions between the compiler's counting (byte columns from 1) and the
// protocol's (UTF-16 units or bytes from 0), over every kind of line end,
// and edits applied at protocol positions.
#include "lsp/text_positions.h"

#include <gtest/gtest.h>

namespace pram::lsp {
namespace {

TEST(TextPositions, BothWaysOverEveryLineEnd) {
  // "é" two bytes, one unit; "𝄞" four bytes, two units.
  for (const char* end : {"\n", "\r\n", "\r"}) {
    const std::string text = std::string("ab") + end + "\xc3\xa9x\xf0\x9d\x84\x9ey" + end + "last";
    const TextLines lines(text);
    ASSERT_EQ(lines.Count(), 3u);
    EXPECT_EQ(lines.Line(1), "\xc3\xa9x\xf0\x9d\x84\x9ey");
    const struct {
      pal::Position compiler;
      TextPosition utf16, utf8;
    } cases[] = {
        {{1, 1}, {0, 0}, {0, 0}},
        {{2, 3}, {1, 1}, {1, 2}},  // x
        {{2, 8}, {1, 4}, {1, 7}},  // y
        {{2, 9}, {1, 5}, {1, 8}},  // the line's end
        {{3, 5}, {2, 4}, {2, 4}},
    };
    for (const auto& c : cases) {
      EXPECT_EQ(lines.ToProtocol(c.compiler, Units::Utf16).character, c.utf16.character) << c.compiler.column;
      EXPECT_EQ(lines.ToProtocol(c.compiler, Units::Utf8).character, c.utf8.character) << c.compiler.column;
      EXPECT_EQ(lines.FromProtocol(c.utf16, Units::Utf16).column, c.compiler.column);
      EXPECT_EQ(lines.FromProtocol(c.utf8, Units::Utf8).column, c.compiler.column);
    }
    // Past a line's end, or inside a pair of UTF-16 units: clipped.
    EXPECT_EQ(lines.FromProtocol({0, 99}, Units::Utf16).column, 3);
    EXPECT_EQ(lines.FromProtocol({9, 0}, Units::Utf16).line, 10);
  }
}

TEST(TextPositions, Edits) {
  const struct {
    const char* text;
    TextPosition from, to;
    const char* with;
    const char* result;
  } cases[] = {
      {"begin\nend", {0, 5}, {0, 5}, ";", "begin;\nend"},
      {"begin\nend", {0, 0}, {1, 3}, "x", "x"},
      {"a\xc3\xa9z", {0, 1}, {0, 2}, "e", "aez"},     // a unit that is two bytes
      {"ab", {5, 0}, {5, 0}, "!", "ab!"},            // past the end: appended
      {"abc", {0, 2}, {0, 1}, "", "ac"},             // a range given backwards
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Replaced(c.text, c.from, c.to, c.with, Units::Utf16), c.result) << c.text;
  }
}

}  // namespace
}  // namespace pram::lsp
