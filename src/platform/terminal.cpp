// The console rules: translation for a terminal, attributes as escape
// sequences only on a terminal, the cursor column, echo, line limits and end
// of input.
#include "platform/terminal.h"

#include <array>
#include <charconv>
#include <cstdint>
#include <string>

namespace pram {

namespace {

// Unicode code points of the 256 code page 437 characters, control glyphs included.
constexpr std::array<char16_t, 256> kCp437 = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
    0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027,
    0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,
    0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F,
    0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057,
    0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067,
    0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302,
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// Built at compile time from kCp437. Every code point there fits in 16 bits, so three bytes are
// enough for any character. The rows carry no terminator of their own, so a reader must take the
// length along with the bytes.
struct Utf8Table {
  std::array<std::array<char, 4>, 256> bytes{};
  std::array<unsigned char, 256> length{};
  constexpr Utf8Table() {
    for (int i = 0; i < 256; ++i) {
      const unsigned cp = kCp437[i];
      if (cp < 0x80) {
        bytes[i][0] = static_cast<char>(cp);
        length[i] = 1;
      } else if (cp < 0x800) {
        // Two-byte form: byte 0x82 is U+00E9, which gives 0xC0 | 3 = C3 and 0x80 | 0x29 = A9.
        bytes[i][0] = static_cast<char>(0xC0 | (cp >> 6));
        bytes[i][1] = static_cast<char>(0x80 | (cp & 0x3F));
        length[i] = 2;
      } else {
        // Three-byte form: byte 0xDB is U+2588, which gives E2 96 88.
        bytes[i][0] = static_cast<char>(0xE0 | (cp >> 12));
        bytes[i][1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        bytes[i][2] = static_cast<char>(0x80 | (cp & 0x3F));
        length[i] = 3;
      }
    }
  }
};
constexpr Utf8Table kUtf8;

// Bytes a terminal receives unchanged: printable ASCII and the five controls.
bool PassesThrough(unsigned char byte) {
  // ESC and DEL are not let through, so written bytes cannot start an escape sequence on a
  // terminal; the class appends its own sequences to pending_ directly.
  return (byte >= 0x20 && byte <= 0x7E) || byte == 7 || byte == 8 || byte == 9 || byte == 10 ||
         byte == 13;
}

}  // namespace

// The view points into the static table, so it stays valid for the whole run.
std::string_view Cp437ToUtf8(unsigned char byte) {
  return {kUtf8.bytes[byte].data(), kUtf8.length[byte]};
}

std::optional<unsigned char> Cp437FromUnicode(char32_t code_point) {
  if (code_point >= 0x20 && code_point < 0x7F) return static_cast<unsigned char>(code_point);
  for (int byte = 1; byte < 256; ++byte) {
    if (byte >= 0x20 && byte < 0x7F) continue;
    if (kCp437[static_cast<std::size_t>(byte)] == code_point) return static_cast<unsigned char>(byte);
  }
  return std::nullopt;
}

// Counts the byte as written, before translation, so a glyph sent as three UTF-8 bytes still moves
// the column by one. A backspace at column 0 leaves it there.
void Terminal::Track(unsigned char byte) {
  switch (byte) {
    case '\r':
    case '\n': column_ = 0; break;
    case '\b': if (column_ > 0) --column_; break;
    case '\a': break;
    default: ++column_; break;
  }
}

void Terminal::EmitTranslated(unsigned char byte) {
  if ((!output_terminal_ && !forced_utf8_) || PassesThrough(byte)) {
    pending_.push_back(static_cast<char>(byte));
  } else if (utf8_ || forced_utf8_) {
    pending_.append(Cp437ToUtf8(byte));
  } else {
    pending_.push_back('?');
  }
}

void Terminal::Write(std::string_view bytes) {
  if (muted_ || output_error_ != 0) return;
  const std::size_t n = bytes.size();
  for (std::size_t i = 0; i < n;) {
    // A run of printable ASCII passes through as it is, each byte a column.
    std::size_t j = i;
    while (j < n && static_cast<unsigned char>(bytes[j]) >= 0x20 && static_cast<unsigned char>(bytes[j]) <= 0x7E) ++j;
    if (j > i) {
      pending_.append(bytes.data() + i, j - i);
      column_ += static_cast<int>(j - i);
      i = j;
      continue;
    }
    const auto byte = static_cast<unsigned char>(bytes[i++]);
    EmitTranslated(byte);
    Track(byte);
  }
  if (pending_.size() >= 8192) Flush();
}

void Terminal::Put(char byte) { Write(std::string_view(&byte, 1)); }

void Terminal::LineEnd() { Write("\r\n"); }

// Pads on the left and never cuts: -42 in width 6 gets three blanks, while a number wider than the
// field is written whole.
void Terminal::WriteNumber(int32_t value, int width) {
  char digits[16];
  const auto result = std::to_chars(digits, digits + sizeof digits, value);
  const int length = static_cast<int>(result.ptr - digits);
  if (width > length) Write(std::string(static_cast<std::size_t>(width - length), ' '));
  Write(std::string_view(digits, static_cast<std::size_t>(length)));
}

void Terminal::WriteCount(uint64_t value) {
  char digits[24];
  const auto result = std::to_chars(digits, digits + sizeof digits, value);
  Write(std::string_view(digits, static_cast<std::size_t>(result.ptr - digits)));
}

// While muted the new attribute is not even recorded, so the next unmuted call still compares with
// what the screen has. The sequences bypass Track(), as they take no column.
void Terminal::SetAttribute(Attribute attribute) {
  if (muted_ || attribute == attribute_) return;
  attribute_ = attribute;
  if (!output_terminal_) return;
  switch (attribute) {
    case Attribute::Normal: pending_.append("\x1b[0m"); break;
    case Attribute::High: pending_.append("\x1b[1m"); break;
    case Attribute::InputOutput: pending_.append("\x1b[30;47m"); break;
  }
}

void Terminal::ClearToEndOfLine() {
  if (output_terminal_ && !muted_) pending_.append("\x1b[K");
}

void Terminal::Flush() {
  if (!pending_.empty()) {
    if (output_error_ == 0) Emit(pending_);
    pending_.clear();
  }
  FlushDevice();
}

Terminal::RawRead Terminal::ReadRawLine(LineKind kind, std::string& line) {
  Flush();
  line.clear();
  // One byte more than a typed line may keep, so that a CR before the LF of
  // a line of exactly 254 characters can still be recognised and dropped.
  const std::size_t keep = kind == LineKind::Data ? SIZE_MAX : kMaxTypedLine + 1;
  std::size_t total = 0;
  int last = -1;
  for (;;) {
    const int byte = ReadByte();
    if (byte == kInterrupted) {
      line.clear();
      return RawRead::Interrupted;
    }
    if (byte < 0) {
      if (total == 0) return RawRead::End;
      break;
    }
    if (byte == '\n') break;
    ++total;
    last = byte;
    if (line.size() < keep) line.push_back(static_cast<char>(byte));
  }
  if (last == '\r' && total == line.size()) line.pop_back();
  // A typed line longer than the console takes is refused whole: a cut one
  // would be carried out as something never typed.
  if (kind != LineKind::Data && total - (last == '\r' ? 1 : 0) > kMaxTypedLine) {
    line.resize(kMaxTypedLine);
    return RawRead::TooLong;
  }
  return RawRead::Line;
}

std::optional<std::string> Terminal::ReadLine(LineKind kind) {
  for (;;) {
    std::optional<std::string> line = ReadOneLine(kind);
    if (!refused_) return line;
    // Refused: at the prompt an empty line (the prompt comes again); a
    // value request (REC, FILL, ASS, READLN) waits for another line.
    if (kind == LineKind::Command) return std::string();
  }
}

std::optional<std::string> Terminal::ReadOneLine(LineKind kind) {
  refused_ = false;
  WillReadLine(kind);
  std::string line;
  const RawRead got = ReadRawLine(kind, line);
  interrupted_ = got == RawRead::Interrupted;
  if (interrupted_) {
    // The terminal showed the Ctrl-C after what was typed. A typed line goes
    // on below it; a run broken off in its data stops with its own line end.
    if (kind == LineKind::Data) {
      column_ = 2;
      return std::nullopt;
    }
    LineEnd();
    return std::string();
  }
  if (got == RawRead::End && kind != LineKind::Value) return std::nullopt;
  if (!input_terminal_) {
    if (forced_utf8_ && !muted_) {
      // typed in UTF-8: echoed as typed, not read as code page bytes
      pending_.append(line);
    } else {
      Write(line);
    }
    LineEnd();
  }
  column_ = 0;
  if (got == RawRead::TooLong) {
    refused_ = true;
    Write("Line too long: at most " + std::to_string(kMaxTypedLine) + " characters.");
    LineEnd();
    return std::string();
  }
  return line;
}

int Terminal::ReadKey() {
  if (input_terminal_) {
    Flush();
    return ReadRawKey();
  }
  std::string line;
  const RawRead got = ReadRawLine(LineKind::Command, line);
  if (got != RawRead::Line && got != RawRead::TooLong) return kKeyEscape;
  return line.empty() ? kKeyEnter : static_cast<unsigned char>(line[0]);
}

}  // namespace pram
