// The line editor on key sequences: the line it gives, and a small screen
// that applies what it echoed, which must show the same line with the
// cursor where the editor has it.
#include "platform/line_editor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace pram {
namespace {

// One terminal line: characters overwritten at the cursor, CSI n C / D.
struct Screen {
  std::u32string row;
  std::size_t column = 0;
  bool ended = false;

  void Show(const std::string& bytes) {
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      const unsigned char c = static_cast<unsigned char>(bytes[i]);
      if (c == 0x1B) {
        std::size_t j = i + 2;
        int n = 0;
        while (j < bytes.size() && bytes[j] >= '0' && bytes[j] <= '9') n = n * 10 + (bytes[j++] - '0');
        if (bytes[j] == 'D') column -= static_cast<std::size_t>(n);
        if (bytes[j] == 'C') column += static_cast<std::size_t>(n);
        i = j;
      } else if (c == '\r') {
        ended = true;
      } else if (c == '\n' || c == '\a') {
      } else {
        char32_t ch = c;
        if (c >= 0xC0) {  // a whole UTF-8 character: only its count matters here
          const std::size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
          ch = 0x100 + c;
          i += length - 1;
        }
        if (column >= row.size()) row.resize(column + 1, U' ');
        row[column++] = ch;
      }
    }
  }
  std::size_t Length() const {
    std::size_t n = row.size();
    while (n > 0 && row[n - 1] == U' ') --n;
    return n;
  }
};

struct Typed {
  std::string keys;
  std::string line;
  LineEditor::State state = LineEditor::State::Done;
};

constexpr char kLeft[] = "\x1b[D";
constexpr char kRight[] = "\x1b[C";
constexpr char kUp[] = "\x1b[A";
constexpr char kDown[] = "\x1b[B";
constexpr char kHome[] = "\x1b[H";
constexpr char kEnd[] = "\x1bOF";
constexpr char kDelete[] = "\x1b[3~";

TEST(LineEditor, KeysEditTheLine) {
  const std::string L = kLeft, R = kRight, H = kHome, E = kEnd, D = kDelete;
  const Typed cases[] = {
      {"GO\r", "GO"},
      {"ac" + L + "b\r", "abc"},
      {"OMPLX" + L + "E" + H + "C" + E + "\r", "COMPLEX"},
      {"abc" + H + D + "\r", "bc"},
      {"abc" + L + L + "\x7f\r", "bc"},
      {"abc" + H + "\x7f" + R + R + R + R + "d\r", "abcd"},  // Backspace at the start, Right past the end
      {"abc\x15xy\r", "xy"},                              // Ctrl-U
      {"bc\x01" "a\x05!\r", "abc!"},                      // Ctrl-A, Ctrl-E
      {"Versi\xC3\xB3n" + L + "\x7f\r", "Versin"},        // a character of two bytes, taken back whole
      {"\xC3\xB3n" + H + R + "x\r", "\xC3\xB3xn"},     // and stepped over whole
      {"a\tb\x02\r", "ab"},                               // Tab and other control keys do nothing
      {"\x1bx\x1b[5~ok\r", "ok"},                         // unknown keys do nothing
      {"ab" + L + "\x04\r", "a"},                         // Ctrl-D on a line: deletes under the cursor
      {"\x04", "", LineEditor::State::EndOfInput},
      {"abc", "abc", LineEditor::State::Editing},
  };
  for (const Typed& c : cases) {
    LineEditor editor;
    editor.Begin();
    Screen screen;
    for (const char key : c.keys) screen.Show(editor.Feed(static_cast<unsigned char>(key)));
    EXPECT_EQ(editor.state(), c.state) << c.keys;
    EXPECT_EQ(editor.Line(), c.line) << c.keys;
    // The screen shows the line, one column per character.
    std::size_t characters = 0;
    for (const char ch : c.line) characters += (static_cast<unsigned char>(ch) & 0xC0) != 0x80;
    EXPECT_EQ(screen.Length(), characters) << c.keys;
  }
}

TEST(LineEditor, UpAndDownRecallTheEarlierLines) {
  LineEditor editor;
  for (const char* line : {"INPUT sum.txt", "GO", "GO", ""}) editor.Remember(line);  // no repeats, no empty lines
  struct Case {
    std::string keys;
    std::string line;
  } cases[] = {
      {std::string(kUp) + "\r", "GO"},
      {std::string(kUp) + kUp + "\r", "INPUT sum.txt"},
      {std::string(kUp) + kUp + kUp + kUp + "\r", "INPUT sum.txt"},  // stops at the oldest
      {std::string("TR") + kUp + kDown + "ACE\r", "TRACE"},         // Down comes back to what was typed
      {std::string(kUp) + "\x7f" "O\r", "GO"},                      // a recalled line is edited like any other
      {std::string(kDown) + "x\r", "x"},
  };
  for (const Case& c : cases) {
    editor.Begin();
    Screen screen;
    for (const char key : c.keys) screen.Show(editor.Feed(static_cast<unsigned char>(key)));
    EXPECT_EQ(editor.Line(), c.line) << c.keys;
    EXPECT_EQ(screen.Length(), c.line.size()) << c.keys;
  }
}

// A terminal of a few columns: writing past the last column goes on at the
// start of the next row, the cursor staying on the last column until the
// next character comes (as xterm, the Linux console and tmux do); CSI n A,
// B, C and D move the cursor within the screen.
struct WrappingScreen {
  explicit WrappingScreen(std::size_t width) : width(width) {}
  std::size_t width;
  std::vector<std::string> rows;
  std::size_t row = 0, column = 0;
  bool wrap_pending = false;

  void Put(char c) {
    if (wrap_pending) {
      ++row;
      column = 0;
      wrap_pending = false;
    }
    if (rows.size() <= row) rows.resize(row + 1);
    if (rows[row].size() <= column) rows[row].resize(column + 1, ' ');
    rows[row][column] = c;
    if (column + 1 < width) {
      ++column;
    } else {
      wrap_pending = true;
    }
  }
  void Show(const std::string& bytes) {
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      const char c = bytes[i];
      if (c == '\x1b') {
        std::size_t j = i + 2, n = 0;
        while (bytes[j] >= '0' && bytes[j] <= '9') n = n * 10 + static_cast<std::size_t>(bytes[j++] - '0');
        if (bytes[j] == 'A') row -= std::min(row, n);
        if (bytes[j] == 'B') row += n;
        if (bytes[j] == 'C') column = std::min(width - 1, column + n);
        if (bytes[j] == 'D') column -= std::min(column, n);
        wrap_pending = false;
        i = j;
      } else if (c == '\r') {
        column = 0;
        wrap_pending = false;
      } else if (c == '\n') {
        ++row;
        wrap_pending = false;
      } else if (c != '\a') {
        Put(c);
      }
    }
  }
  // The rows read as one text, without the blanks at the end.
  std::string Text() const {
    std::string text;
    for (const std::string& r : rows) text += r + std::string(width - r.size(), ' ');
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
  }
};

// A line longer than the screen is wide, edited on the rows it takes: the
// screen shows the prompt and the line, the cursor where the editor has it.
TEST(LineEditor, ALongLineIsEditedOnTheRowsItTakes) {
  const std::string L = kLeft, H = kHome, E = kEnd, U = kUp;
  const std::string prompt = "CONTROL|T0>";  // 11 columns on a screen of 20
  const std::string long_line = "LIST 0123456789012345678901234567";  // to column 44
  struct Case {
    std::string keys;
    std::string line;
    std::size_t cursor;  // columns of the line before the cursor
  };
  const Case cases[] = {
      {long_line, long_line, 33},
      {long_line + H + "X", "X" + long_line, 1},
      {long_line + H + "X" + E, "X" + long_line, 34},
      {long_line + "\x7f\x7f\x7f", long_line.substr(0, 30), 30},
      {long_line + L + L + L + L + L + L + L + L + L + L + L + L + L + L + L + "-", "LIST 0123456789012-345678901234567", 19},
      {"123456789", "123456789", 9},             // fills the first row exactly
      {"123456789" + H + "0", "0123456789", 1},  // and goes on below once a character comes
      {"12345678901234567890123456789" + L + "\x7f", "1234567890123456789012345679", 27},  // across the row's edge
      {"ab" + U, long_line, 33},                        // Up: the long line recalled over a short one
      {long_line + U + "\x15" "ok", "ok", 2},            // Ctrl-U: a long line blanked to a short one
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    LineEditor editor;
    editor.Remember(long_line);
    editor.Begin(prompt.size(), 20);
    WrappingScreen screen(20);
    screen.Show(prompt);
    for (const char key : c.keys) screen.Show(editor.Feed(static_cast<unsigned char>(key)));
    EXPECT_EQ(editor.Line(), c.line);
    EXPECT_EQ(screen.Text(), prompt + c.line);
    const std::size_t at = prompt.size() + c.cursor;
    EXPECT_EQ(screen.row, at / 20);
    EXPECT_EQ(screen.column, at % 20);
    EXPECT_FALSE(screen.wrap_pending);
    // Enter leaves the cursor at the start of the row below the line.
    screen.Show(editor.Feed('\r'));
    EXPECT_EQ(screen.column, 0u);
    EXPECT_EQ(screen.row, (prompt.size() + c.line.size() - 1) / 20 + 1);
  }
}

TEST(LineEditor, ALineStopsAtItsLimit) {
  LineEditor editor;
  editor.SetLimit(4);
  editor.Begin();
  std::string echo;
  for (const char key : std::string("abcdef\r")) echo += editor.Feed(static_cast<unsigned char>(key));
  EXPECT_EQ(editor.Line(), "abcd");
  EXPECT_NE(echo.find('\a'), std::string::npos);
}

}  // namespace
}  // namespace pram
