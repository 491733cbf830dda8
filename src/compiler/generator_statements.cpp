// The generator's statements: assignment, control flow, for and forall,
// declare blocks, read and write.
#include "compiler/generator_parts.h"

namespace pram::pal::generation {

// --- statements ------------------------------------------------------------

void Generator::Statement(const Stmt& s) {
  // Depth() is sampled before any code of this statement is emitted, so statement_depth_ holds the
  // stack depth at its start. The outer value is put back afterwards because statements nest
  // through StatementBody.
  statement_at_ = s.at;
  code_.SetLine(s.at.line);
  const int64_t outer_depth = statement_depth_;
  statement_depth_ = Depth();
  StatementBody(s);
  statement_depth_ = outer_depth;
}

void Generator::StatementBody(const Stmt& s) {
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
      // The innermost loop counts the uncounted sections open around the current statement. A
      // break or continue that jumps out of a control loop emits one ACTIVE for each, standing in
      // for the closing ACTIVE that the jump skips.
      if (!loops_.empty()) ++loops_.back().uncounted;
      Statements(s.body);
      if (!loops_.empty()) --loops_.back().uncounted;
      --uncounted_;
      code_.SetLine(s.at.line);
      Emit(Op::ACTIVE);
      break;
    case StmtKind::Read:
    case StmtKind::Readln: Read(s); break;
    case StmtKind::Write:
    case StmtKind::Writeln: Write(s); break;
    case StmtKind::Halt: Emit(Op::ENDPROG); break;
    case StmtKind::Break:
    case StmtKind::Continue: LoopExitStatement(s); break;
  }
}

// The target's address goes on the stack first and the value above it, the order both store
// instructions work with. One word is stored by SIMPLEASSIGN, and a larger type by ASSIGN with its
// size in words.
void Generator::Assignment(const Stmt& s) {
  if (!s.target || !s.value) return;
  Place place = Target(*s.target, false);
  if (!place.valid) {
    // The value is still typed when the target is unusable, so errors inside it are reported too.
    // No code is emitted for the assignment.
    TypeOf(*s.value);
    return;
  }
  Address(place);
  const Type* type = Expression(*s.value, place.type);
  if (!Compatible(place.type, type)) {
    Error(s.value->at, "cannot assign " + TypeName(type) + " to " + TypeName(place.type));
    return;
  }
  // Recorded directly before the store is emitted. Nothing is recorded without names_ or while
  // dry_ is non-zero.
  if (names_ != nullptr && dry_ == 0) RecordAccess(MapAccess::Assign, SourceText(*s.target));
  if (place.type->size == 1) {
    Emit(Op::SIMPLEASSIGN);
  } else {
    Emit(Op::ASSIGN, {W(place.type->size)});
  }
}

void Generator::CallStatement(const Stmt& s) {
  const Symbol* symbol = Use(s.name);
  if (symbol == nullptr) {
    if (s.name.key == "return" || s.name.key == "exit") {
      // what other languages write to leave a procedure
      Error(s.name.at, "PAL has no " + Quote(s.name.spelling) +
                           ": a procedure ends at its 'end'; to leave a loop early, use 'break'");
    } else {
      Error(s.name.at, "undeclared procedure " + Quote(s.name.spelling));
    }
    return;
  }
  if (symbol->kind == Symbol::BuiltinFunction) {
    Error(s.name.at, "the built-in function " + Quote(s.name.spelling) + " called as a statement");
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
  // A call used as a statement must leave both tracked stack depths as it found them, whatever
  // EmitCall does to e_ and c_ while it lays out arguments.
  const int64_t saved_e = e_, saved_c = c_;
  EmitCall(symbol->proc, s.args, s.at, s.name.spelling);
  e_ = saved_e;
  c_ = saved_c;
}

// There are three shapes. In control context one branch is jumped over. An elemental 'if any'
// sends all running processors down the same branch. A plain elemental 'if' runs both branches in
// turn, each with the set of processors it applies to.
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
    // AnyTest has already popped its set on the path that falls through, so the then part runs
    // with the full set. The GOTO must skip AnyFailed, whose POPPATTERN belongs only to the path
    // where the condition held nowhere.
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
  // A branch that no processor takes is skipped. With an else part the jump lands on the
  // COMPLEMENT, not at the end, because a condition that held nowhere means the else part applies
  // to everyone in the saved set.
  EmitJump(Op::GOIFZERO, has_else ? otherwise : done);
  if (s.body[0]) Statement(*s.body[0]);
  if (has_else) {
    Bind(otherwise);
    code_.SetLine(s.body[1]->at.line);
    Emit(Op::COMPLEMENT);
    EmitJump(Op::GOIFZERO, done);
    Statement(*s.body[1]);
  }
  // Every path meets here with the set from PUSHPATTERN still pushed, so a single POPPATTERN
  // balances them all.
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
  // The control depth is noted while the tested set is still pushed. The POPPATTERN below lowers
  // c_ for the fall-through path only, and AnyFailed needs the earlier value.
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

// --- break and continue ----------------------------------------------------

int Generator::Exits(const Stmt& s) {
  // The result is a bit set: 1 for a break, 2 for a continue, so a body holding both gives 3. It
  // is cached under the statement's address, because enclosing lists, blocks and loops ask about
  // the same statements again.
  if (const auto known = exits_.find(&s); known != exits_.end()) return known->second;
  int exits = 0;
  switch (s.kind) {
    case StmtKind::Break: exits = 1; break;
    case StmtKind::Continue: exits = 2; break;
    // A nested loop takes its own breaks and continues, and a forall body cannot leave a loop
    // outside it, so nothing inside these counts for the loop around them. A loop asks about its
    // body, not about itself.
    case StmtKind::While: case StmtKind::Repeat: case StmtKind::For: case StmtKind::Forall: break;
    default:
      for (const StmtPtr& inner : s.body) {
        if (inner) exits |= Exits(*inner);
      }
      break;
  }
  exits_[&s] = exits;
  return exits;
}

// A forall whose body is one statement, not a begin ... end or a block:
// its index used in the statement after it is begin ... end left off.
static const Stmt* OneStatementForall(const Stmt* s) {
  if (s == nullptr || s->kind != StmtKind::Forall || s->body.empty() || !s->body[0]) return nullptr;
  const StmtKind body = s->body[0]->kind;
  return body == StmtKind::Compound || body == StmtKind::Declare ? nullptr : s;
}

// Inside an elemental loop that can be left early, a statement that may break or continue splits
// the list: what follows runs only for processors whose flag is still 1. Each split pushes one
// narrower set, and the sets are popped in reverse at the end.
void Generator::Statements(const std::vector<StmtPtr>& list) {
  const bool narrow = InExitLoop();
  std::vector<Label> closes;  // the narrowed sets to restore at the end, innermost last
  bool left = false;          // a break or continue left the sequence: the rest is never run
  Label skip = 0;
  for (std::size_t k = 0; k < list.size(); ++k) {
    if (!list[k]) continue;
    const Stmt& s = *list[k];
    const Stmt* outer_forall = after_forall_;
    // The first statement of a list keeps the enclosing value, so a forall just before a nested
    // begin ... end is still known to the first statement inside it.
    if (k > 0) after_forall_ = OneStatementForall(list[k - 1].get());
    Statement(s);
    after_forall_ = outer_forall;
    if (!narrow || left) continue;
    bool more = false;
    // Narrowing is pointless when only empty statements follow. A break at the very end of a list
    // therefore emits neither a jump nor a new set.
    for (std::size_t j = k + 1; j < list.size() && !more; ++j) more = list[j] && list[j]->kind != StmtKind::Empty;
    if (!more) continue;
    if (s.kind == StmtKind::Break || s.kind == StmtKind::Continue) {
      // every processor running here leaves: past the rest
      left = true;
      skip = code_.NewLabel();
      EmitJump(Op::GOTO, skip);
    } else if (Exits(s) != 0) {
      // the rest runs where the flag still says running
      Emit(Op::PUSHPATTERN);
      // Between statements the flag is the top word of the frame, so delta_ is its displacement.
      // It is 1 for running, 2 after a break and 0 after a continue, and only processors with 1
      // stay in the set.
      ValueWord(0, delta_);
      EmitConstant(1);
      Emit(Op::EQUAL, {1});
      Emit(Op::COPYTOPS);
      closes.push_back(code_.NewLabel());
      EmitJump(Op::GOIFZERO, closes.back());
    }
  }
  // Bound before the sets are closed, so the jump past a bare break or continue still runs every
  // POPPATTERN below. The skipped statements are generated all the same, which keeps them checked.
  if (left) Bind(skip);
  // Each label sits just before the POPPATTERN of its own set. With two splits A and B the order
  // is B, pop, A, pop: a jump to A, taken before B's set was pushed, pops one set, and a jump to B
  // pops both.
  for (auto close = closes.rbegin(); close != closes.rend(); ++close) {
    Bind(*close);
    Emit(Op::POPPATTERN);
  }
}

// A control loop is left by a real jump. In an elemental loop the processors may disagree, so a
// running processor only changes its flag, and Statements and AfterExits act on it later.
void Generator::LoopExitStatement(const Stmt& s) {
  const bool leave = s.kind == StmtKind::Break;
  const std::string word = leave ? "'break'" : "'continue'";
  if (loops_.empty()) {
    Error(s.at, hidden_loops_ > 0
                    ? word + " cannot leave a loop outside the forall body or procedure it is in"
                    : word + " outside a loop: it belongs in the body of a while, repeat or for");
    return;
  }
  const Loop& loop = loops_.back();
  if (!loop.elemental) {
    // The jump bypasses the normal ends of any declare blocks and uncounted sections opened within
    // this loop, so they are closed here first. The counts cover only what lies between the loop
    // and this statement.
    for (int k = 0; k < loop.blocks; ++k) Emit(Op::ENDBLOCK);
    for (int k = 0; k < loop.uncounted; ++k) Emit(Op::ACTIVE);
    EmitJump(Op::GOTO, leave ? loop.exit : loop.next);
    return;
  }
  // the flag, on top of the stack between two statements
  Emit(Op::FREE, {1});
  EmitConstant(leave ? 2 : 0);
}

// Generated where a round of an elemental loop ends. Processors that broke off are dropped from
// the loop's set, and if none remain the loop is left.
void Generator::AfterExits(int exits, int64_t flag_at, Label exit) {
  if ((exits & 1) != 0) {
    ValueWord(0, flag_at);
    EmitConstant(2);
    Emit(Op::NOTEQUAL, {1});
    Emit(Op::COPYTOPS);
    EmitJump(Op::GOIFZERO, exit);
  }
  // Must come after the narrowing above: only processors still in the loop have a continue's 0
  // turned back into 1, while those that left keep their 2. With breaks alone the remaining flags
  // are already 1.
  if ((exits & 2) != 0) {
    Emit(Op::FREE, {1});
    EmitConstant(1);
  }
}

// In control context and in the plain elemental form the test stands below the body and is entered
// by a jump, so a condition that is false at the start runs the body zero times. In the plain
// elemental form the set shrinks each round and a processor whose test failed does not rejoin.
void Generator::While(const Stmt& s) {
  if (!s.value) return;
  if (s.any && !elemental_) Error(s.at, "'while any' in control context");
  const Label body = code_.NewLabel();
  const Label test = code_.NewLabel();
  const Label exit = code_.NewLabel();
  const int exits = s.body[0] ? Exits(*s.body[0]) : 0;
  auto run_body = [&] {
    if (s.body[0]) InLoop({elemental_, exit, test}, [&] { Statement(*s.body[0]); });
  };
  if (!elemental_) {
    EmitJump(Op::GOTO, test);
    Bind(body);
    run_body();
    Bind(test);
    code_.SetLine(s.at.line);
    Condition(*s.value, false);
    EmitJump(Op::NOTDO, body);
    Bind(exit);
    return;
  }
  // The flag, when there is one, is pushed as the next word above the frame. delta_ is raised only
  // while the body is generated, so statements in it find the flag at delta_, while code outside
  // the body uses flag_at.
  const int64_t flag_at = delta_ + 1;
  // Here all processors go round again as long as the condition holds for one of them, and AnyTest
  // restores the set after each test. The extra PUSHPATTERN is needed only for breaks, whose
  // narrowing must last across rounds.
  if (s.any) {
    if (exits != 0) {
      Emit(Op::PUSHPATTERN);
      EmitConstant(1);
    }
    Bind(test);
    if (exits != 0) {
      code_.SetLine(s.at.line);
      // Runs before the first test too, where it changes nothing because every flag is still 1.
      AfterExits(exits, flag_at, exit);
    }
    const AnyGuard done = AnyTest(*s.value);
    if (exits != 0) ++delta_;
    run_body();
    if (exits != 0) --delta_;
    EmitJump(Op::GOTO, test);
    // Falls through into the exit code: AnyFailed pops the test's set and the next POPPATTERN pops
    // the loop's. A jump to exit from AfterExits has only the loop's set to pop.
    AnyFailed(done);
    if (exits != 0) {
      Bind(exit);
      Emit(Op::POPPATTERN);
      Emit(Op::FREE, {1});
    }
    return;
  }
  Emit(Op::PUSHPATTERN);
  if (exits != 0) EmitConstant(1);
  EmitJump(Op::GOTO, test);
  Bind(body);
  if (exits != 0) ++delta_;
  run_body();
  if (exits != 0) --delta_;
  code_.SetLine(s.at.line);
  if (exits != 0) AfterExits(exits, flag_at, exit);
  Bind(test);
  Condition(*s.value, true);
  Emit(Op::COPYTOPS);
  EmitJump(Op::GOIFNOZERO, body);
  Bind(exit);
  Emit(Op::POPPATTERN);
  // The flag is dropped after POPPATTERN, when the set that pushed it is back, including
  // processors that left early.
  if (exits != 0) Emit(Op::FREE, {1});
}

// The body runs before the first test, and the loop goes on while the condition is false: DO jumps
// back on false, and the elemental form negates the condition before narrowing the set.
void Generator::Repeat(const Stmt& s) {
  const Label body = code_.NewLabel();
  const Label test = code_.NewLabel();
  const Label exit = code_.NewLabel();
  int exits = 0;
  for (const StmtPtr& part : s.body) {
    if (part) exits |= Exits(*part);
  }
  if (!elemental_) exits = 0;  // control loops jump: no flag
  const int64_t flag_at = delta_ + 1;
  if (elemental_) Emit(Op::PUSHPATTERN);
  if (exits != 0) EmitConstant(1);
  Bind(body);
  if (exits != 0) ++delta_;
  InLoop({elemental_, exit, test}, [&] { Statements(s.body); });
  if (exits != 0) --delta_;
  if (!s.value) return;
  // Errors and line numbers from here on belong to the condition after 'until', not to the start
  // of the loop.
  statement_at_ = s.value->at;
  code_.SetLine(s.value->at.line);
  if (!elemental_) {
    Bind(test);
    Condition(*s.value, false);
    EmitJump(Op::DO, body);
    Bind(exit);
    return;
  }
  if (exits != 0) AfterExits(exits, flag_at, exit);
  Condition(*s.value, false);
  Emit(Op::NOT, {1});
  Emit(Op::COPYTOPS);
  EmitJump(Op::GOIFNOZERO, body);
  Bind(exit);
  Emit(Op::POPPATTERN);
  if (exits != 0) Emit(Op::FREE, {1});
}

// The limit is fixed once before the loop, either folded to a constant or pushed as a word. The
// variable is stepped after each round and then tested, so 'for i := 1 to 3' ends with i = 4, and
// 'for i := 5 to 3' runs no round and leaves i = 5.
void Generator::For(const Stmt& s) {
  if (!s.from || !s.to) return;
  const Symbol* v = Use(s.name);
  bool usable = true;
  if (s.target) {
    Error(s.name.at, "a for variable must be named by an identifier alone");
    usable = false;
  } else if (v == nullptr) {
    // a forall declares its index, a for does not: the likely slip
    Undeclared(s.name, ": a for loop's variable is declared with 'var' (only a forall declares its index)");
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
    // With an unusable variable no loop code is emitted, but bounds and body are still gone
    // through for further errors. The null entry keeps for_variables_ one deeper without naming a
    // variable.
    TypeOf(*s.from);
    TypeOf(*s.to);
    for_variables_.push_back(nullptr);
    if (s.body[0]) Statement(*s.body[0]);
    for_variables_.pop_back();
    return;
  }
  const bool pushed = !limit;
  // Expression leaves the limit in the first word above the frame. A flag goes above it, at delta_
  // + 2, or at delta_ + 1 when the limit is a constant.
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
  // The address and value code is emitted anew at each use, since the variable is assigned at two
  // places and read at two.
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
  const int exits = elemental_ && s.body[0] ? Exits(*s.body[0]) : 0;
  const int64_t flag_at = delta_ + (pushed ? 2 : 1);
  if (exits != 0) EmitConstant(1);
  if (elemental_) Emit(Op::PUSHPATTERN);
  const Label body = code_.NewLabel();
  const Label test = code_.NewLabel();
  const Label next = code_.NewLabel();
  const Label exit = code_.NewLabel();
  EmitJump(Op::GOTO, test);
  Bind(body);
  if (pushed) ++delta_;
  if (exits != 0) ++delta_;
  for_variables_.push_back(v);
  if (s.body[0]) InLoop({elemental_, exit, next}, [&] { Statement(*s.body[0]); });
  for_variables_.pop_back();
  if (exits != 0) --delta_;
  if (pushed) --delta_;
  statement_at_ = s.at;
  code_.SetLine(s.at.line);
  // Done before the step, so a processor that broke off keeps the value the variable had in that
  // round, just as a control loop's break jumps past the step.
  if (exits != 0) AfterExits(exits, flag_at, exit);
  Bind(next);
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
    Bind(exit);
    Emit(Op::POPPATTERN);
  } else {
    EmitJump(Op::NOTDO, body);
    Bind(exit);
  }
  // Limit and flag lie next to each other and are dropped by one FREE of one or two words. It
  // follows the exit label, so a break reaches it as well.
  const int64_t pushed_words = (pushed ? 1 : 0) + (exits != 0 ? 1 : 0);
  if (pushed_words > 0) Emit(Op::FREE, {W(pushed_words)});
}

// Emits the bounds, the instruction that starts the processors, and a body generated as a new
// elemental region with its own frame. The generator's scope, level, region, delta and context are
// switched for the body and put back at the end.
void Generator::Forall(const Stmt& s) {
  if (!s.from || !s.to) return;
  const auto low = Fold(*s.from);
  const auto high = Fold(*s.to);
  // Only a range with both bounds constant can be checked while compiling: 0 to 31 gives 32 values
  // and passes. A forall nested in another is exempt.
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
  const bool texts = names_ != nullptr && dry_ == 0;
  const std::string range = texts ? RangeText(s) : std::string();
  if (nested) {
    if (texts) RecordAccess(MapAccess::Forall, range);
    EmitJump(Op::NESTEDPATTERN, done);
  } else {
    // Range check at run time for bounds not both constant. The upper bound minus the lower is
    // used as an index that may be at most 31: 1 to 32 gives 31 and passes, 1 to 33 gives 32 and
    // fails. The lower end is kWordMin so that empty ranges, with a negative difference, pass.
    // FREE drops the result and leaves the two bounds for PATTERN.
    if (!(low && high)) {
      EmitConstant(0);
      Emit(Op::LOCALVALUE, {W(delta_ + 3)});
      Emit(Op::LOCALVALUE, {W(delta_ + 2)});
      Emit(Op::SUBTRACT);
      if (texts) RecordAccess(MapAccess::Width, range);
      Emit(Op::INDEX, {W(kWordMin), 31, 1, W(s.at.line)});
      Emit(Op::FREE, {1});
    }
    if (texts) RecordAccess(MapAccess::Forall, range);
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
  // Numbers come from a running counter and are not reused, so two foralls at the same level still
  // have different regions. For relies on this to tell private variables apart.
  region_ = ++next_region_;
  scopes_.emplace_back(scope_);
  scope_ = &scopes_.back();
  NoteScope(s.at, LastLine(s));
  Symbol* index = NewSymbol(Symbol::ForallIndex, s.name);
  index->type = integer_;
  index->level = level_;
  index->region = region_;
  Declare(s.name, index);
  const Stmt* body = s.body.empty() ? nullptr : s.body[0].get();
  int64_t privates = 0;
  const bool declare_body = body != nullptr && body->kind == StmtKind::Declare;
  if (declare_body) {
    // The declarations get a scope inside the one holding the index, and they share the forall's
    // frame instead of opening a second block.
    scopes_.emplace_back(scope_);
    scope_ = &scopes_.back();
    NoteScope(body->at, LastLine(*body));
    privates = Declarations(body->decls, 3);
  }
  // Set only now because the index lies above the private variables. With two private words these
  // take displacements 3 and 4, the index is at 5, and delta_ starts at 5.
  index->displacement = 3 + privates;
  Emit(Op::NEWBLOCK, {W(privates)});
  const int64_t from = code_.Address();
  Emit(Op::PUSHNAME, {W(s.at.line)});
  delta_ = 3 + privates;
  {
    // Hides the loops around the forall while its body is generated, so a break or continue there
    // is reported instead of jumping out of the region.
    const LoopBarrier barrier(*this);
    if (declare_body) {
      Statements(body->body);
    } else if (body != nullptr) {
      Statement(*body);
    }
  }
  code_.SetLine(body != nullptr && body->end_line > 0 ? body->end_line : s.at.line);
  Emit(Op::ENDBLOCK);
  RecordScope(scope_, saved_scope, from, true);
  // The jump to done skips both NEWBLOCK and ENDBLOCK, so the depth is reset to what it was at the
  // pattern instruction, and both paths agree before OLDPATTERN.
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

// The block gets its own level and frame, with variables from displacement 3. Both stack depths
// are restored after ENDBLOCK, so to the code around it the block is a statement with no net
// effect on the stack.
void Generator::DeclareBlock(const Stmt& s) {
  Scope* const saved_scope = scope_;
  const int64_t saved_delta = delta_, saved_e = e_, saved_c = c_;
  ++level_;
  scopes_.emplace_back(scope_);
  scope_ = &scopes_.back();
  NoteScope(s.at, LastLine(s));
  const int64_t words = Declarations(s.decls, 3);
  // A block in an elemental loop that a break or continue can leave keeps
  // a flag of its own on top of its frame, handed to the loop's at its end.
  const bool flagged = InExitLoop() && Exits(s) != 0;
  Emit(Op::NEWBLOCK, {W(words)});
  const int64_t from = code_.Address();
  // The last variable is at 2 + words. A flag pushed next becomes the top of this frame, where
  // Statements and LoopExitStatement expect to find it.
  delta_ = 2 + words;
  if (flagged) {
    EmitConstant(1);
    ++delta_;
  }
  // Counted for control loops only, since there a break jumps out and must emit the missing
  // ENDBLOCK itself. Elemental exits run on to the block's own end.
  if (!elemental_ && !loops_.empty()) ++loops_.back().blocks;
  Statements(s.body);
  if (!elemental_ && !loops_.empty()) --loops_.back().blocks;
  code_.SetLine(s.end_line > 0 ? s.end_line : s.at.line);
  Emit(Op::ENDBLOCK);
  RecordScope(scope_, saved_scope, from, elemental_);
  e_ = saved_e;
  c_ = saved_c;
  if (flagged) {
    // the loop's flag (1 while this block ran) times the block's, read
    // from the word the block left above the stack
    ValueWord(0, saved_delta + 4 + words);
    Emit(Op::MULTIPLY);
  }
  --level_;
  scope_ = saved_scope;
  delta_ = saved_delta;
}

// Each argument is handled on its own, address first and then READINT, so an unusable one is
// reported and the rest are still checked.
void Generator::Read(const Stmt& s) {
  if (elemental_ && !s.args.empty()) {
    Error(s.at, std::string(s.kind == StmtKind::Read ? "'read'" : "'readln' with variables") +
                    " in elemental context: only the control processor reads, so read the values before "
                    "the forall");
  }
  for (const ExprPtr& arg : s.args) {
    if (arg->kind != ExprKind::Designator) {
      Error(arg->at, "'read' needs an integer variable");
      continue;
    }
    const Symbol* symbol = Use(arg->name);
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
    if (names_ != nullptr && dry_ == 0) RecordAccess(MapAccess::Read, SourceText(*arg));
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
        // Going through unsigned char keeps a character of 0x80 or above from being sign-extended
        // over the other bytes of the word.
        word |= static_cast<Word>(static_cast<unsigned char>(piece[4 * w + k])) << (8 * k);
      }
      Emit(Op::CONSTANT, {word});
    }
    Emit(Op::WRITESTR, {W(static_cast<int64_t>(words)), W(static_cast<int64_t>(piece.size()))});
  }
}

// Literal and constant strings are gathered until an integer item or the end forces them out, so
// neighbouring strings share their WRITESTR instructions.
void Generator::Write(const Stmt& s) {
  const std::string keyword = s.kind == StmtKind::Write ? "'write'" : "'writeln'";
  if (elemental_) {
    Error(s.at, keyword + " in elemental context: only the control processor writes, so keep the values "
                          "and write them after the forall");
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
    // Pending text must be written before the item's code is emitted, or the output would come out
    // in the wrong order.
    WriteText(text);
    text.clear();
    const Type* type = Expression(item);
    if (!Compatible(type, integer_)) {
      Error(item.at, keyword + " writes integers and strings, not " + TypeName(type) +
                         (type == boolean_ ? " (write ord(b))" : ""));
      continue;
    }
    Emit(Op::WRITEINT);
  }
  // The line end joins any text still pending, so writeln('a') writes three characters with one
  // WRITESTR.
  if (s.kind == StmtKind::Writeln) text += "\r\n";
  WriteText(text);
}

}  // namespace pram::pal::generation
