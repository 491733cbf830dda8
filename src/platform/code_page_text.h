// Text written in UTF-8 (PAL sources, what editors save) brought to the
// console's code page 437: one character at a time, and whole lines.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace pram {

struct Utf8Character {
  char32_t code_point;
  std::size_t length;  // its bytes, 2 to 4
};

// The character of two to four bytes that starts at text[at]; nothing
// when the bytes there are no UTF-8 (an ASCII byte, a lone or cut-short
// sequence, an overlong form, a surrogate, a value past Unicode).
std::optional<Utf8Character> Utf8CharacterAt(std::string_view text, std::size_t at);

// text with each UTF-8 character as its code page 437 byte, and '?' for
// one the code page lacks; ASCII and bytes that are no UTF-8 (a text
// written in the code page) stay as they are.
std::string CodePageFromUtf8(std::string_view text);

}  // namespace pram
