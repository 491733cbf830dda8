// The text of code and data files: integers separated by blanks and control
// characters, ended by the end of the bytes or a character 26. Code files
// hold one integer per code word; data files are read token by token.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "machine/machine.h"

namespace pram {

constexpr char kEndOfFileMark = 26;
constexpr std::size_t kTokenLimit = 32;  // characters of a token that count

// Bytes 0..32 part tokens, except the end-of-file mark, which ends the text;
// every byte above 32 belongs to a token.
constexpr bool IsTokenSeparator(int byte) {
  return byte >= 0 && byte <= 32 && byte != kEndOfFileMark;
}
constexpr bool IsTokenByte(int byte) { return byte > 32; }

// Splits text into its tokens, each cut to kTokenLimit characters.
class TokenReader {
 public:
  explicit TokenReader(std::string_view text);
  // False at the end of the text (or its end-of-file mark).
  bool Next(std::string_view& token);

 private:
  std::string_view text_;
  std::size_t at_ = 0;
};

struct CodeWords {
  std::vector<Word> words;  // every word before the first bad token
  bool complete = true;     // false: a token that is no number stopped the reading
};

// The words of a code file's bytes.
CodeWords ReadCodeWords(std::string_view bytes);

// The text of code words first..last: each word in decimal and one blank.
std::string CodeFileText(const std::vector<Word>& code, int32_t first, int32_t last);

}  // namespace pram
