// The checks and the code generation: one walk over the syntax tree that
// resolves every name in the symbol tables, checks types, the control and
// elemental context rules, the uncounted rules and the machine limits, and
// emits the code on the code builder.
#pragma once

#include <cstdint>

#include "asm/code_builder.h"
#include "compiler/diagnostics.h"
#include "compiler/symbol_index.h"
#include "compiler/syntax_tree.h"
#include "format/source_map_file.h"

namespace pram::pal {

// PROGRAM's operands: global words, control stack units of 50 words,
// words of each elemental stack.
struct MemoryLayout {
  int64_t globals = 0;
  int64_t control_units = 0;
  int64_t elemental_words = 0;
};

// names, when given, receives every variable with its type and the code
// range of its scope, for the source map; index, every name declared and
// used, for an editor.
MemoryLayout Generate(const Program& program, Diagnostics& diagnostics, CodeBuilder& builder,
                      MapNames* names = nullptr, SymbolIndex* index = nullptr);

}  // namespace pram::pal
