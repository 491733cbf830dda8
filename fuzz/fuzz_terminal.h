// The console the fuzz targets run on: input bytes from the fuzzer's data,
// output counted and thrown away (a long session may write far more than a
// harness should keep; with PRAM_FUZZ_SHOW=1 in the environment it goes to
// standard error, to follow a replayed input), and the two ways a terminal
// delivers Ctrl-C. What a terminal would receive is checked: whatever the
// text, the only escape sequences are the console layer's own and no other
// control byte (nor, without UTF-8, any byte above 0x7E) reaches it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/interrupt.h"
#include "platform/terminal.h"

namespace pram::fuzz {

struct FuzzTerminalOptions {
  bool output_terminal = false;
  bool input_terminal = false;
  bool utf8 = false;
  // Ctrl-C typed while a line is read: this byte breaks the read off.
  int interrupt_byte = -1;
  // Ctrl-C pressed just after this byte is read (the byte itself is input),
  // so that it lands in the run that follows the read.
  int late_interrupt_byte = -1;
};

class FuzzTerminal final : public Terminal {
 public:
  explicit FuzzTerminal(std::string_view input, FuzzTerminalOptions options = {})
      : Terminal(options.output_terminal, options.input_terminal, options.utf8),
        input_(input),
        options_(options) {}

  uint64_t BytesWritten() {
    Flush();
    return written_;
  }

 protected:
  void Emit(std::string_view raw) override {
    written_ += raw.size();
    if (options_.output_terminal) CheckTerminalBytes(raw);
    if (Showing()) std::fwrite(raw.data(), 1, raw.size(), stderr);
  }
  int ReadByte() override {
    if (next_ >= input_.size()) return kEndOfInput;
    const int byte = static_cast<unsigned char>(input_[next_++]);
    if (byte == options_.interrupt_byte) {
      RequestInterrupt();
      return kInterrupted;
    }
    if (byte == options_.late_interrupt_byte) RequestInterrupt();
    return byte;
  }

 private:
  void CheckTerminalBytes(std::string_view raw) const {
    constexpr std::string_view kSequences[] = {"\x1b[0m", "\x1b[1m", "\x1b[30;47m", "\x1b[K"};
    for (std::size_t i = 0; i < raw.size(); ++i) {
      const auto byte = static_cast<unsigned char>(raw[i]);
      if (byte == 0x1b) {
        std::size_t length = 0;
        for (std::string_view sequence : kSequences) {
          if (raw.substr(i, sequence.size()) == sequence) length = sequence.size();
        }
        if (length == 0) std::abort();  // an escape the console layer did not write
        i += length - 1;
      } else if ((byte < 0x20 && byte != 7 && byte != 8 && byte != 9 && byte != 10 && byte != 13) ||
                 byte == 0x7f || (byte > 0x7e && !options_.utf8)) {
        std::abort();  // a control byte, or a byte the terminal cannot show
      }
    }
  }

  static bool Showing() {
    static const bool show = [] {
      const char* value = std::getenv("PRAM_FUZZ_SHOW");
      return value != nullptr && value[0] == '1';
    }();
    return show;
  }

  std::string_view input_;
  std::size_t next_ = 0;
  FuzzTerminalOptions options_;
  uint64_t written_ = 0;
};

}  // namespace pram::fuzz
