/*
 * Converts places in a text between the compiler's line and byte column and the protocol's line
 * and character, and applies range edits. TextLines records once where each line starts and ends,
 * and its conversions clip to those bounds, so positions outside the text still give usable
 * results. It only views the text, which must outlive it unchanged. Replaced builds such a table
 * for the text it edits.
 */
#include "lsp/text_positions.h"

#include <algorithm>
#include <limits>

namespace pram::lsp {

namespace {

// The bytes of the UTF-8 sequence that begins with lead (1 for a byte that
// begins none, so that any text can be walked).
int SequenceBytes(unsigned char lead) {
  if (lead >= 0xF0 && lead < 0xF8) return 4;
  if (lead >= 0xE0) return lead < 0xF0 ? 3 : 1;
  if (lead >= 0xC0) return 2;
  return 1;
}

}  // namespace

TextLines::TextLines(std::string_view text) : text_(text) {
  std::size_t start = 0;
  for (std::size_t k = 0; k < text.size(); ++k) {
    if (text[k] == '\n' || text[k] == '\r') {
      starts_.push_back(start);
      ends_.push_back(k);
      // CR LF is one line end: "a\r\nb" gives starts 0 and 3, ends 1 and 4.
      if (text[k] == '\r' && k + 1 < text.size() && text[k + 1] == '\n') ++k;
      start = k + 1;
    }
  }
  // The last line needs no line end, so even an empty text has one line.
  starts_.push_back(start);
  ends_.push_back(text.size());
}

std::string_view TextLines::Line(int line) const {
  if (line < 0 || static_cast<std::size_t>(line) >= starts_.size()) return {};
  const auto k = static_cast<std::size_t>(line);
  return text_.substr(starts_[k], ends_[k] - starts_[k]);
}

TextPosition TextLines::ToProtocol(pal::Position at, Units units) const {
  TextPosition position{std::max(at.line - 1, 0), 0};
  const std::string_view line = Line(position.line);
  const std::size_t bytes = std::min<std::size_t>(static_cast<std::size_t>(std::max(at.column - 1, 0)), line.size());
  if (units == Units::Utf8) {
    position.character = static_cast<int>(bytes);
    return position;
  }
  for (std::size_t k = 0; k < bytes;) {
    const int length = SequenceBytes(static_cast<unsigned char>(line[k]));
    // A four-byte sequence is a surrogate pair in UTF-16, hence two units.
    position.character += length == 4 ? 2 : 1;
    k += static_cast<std::size_t>(length);
  }
  return position;
}

pal::Position TextLines::FromProtocol(TextPosition at, Units units) const {
  // Lines from 1 in an int: the protocol's last line number has none.
  at.line = std::clamp(at.line, 0, std::numeric_limits<int>::max() - 1);
  const std::string_view line = Line(at.line);
  pal::Position position{at.line + 1, 1};
  if (units == Units::Utf8) {
    position.column = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(std::max(at.character, 0)), line.size())) + 1;
    return position;
  }
  std::size_t k = 0;
  // A character inside a surrogate pair moves on past it: before a four-byte sequence at the
  // line's start, characters 1 and 2 both give column 5.
  for (int units_seen = 0; k < line.size() && units_seen < at.character;) {
    const int length = SequenceBytes(static_cast<unsigned char>(line[k]));
    units_seen += length == 4 ? 2 : 1;
    // A sequence cut off by the line's end must not carry k beyond it.
    k = std::min(line.size(), k + static_cast<std::size_t>(length));
  }
  position.column = static_cast<int>(k) + 1;
  return position;
}

std::size_t TextLines::Offset(pal::Position at) const {
  if (at.line < 1) return 0;
  const auto line = static_cast<std::size_t>(at.line - 1);
  if (line >= starts_.size()) return text_.size();
  return std::min(starts_[line] + static_cast<std::size_t>(std::max(at.column - 1, 0)), ends_[line]);
}

std::string Replaced(const std::string& text, TextPosition from, TextPosition to, std::string_view with,
                     Units units) {
  const TextLines lines(text);
  const auto offset = [&](TextPosition at) {
    if (at.line < 0) return std::size_t{0};
    if (static_cast<std::size_t>(at.line) >= lines.Count()) return text.size();
    return lines.Offset(lines.FromProtocol(at, units));
  };
  std::size_t first = offset(from), last = offset(to);
  // A reversed range is put in order. Replacing 0:1 to 1:1 in "ab\ncd" with "X" uses offsets 1 and
  // 4 and gives "aXd".
  if (last < first) std::swap(first, last);
  return text.substr(0, first) + std::string(with) + text.substr(last);
}

}  // namespace pram::lsp
