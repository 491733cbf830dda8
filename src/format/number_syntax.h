// The number syntax of all console input, of code files and of data files:
// optional blanks (typed lines only), an optional sign, then decimal digits
// or "$" and hexadecimal digits; the text must end with the number.
#pragma once

#include <charconv>
#include <optional>
#include <string_view>
#include <system_error>

#include "machine/machine.h"

namespace pram {

enum class MinimumWord {
  Refused,   // typed lines: the smallest decimal number is -(2^31) + 1
  Accepted,  // code and data files: -2147483648, as SAVE and WRITEINT write it
};

// A number typed at the console: leading spaces are skipped, nothing may follow.
std::optional<Word> ParseNumber(std::string_view text,
                                MinimumWord minimum = MinimumWord::Refused);

// A token of a code or data file: no blanks; -2147483648 is accepted.
inline std::optional<Word> ParseToken(std::string_view token) {
  if (!token.empty() && token.front() == ' ') return std::nullopt;
  return ParseNumber(token, MinimumWord::Accepted);
}

// A count or seed of a command line or a command: decimal digits only, the
// whole text, within T's range.
template <typename T>
std::optional<T> ParseDecimal(std::string_view text) {
  T value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// The widths a command reduces a number to, widened again to a word.
constexpr Word Unsigned16(Word value) { return value & 0xFFFFu; }
constexpr Word Signed16(Word value) {
  return static_cast<Word>(static_cast<int32_t>(static_cast<int16_t>(value & 0xFFFFu)));
}

}  // namespace pram
