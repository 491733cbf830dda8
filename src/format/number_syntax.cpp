// The number syntax, with its limits: decimal magnitudes up to 2^31 - 1
// (2^31 where the smallest word is accepted), hexadecimal values up to
// FFFFFFFF taken as a two's-complement word and negated modulo 2^32.
#include "format/number_syntax.h"

#include <cstdint>

namespace pram {

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

std::optional<Word> ParseNumber(std::string_view text, MinimumWord minimum) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  if (i >= text.size()) return std::nullopt;
  uint64_t value = 0;
  if (text[i] == '$') {
    ++i;
    if (i >= text.size()) return std::nullopt;
    for (; i < text.size(); ++i) {
      const int digit = HexDigit(text[i]);
      if (digit < 0) return std::nullopt;
      value = value * 16 + static_cast<uint64_t>(digit);
      if (value > 0xFFFFFFFFu) return std::nullopt;
    }
    const Word word = static_cast<Word>(value);
    return negative ? 0u - word : word;
  }
  const uint64_t limit =
      (negative && minimum == MinimumWord::Accepted) ? uint64_t{1} << 31 : (uint64_t{1} << 31) - 1;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    value = value * 10 + static_cast<uint64_t>(text[i] - '0');
    if (value > limit) return std::nullopt;
  }
  const Word word = static_cast<Word>(value);
  return negative ? 0u - word : word;
}

}  // namespace pram
