// The command line's editor on a terminal: what a key does to the line
// being typed and what it shows. Left, Right, Home, End (and Ctrl-A,
// Ctrl-E) move the cursor; Backspace, Delete and Ctrl-U take characters
// back; Up and Down recall the earlier lines; Enter ends the line, Ctrl-D
// on an empty line ends the input. The bytes of the line are kept as typed
// (UTF-8 characters whole); the cursor moves by characters. Used only when
// both input and output are terminals: pipes and files are read as they are.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace pram {

class LineEditor {
 public:
  enum class State { Editing, Done, EndOfInput };

  // Starts a new line (the history stays). start_column: the columns the
  // prompt takes before it on its screen line; width: the terminal's
  // columns, where a line longer than the row goes on below (0: unknown,
  // the line is taken to fit).
  void Begin(std::size_t start_column = 0, std::size_t width = 0);
  // One input byte; returns what the screen must show for it.
  std::string Feed(unsigned char byte);
  State state() const { return state_; }
  // The line so far (complete once state() is Done).
  const std::string& Line() const { return line_; }
  // Keeps a finished line for Up (empty lines and repeats are not kept).
  void Remember(std::string_view line);
  // A line that may not grow past this many bytes.
  void SetLimit(std::size_t bytes) { limit_ = bytes; }
  // What moves the cursor to the end of the line (before Ctrl-C's mark).
  std::string ToEnd() { return Replace(line_, line_.size()); }
  // The whole line again, the cursor back where it is, for a screen where
  // the line begins anew after the prompt (when the program goes on after
  // a stop).
  std::string Redraw() const;

 private:
  std::string Key(char final, int number);  // an escape sequence's key
  // Replaces the line by text with the cursor at byte cursor, and what
  // redraws the screen from the old line to it.
  std::string Replace(std::string text, std::size_t cursor);
  // What moves the cursor from one column of the line to another, from
  // row to row where the line wraps.
  std::string MoveCursor(std::size_t from, std::size_t to) const;
  std::size_t Before(std::size_t at) const;  // the start of the character before at
  std::size_t After(std::size_t at) const;   // the end of the character at at
  std::string Insert(char byte);

  std::string line_;
  std::size_t cursor_ = 0;  // bytes of line_ before the cursor
  State state_ = State::Editing;
  std::string escape_;   // an escape sequence being read
  std::string partial_;  // the first bytes of a UTF-8 character
  std::vector<std::string> history_;
  std::size_t recalled_ = 0;  // index into history_; history_.size(): the line being typed
  std::string draft_;         // the line being typed while Up shows older ones
  std::size_t limit_ = 254;
  std::size_t start_column_ = 0;
  std::size_t width_ = 0;
};

}  // namespace pram
