// The line editor: each key changes the line and the cursor, and the
// screen is brought from the old line to the new one by moving the cursor
// to the first character that changed, writing the rest of the line and
// blanking what the old line had beyond it. Where the terminal's width is
// known, a column of the line is a row and a column of the screen: the
// cursor moves up and down between the rows a long line takes.
#include "platform/line_editor.h"

#include <algorithm>
#include <cstdlib>

namespace pram {

namespace {

bool Continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0u) == 0x80u; }

// Screen columns: one per character.
std::size_t Columns(std::string_view text) {
  return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) { return !Continuation(c); }));
}

std::string Move(std::size_t from, std::size_t to) {
  if (to < from) return "\x1b[" + std::to_string(from - to) + "D";
  if (to > from) return "\x1b[" + std::to_string(to - from) + "C";
  return {};
}

// The bytes of the UTF-8 character a lead byte begins.
std::size_t Utf8Length(unsigned char lead) {
  if (lead >> 5 == 0x6u) return 2;
  if (lead >> 4 == 0xEu) return 3;
  if (lead >> 3 == 0x1Eu) return 4;
  return 1;
}

}  // namespace

void LineEditor::Begin(std::size_t start_column, std::size_t width) {
  start_column_ = start_column;
  width_ = width;
  line_.clear();
  cursor_ = 0;
  state_ = State::Editing;
  escape_.clear();
  partial_.clear();
  recalled_ = history_.size();
  draft_.clear();
}

void LineEditor::Remember(std::string_view line) {
  if (line.empty() || (!history_.empty() && history_.back() == line)) return;
  history_.emplace_back(line);
}

std::string LineEditor::MoveCursor(std::size_t from, std::size_t to) const {
  if (width_ == 0) return Move(from, to);
  const std::size_t from_row = (start_column_ + from) / width_;
  const std::size_t to_row = (start_column_ + to) / width_;
  std::string out;
  if (to_row < from_row) out = "\x1b[" + std::to_string(from_row - to_row) + "A";
  if (to_row > from_row) out = "\x1b[" + std::to_string(to_row - from_row) + "B";
  return out + Move((start_column_ + from) % width_, (start_column_ + to) % width_);
}

std::string LineEditor::Redraw() const {
  const std::size_t columns = Columns(line_);
  std::string out = line_;
  if (width_ > 0 && !line_.empty() && (start_column_ + columns) % width_ == 0) out += "\r\n";
  return out + MoveCursor(columns, Columns(std::string_view(line_).substr(0, cursor_)));
}

std::size_t LineEditor::Before(std::size_t at) const {
  if (at == 0) return 0;
  --at;
  while (at > 0 && Continuation(line_[at])) --at;
  return at;
}

std::size_t LineEditor::After(std::size_t at) const {
  if (at >= line_.size()) return line_.size();
  ++at;
  while (at < line_.size() && Continuation(line_[at])) ++at;
  return at;
}

std::string LineEditor::Replace(std::string text, std::size_t cursor) {
  if (text == line_) {
    const std::string out = MoveCursor(Columns(std::string_view(line_).substr(0, cursor_)),
                                       Columns(std::string_view(line_).substr(0, cursor)));
    cursor_ = cursor;
    return out;
  }
  std::size_t same = 0;
  while (same < line_.size() && same < text.size() && line_[same] == text[same]) ++same;
  while (same > 0 && ((same < line_.size() && Continuation(line_[same])) ||
                      (same < text.size() && Continuation(text[same])))) {
    --same;
  }
  const std::size_t from = std::min(same, cursor_);
  std::string out = MoveCursor(Columns(std::string_view(line_).substr(0, cursor_)),
                               Columns(std::string_view(line_).substr(0, from)));
  out += std::string_view(text).substr(from);
  const std::size_t old_columns = Columns(line_);
  const std::size_t new_columns = Columns(text);
  const std::size_t blanks = old_columns > new_columns ? old_columns - new_columns : 0;
  out.append(blanks, ' ');
  // Writing up to a row's last column leaves a terminal's cursor on that
  // column until the next character: a line end takes it to the next row,
  // where the column after the written ones is.
  if (width_ > 0 && (start_column_ + new_columns + blanks) % width_ == 0) out += "\r\n";
  out += MoveCursor(new_columns + blanks, Columns(std::string_view(text).substr(0, cursor)));
  line_ = std::move(text);
  cursor_ = cursor;
  return out;
}

std::string LineEditor::Insert(char byte) {
  // A character of several bytes goes in (and is shown) once it is whole.
  if (Continuation(byte) && !partial_.empty()) {
    partial_.push_back(byte);
  } else {
    partial_.assign(1, byte);
  }
  if (partial_.size() < Utf8Length(static_cast<unsigned char>(partial_[0])) && !Continuation(partial_[0])) return {};
  std::string character;
  character.swap(partial_);
  if (line_.size() + character.size() > limit_) return "\a";
  std::string text = line_;
  text.insert(cursor_, character);
  return Replace(std::move(text), cursor_ + character.size());
}

std::string LineEditor::Key(char final, int number) {
  switch (final) {
    case 'A':
    case 'B': {  // Up, Down: the earlier lines
      if (history_.empty()) return {};
      if (recalled_ == history_.size()) draft_ = line_;
      std::size_t index = recalled_;
      if (final == 'A' && index > 0) --index;
      if (final == 'B' && index < history_.size()) ++index;
      if (index == recalled_) return {};
      recalled_ = index;
      std::string text = index == history_.size() ? draft_ : history_[index];
      const std::size_t end = text.size();
      return Replace(std::move(text), end);
    }
    case 'C': return Replace(line_, After(cursor_));
    case 'D': return Replace(line_, Before(cursor_));
    case 'H': return Replace(line_, 0);
    case 'F': return Replace(line_, line_.size());
    case '~':
      if (number == 1 || number == 7) return Replace(line_, 0);
      if (number == 4 || number == 8) return Replace(line_, line_.size());
      if (number == 3 && cursor_ < line_.size()) {  // Delete: the character under the cursor
        std::string text = line_;
        text.erase(cursor_, After(cursor_) - cursor_);
        return Replace(std::move(text), cursor_);
      }
      return {};
    default: return {};
  }
}

std::string LineEditor::Feed(unsigned char byte) {
  if (state_ != State::Editing) return {};
  if (!escape_.empty()) {  // ESC [ parameters final, or ESC O final
    escape_.push_back(static_cast<char>(byte));
    if (escape_.size() == 2) {
      if (byte != '[' && byte != 'O') escape_.clear();  // ESC and a key: nothing
      return {};
    }
    if (escape_[1] == 'O' || (byte >= 0x40 && byte <= 0x7E)) {
      const int number = escape_[1] == '[' ? std::atoi(escape_.c_str() + 2) : 0;
      escape_.clear();
      return Key(static_cast<char>(byte), number);
    }
    if (escape_.size() > 16) escape_.clear();
    return {};
  }
  switch (byte) {
    case 0x1B:
      escape_.assign(1, '\x1b');  // not = "\x1b": GCC 12 warns falsely (-Wrestrict)
      return {};
    case '\r':
    case '\n': {
      state_ = State::Done;
      // A line that fills its last row exactly has the cursor at the start
      // of the row below already.
      const bool at_row_start = width_ > 0 && (start_column_ + Columns(line_)) % width_ == 0 && !line_.empty();
      return Replace(line_, line_.size()) + (at_row_start ? "" : "\r\n");
    }
    case 0x7F:
    case 0x08: {
      if (cursor_ == 0) return {};
      const std::size_t start = Before(cursor_);
      std::string text = line_;
      text.erase(start, cursor_ - start);
      return Replace(std::move(text), start);
    }
    case 0x15: return Replace("", 0);                          // Ctrl-U
    case 0x01: return Replace(line_, 0);                       // Ctrl-A
    case 0x05: return Replace(line_, line_.size());            // Ctrl-E
    case 0x04:                                                 // Ctrl-D
      if (line_.empty()) {
        state_ = State::EndOfInput;
        return {};
      }
      return Key('~', 3);
    default:
      if (byte >= 0x20 && byte != 0x7F) return Insert(static_cast<char>(byte));
      return {};  // other control keys (Tab among them) do nothing on a command line
  }
}

}  // namespace pram
