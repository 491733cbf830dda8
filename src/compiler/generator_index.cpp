// The index of names: the scopes noted as the walk opened them, the names
// declared in each, and the names used, turned into the plain records an
// editor reads (symbol_index.h).
#include <algorithm>
#include <map>

#include "compiler/generator_parts.h"

namespace pram::pal::generation {

namespace {

std::string Bound(int64_t value) { return std::to_string(value); }

// A type by the name the program gave it, else written out; nested types
// by name where they have one.
class TypeWriter {
 public:
  // Only a reference to the map is kept, so the map must outlive the writer; FillIndex holds both
  // as locals.
  explicit TypeWriter(const std::map<const Type*, std::string>& names) : names_(names) {}

  std::string Named(const Type* type) const {
    const auto name = names_.find(type);
    // Named and Structure call each other: an unnamed type is written out, and the writing stops
    // at each inner type that has a name, as in array [1..8] of point.
    return name != names_.end() ? name->second : Structure(type);
  }

  // The type's own name is passed over here, so a type declaration can show what it stands for
  // rather than repeat itself.
  std::string Structure(const Type* type) const {
    if (type == nullptr) return "";
    switch (type->kind) {
      case Type::Integer: return "integer";
      case Type::Boolean: return "boolean";
      case Type::String: return "string";
      case Type::Array: return "array [" + Bound(type->low) + ".." + Bound(type->high) + "] of " + Named(type->element);
      case Type::Set: return "set of " + Bound(type->low) + ".." + Bound(type->high);
      case Type::Record: {
        std::string text = "record";
        for (std::size_t k = 0; k < type->fields.size(); ++k) {
          // Two integer fields give record x: integer; y: integer end.
          text += (k == 0 ? " " : "; ") + type->fields[k].spelling + ": " + Named(type->fields[k].type);
        }
        return text + " end";
      }
      default: return "?";
    }
  }

 private:
  const std::map<const Type*, std::string>& names_;
};

std::string ParameterType(const TypeNode* node) {
  // Works from the syntax tree, so a named type appears as the program spelled it, whether or not
  // it resolves.
  if (node == nullptr) return "?";
  switch (node->kind) {
    case TypeKind::Integer: return "integer";
    case TypeKind::Boolean: return "boolean";
    case TypeKind::Named: return node->name.spelling;
    default: return "?";
  }
}

}  // namespace

int Generator::LastLine(const Stmt& s) {
  // Takes the greatest line found in the statement, its nested statements and its expressions. An
  // expression counts only by its starting line, so one that runs over several lines may reach
  // further than the answer.
  int last = std::max(s.at.line, s.end_line);
  for (const StmtPtr& inner : s.body) {
    if (inner) last = std::max(last, LastLine(*inner));
  }
  for (const ExprPtr* e : {&s.target, &s.value, &s.from, &s.to}) {
    if (*e) last = std::max(last, (*e)->at.line);
  }
  for (const ExprPtr& e : s.args) {
    if (e) last = std::max(last, e->at.line);
  }
  return last;
}

void Generator::FillIndex() {
  if (index_ == nullptr) return;
  SymbolIndex& index = *index_;
  // Whatever the caller's index held before is dropped.
  index = SymbolIndex();

  std::map<const Type*, std::string> type_names;
  for (const NotedScope& noted : noted_scopes_) {
    for (const auto& [key, symbol] : noted.scope->names()) {
      // Integer and boolean are shared by the whole program; if an alias of one were entered here,
      // each integer or boolean would be shown under that alias.
      if (symbol->kind == Symbol::TypeName && symbol->type->kind != Type::Integer &&
          symbol->type->kind != Type::Boolean) {
        // The first name found for a type is kept, so a second name for the same Type object does
        // not replace it.
        type_names.try_emplace(symbol->type, symbol->spelling);
      }
    }
  }
  const TypeWriter types(type_names);

  std::map<const Scope*, int> scope_ids;
  std::map<const Symbol*, int> symbol_ids;
  std::map<const ProcInfo*, int> proc_symbols;
  for (const NotedScope& noted : noted_scopes_) {
    // A scope's id is its position in index.scopes, and so is its position in noted_scopes_; the
    // owner loop below depends on the two running in step.
    const int id = static_cast<int>(index.scopes.size());
    scope_ids[noted.scope] = id;
    IndexedScope scope;
    scope.from = noted.from;
    scope.to_line = noted.to_line;
    const auto parent = scope_ids.find(noted.scope->parent());
    // The parent is found only if it was noted before this scope; otherwise the entry keeps its
    // default parent.
    if (parent != scope_ids.end()) scope.parent = parent->second;
    index.scopes.push_back(scope);

    // In the order the program declares them.
    std::vector<const Symbol*> declared;
    for (const auto& [key, symbol] : noted.scope->names()) declared.push_back(symbol);
    std::stable_sort(declared.begin(), declared.end(), [](const Symbol* a, const Symbol* b) {
      return a->at.line != b->at.line ? a->at.line < b->at.line : a->at.column < b->at.column;
    });
    for (const Symbol* symbol : declared) {
      IndexedSymbol entry;
      entry.name = symbol->spelling;
      entry.at = symbol->at;
      entry.scope = id;
      const Type* type = symbol->type;
      switch (symbol->kind) {
        case Symbol::Const:
          entry.kind = IndexedSymbol::Kind::Constant;
          // A string constant keeps its value in text, the other constants in value.
          if (type == string_) {
            entry.value = "'" + symbol->text + "'";
          } else if (type == boolean_) {
            entry.value = symbol->value != 0 ? "true" : "false";
          } else {
            entry.value = std::to_string(symbol->value);
          }
          break;
        case Symbol::TypeName: entry.kind = IndexedSymbol::Kind::Type; break;
        case Symbol::Var:
          // Parameters lie below the frame's base, so a negative displacement tells them from
          // local variables.
          entry.kind = symbol->displacement < 0 ? IndexedSymbol::Kind::Parameter : IndexedSymbol::Kind::Variable;
          break;
        case Symbol::ForallIndex: entry.kind = IndexedSymbol::Kind::ForallIndex; break;
        case Symbol::BuiltinFunction: {
          entry.kind = IndexedSymbol::Kind::Function;
          entry.builtin = true;
          const bool two = symbol->builtin == Builtin::Min || symbol->builtin == Builtin::Max;
          // Built-in functions have no declaration to read, so their parameters are written here
          // and must agree with the counts BuiltinCall demands.
          entry.parameters = two ? std::vector<std::string>{"a: integer", "b: integer"}
                                 : std::vector<std::string>{"x: integer"};
          break;
        }
        case Symbol::Proc: {
          const ProcInfo* proc = symbol->proc;
          entry.kind = proc->is_function ? IndexedSymbol::Kind::Function : IndexedSymbol::Kind::Procedure;
          entry.elemental = proc->elemental;
          if (proc->param_decls != nullptr) {
            for (const ParamGroup& group : *proc->param_decls) {
              for (const Name& name : group.names) {
                // Each name gets its own entry: var a, b: integer gives var a: integer and var b:
                // integer.
                entry.parameters.push_back((group.by_reference ? "var " : "") + name.spelling + ": " +
                                           ParameterType(group.type.get()));
              }
            }
          }
          // This is the position the entry takes when it is pushed below, so no other symbol may
          // be pushed in between.
          proc_symbols[proc] = static_cast<int>(index.symbols.size());
          break;
        }
      }
      if (type != nullptr && type->kind != Type::Error) {
        // Named would answer a type declaration with its own name, so declarations are written out
        // and other symbols show the name.
        entry.type = symbol->kind == Symbol::TypeName ? types.Structure(type) : types.Named(type);
        if (!type->IsScalar() && type->kind != Type::String) entry.structure = types.Structure(type);
        entry.words = type->size;
      }
      if (symbol->kind == Symbol::Var || symbol->kind == Symbol::ForallIndex) {
        entry.level = symbol->level;
        entry.displacement = symbol->displacement;
        entry.is_private = symbol->region != 0;
        entry.by_reference = symbol->by_reference;
        // The frame holds only the variable's address, one word whatever the size of its type.
        if (symbol->by_reference) entry.words = 1;
      }
      symbol_ids[symbol] = static_cast<int>(index.symbols.size());
      index.symbols.push_back(std::move(entry));
    }
  }
  // Owners are filled in a second pass, when the symbol numbers of all listed procedures are
  // known.
  for (std::size_t k = 0; k < noted_scopes_.size(); ++k) {
    const auto owner = proc_symbols.find(noted_scopes_[k].proc);
    if (noted_scopes_[k].proc != nullptr && owner != proc_symbols.end()) index.scopes[k].owner = owner->second;
  }

  // Each place once (a name is looked up again when an expression's type is
  // asked before its code is made), in source order.
  std::stable_sort(used_.begin(), used_.end(), [](const UsedName& a, const UsedName& b) {
    return a.at.line != b.at.line ? a.at.line < b.at.line : a.at.column < b.at.column;
  });
  for (const UsedName& use : used_) {
    const auto symbol = symbol_ids.find(use.symbol);
    // A symbol from a scope that was not noted has no entry to point to, so its uses are left out.
    if (symbol == symbol_ids.end()) continue;
    // Sorting has put uses of one place side by side, so comparing with the last one kept is
    // enough, and the first recorded of them stays.
    if (!index.uses.empty() && index.uses.back().at.line == use.at.line && index.uses.back().at.column == use.at.column) {
      continue;
    }
    index.uses.push_back({use.at, use.length, symbol->second});
  }
}

}  // namespace pram::pal::generation
