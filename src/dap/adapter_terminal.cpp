/*
 * Sorts what is written into program output and console notes, and serves reads from a queue of
 * lines. Emit follows the escape sequences, which may be split between calls, and passes plain
 * text to Add; TakeOutput flushes and hands the pieces over.
 */
#include "dap/adapter_terminal.h"

namespace pram::dap {

std::vector<AdapterTerminal::Piece> AdapterTerminal::TakeOutput() {
  Flush();
  std::vector<Piece> pieces;
  pieces.swap(pieces_);
  return pieces;
}

void AdapterTerminal::QueueLine(std::string_view line) {
  // Everything was read, so the string is emptied and does not grow with each command.
  if (next_ == input_.size()) {
    input_.clear();
    next_ = 0;
  }
  input_.append(line);
  input_.push_back('\n');
}

bool AdapterTerminal::SkipEmptyLines() {
  while (next_ < input_.size() && input_[next_] == '\n') ++next_;
  return next_ < input_.size();
}

int AdapterTerminal::ReadByte() {
  if (next_ >= input_.size()) return kEndOfInput;
  // Through unsigned char, a byte such as 0xE9 reads as 233 and not as a negative number.
  return static_cast<unsigned char>(input_[next_++]);
}

void AdapterTerminal::Add(bool program, std::string_view text) {
  if (text.empty()) return;
  if (pieces_.empty() || pieces_.back().program != program) pieces_.push_back({program, {}});
  pieces_.back().text.append(text);
}

// The terminal writes its attributes as escape sequences: the
// input/output attribute (30;47) marks the program's output, any other
// ends it; clearing to the line's end means nothing here.
void AdapterTerminal::Emit(std::string_view raw) {
  std::size_t plain = 0;
  for (std::size_t k = 0; k < raw.size(); ++k) {
    const char c = raw[k];
    if (!escape_.empty()) {
      escape_.push_back(c);
      // A letter ends a sequence; the length limit keeps an unfinished one from swallowing all
      // later text.
      if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || escape_.size() > 16) {
        if (escape_ == "\x1b[30;47m") {
          program_ = true;
        } else if (escape_.back() == 'm') {
          program_ = false;
        }
        escape_.clear();
      }
      plain = k + 1;
      continue;
    }
    if (c == '\x1b' || c == '\r') {
      Add(program_, raw.substr(plain, k - plain));
      if (c == '\x1b') escape_.push_back(c);
      plain = k + 1;
    }
  }
  Add(program_, raw.substr(plain));
}

}  // namespace pram::dap
