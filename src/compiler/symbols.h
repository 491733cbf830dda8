// Types, symbols and scopes of a PAL program. Every scope that owns a
// frame (program, procedure, declare block, forall region) is one static
// level deeper than the one around it.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "asm/code_builder.h"
#include "compiler/diagnostics.h"
#include "compiler/syntax_tree.h"

namespace pram::pal {

struct Type {
  enum Kind : uint8_t { Integer, Boolean, Array, Record, Set, String, Error } kind = Error;
  int64_t size = 1;              // words
  int64_t low = 0, high = 0;     // array index bounds; set base range
  const Type* element = nullptr;  // arrays
  struct Field {
    std::string key, spelling;
    const Type* type;
    int64_t offset;
  };
  std::vector<Field> fields;  // records
  bool IsScalar() const { return kind == Integer || kind == Boolean; }
};

struct ProcInfo;

// The functions every program has unless it declares the name itself.
enum class Builtin : uint8_t { Abs, Odd, Min, Max, Sqr };

struct Symbol {
  enum Kind : uint8_t { Const, TypeName, Var, Proc, ForallIndex, BuiltinFunction } kind = Var;
  Builtin builtin = Builtin::Abs;
  std::string spelling;
  Position at;
  const Type* type = nullptr;
  // constants
  int64_t value = 0;
  std::string text;  // string constants
  // variables and forall indexes: the frame's level and the displacement in it
  int level = 0;
  int64_t displacement = 0;
  bool by_reference = false;
  int region = 0;  // the innermost forall body or elemental procedure it belongs to; 0: none
  ProcInfo* proc = nullptr;
};

struct ProcInfo {
  std::string name;
  Position at;
  bool elemental = false;
  bool is_function = false;
  bool forward_pending = false;
  bool was_forward = false;
  bool defined = false;
  const Type* result = nullptr;
  struct Param {
    const Type* type;
    bool by_reference;
  };
  std::vector<Param> params;
  int64_t param_words = 0;
  const std::vector<ParamGroup>* param_decls = nullptr;  // the heading's names
  int body_level = 0;
  CodeBuilder::Label label = 0;
  // what the stack estimate and the uncounted rule need
  bool has_uncounted = false;
  struct Call {
    ProcInfo* callee;
    int64_t elemental_depth, control_depth;
  };
  std::vector<Call> calls;
  int64_t max_elemental = 0, max_control = 0;
};

class Scope {
 public:
  explicit Scope(Scope* parent) : parent_(parent) {}
  Scope* parent() const { return parent_; }
  Symbol* Find(const std::string& key) const {
    const auto found = names_.find(key);
    return found == names_.end() ? nullptr : found->second;
  }
  Symbol* Lookup(const std::string& key) const {
    for (const Scope* scope = this; scope != nullptr; scope = scope->parent_) {
      if (Symbol* symbol = scope->Find(key)) return symbol;
    }
    return nullptr;
  }
  void Add(const std::string& key, Symbol* symbol) { names_[key] = symbol; }
  const std::map<std::string, Symbol*>& names() const { return names_; }

 private:
  Scope* parent_;
  std::map<std::string, Symbol*> names_;
};

}  // namespace pram::pal
