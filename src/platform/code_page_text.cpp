/*
 * Decodes UTF-8 strictly and maps it to code page 437: the converter steps through the text by the
 * length the decoder returns, or by one byte when it returns nothing.
 */
#include "platform/code_page_text.h"

#include "platform/terminal.h"

namespace pram {

std::optional<Utf8Character> Utf8CharacterAt(std::string_view text, std::size_t at) {
  if (at >= text.size()) return std::nullopt;
  const auto first = static_cast<unsigned char>(text[at]);
  // 0xC0 and 0xC1 could only begin overlong two-byte forms, so leads start at 0xC2 and the
  // overlong test below needs no two-byte case.
  const std::size_t length = first >= 0xC2 && first < 0xE0 ? 2 : first >= 0xE0 && first < 0xF0 ? 3
                             : first >= 0xF0 && first < 0xF5                         ? 4
                                                                                     : 0;
  if (length == 0 || at + length > text.size()) return std::nullopt;
  // For C3 A9, 0xC3 & 0x1F gives 3, then (3 << 6) | 0x29 gives 0xE9.
  char32_t code_point = first & (length == 2 ? 0x1Fu : length == 3 ? 0x0Fu : 0x07u);
  for (std::size_t k = 1; k < length; ++k) {
    const auto next = static_cast<unsigned char>(text[at + k]);
    if (next < 0x80 || next >= 0xC0) return std::nullopt;
    code_point = (code_point << 6) | (next & 0x3Fu);
  }
  const bool overlong = (length == 3 && code_point < 0x800) || (length == 4 && code_point < 0x10000);
  if (overlong || code_point > 0x10FFFF || (code_point >= 0xD800 && code_point < 0xE000)) return std::nullopt;
  return Utf8Character{code_point, length};
}

std::string CodePageFromUtf8(std::string_view text) {
  std::string bytes;
  bytes.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    const auto character = Utf8CharacterAt(text, at);
    if (!character) {
      // Only one byte is passed over, so a valid character right after a broken sequence is still
      // found.
      bytes.push_back(text[at++]);
      continue;
    }
    const auto byte = Cp437FromUnicode(character->code_point);
    bytes.push_back(byte ? static_cast<char>(*byte) : '?');
    at += character->length;
  }
  return bytes;
}

}  // namespace pram
