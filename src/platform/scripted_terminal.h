// An in-memory console: scripted input bytes in, output bytes collected.
// Tests and fuzz targets run the whole console through it.
#pragma once

#include <cstdint>
#include <string>

#include "platform/interrupt.h"
#include "platform/terminal.h"

namespace pram {

struct ScriptedOptions {
  bool output_terminal = false;
  bool input_terminal = false;
  bool utf8 = false;
  // Ctrl-C as a terminal delivers it: this input byte breaks the read off.
  int interrupt_byte = -1;
  // Ctrl-C pressed while the program runs, once this many bytes are read.
  std::size_t interrupt_after = SIZE_MAX;
};

class ScriptedTerminal final : public Terminal {
 public:
  explicit ScriptedTerminal(std::string input, ScriptedOptions options = {})
      : Terminal(options.output_terminal, options.input_terminal, options.utf8),
        input_(std::move(input)),
        interrupt_byte_(options.interrupt_byte),
        interrupt_after_(options.interrupt_after) {}

  // Everything written so far, as the device received it.
  const std::string& Output() {
    Flush();
    return output_;
  }
  bool InputUsedUp() const { return next_ >= input_.size(); }

 protected:
  void Emit(std::string_view raw) override { output_.append(raw); }
  int ReadByte() override {
    if (next_ >= input_.size()) return kEndOfInput;
    const int byte = static_cast<unsigned char>(input_[next_++]);
    if (next_ == interrupt_after_) RequestInterrupt();
    if (byte == interrupt_byte_) {
      RequestInterrupt();
      return kInterrupted;
    }
    return byte;
  }

 private:
  std::string input_;
  std::size_t next_ = 0;
  int interrupt_byte_;
  std::size_t interrupt_after_;
  std::string output_;
};

}  // namespace pram
