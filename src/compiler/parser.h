// The recursive-descent parser: tokens to the syntax tree. After a syntax
// error it skips to the next statement or declaration, so that one run
// reports every independent error.
#pragma once

#include <string_view>

#include "compiler/diagnostics.h"
#include "compiler/syntax_tree.h"

namespace pram::pal {

Program Parse(std::string_view source, Diagnostics& diagnostics);

}  // namespace pram::pal
