// UTF-8 text brought to code page 437: each character as its byte, '?'
// for one the code page lacks, and bytes that are no UTF-8 kept.
#include <gtest/gtest.h>

#include "platform/code_page_text.h"

namespace pram {
namespace {

TEST(CodePageText, Utf8CharactersAndBytesThatAreNone) {
  struct Case {
    const char* bytes;
    std::optional<char32_t> code_point;
    std::size_t length;
  };
  const Case cases[] = {
      {"\xC3\xA9", U'\u00E9', 2},           // é
      {"\xE2\x82\xAC", U'\u20AC', 3},       // €
      {"\xF0\x9F\x98\x80", U'\U0001F600', 4},
      {"a", std::nullopt, 0},               // ASCII is no sequence
      {"\xC3", std::nullopt, 0},            // cut short
      {"\xC3(", std::nullopt, 0},           // no continuation byte
      {"\xC0\xAF", std::nullopt, 0},        // overlong
      {"\xE0\x80\xAF", std::nullopt, 0},    // overlong
      {"\xED\xA0\x80", std::nullopt, 0},    // a surrogate
      {"\xF4\x90\x80\x80", std::nullopt, 0},  // past Unicode
      {"\xF8\x88\x80\x80", std::nullopt, 0},  // no lead byte
      {"\x82", std::nullopt, 0},            // code page 437's é
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    const auto character = Utf8CharacterAt(c.bytes, 0);
    ASSERT_EQ(character.has_value(), c.code_point.has_value());
    if (!character) continue;
    EXPECT_EQ(character->code_point, *c.code_point);
    EXPECT_EQ(character->length, c.length);
  }
}

TEST(CodePageText, LinesComeInTheCodePage) {
  EXPECT_EQ(CodePageFromUtf8("caf\xC3\xA9 \xC2\xBD \xCE\xA3"), "caf\x82 \xAB \xE4");  // é ½ Σ
  EXPECT_EQ(CodePageFromUtf8("3\xE2\x82\xAC"), "3?");                                // € is not there
  EXPECT_EQ(CodePageFromUtf8("caf\x82\t{x}"), "caf\x82\t{x}");                       // already the code page
  EXPECT_EQ(CodePageFromUtf8(""), "");
}

}  // namespace
}  // namespace pram
