// Expressions written back as source text, for the map's records of what
// an instruction works on ("x[i - d]", "a div (b - c)"): names as the
// program spells them, one blank around each operator, parentheses only
// where the precedence needs them, and several indexes as x[i][j].
#pragma once

#include <string>

#include "compiler/syntax_tree.h"

namespace pram::pal {

std::string SourceText(const Expr& e);

// A binary expression's text and where its right operand's text begins.
struct SplitText {
  std::string text;
  std::size_t right = 0;
};
SplitText BinaryText(const Expr& e);

// "i := lo to hi" for a forall or for statement's range.
std::string RangeText(const Stmt& s);

}  // namespace pram::pal
