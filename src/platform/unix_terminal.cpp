// Standard input and output as the console: buffered writes, byte reads
// that tell a terminal's Ctrl-D (ends one read) from a pipe's end (final),
// a single-key read with echo and line editing off, and on a terminal the
// command line typed through the line editor (arrows, Home, End, the
// earlier lines); pipes and files are read byte for byte as they come.
#include "platform/unix_terminal.h"

#include "platform/console_terminal.h"

#include "platform/interrupt.h"
#include "platform/line_editor.h"
#include "platform/process_signals.h"

#include <langinfo.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <clocale>
#include <cstring>
#include <string>

namespace pram {

namespace {

// Whether descriptor takes a write within a second (a poll that a further
// signal breaks off counts as no).
bool WritableSoon(int descriptor) {
  struct pollfd out {descriptor, POLLOUT, 0};
  return ::poll(&out, 1, 1000) > 0 && (out.revents & POLLOUT) != 0;
}

// Set when the program goes on after a stop (Ctrl-Z, then fg): the shell
// had the terminal meanwhile and left it in its own modes.
volatile std::sig_atomic_t continued = 0;
extern "C" void OnContinue(int) { continued = 1; }

// While it lives, going on after a stop breaks off a wait for input
// (EINTR), so that the reader can take the terminal back.
class ContinueWatch {
 public:
  ContinueWatch() {
    struct sigaction on_continue {};
    on_continue.sa_handler = OnContinue;
    sigemptyset(&on_continue.sa_mask);
    continued = 0;
    ::sigaction(SIGCONT, &on_continue, &before_);
  }
  ~ContinueWatch() {
    ::sigaction(SIGCONT, &before_, nullptr);
    continued = 0;
  }
  ContinueWatch(const ContinueWatch&) = delete;
  ContinueWatch& operator=(const ContinueWatch&) = delete;
  // Whether the program went on after a stop since the last look.
  bool Continued() {
    if (continued == 0) return false;
    continued = 0;
    return true;
  }

 private:
  struct sigaction before_ {};
};

// The modes to give the terminal back should the program end while a
// reader has it in raw mode (a termination signal's handler calls
// RestoreModes, which only calls tcsetattr).
termios modes_to_restore{};
volatile std::sig_atomic_t in_raw_mode = 0;

extern "C" void RestoreModes() {
  if (in_raw_mode != 0) ::tcsetattr(STDIN_FILENO, TCSANOW, &modes_to_restore);
}

// Puts the terminal in raw (the given modes) until Leave, remembering
// saved for RestoreModes.
bool EnterRaw(const termios& saved, const termios& raw) {
  modes_to_restore = saved;
  in_raw_mode = 1;
  if (::tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0) return true;
  in_raw_mode = 0;
  return false;
}
void LeaveRaw(const termios& saved) {
  ::tcsetattr(STDIN_FILENO, TCSANOW, &saved);
  in_raw_mode = 0;
}

bool LocaleIsUtf8() {
  std::setlocale(LC_CTYPE, "");
  const char* codeset = nl_langinfo(CODESET);
  return codeset != nullptr &&
         (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
}

class UnixTerminal final : public Terminal {
 public:
  UnixTerminal(bool output_terminal, bool input_terminal, bool utf8)
      : Terminal(output_terminal, input_terminal, utf8) {}
  ~UnixTerminal() override { Flush(); }

 protected:
  void Emit(std::string_view raw) override {
    // What the screen line the cursor is on shows so far (the prompt, when
    // a line is read), to show it again after a stop.
    const std::size_t line_end = raw.find_last_of('\n');
    if (line_end != std::string_view::npos) {
      screen_line_.assign(raw.substr(line_end + 1));
    } else if (screen_line_.size() < 1024) {
      screen_line_.append(raw);
    }
    while (!raw.empty() && OutputError() == 0) {
      // Once a signal ends the program, what a reader does not take soon
      // (a stalled pipe, a terminal held by Ctrl-S) is dropped rather than
      // waited for: the program ends as the signal asks. Pieces of at most
      // PIPE_BUF then, which a pipe that polls writable takes at once.
      std::size_t most = raw.size();
      if (TerminationRequested()) {
        if (reader_stalled_ || !WritableSoon(STDOUT_FILENO)) {
          reader_stalled_ = true;
          return;
        }
        most = std::min<std::size_t>(most, PIPE_BUF);
      }
      const ssize_t n = ::write(STDOUT_FILENO, raw.data(), most);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        // Output is gone (a full disk, a closed pipe): nothing more can be
        // shown; the run in progress stops and the session ends with it.
        SetOutputError(n < 0 ? errno : EIO);
        RequestInterrupt();
        return;
      }
      raw.remove_prefix(static_cast<std::size_t>(n));
    }
  }

  // A command line on a terminal is typed through the editor, unless a
  // line typed ahead (during a run, shown by the terminal already) waits.
  void WillReadLine(LineKind kind) override {
    if (kind == LineKind::Command && InputIsTerminal() && OutputIsTerminal() && next_ >= filled_) EditLine();
  }

  // A byte that came while the editor had the echo off, after the line it
  // finished (lines pasted at once): shown as it is read, as the terminal
  // would have shown it, so that each line stands after its own prompt.
  bool TakeUnechoed(unsigned char& byte) {
    if (unechoed_next_ >= unechoed_.size()) return false;
    byte = static_cast<unsigned char>(unechoed_[unechoed_next_++]);
    if (unechoed_next_ == unechoed_.size()) {
      unechoed_.clear();
      unechoed_next_ = 0;
    }
    return true;
  }

  int ReadByte() override {
    // The program is to end: nothing more is read, not even what waits.
    if (TerminationRequested()) return kInterrupted;
    if (edited_end_) {
      edited_end_ = false;
      return kEndOfInput;
    }
    if (edited_interrupted_) {
      edited_interrupted_ = false;
      return kInterrupted;
    }
    if (edited_next_ < edited_.size()) return static_cast<unsigned char>(edited_[edited_next_++]);
    if (unsigned char byte = 0; TakeUnechoed(byte)) {
      const char shown = static_cast<char>(byte);
      Emit(byte == '\n' ? std::string_view("\r\n") : std::string_view(&shown, 1));
      return byte;
    }
    if (next_ < filled_) return static_cast<unsigned char>(buffer_[next_++]);
    if (ended_) return -1;
    for (;;) {
      const ssize_t n = ReadInput(buffer_, sizeof buffer_);
      if (n > 0) {
        filled_ = static_cast<std::size_t>(n);
        next_ = 1;
        return static_cast<unsigned char>(buffer_[0]);
      }
      if (n < 0 && errno == EINTR) {
        if (InterruptRequested()) return kInterrupted;
        continue;
      }
      // A read that failed ends the input for good, and is said at the end.
      if (n < 0) {
        SetInputError(errno);
        ended_ = true;
        return -1;
      }
      // On a terminal Ctrl-D ends only this read; elsewhere the end is final.
      if (!InputIsTerminal()) ended_ = true;
      return -1;
    }
  }

  int ReadRawKey() override {
    if (TerminationRequested()) return kKeyEscape;
    if (unsigned char byte = 0; TakeUnechoed(byte)) return byte == '\n' ? kKeyEnter : byte;
    if (next_ < filled_) {  // a key typed ahead of the pause
      const int byte = static_cast<unsigned char>(buffer_[next_++]);
      return byte == '\n' ? kKeyEnter : byte;
    }
    termios saved{};
    if (::tcgetattr(STDIN_FILENO, &saved) != 0) return ReadByte() < 0 ? kKeyEscape : kKeyEnter;
    termios raw = saved;
    raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    EnterRaw(saved, raw);
    unsigned char first = 0;
    int key = kKeyEscape;
    ContinueWatch watch;
    for (;;) {
      const ssize_t n = ReadInput(&first, 1);
      if (n == 1) {
        key = first == '\n' ? kKeyEnter : first;
        break;
      }
      if (n < 0 && errno == EINTR && !InterruptRequested()) {
        if (watch.Continued()) ::tcsetattr(STDIN_FILENO, TCSANOW, &raw);  // the terminal back after a stop
        continue;
      }
      break;  // end of input or Ctrl-C: counts as ESC
    }
    // The bytes a key sends together (an escape sequence, a UTF-8 character)
    // arrive at once: drain them, so only a lone ESC reads as ESC.
    bool more = false;
    pollfd pending{STDIN_FILENO, POLLIN, 0};
    while (::poll(&pending, 1, first == 0x1b ? 30 : 5) > 0 && (pending.revents & POLLIN)) {
      unsigned char extra;
      if (::read(STDIN_FILENO, &extra, 1) != 1) break;
      more = true;
    }
    LeaveRaw(saved);
    if (key == kKeyEscape && more) key = '[';
    return key;
  }

  void EditLine() {
    pollfd ready{STDIN_FILENO, POLLIN, 0};
    // A whole line typed ahead while the terminal echoed: read as it is.
    if (unechoed_.empty() && ::poll(&ready, 1, 0) > 0) return;
    termios saved{};
    if (::tcgetattr(STDIN_FILENO, &saved) != 0) return;
    termios raw = saved;
    raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));  // Ctrl-C still signals
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    if (!EnterRaw(saved, raw)) return;
    // The bytes typed before the editor took the terminal, which the
    // terminal echoed itself, counted before the prompt shows; whatever
    // comes later the editor echoes.
    int typed_ahead = 0;
    if (::ioctl(STDIN_FILENO, FIONREAD, &typed_ahead) != 0) typed_ahead = 0;
    // Where the line starts on the screen and how wide the screen is, so
    // that a line longer than a row is edited on the rows it takes.
    winsize size{};
    const std::size_t width = ::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 ? size.ws_col : 0;
    editor_.Begin(static_cast<std::size_t>(Column()), width);
    Flush();  // the prompt, once what is typed after it goes to the editor
    // A stop while the line is typed: when the program goes on, the
    // terminal is taken back and the prompt and the line shown again.
    const std::string prompt = screen_line_;
    ContinueWatch watch;
    edited_.clear();
    edited_next_ = 0;
    unsigned char byte = 0;
    while (editor_.state() == LineEditor::State::Editing && TakeUnechoed(byte)) Emit(editor_.Feed(byte));
    for (; editor_.state() == LineEditor::State::Editing && typed_ahead > 0 && ::read(STDIN_FILENO, &byte, 1) == 1;
         --typed_ahead) {
      editor_.Feed(byte);  // shown by the terminal already
    }
    while (editor_.state() == LineEditor::State::Editing) {
      const ssize_t n = ReadInput(&byte, 1);
      const int error = errno;
      if (watch.Continued()) {
        ::tcsetattr(STDIN_FILENO, TCSANOW, &raw);
        Emit("\r\n" + prompt + editor_.Redraw());
      }
      if (n == 1) {
        Emit(editor_.Feed(byte));
        continue;
      }
      if (n < 0 && error == EINTR) {
        if (!InterruptRequested()) continue;
        // after the line, as the terminal shows it (a termination shows nothing)
        if (!TerminationRequested()) Emit(editor_.ToEnd() + "^C");
        edited_interrupted_ = true;
      } else {
        edited_end_ = true;  // the terminal is gone
      }
      break;
    }
    // What came after the line while the echo was off (the rest of a
    // paste) waits to be shown as it is read; the terminal echoes what
    // comes from now on itself. (Behind bytes typed ahead, which the
    // terminal showed, it stays where it is.)
    int unechoed = 0;
    if (typed_ahead == 0 && ::ioctl(STDIN_FILENO, FIONREAD, &unechoed) == 0 && unechoed > 0) {
      std::string rest(static_cast<std::size_t>(unechoed), '\0');
      const ssize_t n = ::read(STDIN_FILENO, rest.data(), rest.size());
      if (n > 0) unechoed_.append(rest.data(), static_cast<std::size_t>(n));
    }
    LeaveRaw(saved);
    if (editor_.state() == LineEditor::State::Done) {
      edited_ = editor_.Line() + "\n";
      editor_.Remember(editor_.Line());
    } else if (editor_.state() == LineEditor::State::EndOfInput) {
      edited_end_ = true;
    }
  }

 private:
  // One read of standard input that waits for it. On a terminal a Ctrl-C
  // (or going on after a stop, while a ContinueWatch lives) breaks the wait
  // off (-1, EINTR) however close before the read it comes: SIGINT and
  // SIGCONT are held back up to the wait and let in only during it (ppoll),
  // so neither can land between the caller's last look and the read and
  // leave the read waiting on; one that came earlier is seen by its flag.
  // A termination signal (SIGTERM, SIGHUP, SIGQUIT) is held back the same
  // way, whatever the input is.
  ssize_t ReadInput(void* buffer, std::size_t size) {
    sigset_t held;
    sigset_t before;
    sigemptyset(&held);
    for (const int signal : {SIGINT, SIGCONT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&held, signal);
    if (::pthread_sigmask(SIG_BLOCK, &held, &before) != 0) return ::read(STDIN_FILENO, buffer, size);
    ssize_t n = -1;
    int error = EINTR;
    if (!InterruptRequested() && !TerminationRequested() && continued == 0) {
      sigset_t waiting = before;
      for (const int signal : {SIGINT, SIGCONT, SIGTERM, SIGHUP, SIGQUIT}) sigdelset(&waiting, signal);
      pollfd ready{STDIN_FILENO, POLLIN, 0};
      if (::ppoll(&ready, 1, nullptr, &waiting) >= 0) n = ::read(STDIN_FILENO, buffer, size);
      error = errno;
    }
    ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
    errno = error;
    return n;
  }

  LineEditor editor_;
  std::string screen_line_;  // the bytes shown since the last line end
  bool reader_stalled_ = false;  // ending, and the reader took nothing for a second
  std::string edited_;  // the line the editor finished, with its line end
  std::size_t edited_next_ = 0;
  std::string unechoed_;  // bytes read while the echo was off, not shown yet
  std::size_t unechoed_next_ = 0;
  bool edited_end_ = false;          // Ctrl-D on an empty line: one end of input
  bool edited_interrupted_ = false;  // Ctrl-C while editing
  char buffer_[4096];
  std::size_t filled_ = 0;
  std::size_t next_ = 0;
  bool ended_ = false;
};

}  // namespace

std::unique_ptr<Terminal> OpenUnixTerminal() {
  const bool output_terminal = ::isatty(STDOUT_FILENO) == 1;
  const bool input_terminal = ::isatty(STDIN_FILENO) == 1;
  const bool utf8 = output_terminal && LocaleIsUtf8();
  if (input_terminal) CatchInterrupts();
  CatchTerminationSignals();
  SetTerminalRestore(RestoreModes);
  IgnoreFileSizeSignal();
  return std::make_unique<UnixTerminal>(output_terminal, input_terminal, utf8);
}

std::unique_ptr<Terminal> OpenConsoleTerminal() { return OpenUnixTerminal(); }

}  // namespace pram
