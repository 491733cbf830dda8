// The PAL lexer: identifiers (letter case ignored), reserved words,
// decimal and $ hexadecimal numbers, strings, symbols, comments in braces
// and (* *), and the one directive {$E n}.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "compiler/diagnostics.h"

namespace pram::pal {

enum class Tok : uint8_t {
  EndOfFile, Ident, Number, String, Directive,
  // reserved words, in the order of kReservedWords
  And, Any, Array, Begin, Boolean, Break, Const, Continue, Declare, Div, Do, Downto, Elemental, Else, End,
  False, For, Forall, Forward, Function, Halt, If, In, Integer, Maxint, Mod, Not, Of, Or, Ord,
  Procedure, Program, Read, Readln, Record, Repeat, Set, Shl, Shr, Then, To, True, Type,
  Uncounted, Until, Var, While, Write, Writeln, Xor,
  // symbols
  Plus, Minus, Star, Equal, NotEqual, Less, LessEqual, Greater, GreaterEqual, LeftParen,
  RightParen, LeftBracket, RightBracket, Point, Comma, Colon, Semicolon, Becomes, Range,
};

struct Token {
  Tok kind = Tok::EndOfFile;
  Position at;
  Position end;          // just past its last byte
  std::string text;      // identifiers: lower case; strings: their bytes; directives: the inside
  std::string spelling;  // the identifier as written
  uint32_t value = 0;    // numbers
};

class Lexer {
 public:
  Lexer(std::string_view source, Diagnostics& diagnostics);
  Token Next();
  // Whether a comment ran to the end of the file: what the parser then
  // misses there is the same fault.
  bool EndedInComment() const { return ended_in_comment_; }

 private:
  Token NextToken();
  int Peek(std::size_t ahead = 0) const;
  void Advance();
  void SkipBlanksAndComments(Token& directive, bool& have_directive);
  Token Number();
  Token Word();
  Token StringLiteral();
  bool DoubleQuotedOnLine() const;
  Token ForeignOperator(Position at);
  Token DoubleQuoted();
  void StringCharacter(Token& token);

  std::string_view source_;
  Diagnostics& diagnostics_;
  std::size_t at_ = 0;
  int line_ = 1;
  std::size_t line_start_ = 0;
  bool ended_in_comment_ = false;
};

// How a token is named in a message: 'end', identifier 'x', number 12, ...
std::string Describe(const Token& token);
std::string_view Spelling(Tok kind);  // 'end', ':=', ...
std::string QuotedSpelling(Tok kind);  // "'end'", "':='", ...
// The reserved words, in lower case, ascending.
std::span<const std::string_view> ReservedWords();

}  // namespace pram::pal
