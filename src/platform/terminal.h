// The console as the rest of the system sees it: bytes out in code page 437
// with CR LF line ends and three attributes, and one reader for command
// lines, value lines, keys and data lines. The rules for a terminal, a pipe
// and a file live here and nowhere else; backends only move raw bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/attribute.h"

namespace pram {

// What a line read is for: decides the length limit and what end of input means.
enum class LineKind {
  Command,  // the prompt: end of input is reported to the caller
  Value,    // a value request or READLN: end of input reads as an empty line
  Data,     // READINT's lines: kept whole, end of input reported, echoed whole
};

constexpr int kKeyEnter = 13;
constexpr int kKeyEscape = 27;
constexpr std::size_t kMaxTypedLine = 254;

// What a backend's ReadByte returns besides a byte.
constexpr int kEndOfInput = -1;
constexpr int kInterrupted = -2;  // Ctrl-C broke the read off

class Terminal {
 public:
  virtual ~Terminal() = default;

  // Output of the system's own bytes.
  void Write(std::string_view bytes);
  void Put(char byte);
  void LineEnd();
  void WriteNumber(int32_t value, int width);
  // A counter (T, Seq Time, Par Time) in full, in decimal.
  void WriteCount(uint64_t value);
  void SetAttribute(Attribute attribute);
  void ClearToEndOfLine();
  bool AtLineStart() const { return column_ == 0; }
  int Column() const { return column_; }

  // Input. ReadLine returns no value at end of input (Command, Data). A
  // line broken off by Ctrl-C is dropped: a typed line reads as empty, a
  // data line as none, with ReadWasInterrupted() true. A typed line longer
  // than kMaxTypedLine is refused whole with "Line too long: at most 254
  // characters.": a command line then reads as empty, a value line is
  // read again.
  std::optional<std::string> ReadLine(LineKind kind);
  bool ReadWasInterrupted() const { return interrupted_; }
  // One key: kKeyEscape for a lone ESC (and at end of input when input is
  // not a terminal), kKeyEnter for Enter, otherwise the key's first byte.
  int ReadKey();

  bool InputIsTerminal() const { return input_terminal_; }
  bool OutputIsTerminal() const { return output_terminal_; }
  void Flush();
  // The error (an errno value) of the first write the device refused (a
  // full disk, a closed pipe, an I/O error), 0 while none did; what is
  // written after it is dropped.
  int OutputError() const { return output_error_; }
  // The error of a read of standard input that failed (an I/O error, a
  // folder or a closed descriptor as input), 0 while none did: such input
  // ends as at its end, but it is no end.
  int InputError() const { return input_error_; }

  // While muted, output is dropped (the steps a history replays write
  // nothing again); the column and attribute stay as the screen has them.
  void SetMuted(bool muted) { muted_ = muted; }
  bool Muted() const { return muted_; }

  // pram --utf8: the code page's characters written in UTF-8 whatever the
  // output is (a pipe or a file too: a log that grep reads as text), and
  // the lines typed echoed as they came.
  void SetUtf8Output(bool on) { forced_utf8_ = on; }
  // pram --no-pager: long displays (the trace page) go on without waiting
  // for a key after each page.
  void SetPager(bool on) { pager_ = on; }
  bool Pager() const { return pager_; }

 protected:
  Terminal(bool output_terminal, bool input_terminal, bool utf8)
      : output_terminal_(output_terminal), input_terminal_(input_terminal), utf8_(utf8) {}

  // Backend: raw bytes to the device, and raw bytes from it.
  virtual void Emit(std::string_view raw) = 0;
  virtual void FlushDevice() {}
  // The next input byte, kEndOfInput, or kInterrupted.
  virtual int ReadByte() = 0;
  // A key read with echo and line editing off (used only when the input is a
  // terminal); returns the key as described for ReadKey.
  virtual int ReadRawKey() { return ReadByte() < 0 ? kKeyEscape : kKeyEnter; }
  // Told before a line is read, so a backend can show what is awaited.
  virtual void WillReadLine(LineKind) {}
  // For a backend whose device refused a write.
  void SetOutputError(int error) {
    if (output_error_ == 0) output_error_ = error;
  }
  void SetInputError(int error) {
    if (input_error_ == 0) input_error_ = error;
  }

 private:
  enum class RawRead { Line, End, Interrupted, TooLong };
  // Reads one line without echo.
  RawRead ReadRawLine(LineKind kind, std::string& line);
  // One line as ReadLine reads it; refused_ is set when it was too long
  // (and the message written).
  std::optional<std::string> ReadOneLine(LineKind kind);
  void Track(unsigned char byte);
  void EmitTranslated(unsigned char byte);

  bool output_terminal_;
  bool input_terminal_;
  bool utf8_;
  int column_ = 0;
  bool interrupted_ = false;
  bool muted_ = false;
  int output_error_ = 0;
  int input_error_ = 0;
  bool refused_ = false;
  bool forced_utf8_ = false;
  bool pager_ = true;
  Attribute attribute_ = Attribute::Normal;
  std::string pending_;
};

// The UTF-8 form of a code page 437 byte as a terminal should show it
// (control bytes as their glyphs, NUL as a blank).
std::string_view Cp437ToUtf8(unsigned char byte);
// The code page 437 byte that shows a Unicode character: printable ASCII as
// itself, the others by the code page's glyphs (control bytes included);
// nothing when the code page has no such character.
std::optional<unsigned char> Cp437FromUnicode(char32_t code_point);

}  // namespace pram
