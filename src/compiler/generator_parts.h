// The generator's class, shared by the files that hold its parts: the
// declarations, the designators and expressions, the calls and sets, the
// statements, and the end of the walk (generator.cpp). Internal to the
// compiler: only generator.h is its interface.
#pragma once

#include <algorithm>
#include <deque>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "compiler/generator.h"
#include "compiler/source_text.h"
#include "compiler/symbols.h"
#include "machine/instruction_table.h"

namespace pram::pal::generation {

using Op = Opcode;
using Label = CodeBuilder::Label;

constexpr int64_t kDataWords = 16383;
constexpr int64_t kCodeLimit = 8190;
constexpr int64_t kMaxRange = 32;  // values a forall may hand out
constexpr int64_t kWordMin = -2147483648LL;
constexpr int64_t kWordMax = 2147483647LL;

inline Word W(int64_t value) { return AsWord(value); }

inline std::string Quote(const std::string& text) { return "'" + text + "'"; }

inline bool IsRelation(Tok op) {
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
  Generator(Diagnostics& diagnostics, CodeBuilder& builder, MapNames* names, SymbolIndex* index = nullptr)
      : diagnostics_(diagnostics), code_(builder), names_(names), index_(index) {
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
  // An undeclared name is told once in each body (a procedure's, the
  // program's): its other uses there are the same fault.
  void Undeclared(const Name& name, const std::string& hint = "") {
    if (dry_ != 0 || !undeclared_.insert({info_, name.key}).second) return;
    if (hint.empty() && after_forall_ != nullptr && after_forall_->name.key == name.key) {
      // the statement after a forall's one-statement body: begin ... end left off
      Error(name.at, "undeclared name " + Quote(name.spelling) + ": the forall of line " +
                         std::to_string(after_forall_->at.line) +
                         " declares it for the one statement after its 'do'; put the statements of its body "
                         "between 'begin' and 'end'");
      return;
    }
    Error(name.at, "undeclared name " + Quote(name.spelling) + hint);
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
  // The map's record of what the next instruction works on.
  void RecordAccess(MapAccess::Kind kind, std::string text, std::size_t split = 0) {
    if (names_ == nullptr || dry_ > 0) return;
    names_->accesses.push_back({kind, static_cast<uint32_t>(code_.Address()), static_cast<uint32_t>(split),
                                std::move(text)});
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
  // The map's record of a scope that ends here: the variables of inner and
  // of the scopes around it up to (not including) outer, at the current
  // level, in scope from address from to the code's end so far.
  void RecordScope(const Scope* inner, const Scope* outer, int64_t from, bool elemental);
  uint32_t MapTypeId(const Type* type);
  // The map's record that the scope just recorded is a procedure's body.
  void RecordProcedure(const std::string& name, int64_t parameter_words, int64_t local_words, bool function) {
    if (names_ == nullptr || dry_ > 0 || names_->scopes.empty()) return;
    names_->procedures.push_back({static_cast<uint32_t>(names_->scopes.size() - 1), name,
                                  static_cast<uint32_t>(parameter_words), static_cast<uint32_t>(local_words),
                                  function});
  }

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
  const Type* BuiltinCall(Builtin builtin, const std::vector<ExprPtr>& args, const Expr& e);
  // The displacement from B of the executing stack's top word: the stack
  // stands at B + delta_ when a statement begins, and the pushes since are
  // followed by the depth count.
  int64_t Depth() const { return elemental_ ? e_ : c_; }
  int64_t TopDisplacement() const { return delta_ + (Depth() - statement_depth_); }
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
  void StatementBody(const Stmt& s);
  void Statements(const std::vector<StmtPtr>& list);
  void Assignment(const Stmt& s);
  void CallStatement(const Stmt& s);
  void If(const Stmt& s);
  struct AnyGuard {
    Label nowhere;
    int64_t control_depth;
  };
  AnyGuard AnyTest(const Expr& c);
  void AnyFailed(const AnyGuard& guard);
  // --- break and continue ------------------------------------------------
  // A loop being compiled. In control context, break and continue jump,
  // leaving the blocks and uncounted statements opened in the body. In
  // elemental context the processors that leave must stop running while
  // the others go on: each keeps a flag word pushed on its stack (1
  // running, 0 continued, 2 broken), and the statements after one that can
  // leave run only where the flag is still 1.
  struct Loop {
    bool elemental = false;
    Label exit = 0, next = 0;  // control: where break and continue go
    int blocks = 0;            // control: declare blocks open in the body
    int uncounted = 0;         // uncounted statements open in the body
  };
  std::vector<Loop> loops_;
  int hidden_loops_ = 0;  // loops outside the forall body or procedure being compiled
  // What a statement holds that leaves the innermost loop around it (not
  // the breaks of loops inside it): bit 1 break, bit 2 continue.
  int Exits(const Stmt& s);
  std::unordered_map<const Stmt*, int> exits_;
  bool InExitLoop() const { return elemental_ && !loops_.empty() && loops_.back().elemental; }
  void LoopExitStatement(const Stmt& s);
  // The elemental loop's tests after its body: the broken ones leave (to
  // exit when none is left), the continued ones run again.
  void AfterExits(int exits, int64_t flag_at, Label exit);
  // Runs the loop body with loop pushed, hiding the loops around it.
  template <typename Body>
  void InLoop(Loop loop, Body body) {
    loops_.push_back(loop);
    body();
    loops_.pop_back();
  }
  // A forall body or a procedure: the loops around it cannot be left from it.
  struct LoopBarrier {
    explicit LoopBarrier(Generator& g) : g_(g), saved_(std::move(g.loops_)) {
      g_.loops_.clear();
      g_.hidden_loops_ += static_cast<int>(saved_.size());
    }
    ~LoopBarrier() {
      g_.hidden_loops_ -= static_cast<int>(saved_.size());
      g_.loops_ = std::move(saved_);
    }
    Generator& g_;
    std::vector<Loop> saved_;
  };

  void While(const Stmt& s);
  void Repeat(const Stmt& s);
  void For(const Stmt& s);
  void Forall(const Stmt& s);
  void DeclareBlock(const Stmt& s);
  void Read(const Stmt& s);
  void Write(const Stmt& s);
  void WriteText(const std::string& text);

  // --- the index of names (generator_index.cpp) ---------------------------
  // The symbol a name in the code stands for, in the scopes at hand; noted
  // for the index.
  const Symbol* Use(const Name& name) {
    const Symbol* symbol = scope_->Lookup(name.key);
    if (index_ != nullptr && symbol != nullptr) {
      used_.push_back({name.at, static_cast<int>(name.spelling.size()), symbol});
    }
    return symbol;
  }
  // The scope just opened spans from .. to_line; the body of proc, if given.
  void NoteScope(Position from, int to_line, const ProcInfo* proc = nullptr) {
    if (index_ != nullptr) noted_scopes_.push_back({scope_, from, to_line, proc});
  }
  void FillIndex();
  // The last line a statement's text reaches, as far as the tree tells.
  static int LastLine(const Stmt& s);

  // --- the end -----------------------------------------------------------
  void CheckUncountedCalls();
  std::pair<int64_t, int64_t> Depths(ProcInfo* root);
  void StackRemarks(const Program& program, int64_t e, int64_t c, int64_t need_e, int64_t need_c);
  // The recursions Depths found: the words of one turn round each cycle,
  // by the procedure the cycle returns to, and the procedures on the way.
  struct Recursion {
    int64_t elemental_words, control_words;
    std::vector<std::string> through;
  };
  std::unordered_map<ProcInfo*, Recursion> recursions_;
  std::vector<ProcInfo*> recursion_order_;
  MemoryLayout Layout(const Program& program, int64_t globals);

  Diagnostics& diagnostics_;
  CodeBuilder& code_;
  MapNames* names_;
  SymbolIndex* index_;
  struct UsedName {
    Position at;
    int length;
    const Symbol* symbol;
  };
  std::vector<UsedName> used_;
  struct NotedScope {
    const Scope* scope;
    Position from;
    int to_line;
    const ProcInfo* proc;
  };
  std::vector<NotedScope> noted_scopes_;
  std::unordered_map<const Type*, uint32_t> map_types_;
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
  int64_t statement_depth_ = 0;  // Depth() when the innermost statement began
  std::unordered_set<const Expr*> not_constant_;
  std::unordered_map<const Expr*, const Type*> types_of_;
  struct UncountedCall {
    ProcInfo* callee;
    Position at;
  };
  std::vector<UncountedCall> uncounted_calls_;
  std::set<std::pair<const ProcInfo*, std::string>> undeclared_;
  const Stmt* after_forall_ = nullptr;  // the forall just before the statement generated, in its sequence
  Position statement_at_;
  bool too_long_ = false;
  std::string pending_text_;
};

}  // namespace pram::pal::generation
