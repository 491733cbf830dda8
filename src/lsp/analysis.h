// One PAL document as the compiler sees it: its errors and the index of its
// names, and the questions an editor asks of them (what a place names,
// where else that is used, what names are in scope at a place, which call
// the cursor is in). Positions are the compiler's (lines and byte columns
// from 1).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "compiler/compiler.h"
#include "compiler/symbol_index.h"

namespace pram::lsp {

struct Span {
  pal::Position at;
  int length = 0;  // bytes on its line
};

class Analysis {
 public:
  explicit Analysis(std::string text);

  const std::string& Text() const { return text_; }
  const std::vector<pal::Diagnostic>& Errors() const { return errors_; }
  // The warnings and notes of a document that compiles.
  const std::vector<pal::Diagnostic>& Remarks() const { return remarks_; }
  bool Compiled() const { return errors_.empty(); }
  const pal::SymbolIndex& Index() const { return index_; }
  const pal::IndexedSymbol& Symbol(int id) const { return index_.symbols[static_cast<std::size_t>(id)]; }

  // The symbol whose name (declared or used) covers the place, if any.
  std::optional<int> SymbolAt(pal::Position at) const;
  // Where the symbol's name stands: its declaration first, then each use.
  std::vector<Span> Occurrences(int symbol) const;
  // The symbols in scope at the place, innermost first (a name an inner
  // one hides is left out): those declared before it, in every scope
  // around it.
  std::vector<int> Visible(pal::Position at) const;
  // The innermost scope that holds the place.
  int ScopeAt(pal::Position at) const;

  // The call whose argument list holds the place: the procedure or
  // function called and the argument the place is in (from 0).
  struct CallAt {
    int symbol;
    int argument;
  };
  std::optional<CallAt> CallAround(pal::Position at) const;

  // How far the token at the place reaches on its line (at least one byte
  // unless the line ends there), for an error's range.
  int TokenLength(pal::Position at) const;

 private:
  std::string text_;
  std::vector<pal::Diagnostic> errors_;
  std::vector<pal::Diagnostic> remarks_;
  pal::SymbolIndex index_;
  std::vector<std::size_t> line_starts_;
};

// The text a hover shows for a symbol, in Markdown: its declaration as PAL
// writes it, then whether it is shared or private and where its words lie.
std::string HoverText(const Analysis& analysis, int symbol);
// The symbol's declaration in one line ("var t: integer", "procedure p(var a: integer)").
std::string DeclarationText(const pal::IndexedSymbol& symbol);

}  // namespace pram::lsp
