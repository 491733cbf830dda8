// The names of a PAL program as the compiler resolved them: every scope
// with the lines it spans, every name declared in it (kind, type, where its
// words lie) and every place a name is used, with what it names. What an
// editor's services (hover, definition, references, completion) read; the
// compiler fills it while it checks the program, errors or not.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "compiler/diagnostics.h"

namespace pram::pal {

struct IndexedScope {
  Position from;    // where it begins (the program's: 1:1)
  int to_line = 0;  // its last line, whole
  int parent = -1;  // the scope around it
  int owner = -1;   // the procedure or function whose body it is (a symbol), -1: none
};

struct IndexedSymbol {
  enum class Kind : uint8_t { Constant, Type, Variable, Parameter, ForallIndex, Procedure, Function };
  Kind kind = Kind::Variable;
  std::string name;  // as declared
  Position at;       // the declaring name
  int scope = 0;     // the scope it is declared in
  // Its type by name where the program named it ("point", "integer"); for a
  // function its result; structure: the type written out one level deep
  // ("record x: integer; y: integer end"), "" for integer and boolean.
  std::string type;
  std::string structure;
  int64_t words = 0;
  // Variables, parameters and forall indexes: the frame's static level and
  // the displacement in it (globals: level 0, the displacement is the word).
  int level = 0;
  int64_t displacement = 0;
  bool is_private = false;  // one copy on each elemental processor
  bool by_reference = false;
  std::string value;        // constants: 42, true, 'text'
  bool elemental = false;   // procedures and functions
  bool builtin = false;     // a built-in function (abs, odd, min, max, sqr): declared nowhere
  std::vector<std::string> parameters;  // "var a: integer", in order
};

struct IndexedUse {
  Position at;
  int length = 0;  // bytes of the name as written
  int symbol = 0;
};

struct SymbolIndex {
  std::vector<IndexedScope> scopes;    // the built-ins', then the program's
  std::vector<IndexedSymbol> symbols;  // in the order of their scopes, then as declared
  std::vector<IndexedUse> uses;        // in source order, each place once
};

}  // namespace pram::pal
