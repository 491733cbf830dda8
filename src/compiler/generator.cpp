// The checks and the code generation for PAL. The templates follow the
// frame layout of the language's code generation notes: B and S of every
// executing processor, static levels and links, the region frame of every
// forall, the guards around every elemental body.
#include "compiler/generator.h"

#include <algorithm>
#include <deque>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "compiler/symbols.h"
#include "machine/instruction_table.h"

namespace pram::pal {

namespace {

using Op = Opcode;
using Label = CodeBuilder::Label;

constexpr int64_t kDataWords = 16383;
constexpr int64_t kCodeLimit = 8190;
constexpr int64_t kMaxRange = 32;  // values a forall may hand out
constexpr int64_t kWordMin = -2147483648LL;
constexpr int64_t kWordMax = 2147483647LL;

Word W(int64_t value) { return AsWord(value); }

std::string Quote(const std::string& text) { return "'" + text + "'"; }

bool IsRelation(Tok op) {
  return op == Tok::Equal || op == Tok::NotEqual || op == Tok::Less || op == Tok::LessEqual ||
         op == Tok::Greater || op == Tok::GreaterEqual;
}

struct ConstValue {
  const Type* type;
  int64_t value;  // integers as signed 32-bit values, booleans 0 or 1
  std::string text;
};

// Where a designator's value lives once its selectors are compiled.
struct Place {
  bool valid = false;
  bool folded = false;  // no address pushed: the word at frame(l) + d
  int l = 0;
  int64_t d = 0;
  const Type* type = nullptr;
};

class Generator {
 public:
  Generator(Diagnostics& diagnostics, CodeBuilder& builder)
      : diagnostics_(diagnostics), code_(builder) {
    integer_ = NewType(Type::Integer, 1);
    boolean_ = NewType(Type::Boolean, 1);
    string_ = NewType(Type::String, 0);
    error_ = NewType(Type::Error, 1);
  }

  MemoryLayout Run(const Program& program);

 private:
  // --- helpers -----------------------------------------------------------
  Type* NewType(Type::Kind kind, int64_t size) {
    types_.emplace_back();
    types_.back().kind = kind;
    types_.back().size = size;
    return &types_.back();
  }

  void Error(Position at, std::string message) {
    if (dry_ == 0) diagnostics_.Error(at, std::move(message));
  }

  std::string TypeName(const Type* type) const {
    switch (type->kind) {
      case Type::Integer: return "integer";
      case Type::Boolean: return "boolean";
      case Type::Array: return "an array";
      case Type::Record: return "a record";
      case Type::Set: return "a set";
      case Type::String: return "a string";
      default: return "an erroneous value";
    }
  }

  static bool Compatible(const Type* a, const Type* b) {
    if (a == b || a->kind == Type::Error || b->kind == Type::Error) return true;
    if (a->kind != b->kind) return false;
    switch (a->kind) {
      case Type::Integer:
      case Type::Boolean:
        return true;
      case Type::Array:
        return a->low == b->low && a->high == b->high && Compatible(a->element, b->element);
      case Type::Set:
        return a->low == b->low && a->high == b->high;
      default:
        return false;  // records: only the same declaration
    }
  }

  // --- emitting, with the stack estimate ---------------------------------
  void Emit(Op op, std::initializer_list<Word> operands = {}) {
    if (dry_ > 0) return;
    code_.Emit(op, operands);
    Track(op, operands);
    CheckLength();
  }
  void EmitJump(Op op, Label target, std::initializer_list<Word> operands = {}) {
    if (dry_ > 0) return;
    code_.EmitJump(op, target, operands);
    Track(op, operands);
    CheckLength();
  }
  void Bind(Label label) {
    if (dry_ == 0) code_.Place(label);
  }
  void CheckLength() {
    if (!too_long_ && code_.Address() > kCodeLimit) {
      too_long_ = true;
      diagnostics_.Error(statement_at_, "code longer than " + std::to_string(kCodeLimit) +
                                            " words: the program does not fit in code memory");
    }
  }

  void Adjust(bool elemental_stack, int64_t delta) {
    int64_t& depth = elemental_stack ? e_ : c_;
    depth += delta;
    if (elemental_stack) {
      info_->max_elemental = std::max(info_->max_elemental, depth);
    } else {
      info_->max_control = std::max(info_->max_control, depth);
    }
  }

  // The effect of an instruction on the stacks it uses.
  void Track(Op op, std::initializer_list<Word> operands) {
    const int64_t n = operands.size() > 0 ? Signed(*operands.begin()) : 0;
    const bool x = elemental_;  // the executing stack of data instructions
    switch (op) {
      case Op::CONSTANT: case Op::LOCALVAR: case Op::GLOBALVAR: case Op::VARIABLE:
      case Op::LOCALVALUE: case Op::GLOBALVALUE: case Op::VARPARAM:
        Adjust(x, 1); break;
      case Op::VALUE: Adjust(x, n - 1); break;
      case Op::INDEX: case Op::ADD: case Op::SUBTRACT: case Op::MULTIPLY: case Op::DIVIDE:
      case Op::MODULO:
        Adjust(x, -1); break;
      case Op::AND: case Op::OR: case Op::XOR: case Op::SHL: case Op::SHR: case Op::IN:
      case Op::FREE:
        Adjust(x, -n); break;
      case Op::EQUAL: case Op::NOTEQUAL: case Op::LESS: case Op::GREATER: case Op::NOTLESS:
      case Op::NOTGREATER:
        Adjust(x, 1 - 2 * n); break;
      case Op::FILL: Adjust(x, n - 2); break;
      case Op::MARKED: Adjust(x, n - 1); break;
      case Op::SIMPLEASSIGN: Adjust(x, -2); break;
      case Op::ASSIGN: Adjust(x, -n - 1); break;
      case Op::NEWBLOCK: Adjust(x, 3 + n); break;
      case Op::PROCEDURE: Adjust(x, n); break;
      case Op::PUSHNAME: Adjust(true, 1); break;
      case Op::READINT: case Op::WRITEINT: case Op::DO: case Op::NOTDO: Adjust(false, -1); break;
      case Op::WRITESTR: Adjust(false, -n); break;
      case Op::PUSHPATTERN: Adjust(false, 1); break;
      case Op::POPPATTERN: Adjust(false, -1); break;
      case Op::COPYTOPS: Adjust(true, -1); break;
      case Op::OLDPATTERN: Adjust(true, -2); Adjust(false, -1); break;
      case Op::PATTERN: Adjust(false, -2); Adjust(true, 2); break;
      default: break;
    }
  }

  // --- constants ---------------------------------------------------------
  // exact: a constant definition or bound, computed exactly (errors
  // reported, failed set). Otherwise folding: wraps, and gives up on what
  // must stay to run time (a division by zero).
  std::optional<ConstValue> Constant(const Expr& e, bool exact, bool& failed);
  std::optional<ConstValue> Fold(const Expr& e) {
    if (not_constant_.count(&e) > 0) return std::nullopt;
    bool failed = false;
    auto value = Constant(e, false, failed);
    if (!value || failed) {
      not_constant_.insert(&e);
      return std::nullopt;
    }
    return value;
  }
  std::optional<int64_t> ConstantInteger(const Expr* e, const std::string& what);

  // --- declarations ------------------------------------------------------
  bool Declare(const Name& name, Symbol* symbol);
  Symbol* NewSymbol(Symbol::Kind kind, const Name& name) {
    symbols_.emplace_back();
    Symbol* symbol = &symbols_.back();
    symbol->kind = kind;
    symbol->spelling = name.spelling;
    symbol->at = name.at;
    return symbol;
  }
  const Type* ResolveType(const TypeNode* node);
  int64_t Declarations(const Decls& decls, int64_t first_displacement);
  void Procedures(const std::vector<std::unique_ptr<ProcDecl>>& procs, bool inside_elemental);
  ProcInfo* Heading(const ProcDecl& decl);
  void Body(ProcInfo* proc, const ProcDecl& decl);

  // --- designators and expressions ---------------------------------------
  void AddressWord(int l, int64_t d) {
    if (l == 0) Emit(Op::LOCALVAR, {W(d)});
    else if (l == 1) Emit(Op::GLOBALVAR, {W(d)});
    else Emit(Op::VARIABLE, {W(l), W(d)});
  }
  void ValueWord(int l, int64_t d) {
    if (l == 0) Emit(Op::LOCALVALUE, {W(d)});
    else if (l == 1) Emit(Op::GLOBALVALUE, {W(d)});
    else Emit(Op::VARPARAM, {W(l), W(d)});
  }
  Place Designate(const Expr& e, const Symbol* symbol);
  void Address(Place& place) {
    if (place.folded) AddressWord(place.l, place.d);
    place.folded = false;
  }
  void Load(Place& place) {
    if (place.type->size == 1) {
      if (place.folded) ValueWord(place.l, place.d);
      else Emit(Op::SIMPLEVALUE);
    } else {
      Address(place);
      Emit(Op::VALUE, {W(place.type->size)});
    }
  }
  // A variable the statement stores into; nullopt after an error.
  Place Target(const Expr& e, bool for_read);
  const Symbol* LockedForVariable(const Symbol* symbol) const {
    for (const Symbol* v : for_variables_) {
      if (v == symbol) return v;
    }
    return nullptr;
  }

  const Type* Expression(const Expr& e, const Type* hint = nullptr);
  // The type of an expression, without its code or its errors. Kept per
  // node: a chain of set operations asks for the same operand's type at
  // every level.
  const Type* TypeOf(const Expr& e, const Type* hint = nullptr) {
    if (hint == nullptr) {
      const auto known = types_of_.find(&e);
      if (known != types_of_.end()) return known->second;
    }
    ++dry_;
    const Type* type = Expression(e, hint);
    --dry_;
    if (hint == nullptr) types_of_[&e] = type;
    return type;
  }
  const Type* Binary(const Expr& e, const Type* hint);
  const Type* SetConstructor(const Expr& e, const Type* hint);
  void ElementCheck(const Expr& e, const Type* set);
  void Condition(const Expr& e, bool normalize);
  bool Normalized(const Expr& e);
  // A call's arguments, the jump and its records; the caller has pushed
  // a function's result slot.
  void EmitCall(ProcInfo* proc, const std::vector<ExprPtr>& args, Position at,
                const std::string& spelling);
  const Type* FunctionCall(ProcInfo* proc, const std::vector<ExprPtr>& args, Position at,
                           const std::string& spelling);
  void EmitConstant(int64_t value) { Emit(Op::CONSTANT, {W(value)}); }
  void EmitAllOnes(int64_t n, int64_t word) {
    for (int64_t k = 0; k < n; ++k) EmitConstant(word);
  }

  // --- statements --------------------------------------------------------
  void Statement(const Stmt& s);
  void Statements(const std::vector<StmtPtr>& list) {
    for (const StmtPtr& s : list) {
      if (s) Statement(*s);
    }
  }
  void Assignment(const Stmt& s);
  void CallStatement(const Stmt& s);
  void If(const Stmt& s);
  struct AnyGuard {
    Label nowhere;
    int64_t control_depth;
  };
  AnyGuard AnyTest(const Expr& c);
  void AnyFailed(const AnyGuard& guard);
  void While(const Stmt& s);
  void Repeat(const Stmt& s);
  void For(const Stmt& s);
  void Forall(const Stmt& s);
  void DeclareBlock(const Stmt& s);
  void Read(const Stmt& s);
  void Write(const Stmt& s);
  void WriteText(const std::string& text);

  // --- the end -----------------------------------------------------------
  void CheckUncountedCalls();
  std::pair<int64_t, int64_t> Depths(ProcInfo* root);
  MemoryLayout Layout(const Program& program, int64_t globals);

  Diagnostics& diagnostics_;
  CodeBuilder& code_;
  std::deque<Type> types_;
  std::deque<Symbol> symbols_;
  std::deque<ProcInfo> procs_;
  std::deque<Scope> scopes_;
  const Type *integer_, *boolean_, *string_, *error_;

  Scope* scope_ = nullptr;
  int level_ = 0;
  int64_t delta_ = 0;  // S - B of the innermost frame between two statements
  bool elemental_ = false;
  int region_ = 0;
  int next_region_ = 0;
  ProcInfo main_;
  ProcInfo* info_ = &main_;            // the body being compiled
  std::vector<ProcInfo*> bodies_;      // the procedure bodies around the code
  std::vector<const Symbol*> for_variables_;
  int uncounted_ = 0;
  int dry_ = 0;
  int64_t e_ = 0, c_ = 0;
  std::unordered_set<const Expr*> not_constant_;
  std::unordered_map<const Expr*, const Type*> types_of_;
  struct UncountedCall {
    ProcInfo* callee;
    Position at;
  };
  std::vector<UncountedCall> uncounted_calls_;
  Position statement_at_;
  bool too_long_ = false;
  std::string pending_text_;
};

// --- constants -------------------------------------------------------------

std::optional<ConstValue> Generator::Constant(const Expr& e, bool exact, bool& failed) {
  auto range_error = [&](Position at) -> std::optional<ConstValue> {
    if (exact) {
      Error(at, "constant expression leaves the 32-bit range");
      failed = true;
    }
    return std::nullopt;
  };
  auto wrap = [](int64_t v) { return static_cast<int64_t>(Signed(W(v))); };
  switch (e.kind) {
    case ExprKind::Number: return ConstValue{integer_, Signed(e.value), {}};
    case ExprKind::True: return ConstValue{boolean_, 1, {}};
    case ExprKind::False: return ConstValue{boolean_, 0, {}};
    case ExprKind::Maxint: return ConstValue{integer_, kWordMax, {}};
    case ExprKind::String: return ConstValue{string_, 0, e.text};
    case ExprKind::Designator: {
      if (!e.selectors.empty()) return std::nullopt;
      const Symbol* symbol = scope_->Lookup(e.name.key);
      if (symbol == nullptr || symbol->kind != Symbol::Const) return std::nullopt;
      return ConstValue{symbol->type, symbol->value, symbol->text};
    }
    case ExprKind::Unary: case ExprKind::Ord: {
      auto a = Constant(*e.operands[0], exact, failed);
      if (!a) return std::nullopt;
      if (e.kind == ExprKind::Ord) {
        if (a->type != boolean_) return std::nullopt;
        return ConstValue{integer_, a->value, {}};
      }
      if (e.op == Tok::Not) {
        if (a->type != boolean_) return std::nullopt;
        return ConstValue{boolean_, 1 - a->value, {}};
      }
      if (a->type != integer_) return std::nullopt;
      if (e.op == Tok::Plus) return a;
      if (-a->value > kWordMax) {
        if (exact) return range_error(e.op_at);
        return ConstValue{integer_, wrap(-a->value), {}};
      }
      return ConstValue{integer_, -a->value, {}};
    }
    case ExprKind::Binary: {
      auto a = Constant(*e.operands[0], exact, failed);
      if (!a) return std::nullopt;
      auto b = Constant(*e.operands[1], exact, failed);
      if (!b) return std::nullopt;
      const Type* t = a->type;
      if (t != b->type || t == string_) return std::nullopt;
      const int64_t x = a->value, y = b->value;
      if (IsRelation(e.op)) {
        if (t == boolean_ && e.op != Tok::Equal && e.op != Tok::NotEqual) return std::nullopt;
        bool r = false;
        switch (e.op) {
          case Tok::Equal: r = x == y; break;
          case Tok::NotEqual: r = x != y; break;
          case Tok::Less: r = x < y; break;
          case Tok::LessEqual: r = x <= y; break;
          case Tok::Greater: r = x > y; break;
          default: r = x >= y; break;
        }
        return ConstValue{boolean_, r ? 1 : 0, {}};
      }
      if (e.op == Tok::And || e.op == Tok::Or || e.op == Tok::Xor) {
        const Word wx = W(x), wy = W(y);
        const Word r = e.op == Tok::And ? (wx & wy) : e.op == Tok::Or ? (wx | wy) : (wx ^ wy);
        return ConstValue{t, Signed(r), {}};
      }
      if (t != integer_) return std::nullopt;
      int64_t r = 0;
      switch (e.op) {
        case Tok::Plus: r = x + y; break;
        case Tok::Minus: r = x - y; break;
        case Tok::Star: r = x * y; break;
        case Tok::Div: case Tok::Mod:
          if (y == 0) {
            if (exact) {
              Error(e.op_at, "constant expression divides by zero");
              failed = true;
            }
            return std::nullopt;
          }
          r = e.op == Tok::Div ? x / y : x % y;
          break;
        case Tok::Shl: return ConstValue{integer_, Signed(W(x) << (W(y) & 31)), {}};
        case Tok::Shr: return ConstValue{integer_, Signed(W(x) >> (W(y) & 31)), {}};
        default: return std::nullopt;
      }
      if (r < kWordMin || r > kWordMax) {
        if (exact) return range_error(e.op_at);
        if (e.op == Tok::Div || e.op == Tok::Mod) return std::nullopt;  // left to the machine
        return ConstValue{integer_, wrap(r), {}};
      }
      return ConstValue{integer_, r, {}};
    }
    default:
      return std::nullopt;
  }
}

std::optional<int64_t> Generator::ConstantInteger(const Expr* e, const std::string& what) {
  if (e == nullptr) return std::nullopt;
  bool failed = false;
  auto value = Constant(*e, true, failed);
  if (failed) return std::nullopt;
  if (!value || value->type != integer_) {
    Error(e->at, what + " must be a constant integer");
    return std::nullopt;
  }
  return value->value;
}

// --- declarations ----------------------------------------------------------

bool Generator::Declare(const Name& name, Symbol* symbol) {
  if (name.key.empty()) return false;  // after a syntax error
  if (const Symbol* earlier = scope_->Find(name.key)) {
    Error(name.at, Quote(name.spelling) + " is declared twice in this scope (first on line " +
                       std::to_string(earlier->at.line) + ")");
    return false;
  }
  scope_->Add(name.key, symbol);
  return true;
}

const Type* Generator::ResolveType(const TypeNode* node) {
  if (node == nullptr) return error_;
  switch (node->kind) {
    case TypeKind::Integer: return integer_;
    case TypeKind::Boolean: return boolean_;
    case TypeKind::Named: {
      const Symbol* symbol = scope_->Lookup(node->name.key);
      if (symbol == nullptr) {
        Error(node->name.at, "undeclared type " + Quote(node->name.spelling));
        return error_;
      }
      if (symbol->kind != Symbol::TypeName) {
        Error(node->name.at, Quote(node->name.spelling) + " is not a type");
        return error_;
      }
      return symbol->type;
    }
    case TypeKind::Array: {
      const Type* element = ResolveType(node->element.get());
      for (auto it = node->bounds.rbegin(); it != node->bounds.rend(); ++it) {
        const auto low = ConstantInteger(it->first.get(), "an array bound");
        const auto high = ConstantInteger(it->second.get(), "an array bound");
        if (!low || !high) return error_;
        if (*low > *high) {
          Error(it->first->at, "array bounds " + std::to_string(*low) + ".." +
                                   std::to_string(*high) + ": the lower bound is above the upper");
          return error_;
        }
        const int64_t size = (*high - *low + 1) * element->size;
        if (*high - *low + 1 > kDataWords || size > kDataWords) {
          Error(node->at, "array of " + std::to_string(*high - *low + 1) +
                              " elements does not fit in the data memory");
          return error_;
        }
        Type* type = NewType(Type::Array, size);
        type->low = *low;
        type->high = *high;
        type->element = element;
        element = type;
      }
      return element;
    }
    case TypeKind::Record: {
      Type* type = NewType(Type::Record, 0);
      std::unordered_set<std::string> seen;
      for (const FieldGroup& group : node->fields) {
        const Type* field_type = ResolveType(group.type.get());
        for (const Name& name : group.names) {
          if (!seen.insert(name.key).second) {
            Error(name.at, "field " + Quote(name.spelling) + " is declared twice in the record");
            continue;
          }
          type->fields.push_back({name.key, name.spelling, field_type, type->size});
          type->size += field_type->size;
          if (type->size > kDataWords) {
            Error(name.at, "record does not fit in the data memory");
            return error_;
          }
        }
      }
      return type;
    }
    case TypeKind::Set: {
      if (node->bounds.empty()) return error_;
      const auto low = ConstantInteger(node->bounds[0].first.get(), "a set bound");
      const auto high = ConstantInteger(node->bounds[0].second.get(), "a set bound");
      if (!low || !high) return error_;
      if (*low < 0 || *low > *high || *high > 1023) {
        Error(node->bounds[0].first->at, "set bounds " + std::to_string(*low) + ".." +
                                             std::to_string(*high) +
                                             " must satisfy 0 <= low <= high <= 1023");
        return error_;
      }
      Type* type = NewType(Type::Set, *high / 32 + 1);
      type->low = *low;
      type->high = *high;
      return type;
    }
  }
  return error_;
}

int64_t Generator::Declarations(const Decls& decls, int64_t first_displacement) {
  int64_t displacement = first_displacement;
  for (const Decl& decl : decls.list) {
    switch (decl.kind) {
      case Decl::Const: {
        if (!decl.constant.value) break;
        bool failed = false;
        auto value = Constant(*decl.constant.value, true, failed);
        if (failed) break;
        if (!value) {
          Error(decl.constant.value->at, "the value of constant " +
                                             Quote(decl.constant.name.spelling) +
                                             " is not a constant expression");
          break;
        }
        Symbol* symbol = NewSymbol(Symbol::Const, decl.constant.name);
        symbol->type = value->type;
        symbol->value = value->value;
        symbol->text = value->text;
        Declare(decl.constant.name, symbol);
        break;
      }
      case Decl::Type: {
        Symbol* symbol = NewSymbol(Symbol::TypeName, decl.type.name);
        symbol->type = ResolveType(decl.type.type.get());
        Declare(decl.type.name, symbol);
        break;
      }
      case Decl::Var: {
        const Type* type = ResolveType(decl.var.type.get());
        for (const Name& name : decl.var.names) {
          Symbol* symbol = NewSymbol(Symbol::Var, name);
          symbol->type = type;
          symbol->level = level_;
          symbol->displacement = displacement;
          symbol->region = region_;
          if (Declare(name, symbol)) displacement += type->size;
          if (displacement > kDataWords) {
            Error(name.at, "variables do not fit in the data memory");
            displacement = kDataWords;
          }
        }
        break;
      }
    }
  }
  return displacement - first_displacement;
}

ProcInfo* Generator::Heading(const ProcDecl& decl) {
  procs_.emplace_back();
  ProcInfo* proc = &procs_.back();
  proc->name = decl.name.spelling;
  proc->at = decl.name.at;
  proc->elemental = decl.elemental;
  proc->is_function = decl.is_function;
  proc->body_level = level_ + 1;
  proc->label = code_.NewLabel(decl.name.spelling);
  proc->param_decls = &decl.params;
  for (const ParamGroup& group : decl.params) {
    const Type* type = error_;
    if (group.type && group.type->kind != TypeKind::Array && group.type->kind != TypeKind::Record &&
        group.type->kind != TypeKind::Set) {
      type = ResolveType(group.type.get());
    } else if (group.type) {
      Error(group.type->at, "a parameter's type must be integer, boolean or a type name");
    }
    for (std::size_t k = 0; k < group.names.size(); ++k) {
      proc->params.push_back({type, group.by_reference});
      proc->param_words += group.by_reference ? 1 : type->size;
    }
  }
  if (decl.is_function) {
    if (!decl.result) {
      Error(decl.name.at, "function " + Quote(decl.name.spelling) +
                              " needs a result type: ': integer' or ': boolean'");
      proc->result = error_;
    } else {
      const Type* result = ResolveType(decl.result.get());
      if (!result->IsScalar() && result->kind != Type::Error) {
        Error(decl.result->at, "a function's result type must be integer or boolean, not " +
                                   TypeName(result));
        result = error_;
      }
      proc->result = result;
    }
  }
  return proc;
}

void Generator::Procedures(const std::vector<std::unique_ptr<ProcDecl>>& procs,
                           bool inside_elemental) {
  std::vector<ProcInfo*> declared;
  for (const auto& decl_ptr : procs) {
    const ProcDecl& decl = *decl_ptr;
    statement_at_ = decl.at;
    if (inside_elemental && !decl.elemental) {
      Error(decl.at, "procedure " + Quote(decl.name.spelling) +
                         " inside an elemental procedure must be elemental too");
    }
    Symbol* existing = decl.name.key.empty() ? nullptr : scope_->Find(decl.name.key);
    const bool plain_heading = decl.params.empty() && !decl.result;
    if (!decl.forward && existing != nullptr && existing->kind == Symbol::Proc && plain_heading &&
        existing->proc->is_function == decl.is_function) {
      ProcInfo* proc = existing->proc;
      if (!proc->forward_pending) {
        Error(decl.name.at, Quote(decl.name.spelling) +
                                (proc->was_forward ? " is completed twice" : " is declared twice in this scope"));
        continue;
      }
      if (proc->elemental != decl.elemental) {
        Error(decl.name.at, "the completion of " + Quote(decl.name.spelling) +
                                (decl.elemental ? " says 'elemental', the forward heading does not"
                                                : " lacks the 'elemental' of its forward heading"));
      }
      proc->forward_pending = false;
      proc->defined = true;
      Body(proc, decl);
      continue;
    }
    if (existing != nullptr && existing->kind == Symbol::Proc && existing->proc->forward_pending &&
        !decl.forward) {
      Error(decl.name.at, "the completion of forward " + Quote(decl.name.spelling) +
                              " repeats only its name, without parameters or result type");
      existing->proc->forward_pending = false;
      continue;
    }
    ProcInfo* proc = Heading(decl);
    Symbol* symbol = NewSymbol(Symbol::Proc, decl.name);
    symbol->proc = proc;
    symbol->type = proc->result;
    if (!Declare(decl.name, symbol)) continue;
    declared.push_back(proc);
    if (decl.forward) {
      proc->forward_pending = true;
      proc->was_forward = true;
    } else {
      proc->defined = true;
      Body(proc, decl);
    }
  }
  for (ProcInfo* proc : declared) {
    if (proc->forward_pending) {
      Error(proc->at, "forward declaration of " + Quote(proc->name) + " is never completed");
    }
  }
}

void Generator::Body(ProcInfo* proc, const ProcDecl& decl) {
  // what the enclosing code was doing
  Scope* const saved_scope = scope_;
  const int saved_level = level_, saved_region = region_;
  const int64_t saved_delta = delta_, saved_e = e_, saved_c = c_;
  const bool saved_elemental = elemental_;
  ProcInfo* const saved_info = info_;
  auto saved_for = std::move(for_variables_);
  for_variables_.clear();

  scopes_.emplace_back(scope_);
  scope_ = &scopes_.back();
  level_ = proc->body_level;
  elemental_ = proc->elemental;
  region_ = proc->elemental ? ++next_region_ : 0;
  info_ = proc;
  e_ = c_ = 0;

  // parameters directly below the frame; a function's result below them
  int64_t offset = -proc->param_words;
  std::size_t k = 0;
  // a completion takes the names of its forward heading
  for (const ParamGroup& group : *proc->param_decls) {
    for (const Name& name : group.names) {
      const ProcInfo::Param& param = proc->params[k++];
      Symbol* symbol = NewSymbol(Symbol::Var, name);
      symbol->type = param.type;
      symbol->by_reference = param.by_reference;
      symbol->level = level_;
      symbol->displacement = offset;
      symbol->region = region_;
      Declare(name, symbol);
      offset += param.by_reference ? 1 : param.type->size;
    }
  }
  const int64_t locals = Declarations(decl.decls, 3);
  code_.SetLine(decl.at.line);
  Bind(proc->label);
  const Label body = code_.NewLabel();
  EmitJump(Op::PROCEDURE, body, {W(locals)});
  Procedures(decl.procs, proc->elemental);
  Bind(body);
  delta_ = 2 + locals;
  bodies_.push_back(proc);
  if (decl.body) Statement(*decl.body);
  bodies_.pop_back();
  code_.SetLine(decl.end_line);
  Emit(Op::ENDPROC, {W(proc->param_words)});

  scope_ = saved_scope;
  level_ = saved_level;
  region_ = saved_region;
  delta_ = saved_delta;
  e_ = saved_e;
  c_ = saved_c;
  elemental_ = saved_elemental;
  info_ = saved_info;
  for_variables_ = std::move(saved_for);
}

// --- designators -----------------------------------------------------------

Place Generator::Designate(const Expr& e, const Symbol* symbol) {
  Place place;
  place.valid = true;
  place.type = symbol->type;
  const int l = level_ - symbol->level;
  if (symbol->by_reference) {
    ValueWord(l, symbol->displacement);
  } else {
    place.folded = true;
    place.l = l;
    place.d = symbol->displacement;
  }
  for (const Selector& selector : e.selectors) {
    if (selector.is_field) {
      if (place.type->kind == Type::Error) continue;
      if (place.type->kind != Type::Record) {
        Error(selector.at, "'.' applied to " + TypeName(place.type) + ", not a record");
        place.type = error_;
        continue;
      }
      const Type::Field* field = nullptr;
      for (const Type::Field& f : place.type->fields) {
        if (f.key == selector.field.key) field = &f;
      }
      if (field == nullptr) {
        Error(selector.field.at, "the record has no field " + Quote(selector.field.spelling));
        place.type = error_;
        continue;
      }
      if (place.folded) {
        place.d += field->offset;
      } else if (field->offset != 0) {
        Emit(Op::FIELD, {W(field->offset)});
      }
      place.type = field->type;
      continue;
    }
    for (const ExprPtr& index : selector.indexes) {
      if (place.type->kind != Type::Array) {
        if (place.type->kind != Type::Error) {
          Error(index->at, "index applied to " + TypeName(place.type) + ", not an array");
        }
        place.type = error_;
        TypeOf(*index);
        continue;
      }
      const Type* array = place.type;
      place.type = array->element;
      if (auto value = Fold(*index)) {
        if (value->type != integer_) {
          Error(index->at, "an index must be an integer, not " + TypeName(value->type));
          continue;
        }
        if (value->value < array->low || value->value > array->high) {
          Error(index->at, "index " + std::to_string(value->value) + " is outside the bounds " +
                               std::to_string(array->low) + ".." + std::to_string(array->high));
          continue;
        }
        const int64_t offset = (value->value - array->low) * array->element->size;
        if (place.folded) {
          place.d += offset;
        } else if (offset != 0) {
          Emit(Op::FIELD, {W(offset)});
        }
        continue;
      }
      Address(place);
      const Type* type = Expression(*index);
      if (!Compatible(type, integer_)) {
        Error(index->at, "an index must be an integer, not " + TypeName(type));
      }
      Emit(Op::INDEX, {W(array->low), W(array->high), W(array->element->size),
                       W(index->at.line)});
    }
  }
  return place;
}

Place Generator::Target(const Expr& e, bool for_read) {
  Place none;
  const Symbol* symbol = scope_->Lookup(e.name.key);
  if (symbol == nullptr) {
    Error(e.name.at, "undeclared name " + Quote(e.name.spelling));
    return none;
  }
  switch (symbol->kind) {
    case Symbol::Var:
      if (LockedForVariable(symbol) && e.selectors.empty()) {
        Error(e.name.at, "the for variable " + Quote(e.name.spelling) +
                             (for_read ? " is read into" : " is assigned") +
                             " in its loop's body");
        return none;
      }
      return Designate(e, symbol);
    case Symbol::Proc: {
      ProcInfo* proc = symbol->proc;
      const bool own = std::find(bodies_.begin(), bodies_.end(), proc) != bodies_.end();
      if (!proc->is_function || !own || for_read) {
        Error(e.name.at, std::string("cannot assign to ") +
                             (proc->is_function ? "function " : "procedure ") +
                             Quote(e.name.spelling) +
                             (proc->is_function && !for_read ? " outside its own body" : ""));
        return none;
      }
      if (!e.selectors.empty()) {
        Error(e.selectors[0].at, "a function result has no index or field");
        return none;
      }
      Place place;
      place.valid = true;
      place.folded = true;
      place.l = level_ - proc->body_level;
      place.d = -proc->param_words - 1;
      place.type = proc->result;
      return place;
    }
    case Symbol::Const:
      Error(e.name.at, "cannot assign to constant " + Quote(e.name.spelling));
      return none;
    case Symbol::ForallIndex:
      Error(e.name.at, "cannot assign to the forall index " + Quote(e.name.spelling));
      return none;
    case Symbol::TypeName:
      Error(e.name.at, Quote(e.name.spelling) + " is a type, not a variable");
      return none;
  }
  return none;
}

// --- expressions -----------------------------------------------------------

const Type* Generator::Expression(const Expr& e, const Type* hint) {
  if (e.kind == ExprKind::String) {
    Error(e.at, "a string can only be written");
    return error_;
  }
  if (e.kind != ExprKind::SetConstructor && e.kind != ExprKind::Range) {
    if (auto value = Fold(e)) {
      if (value->type == string_) {
        Error(e.at, "a string can only be written");
        return error_;
      }
      EmitConstant(value->value);
      return value->type;
    }
  }
  switch (e.kind) {
    case ExprKind::Designator: {
      const Symbol* symbol = scope_->Lookup(e.name.key);
      if (symbol == nullptr) {
        Error(e.name.at, "undeclared name " + Quote(e.name.spelling));
        return error_;
      }
      switch (symbol->kind) {
        case Symbol::Var: {
          Place place = Designate(e, symbol);
          if (place.type->kind == Type::Error) return error_;
          Load(place);
          return place.type;
        }
        case Symbol::ForallIndex:
          if (!e.selectors.empty()) {
            Error(e.selectors[0].at, "a forall index has no index or field");
            return error_;
          }
          if (symbol->region == region_) {
            Emit(Op::PUSHNAME, {W(e.at.line)});
          } else {
            ValueWord(level_ - symbol->level, symbol->displacement);
          }
          return integer_;
        case Symbol::Proc:
          if (!e.selectors.empty()) {
            Error(e.selectors[0].at, Quote(e.name.spelling) + " has no index or field");
            return error_;
          }
          return FunctionCall(symbol->proc, {}, e.at, e.name.spelling);
        case Symbol::Const:
          Error(e.name.at, "constant " + Quote(e.name.spelling) + " has no index or field");
          return error_;
        case Symbol::TypeName:
          Error(e.name.at, Quote(e.name.spelling) + " is a type, not a value");
          return error_;
      }
      return error_;
    }
    case ExprKind::Call: {
      const Symbol* symbol = scope_->Lookup(e.name.key);
      if (symbol == nullptr) {
        Error(e.name.at, "undeclared function " + Quote(e.name.spelling));
        for (const ExprPtr& arg : e.operands) TypeOf(*arg);
        return error_;
      }
      if (symbol->kind != Symbol::Proc) {
        Error(e.name.at, Quote(e.name.spelling) + " is not a function");
        return error_;
      }
      return FunctionCall(symbol->proc, e.operands, e.at, e.name.spelling);
    }
    case ExprKind::Unary: {
      const Type* type = Expression(*e.operands[0]);
      if (e.op == Tok::Not) {
        if (!Compatible(type, boolean_)) {
          Error(e.op_at, "'not' needs a boolean operand, not " + TypeName(type));
          return error_;
        }
        Emit(Op::NOT, {1});
        return boolean_;
      }
      if (!Compatible(type, integer_)) {
        Error(e.op_at, "a sign needs an integer operand, not " + TypeName(type));
        return error_;
      }
      if (e.op == Tok::Minus) Emit(Op::MINUS);
      return integer_;
    }
    case ExprKind::Ord: {
      const Type* type = Expression(*e.operands[0]);
      if (!Compatible(type, boolean_)) {
        Error(e.operands[0]->at, "'ord' needs a boolean operand, not " + TypeName(type));
      }
      return integer_;
    }
    case ExprKind::Binary:
      return Binary(e, hint);
    case ExprKind::SetConstructor:
      return SetConstructor(e, hint);
    case ExprKind::Range:
      Error(e.op_at, "'..' belongs in a set constructor");
      return error_;
    default:
      return error_;  // constants were folded above
  }
}

const Type* Generator::Binary(const Expr& e, const Type* hint) {
  const Expr& left = *e.operands[0];
  const Expr& right = *e.operands[1];
  const std::string op = "'" + std::string(Spelling(e.op)) + "'";
  if (e.op == Tok::In) {
    const Type* set = TypeOf(right);
    if (set->kind != Type::Set && set->kind != Type::Error) {
      Error(right.at, "the right operand of 'in' must be a set, not " + TypeName(set));
      TypeOf(left);
      return error_;
    }
    if (set->kind == Type::Set) {
      ElementCheck(left, set);
    } else {
      Expression(left);
    }
    Expression(right);
    if (set->kind == Type::Set) Emit(Op::IN, {W(set->size)});
    return boolean_;
  }
  // A set constructor takes the type of the other operand.
  const Type* left_hint = nullptr;
  if (left.kind == ExprKind::SetConstructor && right.kind != ExprKind::SetConstructor) {
    left_hint = TypeOf(right);
  } else if (left.kind == ExprKind::SetConstructor && !IsRelation(e.op)) {
    left_hint = hint;
  }
  const Type* a = Expression(left, left_hint);
  const bool superset = e.op == Tok::GreaterEqual && a->kind == Type::Set;
  if (superset) {
    // a >= b: (not a) and b is empty; a's complement is taken before b comes
    EmitAllOnes(a->size, -1);
    Emit(Op::XOR, {W(a->size)});
  }
  const Type* b = Expression(right, a->kind == Type::Set ? a : nullptr);
  if (a->kind == Type::Error || b->kind == Type::Error) return IsRelation(e.op) ? boolean_ : error_;
  if (!Compatible(a, b)) {
    Error(e.op_at, "operands of " + op + " are not compatible: " + TypeName(a) + " and " +
                       TypeName(b));
    return IsRelation(e.op) ? boolean_ : error_;
  }
  const int64_t n = a->size;
  const Word nw = W(n);
  if (IsRelation(e.op)) {
    const bool ordering = e.op != Tok::Equal && e.op != Tok::NotEqual;
    if (ordering && a->kind == Type::Set && (e.op == Tok::LessEqual || e.op == Tok::GreaterEqual)) {
      // a <= b: a and (not b) is empty
      if (!superset) {
        EmitAllOnes(n, -1);
        Emit(Op::XOR, {nw});
      }
      Emit(Op::AND, {nw});
      EmitAllOnes(n, 0);
      Emit(Op::EQUAL, {nw});
      return boolean_;
    }
    if (ordering && a->kind != Type::Integer) {
      Error(e.op_at, op + " orders integers only, not " + TypeName(a));
      return boolean_;
    }
    switch (e.op) {
      case Tok::Equal: Emit(Op::EQUAL, {nw}); break;
      case Tok::NotEqual:
        if (n == 1) {
          Emit(Op::NOTEQUAL, {1});
        } else {
          Emit(Op::EQUAL, {nw});
          Emit(Op::NOT, {1});
        }
        break;
      case Tok::Less: Emit(Op::LESS, {1}); break;
      case Tok::LessEqual: Emit(Op::NOTGREATER, {1}); break;
      case Tok::Greater: Emit(Op::GREATER, {1}); break;
      default: Emit(Op::NOTLESS, {1}); break;
    }
    return boolean_;
  }
  if (a->kind == Type::Set) {
    switch (e.op) {
      case Tok::Plus: Emit(Op::OR, {nw}); return a;
      case Tok::Star: Emit(Op::AND, {nw}); return a;
      case Tok::Xor: Emit(Op::XOR, {nw}); return a;
      case Tok::Minus:
        EmitAllOnes(n, -1);
        Emit(Op::XOR, {nw});
        Emit(Op::AND, {nw});
        return a;
      default:
        Error(e.op_at, op + " does not apply to sets");
        return error_;
    }
  }
  if (e.op == Tok::And || e.op == Tok::Or || e.op == Tok::Xor) {
    if (!a->IsScalar()) {
      Error(e.op_at, op + " needs integers or booleans, not " + TypeName(a));
      return error_;
    }
    Emit(e.op == Tok::And ? Op::AND : e.op == Tok::Or ? Op::OR : Op::XOR, {1});
    return a;
  }
  if (a->kind != Type::Integer) {
    Error(e.op_at, op + " needs integer operands, not " + TypeName(a));
    return error_;
  }
  switch (e.op) {
    case Tok::Plus: Emit(Op::ADD); break;
    case Tok::Minus: Emit(Op::SUBTRACT); break;
    case Tok::Star: Emit(Op::MULTIPLY); break;
    case Tok::Div: Emit(Op::DIVIDE); break;
    case Tok::Mod: Emit(Op::MODULO); break;
    case Tok::Shl: Emit(Op::SHL, {1}); break;
    case Tok::Shr: Emit(Op::SHR, {1}); break;
    default: break;
  }
  return integer_;
}

// ‹e✓›: the element, checked against the set's base range.
void Generator::ElementCheck(const Expr& e, const Type* set) {
  if (auto value = Fold(e)) {
    if (value->type != integer_) {
      Error(e.at, "a set element must be an integer, not " + TypeName(value->type));
      return;
    }
    if (value->value < set->low || value->value > set->high) {
      Error(e.at, "set element " + std::to_string(value->value) + " is outside the base range " +
                      std::to_string(set->low) + ".." + std::to_string(set->high));
    }
    EmitConstant(value->value);
    return;
  }
  EmitConstant(set->low);
  const Type* type = Expression(e);
  if (!Compatible(type, integer_)) {
    Error(e.at, "a set element must be an integer, not " + TypeName(type));
  }
  Emit(Op::INDEX, {W(set->low), W(set->high), 1, W(e.at.line)});
}

const Type* Generator::SetConstructor(const Expr& e, const Type* hint) {
  const Type* set = hint != nullptr && hint->kind == Type::Set ? hint : nullptr;
  if (set == nullptr) {
    // the smallest set that holds the constant elements, one word at least
    int64_t highest = 0;
    for (const ExprPtr& element : e.operands) {
      const Expr* parts[2] = {element.get(), nullptr};
      if (element->kind == ExprKind::Range) {
        parts[0] = element->operands[0].get();
        parts[1] = element->operands[1].get();
      }
      for (const Expr* part : parts) {
        if (part == nullptr) continue;
        if (auto value = Fold(*part)) {
          if (value->type == integer_ && value->value >= 0 && value->value <= 1023) {
            highest = std::max(highest, value->value);
          }
        }
      }
    }
    Type* type = NewType(Type::Set, highest / 32 + 1);
    type->low = 0;
    type->high = type->size * 32 - 1;
    set = type;
  }
  const Word n = W(set->size);
  // all elements constant: the words themselves
  bool constant = true;
  std::vector<Word> words(static_cast<std::size_t>(set->size), 0);
  for (const ExprPtr& element : e.operands) {
    const Expr* low = element.get();
    const Expr* high = element.get();
    if (element->kind == ExprKind::Range) {
      low = element->operands[0].get();
      high = element->operands[1].get();
    }
    auto a = Fold(*low);
    auto b = Fold(*high);
    if (!a || !b || a->type != integer_ || b->type != integer_ || a->value < set->low ||
        a->value > set->high || b->value < set->low || b->value > set->high) {
      constant = false;
      break;
    }
    for (int64_t v = a->value; v <= b->value; ++v) {
      words[static_cast<std::size_t>(v / 32)] |= Word{1} << (v % 32);
    }
  }
  if (constant) {
    for (const Word word : words) Emit(Op::CONSTANT, {word});
    return set;
  }
  if (e.operands.empty()) {
    EmitConstant(1);
    EmitConstant(0);
    Emit(Op::FILL, {n});
    return set;
  }
  bool first = true;
  for (const ExprPtr& element : e.operands) {
    if (element->kind == ExprKind::Range) {
      ElementCheck(*element->operands[0], set);
      ElementCheck(*element->operands[1], set);
      Emit(Op::FILL, {n});
    } else {
      ElementCheck(*element, set);
      Emit(Op::MARKED, {n});
    }
    if (!first) Emit(Op::OR, {n});
    first = false;
  }
  return set;
}

bool Generator::Normalized(const Expr& e) {
  if (auto value = Fold(e)) return true;
  switch (e.kind) {
    case ExprKind::Binary:
      if (IsRelation(e.op) || e.op == Tok::In) return true;
      if (e.op == Tok::And || e.op == Tok::Or || e.op == Tok::Xor) {
        return Normalized(*e.operands[0]) && Normalized(*e.operands[1]);
      }
      return false;
    case ExprKind::Unary:
      return e.op == Tok::Not;
    default:
      return false;
  }
}

void Generator::Condition(const Expr& e, bool normalize) {
  const Type* type = Expression(e);
  if (!Compatible(type, boolean_)) {
    Error(e.at, "a condition must be boolean, not " + TypeName(type));
  }
  if (normalize && !Normalized(e)) {
    Emit(Op::NOT, {1});
    Emit(Op::NOT, {1});
  }
}

const Type* Generator::FunctionCall(ProcInfo* proc, const std::vector<ExprPtr>& args,
                                    Position at, const std::string& spelling) {
  if (!proc->is_function) {
    Error(at, "procedure " + Quote(spelling) + " used in an expression");
    for (const ExprPtr& arg : args) TypeOf(*arg);
    return error_;
  }
  const int64_t saved_e = e_, saved_c = c_;
  EmitConstant(0);  // the result slot
  EmitCall(proc, args, at, spelling);
  e_ = saved_e;
  c_ = saved_c;
  if (dry_ == 0) Adjust(elemental_, 1);
  return proc->result != nullptr ? proc->result : error_;
}

void Generator::EmitCall(ProcInfo* proc, const std::vector<ExprPtr>& args, Position at,
                         const std::string& spelling) {
  if (elemental_ && !proc->elemental) {
    Error(at, "ordinary " + std::string(proc->is_function ? "function " : "procedure ") +
                  Quote(spelling) + " called in elemental context");
  } else if (!elemental_ && proc->elemental) {
    Error(at, "elemental " + std::string(proc->is_function ? "function " : "procedure ") +
                  Quote(spelling) + " called in control context");
  }
  if (args.size() != proc->params.size()) {
    Error(at, Quote(spelling) + " takes " + std::to_string(proc->params.size()) +
                  (proc->params.size() == 1 ? " argument, " : " arguments, ") +
                  std::to_string(args.size()) + " given");
  }
  for (std::size_t k = 0; k < args.size(); ++k) {
    const Expr& arg = *args[k];
    if (k >= proc->params.size()) {
      TypeOf(arg);
      continue;
    }
    const ProcInfo::Param& param = proc->params[k];
    const std::string which = "argument " + std::to_string(k + 1) + " of " + Quote(spelling);
    if (param.by_reference) {
      const Symbol* symbol =
          arg.kind == ExprKind::Designator ? scope_->Lookup(arg.name.key) : nullptr;
      if (symbol == nullptr || symbol->kind != Symbol::Var) {
        if (symbol != nullptr && symbol->kind == Symbol::ForallIndex) {
          Error(arg.at, which + " is a var parameter: a forall index cannot be passed");
        } else if (arg.kind == ExprKind::Designator && symbol == nullptr) {
          Error(arg.at, "undeclared name " + Quote(arg.name.spelling));
        } else {
          Error(arg.at, which + " is a var parameter: it needs a variable");
        }
        continue;
      }
      if (LockedForVariable(symbol) && arg.selectors.empty()) {
        Error(arg.at, "the for variable " + Quote(arg.name.spelling) +
                          " is passed as a var argument in its loop's body");
        continue;
      }
      Place place = Designate(arg, symbol);
      Address(place);
      if (!Compatible(place.type, param.type) ||
          (param.type->kind == Type::Record && place.type != param.type &&
           place.type->kind != Type::Error)) {
        Error(arg.at, which + " must be " + TypeName(param.type) + ", not " +
                          TypeName(place.type));
      }
      continue;
    }
    const Type* type = Expression(arg, param.type);
    if (!Compatible(type, param.type)) {
      Error(arg.at, which + " must be " + TypeName(param.type) + ", not " + TypeName(type));
    }
  }
  if (dry_ > 0) return;
  const int l = level_ - proc->body_level + 1;
  const int64_t e_at = e_ + 3, c_at = c_ + 3;
  if (l == 1) {
    EmitJump(Op::GLOBALCALL, proc->label);
  } else {
    EmitJump(Op::PROCCALL, proc->label, {W(l), 0});
  }
  info_->calls.push_back({proc, elemental_ ? e_at : 0, c_at});
  if (uncounted_ > 0) uncounted_calls_.push_back({proc, at});
}

// --- statements ------------------------------------------------------------

void Generator::Statement(const Stmt& s) {
  statement_at_ = s.at;
  code_.SetLine(s.at.line);
  switch (s.kind) {
    case StmtKind::Empty: break;
    case StmtKind::Assign: Assignment(s); break;
    case StmtKind::Call: CallStatement(s); break;
    case StmtKind::Compound: Statements(s.body); break;
    case StmtKind::If: If(s); break;
    case StmtKind::While: While(s); break;
    case StmtKind::Repeat: Repeat(s); break;
    case StmtKind::For: For(s); break;
    case StmtKind::Forall: Forall(s); break;
    case StmtKind::Declare: DeclareBlock(s); break;
    case StmtKind::Uncounted:
      if (uncounted_ > 0) Error(s.at, "'uncounted' inside 'uncounted'");
      info_->has_uncounted = true;
      Emit(Op::ACTIVE);
      ++uncounted_;
      Statements(s.body);
      --uncounted_;
      code_.SetLine(s.at.line);
      Emit(Op::ACTIVE);
      break;
    case StmtKind::Read:
    case StmtKind::Readln: Read(s); break;
    case StmtKind::Write:
    case StmtKind::Writeln: Write(s); break;
    case StmtKind::Halt: Emit(Op::ENDPROG); break;
  }
}

void Generator::Assignment(const Stmt& s) {
  if (!s.target || !s.value) return;
  Place place = Target(*s.target, false);
  if (!place.valid) {
    TypeOf(*s.value);
    return;
  }
  Address(place);
  const Type* type = Expression(*s.value, place.type);
  if (!Compatible(place.type, type)) {
    Error(s.value->at, "cannot assign " + TypeName(type) + " to " + TypeName(place.type));
    return;
  }
  if (place.type->size == 1) {
    Emit(Op::SIMPLEASSIGN);
  } else {
    Emit(Op::ASSIGN, {W(place.type->size)});
  }
}

void Generator::CallStatement(const Stmt& s) {
  const Symbol* symbol = scope_->Lookup(s.name.key);
  if (symbol == nullptr) {
    Error(s.name.at, "undeclared procedure " + Quote(s.name.spelling));
    return;
  }
  if (symbol->kind != Symbol::Proc) {
    Error(s.name.at, Quote(s.name.spelling) + " is not a procedure");
    return;
  }
  if (symbol->proc->is_function) {
    Error(s.name.at, "function " + Quote(s.name.spelling) + " called as a statement");
    return;
  }
  const int64_t saved_e = e_, saved_c = c_;
  EmitCall(symbol->proc, s.args, s.at, s.name.spelling);
  e_ = saved_e;
  c_ = saved_c;
}

void Generator::If(const Stmt& s) {
  if (!s.value) return;
  const bool has_else = s.body.size() > 1 && s.body[1];
  if (s.any && !elemental_) Error(s.at, "'if any' in control context");
  if (!elemental_) {
    Condition(*s.value, false);
    const Label otherwise = code_.NewLabel();
    EmitJump(Op::DO, otherwise);
    if (s.body[0]) Statement(*s.body[0]);
    if (has_else) {
      const Label done = code_.NewLabel();
      EmitJump(Op::GOTO, done);
      Bind(otherwise);
      Statement(*s.body[1]);
      Bind(done);
    } else {
      Bind(otherwise);
    }
    return;
  }
  const Label done = code_.NewLabel();
  if (s.any) {
    const AnyGuard nowhere = AnyTest(*s.value);
    if (s.body[0]) Statement(*s.body[0]);
    EmitJump(Op::GOTO, done);
    AnyFailed(nowhere);
    if (has_else) Statement(*s.body[1]);
    Bind(done);
    return;
  }
  const Label otherwise = code_.NewLabel();
  Emit(Op::PUSHPATTERN);
  Condition(*s.value, true);
  code_.SetLine(s.at.line);
  Emit(Op::COPYTOPS);
  EmitJump(Op::GOIFZERO, has_else ? otherwise : done);
  if (s.body[0]) Statement(*s.body[0]);
  if (has_else) {
    Bind(otherwise);
    code_.SetLine(s.body[1]->at.line);
    Emit(Op::COMPLEMENT);
    EmitJump(Op::GOIFZERO, done);
    Statement(*s.body[1]);
  }
  Bind(done);
  Emit(Op::POPPATTERN);
}

// The test of 'if any' and 'while any': every processor evaluates c and
// all of them go on when it held anywhere; the label is where they go on
// when it held nowhere, which AnyFailed places.
Generator::AnyGuard Generator::AnyTest(const Expr& c) {
  Emit(Op::PUSHPATTERN);
  Condition(c, true);
  Emit(Op::COPYTOPS);
  const AnyGuard guard{code_.NewLabel(), c_};
  EmitJump(Op::GOIFZERO, guard.nowhere);
  Emit(Op::POPPATTERN);
  return guard;
}

void Generator::AnyFailed(const AnyGuard& guard) {
  Bind(guard.nowhere);
  c_ = guard.control_depth;  // this POPPATTERN pops the set the other path popped
  Emit(Op::POPPATTERN);
}

void Generator::While(const Stmt& s) {
  if (!s.value) return;
  if (s.any && !elemental_) Error(s.at, "'while any' in control context");
  const Label body = code_.NewLabel();
  const Label test = code_.NewLabel();
  if (!elemental_) {
    EmitJump(Op::GOTO, test);
    Bind(body);
    if (s.body[0]) Statement(*s.body[0]);
    Bind(test);
    code_.SetLine(s.at.line);
    Condition(*s.value, false);
    EmitJump(Op::NOTDO, body);
    return;
  }
  if (s.any) {
    Bind(test);
    const AnyGuard done = AnyTest(*s.value);
    if (s.body[0]) Statement(*s.body[0]);
    EmitJump(Op::GOTO, test);
    AnyFailed(done);
    return;
  }
  Emit(Op::PUSHPATTERN);
  EmitJump(Op::GOTO, test);
  Bind(body);
  if (s.body[0]) Statement(*s.body[0]);
  Bind(test);
  code_.SetLine(s.at.line);
  Condition(*s.value, true);
  Emit(Op::COPYTOPS);
  EmitJump(Op::GOIFNOZERO, body);
  Emit(Op::POPPATTERN);
}

void Generator::Repeat(const Stmt& s) {
  const Label body = code_.NewLabel();
  if (elemental_) Emit(Op::PUSHPATTERN);
  Bind(body);
  Statements(s.body);
  if (!s.value) return;
  statement_at_ = s.value->at;
  code_.SetLine(s.value->at.line);
  if (!elemental_) {
    Condition(*s.value, false);
    EmitJump(Op::DO, body);
    return;
  }
  Condition(*s.value, false);
  Emit(Op::NOT, {1});
  Emit(Op::COPYTOPS);
  EmitJump(Op::GOIFNOZERO, body);
  Emit(Op::POPPATTERN);
}

void Generator::For(const Stmt& s) {
  if (!s.from || !s.to) return;
  const Symbol* v = scope_->Lookup(s.name.key);
  bool usable = true;
  if (s.target) {
    Error(s.name.at, "a for variable must be named by an identifier alone");
    usable = false;
  } else if (v == nullptr) {
    Error(s.name.at, "undeclared name " + Quote(s.name.spelling));
    usable = false;
  } else if (v->kind != Symbol::Var || v->type != integer_) {
    Error(s.name.at, "the for variable " + Quote(s.name.spelling) +
                         " must be an integer variable");
    usable = false;
  } else if (LockedForVariable(v)) {
    Error(s.name.at, "the for variable " + Quote(s.name.spelling) +
                         " is assigned in its loop's body");
    usable = false;
  } else if (elemental_ && (v->region != region_ || region_ == 0)) {
    Error(s.name.at, "the for variable " + Quote(s.name.spelling) +
                         " of an elemental loop must be private: declared inside the innermost "
                         "forall body or elemental procedure");
    usable = false;
  }
  const auto limit = Fold(*s.to);
  if (!usable) {
    TypeOf(*s.from);
    TypeOf(*s.to);
    for_variables_.push_back(nullptr);
    if (s.body[0]) Statement(*s.body[0]);
    for_variables_.pop_back();
    return;
  }
  const bool pushed = !limit;
  const int64_t limit_at = delta_ + 1;
  if (pushed) {
    const Type* type = Expression(*s.to);
    if (!Compatible(type, integer_)) Error(s.to->at, "the final value must be an integer");
  } else if (limit->type != integer_) {
    Error(s.to->at, "the final value must be an integer");
  }
  Expr name_only;
  name_only.kind = ExprKind::Designator;
  name_only.at = s.name.at;
  name_only.name = s.name;
  auto address = [&]() {
    Place place = Designate(name_only, v);
    Address(place);
  };
  auto value = [&]() {
    Place place = Designate(name_only, v);
    Load(place);
  };
  address();
  const Type* first = Expression(*s.from);
  if (!Compatible(first, integer_)) Error(s.from->at, "the first value must be an integer");
  Emit(Op::SIMPLEASSIGN);
  if (elemental_) Emit(Op::PUSHPATTERN);
  const Label body = code_.NewLabel();
  const Label test = code_.NewLabel();
  EmitJump(Op::GOTO, test);
  Bind(body);
  if (pushed) ++delta_;
  for_variables_.push_back(v);
  if (s.body[0]) Statement(*s.body[0]);
  for_variables_.pop_back();
  if (pushed) --delta_;
  statement_at_ = s.at;
  code_.SetLine(s.at.line);
  address();
  value();
  EmitConstant(1);
  Emit(s.downto ? Op::SUBTRACT : Op::ADD);
  Emit(Op::SIMPLEASSIGN);
  Bind(test);
  value();
  if (pushed) {
    Emit(Op::LOCALVALUE, {W(limit_at)});
  } else {
    EmitConstant(limit->value);
  }
  Emit(s.downto ? Op::NOTLESS : Op::NOTGREATER, {1});
  if (elemental_) {
    Emit(Op::COPYTOPS);
    EmitJump(Op::GOIFNOZERO, body);
    Emit(Op::POPPATTERN);
  } else {
    EmitJump(Op::NOTDO, body);
  }
  if (pushed) Emit(Op::FREE, {1});
}

void Generator::Forall(const Stmt& s) {
  if (!s.from || !s.to) return;
  const auto low = Fold(*s.from);
  const auto high = Fold(*s.to);
  if (!elemental_ && low && high && low->type == integer_ && high->type == integer_ &&
      high->value - low->value + 1 > kMaxRange) {
    Error(s.at, "forall over " + std::to_string(high->value - low->value + 1) +
                    " values: at most 32 processors");
  }
  const bool nested = elemental_;
  Emit(Op::PUSHPATTERN);
  const Type* a = Expression(*s.from);
  if (!Compatible(a, integer_)) Error(s.from->at, "a forall bound must be an integer");
  const Type* b = Expression(*s.to);
  if (!Compatible(b, integer_)) Error(s.to->at, "a forall bound must be an integer");
  code_.SetLine(s.at.line);
  const Label done = code_.NewLabel();
  if (nested) {
    EmitJump(Op::NESTEDPATTERN, done);
  } else {
    if (!(low && high)) {
      EmitConstant(0);
      Emit(Op::LOCALVALUE, {W(delta_ + 3)});
      Emit(Op::LOCALVALUE, {W(delta_ + 2)});
      Emit(Op::SUBTRACT);
      Emit(Op::INDEX, {W(kWordMin), 31, 1, W(s.at.line)});
      Emit(Op::FREE, {1});
    }
    EmitJump(Op::PATTERN, done);
  }
  // the region: one level deeper, elemental, with its own frame
  Scope* const saved_scope = scope_;
  const int saved_level = level_, saved_region = region_;
  const int64_t saved_delta = delta_;
  const bool saved_elemental = elemental_;
  // the elemental stack after the pattern instruction, before the frame
  const int64_t frame_e = e_;
  elemental_ = true;
  ++level_;
  region_ = ++next_region_;
  scopes_.emplace_back(scope_);
  scope_ = &scopes_.back();
  Symbol* index = NewSymbol(Symbol::ForallIndex, s.name);
  index->type = integer_;
  index->level = level_;
  index->region = region_;
  Declare(s.name, index);
  const Stmt* body = s.body.empty() ? nullptr : s.body[0].get();
  int64_t privates = 0;
  const bool declare_body = body != nullptr && body->kind == StmtKind::Declare;
  if (declare_body) {
    scopes_.emplace_back(scope_);
    scope_ = &scopes_.back();
    privates = Declarations(body->decls, 3);
  }
  index->displacement = 3 + privates;
  Emit(Op::NEWBLOCK, {W(privates)});
  Emit(Op::PUSHNAME, {W(s.at.line)});
  delta_ = 3 + privates;
  if (declare_body) {
    Statements(body->body);
  } else if (body != nullptr) {
    Statement(*body);
  }
  code_.SetLine(body != nullptr && body->end_line > 0 ? body->end_line : s.at.line);
  Emit(Op::ENDBLOCK);
  e_ = frame_e;
  Bind(done);
  Emit(Op::OLDPATTERN);
  scope_ = saved_scope;
  level_ = saved_level;
  region_ = saved_region;
  delta_ = saved_delta;
  elemental_ = saved_elemental;
  if (!elemental_) e_ = 0;
}

void Generator::DeclareBlock(const Stmt& s) {
  Scope* const saved_scope = scope_;
  const int64_t saved_delta = delta_, saved_e = e_, saved_c = c_;
  ++level_;
  scopes_.emplace_back(scope_);
  scope_ = &scopes_.back();
  const int64_t words = Declarations(s.decls, 3);
  Emit(Op::NEWBLOCK, {W(words)});
  delta_ = 2 + words;
  Statements(s.body);
  code_.SetLine(s.end_line > 0 ? s.end_line : s.at.line);
  Emit(Op::ENDBLOCK);
  e_ = saved_e;
  c_ = saved_c;
  --level_;
  scope_ = saved_scope;
  delta_ = saved_delta;
}

void Generator::Read(const Stmt& s) {
  if (elemental_ && !s.args.empty()) {
    Error(s.at, std::string(s.kind == StmtKind::Read ? "'read'" : "'readln' with variables") +
                    " in elemental context");
  }
  for (const ExprPtr& arg : s.args) {
    if (arg->kind != ExprKind::Designator) {
      Error(arg->at, "'read' needs an integer variable");
      continue;
    }
    const Symbol* symbol = scope_->Lookup(arg->name.key);
    if (symbol != nullptr && symbol->kind != Symbol::Var) {
      Error(arg->at, "'read' needs an integer variable, and " + Quote(arg->name.spelling) +
                         " is none");
      continue;
    }
    Place place = Target(*arg, true);
    if (!place.valid) continue;
    if (!Compatible(place.type, integer_)) {
      Error(arg->at, "'read' needs an integer variable, not " + TypeName(place.type));
      continue;
    }
    Address(place);
    Emit(Op::READINT);
  }
  if (s.kind == StmtKind::Readln) Emit(Op::READLN);
}

void Generator::WriteText(const std::string& text) {
  // up to 64 characters per WRITESTR, four to a word, the first in the low byte
  for (std::size_t start = 0; start < text.size(); start += 64) {
    const std::string piece = text.substr(start, 64);
    const std::size_t words = (piece.size() + 3) / 4;
    for (std::size_t w = 0; w < words; ++w) {
      Word word = 0;
      for (std::size_t k = 0; k < 4 && 4 * w + k < piece.size(); ++k) {
        word |= static_cast<Word>(static_cast<unsigned char>(piece[4 * w + k])) << (8 * k);
      }
      Emit(Op::CONSTANT, {word});
    }
    Emit(Op::WRITESTR, {W(static_cast<int64_t>(words)), W(static_cast<int64_t>(piece.size()))});
  }
}

void Generator::Write(const Stmt& s) {
  if (elemental_) {
    Error(s.at, std::string(s.kind == StmtKind::Write ? "'write'" : "'writeln'") +
                    " in elemental context");
  }
  std::string text;  // strings in a row are written together
  for (const ExprPtr& arg : s.args) {
    const Expr& item = *arg;
    if (item.kind == ExprKind::String) {
      text += item.text;
      continue;
    }
    if (auto value = Fold(item); value && value->type == string_) {
      text += value->text;
      continue;
    }
    WriteText(text);
    text.clear();
    const Type* type = Expression(item);
    if (!Compatible(type, integer_)) {
      Error(item.at, "'write' writes integers and strings, not " + TypeName(type) +
                         (type == boolean_ ? " (write ord(b))" : ""));
      continue;
    }
    Emit(Op::WRITEINT);
  }
  if (s.kind == StmtKind::Writeln) text += "\r\n";
  WriteText(text);
}

// --- the end ---------------------------------------------------------------

void Generator::CheckUncountedCalls() {
  // which procedures can execute 'uncounted', themselves or through calls
  std::unordered_map<ProcInfo*, std::vector<ProcInfo*>> callers;
  std::vector<ProcInfo*> work;
  std::unordered_set<ProcInfo*> can;
  for (ProcInfo& proc : procs_) {
    for (const ProcInfo::Call& call : proc.calls) callers[call.callee].push_back(&proc);
    if (proc.has_uncounted && can.insert(&proc).second) work.push_back(&proc);
  }
  while (!work.empty()) {
    ProcInfo* proc = work.back();
    work.pop_back();
    for (ProcInfo* caller : callers[proc]) {
      if (can.insert(caller).second) work.push_back(caller);
    }
  }
  for (const UncountedCall& call : uncounted_calls_) {
    if (can.count(call.callee) > 0) {
      Error(call.at, Quote(call.callee->name) +
                         " can execute 'uncounted' itself and is called inside 'uncounted'");
    }
  }
}

// The deepest elemental and control stacks from a body on, each recursive
// cycle counted once. Iterative, so that long call chains need no host stack.
std::pair<int64_t, int64_t> Generator::Depths(ProcInfo* root) {
  enum State : uint8_t { Unseen, Open, Done };
  std::unordered_map<ProcInfo*, State> state;
  std::unordered_map<ProcInfo*, std::pair<int64_t, int64_t>> result;
  struct Visit {
    ProcInfo* proc;
    std::size_t next;
    int64_t e, c;
  };
  std::vector<Visit> stack{{root, 0, root->max_elemental, root->max_control}};
  state[root] = Open;
  while (!stack.empty()) {
    Visit& top = stack.back();
    if (top.next < top.proc->calls.size()) {
      const ProcInfo::Call call = top.proc->calls[top.next++];
      const State s = state[call.callee];
      if (s == Done) {
        const auto& r = result[call.callee];
        top.e = std::max(top.e, call.elemental_depth + r.first);
        top.c = std::max(top.c, call.control_depth + r.second);
      } else if (s == Open) {
        top.e = std::max(top.e, call.elemental_depth);
        top.c = std::max(top.c, call.control_depth);
      } else {
        state[call.callee] = Open;
        stack.push_back({call.callee, 0, call.callee->max_elemental, call.callee->max_control});
      }
      continue;
    }
    const Visit done = top;
    stack.pop_back();
    state[done.proc] = Done;
    result[done.proc] = {done.e, done.c};
    if (!stack.empty()) {
      Visit& parent = stack.back();
      const ProcInfo::Call& call = parent.proc->calls[parent.next - 1];
      parent.e = std::max(parent.e, call.elemental_depth + done.e);
      parent.c = std::max(parent.c, call.control_depth + done.c);
    }
  }
  return result[root];
}

MemoryLayout Generator::Layout(const Program& program, int64_t globals) {
  const auto [elemental_depth, control_depth] = Depths(&main_);
  const int64_t need_e = elemental_depth + 1;
  const int64_t need_c = 3 + globals + control_depth;
  MemoryLayout layout;
  layout.globals = globals;
  int64_t e = program.elemental_stack ? *program.elemental_stack : std::max<int64_t>(100, need_e);
  int64_t c = (16382 - 32 * e) / 50;
  if (c < 0) c = 0;
  bool fits = true;
  if (50 * c < need_c) {
    if (program.elemental_stack) {
      fits = false;
    } else {
      c = (need_c + 49) / 50;
      e = (16382 - 50 * c) / 32;
      if (e < need_e) fits = false;
    }
  }
  if (!fits) {
    Error(program.name.at, "globals and control stack (" + std::to_string(need_c) +
                               " words) and 32 elemental stacks of " +
                               std::to_string(std::max(e, need_e)) +
                               " words do not fit in the data memory");
  }
  layout.control_units = std::max<int64_t>(c, 0);
  layout.elemental_words = std::max<int64_t>(e, 0);
  return layout;
}

MemoryLayout Generator::Run(const Program& program) {
  scopes_.emplace_back(nullptr);
  scope_ = &scopes_.back();
  statement_at_ = program.name.at;
  code_.SetLine(program.name.at.line);
  const Label main = code_.NewLabel("main");
  code_.EmitJump(Op::PROGRAM, main, {0, 0, 0});
  const int64_t globals = Declarations(program.decls, 3);
  delta_ = globals + 2;
  Procedures(program.procs, false);
  Bind(main);
  delta_ = globals + 2;
  if (program.body) Statement(*program.body);
  code_.SetLine(program.end_line);
  Emit(Op::ENDPROG);
  CheckUncountedCalls();
  const MemoryLayout layout = Layout(program, globals);
  code_.Patch(1, W(layout.globals));
  code_.Patch(2, W(layout.control_units));
  code_.Patch(3, W(layout.elemental_words));
  code_.ResolveJumps();
  return layout;
}

}  // namespace

MemoryLayout Generate(const Program& program, Diagnostics& diagnostics, CodeBuilder& builder) {
  return Generator(diagnostics, builder).Run(program);
}

}  // namespace pram::pal
