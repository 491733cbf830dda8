// An in-memory console: scripted input bytes in, output bytes collected.
// Tests and fuzz targets run the whole console through it.
#pragma once

#include <string>

#include "platform/terminal.h"

namespace pram {

struct ScriptedOptions {
  bool output_terminal = false;
  bool input_terminal = false;
  bool utf8 = false;
};

class ScriptedTerminal final : public Terminal {
 public:
  explicit ScriptedTerminal(std::string input, ScriptedOptions options = {})
      : Terminal(options.output_terminal, options.input_terminal, options.utf8),
        input_(std::move(input)) {}

  // Everything written so far, as the device received it.
  const std::string& Output() {
    Flush();
    return output_;
  }
  bool InputUsedUp() const { return next_ >= input_.size(); }

 protected:
  void Emit(std::string_view raw) override { output_.append(raw); }
  int ReadByte() override {
    if (next_ >= input_.size()) return -1;
    return static_cast<unsigned char>(input_[next_++]);
  }

 private:
  std::string input_;
  std::size_t next_ = 0;
  std::string output_;
};

}  // namespace pram
