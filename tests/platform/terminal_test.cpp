// The console rules: what reaches a terminal and a pipe, the cursor column,
// echo, the line limit and end of input.
#include <gtest/gtest.h>

#include "platform/scripted_terminal.h"

namespace pram {
namespace {

TEST(TerminalOutput, PipesGetTheSystemsBytesUnchanged) {
  ScriptedTerminal t("");
  t.SetAttribute(Attribute::High);
  t.Write("Versi\xA2n \x1b[2J\x01\x7f");
  t.ClearToEndOfLine();
  t.SetAttribute(Attribute::Normal);
  t.LineEnd();
  EXPECT_EQ(t.Output(), "Versi\xA2n \x1b[2J\x01\x7f\r\n");
}

TEST(TerminalOutput, UtfTerminalsGetGlyphsAndEscapesOnlyFromTheConsole) {
  ScriptedTerminal t("", {.output_terminal = true, .input_terminal = false, .utf8 = true});
  t.SetAttribute(Attribute::High);
  t.Write("\xA2\xA8\xAD");
  t.SetAttribute(Attribute::InputOutput);
  // The length 5 keeps the NUL in the string. ESC written as text is drawn as a left arrow, NUL as
  // a space and 7F as a house, so real escapes come only from SetAttribute and ClearToEndOfLine;
  // tab and bell pass through.
  t.Write(std::string("\x1b\x00\x7f\t\a", 5));
  t.SetAttribute(Attribute::Normal);
  t.ClearToEndOfLine();
  EXPECT_EQ(t.Output(),
            "\x1b[1m\xC3\xB3\xC2\xBF\xC2\xA1\x1b[30;47m\xE2\x86\x90 \xE2\x8C\x82\t\a\x1b[0m\x1b[K");
}

// pram --utf8: a pipe gets the glyphs in UTF-8 too (no escapes: it is no
// terminal), and a typed line is echoed as it came.
TEST(TerminalOutput, Utf8OnAPipeOnAsking) {
  ScriptedTerminal t("caf\xC3\xA9\n");
  t.SetUtf8Output(true);
  t.SetAttribute(Attribute::High);
  t.Write("Versi\xA2n \x01\xB0");
  t.LineEnd();
  EXPECT_EQ(t.ReadLine(LineKind::Command).value_or(""), "caf\xC3\xA9");
  EXPECT_EQ(t.Output(), "Versi\xC3\xB3n \xE2\x98\xBA\xE2\x96\x91\r\ncaf\xC3\xA9\r\n");
}

TEST(TerminalOutput, OtherTerminalsGetQuestionMarks) {
  ScriptedTerminal t("", {.output_terminal = true, .input_terminal = false, .utf8 = false});
  // The literal is split because the b would otherwise be read as a further hex digit of the
  // escape.
  t.Write("a\xA2\x1b" "b");
  EXPECT_EQ(t.Output(), "a??b");
}

TEST(TerminalOutput, ColumnFollowsTheBytesWritten) {
  ScriptedTerminal t("");
  EXPECT_TRUE(t.AtLineStart());
  t.Write("abc");
  EXPECT_EQ(t.Column(), 3);
  t.Write("\b\a");
  EXPECT_EQ(t.Column(), 2);
  t.Write("\r");
  EXPECT_TRUE(t.AtLineStart());
  t.Write("\b\bx\n");
  EXPECT_TRUE(t.AtLineStart());
  // -42 is padded on the left to six columns; 1234567 overruns its width of 3 and is written
  // whole.
  t.WriteNumber(-42, 6);
  EXPECT_EQ(t.Column(), 6);
  t.WriteNumber(1234567, 3);
  EXPECT_EQ(t.Output(), "abc\b\a\r\b\bx\n   -421234567");
}

TEST(TerminalInput, LinesAreEchoedWhenInputIsNotATerminal) {
  ScriptedTerminal t("go\r\nlast");
  t.Write(">");
  EXPECT_EQ(t.ReadLine(LineKind::Command), "go");
  EXPECT_TRUE(t.AtLineStart());
  // The last line counts though no line end closes it; the read after it finds the end of input
  // and echoes nothing.
  EXPECT_EQ(t.ReadLine(LineKind::Command), "last");
  EXPECT_EQ(t.ReadLine(LineKind::Command), std::nullopt);
  EXPECT_EQ(t.Output(), ">go\r\nlast\r\n");
}

TEST(TerminalInput, TerminalsEchoThemselves) {
  ScriptedTerminal t("go\n", {.output_terminal = true, .input_terminal = true, .utf8 = true});
  t.Write(">");
  EXPECT_EQ(t.ReadLine(LineKind::Command), "go");
  // The typed Enter has already moved the cursor, so the column returns to 0 with nothing written.
  EXPECT_TRUE(t.AtLineStart());
  EXPECT_EQ(t.Output(), ">");
}

// A typed line of up to 254 characters (a CR before its LF not counted) is
// read whole; a longer one is refused whole with a message, never cut: at
// the prompt it reads as an empty line, a value request reads the next
// line. Data lines are kept whole whatever their length.
TEST(TerminalInput, TypedLinesPast254CharactersAreRefusedDataLinesKeptWhole) {
  const std::string long_line(300, 'x');
  const std::string longest(254, 'y');
  const std::string message = "Line too long: at most 254 characters.\r\n";
  ScriptedTerminal t(long_line + "\n" + longest + "\r\n" + std::string(255, 'w') + "\r\nv\n" + long_line +
                     "\nz\n" + longest + "\n");
  EXPECT_EQ(t.ReadLine(LineKind::Command), "");
  EXPECT_EQ(t.ReadLine(LineKind::Value), longest);
  EXPECT_EQ(t.ReadLine(LineKind::Value), "v");  // the 255 w's refused, the next line read
  EXPECT_EQ(t.ReadLine(LineKind::Data), long_line);
  EXPECT_EQ(t.ReadLine(LineKind::Command), "z");
  EXPECT_EQ(t.ReadLine(LineKind::Command), longest);
  // The echo keeps the 254 characters a line may have; the message follows.
  EXPECT_EQ(t.Output(), std::string(254, 'x') + "\r\n" + message + longest + "\r\n" + std::string(254, 'w') +
                            "\r\n" + message + "v\r\n" + long_line + "\r\nz\r\n" + longest + "\r\n");
}

TEST(TerminalInput, NulAndHighBytesAreOrdinaryCharacters) {
  // Held in a signed char, FF equals -1, the usual EOF, and must not end the input.
  ScriptedTerminal t(std::string("a\0\xFF\n", 4));
  EXPECT_EQ(t.ReadLine(LineKind::Command), std::string("a\0\xFF", 3));
}

TEST(TerminalInput, EndOfInputIsAnEmptyValueLine) {
  ScriptedTerminal pipe("");
  // Where a Command read gives nullopt, a Value read gives an empty line, its line end still
  // echoed outside a terminal.
  EXPECT_EQ(pipe.ReadLine(LineKind::Value), "");
  EXPECT_EQ(pipe.Output(), "\r\n");
  ScriptedTerminal tty("", {.output_terminal = true, .input_terminal = true, .utf8 = true});
  EXPECT_EQ(tty.ReadLine(LineKind::Value), "");
  EXPECT_EQ(tty.Output(), "");
}

TEST(TerminalInput, PauseKeyOutsideATerminalIsALineNotEchoed) {
  ScriptedTerminal t("\nq\n\x1b\n");
  EXPECT_EQ(t.ReadKey(), kKeyEnter);
  // Each call takes a whole line, so the line end after q does not come back as a separate Enter.
  EXPECT_EQ(t.ReadKey(), 'q');
  EXPECT_EQ(t.ReadKey(), kKeyEscape);
  EXPECT_EQ(t.ReadKey(), kKeyEscape);  // end of input
  EXPECT_EQ(t.Output(), "");
}

}  // namespace
}  // namespace pram
