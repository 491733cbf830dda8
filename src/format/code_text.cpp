// Code and data file text: tokens, and words to text and back.
#include "format/code_text.h"

#include <algorithm>
#include <charconv>

#include "format/number_syntax.h"

namespace pram {

// Without a mark find gives npos, and the minimum then keeps the whole text. Only a view is held,
// so the bytes must outlive the reader and its tokens.
TokenReader::TokenReader(std::string_view text)
    : text_(text.substr(0, std::min(text.find(kEndOfFileMark), text.size()))) {}

bool TokenReader::Next(std::string_view& token) {
  while (at_ < text_.size() && IsTokenSeparator(static_cast<unsigned char>(text_[at_]))) ++at_;
  if (at_ >= text_.size()) return false;
  const std::size_t start = at_;
  while (at_ < text_.size() && IsTokenByte(static_cast<unsigned char>(text_[at_]))) ++at_;
  // at_ is already past the whole token, so the characters beyond the limit are dropped and do not
  // come back as another token.
  token = text_.substr(start, std::min(at_ - start, kTokenLimit));
  return true;
}

CodeWords ReadCodeWords(std::string_view bytes) {
  CodeWords result;
  TokenReader reader(bytes);
  std::string_view token;
  while (reader.Next(token)) {
    const auto word = ParseToken(token);
    if (!word) {
      result.complete = false;
      break;
    }
    result.words.push_back(*word);
  }
  return result;
}

std::string CodeFileText(const std::vector<Word>& code, int32_t first, int32_t last) {
  std::string text;
  // The 64-bit counter can pass the largest last without overflowing; a last below first gives an
  // empty text.
  for (int64_t i = first; i <= last; ++i) {
    char digits[16];
    const auto result =
        std::to_chars(digits, digits + sizeof digits, Signed(code[static_cast<std::size_t>(i)]));
    text.append(digits, result.ptr);
    text.push_back(' ');
  }
  return text;
}

}  // namespace pram
