// The console's terminal as the debug adapter gives it: what the session
// writes is collected for output events, split into the program's own
// output (written in the input/output attribute) and the console's notes;
// code page 437 becomes UTF-8 and CR LF a line feed. Its input is what the
// adapter queues (a command line for the console); past that, input has
// ended, so a READLN reads an empty line.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/terminal.h"

namespace pram::dap {

class AdapterTerminal final : public Terminal {
 public:
  // No pause after a page (pram --no-pager): the debug console has no key to press.
  AdapterTerminal() : Terminal(/*output_terminal=*/true, /*input_terminal=*/false, /*utf8=*/true) { SetPager(false); }

  struct Piece {
    bool program = false;  // the program's output, else the console's
    std::string text;
  };
  // What was written since the last call, in order, neighbours of one kind joined.
  std::vector<Piece> TakeOutput();

  // Input the next reads take, a line end after it.
  void QueueLine(std::string_view line);
  // Passes over the empty lines queued; whether any other input is left.
  bool SkipEmptyLines();
  // Forgets the input not read.
  void DropInput() {
    input_.clear();
    next_ = 0;
  }

 protected:
  void Emit(std::string_view raw) override;
  int ReadByte() override;

 private:
  void Add(bool program, std::string_view text);

  std::vector<Piece> pieces_;
  bool program_ = false;  // inside the input/output attribute
  std::string escape_;    // an escape sequence not yet ended
  std::string input_;
  std::size_t next_ = 0;
};

}  // namespace pram::dap
