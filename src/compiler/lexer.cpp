// The PAL lexer.
#include "compiler/lexer.h"

#include <array>
#include <cstdio>

#include "platform/code_page_text.h"
#include "platform/terminal.h"

namespace pram::pal {

namespace {

// Turns PAL source into tokens, one per call of Next, by moving a byte position through the text
// and counting lines on the way. Next skips blanks and comments, looks at the first byte left and
// hands over to the reader for a word, number, string, foreign operator or symbol, then stamps the
// token's end. Faults go to the shared Diagnostics and reading goes on, so the parser still gets a
// usable token. Once the source is used up, further calls keep giving end of file. The word and
// symbol tables must stand in the order of Tok, because kinds and spellings are converted by index
// arithmetic.
constexpr std::array<std::string_view, 52> kReservedWords = {
    "and",     "any",       "array",  "begin",    "boolean", "break",  "const",  "continue", "declare", "div",
    "do",      "downto",    "elemental", "else",  "end",     "false",  "for",     "forall",
    "forward", "function",  "halt",   "if",       "in",      "integer", "maxint", "mod",
    "not",     "of",        "or",     "ord",      "procedure", "program", "read", "readln",
    "record",  "repeat",    "set",    "shl",      "shr",     "then",   "to",      "true",
    "type",    "uncounted", "until",  "var",      "while",   "write",  "writeln", "xor"};

// Entry k spells the kind Tok::Plus + k, so a new symbol goes to the same place here and in Tok.
// The order does not affect matching, which tries two bytes before one.
constexpr std::array<std::string_view, 19> kSymbols = {
    "+", "-", "*", "=", "<>", "<", "<=", ">", ">=", "(", ")", "[", "]", ".", ",", ":", ";", ":=",
    ".."};

// Takes an int so that Peek's -1 at the end of the source is simply no letter.
bool IsLetter(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(int c) { return c >= '0' && c <= '9'; }
// Gives -1 for anything that is no hexadecimal digit, the end of the source included, so Number
// can use it as its loop condition.
int HexValue(int c) {
  if (IsDigit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string Lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

}  // namespace

std::span<const std::string_view> ReservedWords() {
  // The table has 52 places and 50 words; the places left over are empty strings at the end, which
  // a caller must not see as words.
  std::span<const std::string_view> words = kReservedWords;
  while (!words.empty() && words.back().empty()) words = words.first(words.size() - 1);  // unused places
  return words;
}

// The kinds run from the special ones through the words to the symbols, so the symbols are tested
// first. Tok::Becomes is 17 past Tok::Plus, which gives kSymbols[17], ':='.
std::string_view Spelling(Tok kind) {
  const int k = static_cast<int>(kind);
  const int first_word = static_cast<int>(Tok::And);
  const int first_symbol = static_cast<int>(Tok::Plus);
  if (k >= first_symbol) return kSymbols[static_cast<std::size_t>(k - first_symbol)];
  if (k >= first_word) return kReservedWords[static_cast<std::size_t>(k - first_word)];
  switch (kind) {
    case Tok::Ident: return "identifier";
    case Tok::Number: return "number";
    case Tok::String: return "string";
    case Tok::Directive: return "directive";
    default: return "end of file";
  }
}

// A reserved word or symbol is named by its table spelling, so BEGIN in the source is told as
// 'begin'; identifiers and numbers are shown as written.
std::string Describe(const Token& token) {
  switch (token.kind) {
    case Tok::EndOfFile: return "end of file";
    case Tok::Ident: return "identifier '" + token.spelling + "'";
    case Tok::Number: return "number " + token.spelling;
    case Tok::String: return "a string";
    case Tok::Directive: return "a directive";
    default: return QuotedSpelling(token.kind);
  }
}

// Built by appending: "'" + std::string(...) + "'" makes GCC 12 warn
// falsely (-Wrestrict) in a release build.
std::string QuotedSpelling(Tok kind) {
  std::string text = "'";
  text += Spelling(kind);
  text += '\'';
  return text;
}

Lexer::Lexer(std::string_view source, Diagnostics& diagnostics)
    : source_(source), diagnostics_(diagnostics) {}

// Bytes come back as 0 to 255 and the end as -1; without the unsigned cast a byte from 0x80 up
// could be taken for the end.
int Lexer::Peek(std::size_t ahead) const {
  return at_ + ahead < source_.size() ? static_cast<unsigned char>(source_[at_ + ahead]) : -1;
}

// Must not be called at the end of the source, since it reads source_[at_] unchecked. All movement
// goes through here, one byte at a time, or the line count would drift.
void Lexer::Advance() {
  // A line ends at LF, CR LF or a CR alone.
  if (source_[at_] == '\n' || (source_[at_] == '\r' && Peek(1) != '\n')) {
    ++line_;
    // Columns are the distance from this offset plus 1, counted in bytes: a two-byte UTF-8
    // character moves the column by two.
    line_start_ = at_ + 1;
  }
  ++at_;
}

// Returns at the first byte that is neither blank nor comment, or right after a directive. Several
// directives in a row therefore come out as one token per call.
void Lexer::SkipBlanksAndComments(Token& directive, bool& have_directive) {
  for (;;) {
    const int c = Peek();
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v') {
      Advance();
      continue;
    }
    if (c == '/' && Peek(1) == '/') {
      // a comment as other languages write it: one error, and the rest of
      // the line is read as the comment it was meant to be
      diagnostics_.Error({line_, static_cast<int>(at_ - line_start_) + 1},
                         "PAL's comments are written { like this } or (* like this *), not after '//'");
      while (Peek() >= 0 && Peek() != '\n' && Peek() != '\r') Advance();
      continue;
    }
    const bool brace = c == '{';
    if (!brace && !(c == '(' && Peek(1) == '*')) return;
    const Position start{line_, static_cast<int>(at_ - line_start_) + 1};
    Advance();
    if (!brace) Advance();
    // Taken after the whole opener, so the star of "(*)" does not also serve as the start of a
    // closing "*)".
    const std::size_t inside = at_;
    for (;;) {
      if (Peek() < 0) {
        diagnostics_.Error(start, "unterminated comment");
        ended_in_comment_ = true;
        return;
      }
      // A comment ends only at the closer of its own style, and comments do not nest: "{ (* }" is
      // complete at the brace.
      if (brace ? Peek() == '}' : (Peek() == '*' && Peek(1) == ')')) break;
      Advance();
    }
    const std::size_t close = at_;
    Advance();
    if (!brace) Advance();
    // Only a brace comment with '$' as its very first byte is a directive; "{ $E 8}" and "(*$E
    // 8*)" are plain comments.
    if (brace && close > inside && source_[inside] == '$' && !have_directive) {
      have_directive = true;
      directive.kind = Tok::Directive;
      directive.at = start;
      directive.text = std::string(source_.substr(inside + 1, close - inside - 1));
      return;
    }
  }
}

Token Lexer::Next() {
  Token token = NextToken();
  // Set here for all tokens alike, after the reader has moved past the last byte. The parser
  // compares it with the next token's start to see whether two symbols touch.
  token.end = {line_, static_cast<int>(at_ - line_start_) + 1};
  return token;
}

Token Lexer::NextToken() {
  // an illegal character is reported and skipped; then on to the next token
  for (;;) {
    Token directive;
    bool have_directive = false;
    SkipBlanksAndComments(directive, have_directive);
    if (have_directive) return directive;
    Token token;
    token.at = {line_, static_cast<int>(at_ - line_start_) + 1};
    const int c = Peek();
    // The token still has its default kind, end of file, and already carries the position.
    if (c < 0) return token;
    if (IsLetter(c)) return Word();
    if (IsDigit(c) || c == '$') return Number();
    if (c == '\'') return StringLiteral();
    // A double quote with no partner on its line falls through to the illegal character below, so
    // DoubleQuoted can count on finding the closing one.
    if (c == '"' && DoubleQuotedOnLine()) return DoubleQuoted();
    // the operators of other languages: one error that says PAL's, and
    // PAL's token, so that nothing more is reported
    if (const Token foreign = ForeignOperator(token.at); foreign.kind != Tok::EndOfFile) return foreign;
    // symbols: the longest match
    const std::string_view rest = source_.substr(at_, 2);
    // Two bytes are tried before one, or ":=" would come out as ':' and '='. At the last byte of
    // the source rest holds one byte, and the length 2 is passed over.
    for (int length = 2; length >= 1; --length) {
      if (static_cast<int>(rest.size()) < length) continue;
      for (std::size_t k = 0; k < kSymbols.size(); ++k) {
        if (kSymbols[k] == rest.substr(0, static_cast<std::size_t>(length))) {
          for (int i = 0; i < length; ++i) Advance();
          token.kind = static_cast<Tok>(static_cast<int>(Tok::Plus) + static_cast<int>(k));
          return token;
        }
      }
    }
    // Printable ASCII is shown as it is, other bytes in hexadecimal: a tab-like control byte 1
    // reads \x01. Since c is at most 255, both halves index within the 16 digits.
    const std::string shown = c >= 33 && c < 127
                                  ? std::string(1, static_cast<char>(c))
                                  : "\\x" + std::string(1, "0123456789abcdef"[c >> 4]) +
                                        std::string(1, "0123456789abcdef"[c & 15]);
    diagnostics_.Error(token.at, "illegal character '" + shown + "'");
    Advance();
  }
}

Token Lexer::Word() {
  Token token;
  token.at = {line_, static_cast<int>(at_ - line_start_) + 1};
  const std::size_t start = at_;
  while (IsLetter(Peek()) || IsDigit(Peek()) || Peek() == '_') Advance();
  token.spelling = std::string(source_.substr(start, at_ - start));
  // The lower-case form is what the word table and later name comparisons use; spelling keeps the
  // letters as written for messages.
  token.text = Lower(token.spelling);
  token.kind = Tok::Ident;
  // binary search over the ascending reserved words
  std::size_t low = 0, high = kReservedWords.size();
  // Finds the first place not below the word. The empty places at the end break the ascending
  // order, but the probes to the right go 26, 39, 46, 49 and then 51, so an empty place is met
  // only by a word above "xor", which is no reserved word anyway.
  while (low < high) {
    const std::size_t mid = (low + high) / 2;
    if (kReservedWords[mid] < token.text) {
      low = mid + 1;
    } else {
      high = mid;
    }
  }
  if (low < kReservedWords.size() && kReservedWords[low] == token.text) {
    token.kind = static_cast<Tok>(static_cast<int>(Tok::And) + static_cast<int>(low));
  }
  return token;
}

// Reads a decimal number up to 2147483647, or '$' and up to 8 hexadecimal digits. A faulty number
// is reported once and still returned as a number token.
Token Lexer::Number() {
  Token token;
  token.kind = Tok::Number;
  token.at = {line_, static_cast<int>(at_ - line_start_) + 1};
  const std::size_t start = at_;
  bool too_large = false;
  if (Peek() == '$') {
    Advance();
    uint64_t value = 0;
    int digits = 0;
    while (HexValue(Peek()) >= 0) {
      const int digit = HexValue(Peek());
      value = value * 16 + static_cast<uint64_t>(digit);
      // Digits are counted rather than the value tested, so leading zeros count too: $000000001
      // has nine digits and is refused.
      if (++digits > 8) too_large = true;
      // Keeps the low 32 bits, so that any number of further digits cannot overflow the 64-bit
      // value.
      if (value > 0xFFFFFFFFu) value &= 0xFFFFFFFFu;
      Advance();
    }
    token.spelling = std::string(source_.substr(start, at_ - start));
    if (digits == 0) {
      diagnostics_.Error(token.at, "expected hexadecimal digits after '$'");
    } else if (too_large) {
      diagnostics_.Error(token.at, "number too large: " + token.spelling +
                                       " has more than 8 hexadecimal digits");
    }
    token.value = static_cast<uint32_t>(value);
    return token;
  }
  uint64_t value = 0;
  while (IsDigit(Peek())) {
    value = value * 10 + static_cast<uint64_t>(Peek() - '0');
    // Once past the limit the value stays at it: the next digit takes it to at least 21474836470
    // and it is cut back again, so too_large holds and nothing overflows.
    if (value > 2147483647u) {
      too_large = true;
      value = 2147483647u;
    }
    Advance();
  }
  token.spelling = std::string(source_.substr(start, at_ - start));
  if (too_large) {
    diagnostics_.Error(token.at,
                       "number too large: " + token.spelling + " is above 2147483647");
  }
  token.value = static_cast<uint32_t>(value);
  return token;
}

// The source is UTF-8 and the console's text is code page 437: each
// character of a string is kept as its code page byte (e is 130), and
// one the code page lacks is an error that names it. Bytes that are no
// UTF-8 are kept as they are, as a file in code page 437 holds them.
Token Lexer::StringLiteral() {
  Token token;
  token.kind = Tok::String;
  token.at = {line_, static_cast<int>(at_ - line_start_) + 1};
  Advance();  // the opening quote
  for (;;) {
    const int c = Peek();
    // The line end is left unread, so the next token starts on the following line as usual; the
    // text read so far is returned.
    if (c < 0 || c == '\n' || c == '\r') {
      diagnostics_.Error(token.at, "string not closed on its line");
      return token;
    }
    if (c >= 0x80) {
      StringCharacter(token);
      continue;
    }
    Advance();
    if (c == '\'') {
      // Two quotes in a row stand for one: 'it''s' gives it's. A quote followed by anything else
      // closes the string.
      if (Peek() != '\'') return token;
      Advance();
    }
    token.text.push_back(static_cast<char>(c));
  }
}

// Gives a token of kind end of file when no foreign operator stands here, and then nothing has
// been read. A "//" does not get this far, as it was skipped as a comment.
Token Lexer::ForeignOperator(Position at) {
  struct Foreign {
    std::string_view text;
    Tok kind;
    const char* message;
  };
  static constexpr Foreign kForeign[] = {
      {"==", Tok::Equal, "PAL compares with one '=': write a = b"},
      {"!=", Tok::NotEqual, "PAL's 'not equal' is '<>': write a <> b"},
      {"&&", Tok::And, "PAL's 'and' is a word: write (a > 0) and (b > 0)"},
      {"||", Tok::Or, "PAL's 'or' is a word: write (a > 0) or (b > 0)"},
      {"%", Tok::Mod, "PAL's remainder is 'mod': write a mod b"},
      {"/", Tok::Div, "PAL's numbers are integers, divided with 'div': write a div b"},
  };
  Token token;
  token.at = at;
  for (const Foreign& f : kForeign) {
    if (source_.substr(at_, f.text.size()) != f.text) continue;
    diagnostics_.Error(at, f.message);
    for (std::size_t k = 0; k < f.text.size(); ++k) Advance();
    token.kind = f.kind;
    return token;
  }
  return token;
}

// A string in double quotes, as other languages write it, closed on its line.
bool Lexer::DoubleQuotedOnLine() const {
  const std::size_t end = source_.find_first_of("\"\r\n", at_ + 1);
  return end != std::string_view::npos && source_[end] == '"';
}

// One error that says how PAL writes it, and the string as it was meant, so
// that nothing more is reported.
Token Lexer::DoubleQuoted() {
  Token token;
  token.kind = Tok::String;
  token.at = {line_, static_cast<int>(at_ - line_start_) + 1};
  const std::size_t end = source_.find('"', at_ + 1);
  // Rebuilds the string in PAL's form for the message, with inner single quotes doubled: "it's" is
  // shown as 'it''s'.
  std::string meant = "'";
  for (const char c : source_.substr(at_ + 1, end - at_ - 1)) meant += c == '\'' ? "''" : std::string(1, c);
  meant += "'";
  diagnostics_.Error(token.at, "a string is written between single quotes, as in " + meant);
  Advance();  // the opening quote
  while (Peek() != '"') {
    if (Peek() >= 0x80) {
      StringCharacter(token);
    } else {
      token.text.push_back(static_cast<char>(Peek()));
      Advance();
    }
  }
  Advance();
  return token;
}

// Takes one character of a string from 0x80 up and moves past it itself, so the callers must not
// advance again.
void Lexer::StringCharacter(Token& token) {
  const Position at{line_, static_cast<int>(at_ - line_start_) + 1};
  const auto character = Utf8CharacterAt(source_, at_);
  // Only one byte is taken here, so the next byte gets its own chance to begin a UTF-8 character.
  if (!character) {
    token.text.push_back(static_cast<char>(Peek()));
    Advance();
    return;
  }
  const std::string written(source_.substr(at_, character->length));
  for (std::size_t k = 0; k < character->length; ++k) Advance();
  const char32_t code_point = character->code_point;
  if (const auto byte = Cp437FromUnicode(code_point)) {
    token.text.push_back(static_cast<char>(*byte));
    return;
  }
  char number[16];
  std::snprintf(number, sizeof number, "U+%04X", static_cast<unsigned>(code_point));
  // Nothing is added to the text for such a character. The euro sign, for one, is reported as
  // U+20AC at its first byte.
  diagnostics_.Error(at, "the character '" + written + "' (" + number +
                             ") is not in code page 437, the console's character set");
}

}  // namespace pram::pal
