/*
 * Compiles a PAL text once, in the constructor, and answers later queries from the errors, symbol
 * index and line table this leaves behind. The query methods are const and change nothing, so an
 * edited text needs a new Analysis. A symbol's id is its position in the index: SymbolAt turns a
 * place into an id, which Occurrences and HoverText take without a range check. Visible starts
 * from the scope ScopeAt finds, and CallAround looks up names among what Visible returns.
 * CallAround and TokenLength scan the raw text through the line table, while the other queries
 * rely on the index alone.
 */
#include "lsp/analysis.h"

#include <algorithm>
#include <cctype>
#include <set>

namespace pram::lsp {

namespace {

// Strict order: a place is not before itself, so a name does not count as declared at its own
// first byte.
bool Before(pal::Position a, pal::Position b) { return a.line != b.line ? a.line < b.line : a.column < b.column; }

// The end is inclusive, so a cursor just behind the last letter still hits the name: length 3 at
// column 5 covers columns 5 to 8.
bool Covers(pal::Position start, int length, pal::Position at) {
  return at.line == start.line && at.column >= start.column && at.column <= start.column + length;
}

std::string Lower(std::string_view text) {
  std::string lower(text);
  // The cast matters because tolower is undefined for negative values, which bytes above 127 may
  // be as plain char.
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

bool IsNameByte(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_'; }

}  // namespace

Analysis::Analysis(std::string text) : text_(std::move(text)) {
  pal::CompiledProgram compiled = pal::CompileSource(text_, &index_);
  errors_ = std::move(compiled.errors);
  remarks_ = std::move(compiled.remarks);
  // Entry i is the byte offset at which line i + 1 starts. Even an empty text has one line.
  line_starts_.push_back(0);
  for (std::size_t k = 0; k < text_.size(); ++k) {
    const bool cr_lf = text_[k] == '\r' && k + 1 < text_.size() && text_[k + 1] == '\n';
    // CR LF is one line break: "a\r\nb" gives the starts 0 and 3. A lone CR or LF also ends a
    // line.
    if (cr_lf) ++k;
    if (text_[k] == '\n' || text_[k] == '\r') line_starts_.push_back(k + 1);
  }
}

std::optional<int> Analysis::SymbolAt(pal::Position at) const {
  for (const pal::IndexedUse& use : index_.uses) {
    if (Covers(use.at, use.length, at)) return use.symbol;
  }
  for (std::size_t k = 0; k < index_.symbols.size(); ++k) {
    const pal::IndexedSymbol& symbol = index_.symbols[k];
    // Built-in symbols are passed over here, so they are found only through their uses.
    if (!symbol.builtin && Covers(symbol.at, static_cast<int>(symbol.name.size()), at)) return static_cast<int>(k);
  }
  return std::nullopt;
}

std::vector<Span> Analysis::Occurrences(int id) const {
  std::vector<Span> spans;
  const pal::IndexedSymbol& symbol = Symbol(id);
  if (!symbol.builtin) spans.push_back({symbol.at, static_cast<int>(symbol.name.size())});
  for (const pal::IndexedUse& use : index_.uses) {
    // A use recorded at the declaration's own place is dropped, otherwise that span would appear
    // twice.
    if (use.symbol == id && (symbol.builtin || use.at.line != symbol.at.line || use.at.column != symbol.at.column)) {
      spans.push_back({use.at, use.length});
    }
  }
  return spans;
}

int Analysis::ScopeAt(pal::Position at) const {
  // Scope 0 is the fallback for a place that no other scope holds, which is why the loop starts at
  // 1.
  int innermost = 0;
  for (std::size_t k = 1; k < index_.scopes.size(); ++k) {
    const pal::IndexedScope& scope = index_.scopes[k];
    // The end is compared by line only, so the whole of a scope's last line belongs to it.
    if (Before(at, scope.from) || at.line > scope.to_line) continue;
    // Scopes nest: one that holds the place and begins later is inside the other.
    const pal::IndexedScope& best = index_.scopes[static_cast<std::size_t>(innermost)];
    // Of two scopes with the same start, the one later in the index wins.
    if (innermost == 0 || !Before(scope.from, best.from)) innermost = static_cast<int>(k);
  }
  return index_.scopes.empty() ? -1 : innermost;
}

std::vector<int> Analysis::Visible(pal::Position at) const {
  std::vector<int> visible;
  std::set<std::string> seen;
  for (int scope = ScopeAt(at); scope >= 0; scope = index_.scopes[static_cast<std::size_t>(scope)].parent) {
    for (std::size_t k = 0; k < index_.symbols.size(); ++k) {
      const pal::IndexedSymbol& symbol = index_.symbols[k];
      if (symbol.scope != scope || (!symbol.builtin && !Before(symbol.at, at))) continue;
      // Names are compared in lower case, and the walk goes from the inner scope outwards, so the
      // first one inserted hides its namesakes further out.
      if (seen.insert(Lower(symbol.name)).second) visible.push_back(static_cast<int>(k));
    }
  }
  return visible;
}

// Scans from the start of the text to the cursor, not just the cursor's line, because a call may
// span lines and an earlier comment or string may hide brackets. After "p(a, q(b), " the group of
// q is closed and p has two commas, so the result is p with argument 2.
std::optional<Analysis::CallAt> Analysis::CallAround(pal::Position at) const {
  const auto line = static_cast<std::size_t>(std::max(at.line, 1) - 1);
  if (line >= line_starts_.size()) return std::nullopt;
  const std::size_t end = std::min(text_.size(), line_starts_[line] + static_cast<std::size_t>(std::max(at.column - 1, 0)));
  // The open brackets before the place, each with the name in front of it
  // (for a parenthesis) and the commas seen inside it.
  struct Open {
    std::string name;
    int commas = 0;
  };
  std::vector<Open> open;
  std::string last_name;
  for (std::size_t k = 0; k < end;) {
    const char c = text_[k];
    // Skipping a comment leaves last_name alone, so a name is still tied to a parenthesis that
    // follows the comment.
    if (c == '{') {
      const std::size_t close = text_.find('}', k + 1);
      if (close == std::string::npos || close >= end) return std::nullopt;  // inside a comment
      k = close + 1;
    } else if (c == '(' && k + 1 < text_.size() && text_[k + 1] == '*') {
      const std::size_t close = text_.find("*)", k + 2);
      if (close == std::string::npos || close + 1 >= end) return std::nullopt;
      k = close + 2;
    } else if (c == '\'') {
      // A string ends at the line's end at the latest, so a missing quote does not swallow the
      // lines below.
      std::size_t close = k + 1;
      while (close < text_.size() && text_[close] != '\'' && text_[close] != '\n') ++close;
      if (close >= end) return std::nullopt;  // inside a string
      k = close + 1;
      last_name.clear();
    } else if (IsNameByte(c)) {
      const std::size_t start = k;
      while (k < end && IsNameByte(text_[k])) ++k;
      last_name = Lower(std::string_view(text_).substr(start, k - start));
    } else {
      if (c == '(' || c == '[') {
        // A square bracket gets an empty name: it keeps the commas of an index list from counting
        // as the call's, and is passed over in the search below.
        open.push_back({c == '(' ? last_name : std::string(), 0});
      } else if ((c == ')' || c == ']') && !open.empty()) {
        open.pop_back();
      } else if (c == ',' && !open.empty()) {
        ++open.back().commas;
      } else if (c == ';') {
        // A semicolon drops all open groups, so an unfinished call in an earlier statement does
        // not capture the cursor.
        open.clear();
      }
      // White space keeps the name, so "p (" is still a call of p; other characters here break the
      // link.
      if (c != ' ' && c != '\t' && c != '\r' && c != '\n') last_name.clear();
      ++k;
    }
  }
  const std::vector<int> visible = Visible(at);
  // Goes from the innermost bracket outwards. A name that is no procedure or function ends only
  // its own lookup, and the next group out is tried.
  for (auto group = open.rbegin(); group != open.rend(); ++group) {
    if (group->name.empty()) continue;
    for (const int id : visible) {
      const pal::IndexedSymbol& symbol = Symbol(id);
      if (Lower(symbol.name) != group->name) continue;
      if (symbol.kind == pal::IndexedSymbol::Kind::Procedure || symbol.kind == pal::IndexedSymbol::Kind::Function) {
        return CallAt{id, group->commas};
      }
      break;
    }
  }
  return std::nullopt;
}

int Analysis::TokenLength(pal::Position at) const {
  const auto line = static_cast<std::size_t>(std::max(at.line, 1) - 1);
  if (line >= line_starts_.size()) return 0;
  // For all but the last line this lies behind the line break, hence the separate tests for CR and
  // LF below.
  const std::size_t line_end = line + 1 < line_starts_.size() ? line_starts_[line + 1] : text_.size();
  const std::size_t start = line_starts_[line] + static_cast<std::size_t>(std::max(at.column - 1, 0));
  // The range test comes first: it keeps text_ from being read past its end.
  if (start >= line_end || text_[start] == '\n' || text_[start] == '\r') return 0;
  std::size_t k = start;
  if (IsNameByte(text_[k]) || text_[k] == '$') {
    ++k;
    while (k < line_end && IsNameByte(text_[k])) ++k;
  } else if (text_[k] == '\'') {
    ++k;
    while (k < line_end && text_[k] != '\'' && text_[k] != '\n' && text_[k] != '\r') ++k;
    // The closing quote counts if it is on the line, so 'ab' has length 4.
    if (k < line_end && text_[k] == '\'') ++k;
  } else {
    // One character: a UTF-8 sequence whole.
    ++k;
    while (k < line_end && (static_cast<unsigned char>(text_[k]) & 0xC0) == 0x80) ++k;
  }
  return static_cast<int>(k - start);
}

std::string DeclarationText(const pal::IndexedSymbol& s) {
  using Kind = pal::IndexedSymbol::Kind;
  const std::string elemental = s.elemental ? "elemental " : "";
  std::string parameters;
  if (!s.parameters.empty()) {
    parameters = "(";
    // Entries are joined as they stand, as in "(var a: integer; b: integer)"; without parameters
    // the brackets are left out too.
    for (std::size_t k = 0; k < s.parameters.size(); ++k) parameters += (k == 0 ? "" : "; ") + s.parameters[k];
    parameters += ")";
  }
  switch (s.kind) {
    case Kind::Constant: return "const " + s.name + " = " + s.value;
    case Kind::Type: return "type " + s.name + " = " + s.type;
    case Kind::Variable: return "var " + s.name + ": " + s.type;
    case Kind::Parameter: return std::string(s.by_reference ? "var " : "") + s.name + ": " + s.type;
    case Kind::ForallIndex: return "forall " + s.name + ": integer";
    case Kind::Procedure: return elemental + "procedure " + s.name + parameters;
    case Kind::Function: return elemental + "function " + s.name + parameters + ": " + s.type;
  }
  return s.name;
}

std::string HoverText(const Analysis& analysis, int id) {
  using Kind = pal::IndexedSymbol::Kind;
  const pal::IndexedSymbol& s = analysis.Symbol(id);
  std::string text = "```pal\n" + DeclarationText(s) + "\n```\n";
  // Spells out a named type below the declaration; skipped where the structure would only repeat
  // the type's name, or for a type, whose declaration already stands above.
  if (!s.structure.empty() && s.structure != s.type && s.kind != Kind::Type) text += "\n" + s.type + " = " + s.structure + "\n";
  const bool data = s.kind == Kind::Variable || s.kind == Kind::Parameter || s.kind == Kind::ForallIndex;
  // Constants, types and routines stop here, since the rest describes storage.
  if (!data) {
    if (s.builtin) {
      text += "\nBuilt in: computed where it is called, in control or elemental context.\n";
    } else if (s.kind == Kind::Procedure || s.kind == Kind::Function) {
      text += s.elemental ? "\nElemental: runs on the elemental processors that call it.\n"
                          : "\nRuns on the control processor.\n";
    }
    return text;
  }
  const std::string what = s.kind == Kind::Parameter ? (s.by_reference ? "var parameter" : "parameter")
                           : s.kind == Kind::ForallIndex ? "forall index"
                           : s.level == 0 ? "global variable"
                                          : "local variable";
  std::string words = std::to_string(s.words) + (s.words == 1 ? " word" : " words");
  if (s.is_private) {
    text += "\nPrivate " + what + ": each elemental processor has its own copy (" + words + ")";
  } else {
    text += "\nShared " + what + " (" + words + ")";
  }
  // With compile errors the text ends before any address is given.
  if (!analysis.Compiled()) return text + ".\n";
  const int64_t d = s.displacement;
  // A negative displacement brings its own sign: -3 gives "B-3", 4 gives "B+4".
  const std::string place = d < 0 ? "B" + std::to_string(d) : "B+" + std::to_string(d);
  // Shared level 0 variables get absolute word numbers, the last one inclusive: displacement 10
  // with 5 words reads "words 10..14". The others are given relative to their frame.
  if (s.level == 0 && !s.is_private) {
    text += ", data memory word" + (s.words == 1 ? " " + std::to_string(d)
                                                 : "s " + std::to_string(d) + ".." + std::to_string(d + s.words - 1));
  } else {
    text += s.is_private ? ", at " + place + " of its frame on each processor's stack"
                         : ", at " + place + " of its frame on the control processor's stack";
  }
  if (s.by_reference) text += " (the word holds the variable's address)";
  return text + ".\n";
}

}  // namespace pram::lsp
