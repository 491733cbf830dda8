// Where things are in a document's text, in the two ways of counting: the
// compiler's (lines from 1, columns in bytes from 1) and the protocol's
// (lines from 0, characters in UTF-16 code units, or in bytes when the
// client agreed to UTF-8). Lines end at LF, CR LF or a lone CR, as the
// compiler's lexer ends them.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "compiler/diagnostics.h"

namespace pram::lsp {

enum class Units { Utf16, Utf8 };

struct TextPosition {
  int line = 0;       // from 0
  int character = 0;  // from 0, in the agreed units
};

class TextLines {
 public:
  explicit TextLines(std::string_view text);

  std::size_t Count() const { return starts_.size(); }
  // The line's text without its line end ("" past the last line).
  std::string_view Line(int line_from_0) const;

  TextPosition ToProtocol(pal::Position at, Units units) const;
  pal::Position FromProtocol(TextPosition at, Units units) const;
  // The byte offset in the text of a compiler position (clipped to its line).
  std::size_t Offset(pal::Position at) const;

 private:
  std::string_view text_;
  std::vector<std::size_t> starts_;  // each line's first byte
  std::vector<std::size_t> ends_;    // just past its last byte, before the line end
};

// Applies an edit to text: the range from..to (protocol positions) replaced.
std::string Replaced(const std::string& text, TextPosition from, TextPosition to, std::string_view with,
                     Units units);

}  // namespace pram::lsp
