// The console on a WebAssembly host: bytes go out and come in through the
// host's functions; Stop and Ctrl-C from the page reach a run through the
// interrupt poll and a waiting read through the read's result.
#include "platform/web_terminal.h"

#include "platform/console_terminal.h"

#include "platform/interrupt.h"
#include "platform/web_host.h"

namespace pram {

namespace {

constexpr int kHostInterrupted = -2;

class WebTerminal final : public Terminal {
 public:
  WebTerminal(bool output_terminal, bool input_terminal, bool utf8)
      : Terminal(output_terminal, input_terminal, utf8) {}
  ~WebTerminal() override { Flush(); }

 protected:
  void Emit(std::string_view raw) override { pram_host_write(raw.data(), raw.size()); }

  void WillReadLine(LineKind kind) override {
    Flush();  // what the user answers follows what was shown
    pram_host_will_read(kind == LineKind::Command ? 1 : kind == LineKind::Value ? 2 : 3);
  }

  int ReadByte() override {
    if (next_ < filled_) return static_cast<unsigned char>(buffer_[next_++]);
    if (ended_) return kEndOfInput;
    const int n = pram_host_read(buffer_, sizeof buffer_);
    if (n == kHostInterrupted) {
      RequestInterrupt();  // as the terminal's Ctrl-C does
      return kInterrupted;
    }
    if (n <= 0) {
      // A terminal's Ctrl-D ends only this read; a pipe's end is final.
      if (!InputIsTerminal()) ended_ = true;
      return kEndOfInput;
    }
    filled_ = static_cast<std::size_t>(n);
    next_ = 1;
    return static_cast<unsigned char>(buffer_[0]);
  }

  int ReadRawKey() override {
    if (next_ < filled_) {  // a key typed ahead of the pause
      const int byte = static_cast<unsigned char>(buffer_[next_++]);
      return byte == '\n' ? kKeyEnter : byte;
    }
    Flush();
    pram_host_will_read(4);
    char key[16];
    const int n = pram_host_read_key(key, sizeof key);
    if (n == kHostInterrupted) RequestInterrupt();
    if (n <= 0) return kKeyEscape;  // end of input or Ctrl-C: counts as ESC
    const int first = static_cast<unsigned char>(key[0]);
    if (first == 3) {  // Ctrl-C read as a key: stops as it does on a terminal
      RequestInterrupt();
      return kKeyEscape;
    }
    if (first == '\n' || first == '\r') return kKeyEnter;
    // An escape sequence (an arrow key) is not a lone ESC.
    if (first == kKeyEscape && n > 1) return '[';
    return first;
  }

 private:
  char buffer_[4096];
  std::size_t filled_ = 0;
  std::size_t next_ = 0;
  bool ended_ = false;
};

void PollHost() {
  if (pram_host_poll() != 0) RequestInterrupt();
}

}  // namespace

std::unique_ptr<Terminal> OpenWebTerminal() {
  const bool output_terminal = pram_host_output_is_terminal() != 0;
  const bool input_terminal = pram_host_input_is_terminal() != 0;
  const bool utf8 = output_terminal && pram_host_utf8() != 0;
  if (pram_host_can_stop() != 0) SetInterruptPoll(PollHost);
  return std::make_unique<WebTerminal>(output_terminal, input_terminal, utf8);
}

std::unique_ptr<Terminal> OpenConsoleTerminal() { return OpenWebTerminal(); }

}  // namespace pram
