// The generator's declarations: constant folding and constant
// definitions, types, variables and their displacements, procedure
// headings and bodies.
#include "compiler/generator_parts.h"

namespace pram::pal::generation {

// --- constants -------------------------------------------------------------

std::optional<ConstValue> Generator::Constant(const Expr& e, bool exact, bool& failed) {
  // Two modes share this evaluator. With exact set, overflow and division by zero are errors, and
  // failed tells the caller that a message is already out; otherwise overflow mostly wraps and a
  // zero divisor leaves the expression unfolded. An empty result without failed just means "not a
  // constant", and the caller decides whether that matters.
  auto range_error = [&](Position at) -> std::optional<ConstValue> {
    if (exact) {
      Error(at, "constant expression leaves the 32-bit range");
      failed = true;
    }
    return std::nullopt;
  };
  // Values are held in 64 bits and cut back to a signed 32-bit word here: 2147483647 + 1 =
  // 2147483648 becomes -2147483648.
  auto wrap = [](int64_t v) { return static_cast<int64_t>(Signed(W(v))); };
  switch (e.kind) {
    case ExprKind::Number: return ConstValue{integer_, Signed(e.value), {}};
    case ExprKind::True: return ConstValue{boolean_, 1, {}};
    case ExprKind::False: return ConstValue{boolean_, 0, {}};
    case ExprKind::Maxint: return ConstValue{integer_, kWordMax, {}};
    case ExprKind::String: return ConstValue{string_, 0, e.text};
    case ExprKind::Designator: {
      if (!e.selectors.empty()) return std::nullopt;
      // An undeclared name brings no message from here, just an empty result, the same as a name
      // that isn't a constant.
      const Symbol* symbol = Use(e.name);
      if (symbol == nullptr || symbol->kind != Symbol::Const) return std::nullopt;
      return ConstValue{symbol->type, symbol->value, symbol->text};
    }
    case ExprKind::Call: {
      // a built-in function of constants
      const Symbol* symbol = Use(e.name);
      if (symbol == nullptr || symbol->kind != Symbol::BuiltinFunction) return std::nullopt;
      // The operand count is checked before values[1] is read below; a wrong count makes the call
      // not constant.
      const bool two = symbol->builtin == Builtin::Min || symbol->builtin == Builtin::Max;
      if (e.operands.size() != (two ? 2u : 1u)) return std::nullopt;
      std::vector<int64_t> values;
      for (const ExprPtr& operand : e.operands) {
        if (!operand) return std::nullopt;
        auto value = Constant(*operand, exact, failed);
        if (!value || value->type != integer_) return std::nullopt;
        values.push_back(value->value);
      }
      int64_t r = 0;
      switch (symbol->builtin) {
        case Builtin::Abs: r = values[0] < 0 ? -values[0] : values[0]; break;
        case Builtin::Sqr: r = values[0] * values[0]; break;
        case Builtin::Odd: return ConstValue{boolean_, values[0] & 1, {}};
        case Builtin::Min: r = std::min(values[0], values[1]); break;
        case Builtin::Max: r = std::max(values[0], values[1]); break;
      }
      // Testing the upper end is enough: abs and sqr can't be negative, and min and max return one
      // of their operands. The cases that overflow are abs(-2147483648) and large squares; 65536
      // squared is 4294967296, which wraps to 0.
      if (r > kWordMax) {
        if (exact) return range_error(e.at);
        return ConstValue{integer_, wrap(r), {}};
      }
      return ConstValue{integer_, r, {}};
    }
    case ExprKind::Unary: case ExprKind::Ord: {
      auto a = Constant(*e.operands[0], exact, failed);
      if (!a) return std::nullopt;
      if (e.kind == ExprKind::Ord) {
        // Only ord of a boolean is folded, to 0 or 1; an integer operand leaves the expression
        // unfolded.
        if (a->type != boolean_) return std::nullopt;
        return ConstValue{integer_, a->value, {}};
      }
      if (e.op == Tok::Not) {
        if (a->type != boolean_) return std::nullopt;
        return ConstValue{boolean_, 1 - a->value, {}};
      }
      if (a->type != integer_) return std::nullopt;
      if (e.op == Tok::Plus) return a;
      // One operand can overflow here: the negation of -2147483648 is 2147483648, which wraps back
      // to -2147483648.
      if (-a->value > kWordMax) {
        if (exact) return range_error(e.op_at);
        return ConstValue{integer_, wrap(-a->value), {}};
      }
      return ConstValue{integer_, -a->value, {}};
    }
    case ExprKind::Binary: {
      // Both operands must be constant, even where one would decide the result: "false and x" with
      // a variable x isn't folded.
      auto a = Constant(*e.operands[0], exact, failed);
      if (!a) return std::nullopt;
      auto b = Constant(*e.operands[1], exact, failed);
      if (!b) return std::nullopt;
      const Type* t = a->type;
      if (t != b->type || t == string_) return std::nullopt;
      const int64_t x = a->value, y = b->value;
      if (IsRelation(e.op)) {
        // Booleans can be compared for equality but not ordered, so an expression such as "false <
        // true" isn't taken as a constant.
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
        // One bitwise operation serves both types. Booleans are 0 or 1 and stay so, while integers
        // combine bit by bit: 6 and 3 = 2, 6 xor 3 = 5. The result keeps the operands' type.
        const Word wx = W(x), wy = W(y);
        const Word r = e.op == Tok::And ? (wx & wy) : e.op == Tok::Or ? (wx | wy) : (wx ^ wy);
        return ConstValue{t, Signed(r), {}};
      }
      if (t != integer_) return std::nullopt;
      int64_t r = 0;
      switch (e.op) {
        case Tok::Plus: r = x + y; break;
        case Tok::Minus: r = x - y; break;
        // The product of two 32-bit values is at most 2 to the power 62 in size, so 64 bits hold
        // it exactly and the range test below sees the true result.
        case Tok::Star: r = x * y; break;
        case Tok::Div: case Tok::Mod:
          if (y == 0) {
            if (exact) {
              Error(e.op_at, "constant expression divides by zero");
              failed = true;
            }
            return std::nullopt;
          }
          // Division truncates toward zero and the remainder takes the sign of the dividend: -7
          // div 2 = -3 and -7 mod 2 = -1.
          r = e.op == Tok::Div ? x / y : x % y;
          break;
        // Shifts work on the unsigned word and use the low five bits of the count: 1 shl 33 = 2,
        // and -1 shr 28 = 15 because zeros come in from the left. They return directly, so bits
        // shifted out raise no range error, even in exact mode.
        case Tok::Shl: return ConstValue{integer_, Signed(W(x) << (W(y) & 31)), {}};
        case Tok::Shr: return ConstValue{integer_, Signed(W(x) >> (W(y) & 31)), {}};
        default: return std::nullopt;
      }
      if (r < kWordMin || r > kWordMax) {
        if (exact) return range_error(e.op_at);
        // The quotient that gets here is -2147483648 div -1 = 2147483648; a remainder can't leave
        // the range.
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
  // Gives an empty result on failure, with one message at most: a missing expression passes
  // silently, and an error that Constant has reported isn't followed by a second one. The text in
  // "what" opens the message.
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
  // The earlier declaration stays in force and the new symbol isn't entered. Callers use the
  // returned false to give a rejected variable no storage and a rejected procedure no body.
  if (const Symbol* earlier = scope_->Find(name.key)) {
    Error(name.at, Quote(name.spelling) + " is declared twice in this scope (first on line " +
                       std::to_string(earlier->at.line) + ")");
    return false;
  }
  scope_->Add(name.key, symbol);
  return true;
}

const Type* Generator::ResolveType(const TypeNode* node) {
  // Failures return error_ and not null, so that callers can read the size and kind of the result
  // without a test.
  if (node == nullptr) return error_;
  switch (node->kind) {
    case TypeKind::Integer: return integer_;
    case TypeKind::Boolean: return boolean_;
    case TypeKind::Named: {
      const Symbol* symbol = Use(node->name);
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
      // The bounds are taken from last to first, so the last index becomes the innermost array.
      // For array [1..2, 1..3] of integer, the first round makes an array of 3 words and the
      // second an array of 2 of those, 6 words in total.
      for (auto it = node->bounds.rbegin(); it != node->bounds.rend(); ++it) {
        const auto low = ConstantInteger(it->first.get(), "an array bound");
        const auto high = ConstantInteger(it->second.get(), "an array bound");
        // Both bounds are evaluated before this test, so mistakes in both are reported together.
        if (!low || !high) return error_;
        if (*low > *high) {
          Error(it->first->at, "array bounds " + std::to_string(*low) + ".." +
                                   std::to_string(*high) + ": the lower bound is above the upper");
          return error_;
        }
        const int64_t size = (*high - *low + 1) * element->size;
        // The element count is tested on its own as well, because elements of size 0 would make
        // the product 0 however many there are.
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
      // The record's size doubles as the offset of the next field. Two integers followed by a set
      // of 0..63 get the offsets 0, 1 and 2, and the size ends at 4. A repeated field name is
      // reported and takes no space.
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
      // Storage counts from element 0, not from the lower bound: a set of 40..50 takes 50 / 32 + 1
      // = 2 words. SetConstructor relies on this when it puts element v in word v / 32; the lower
      // bound serves the range checks alone.
      Type* type = NewType(Type::Set, *high / 32 + 1);
      type->low = *low;
      type->high = *high;
      return type;
    }
  }
  return error_;
}

int64_t Generator::Declarations(const Decls& decls, int64_t first_displacement) {
  // Handles the declarations in source order and returns the number of words given to variables.
  // Each name is entered after its own value or type has been worked out, so a definition can't
  // refer to itself: in "const n = n + 1" the n on the right is one declared earlier or further
  // out.
  int64_t displacement = first_displacement;
  for (const Decl& decl : decls.list) {
    switch (decl.kind) {
      case Decl::Const: {
        if (!decl.constant.value) break;
        bool failed = false;
        auto value = Constant(*decl.constant.value, true, failed);
        // Constant has already reported this failure; the message below is for expressions that
        // simply aren't constant.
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
        // The type is resolved once for the whole group, so its names share one Type object. That
        // matters for records, where EmitCall compares the objects themselves for var parameters;
        // an identical record written out in another declaration is a different type.
        const Type* type = ResolveType(decl.var.type.get());
        for (const Name& name : decl.var.names) {
          Symbol* symbol = NewSymbol(Symbol::Var, name);
          symbol->type = type;
          symbol->level = level_;
          symbol->displacement = displacement;
          symbol->region = region_;
          // A name declared twice gets no storage, so the displacements of the variables after it
          // have no gap.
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
  // Symbols, call lists and the body stack keep pointers to this entry, so procs_ must not move
  // its elements as it grows.
  procs_.emplace_back();
  ProcInfo* proc = &procs_.back();
  proc->name = decl.name.spelling;
  proc->at = decl.name.at;
  proc->elemental = decl.elemental;
  proc->is_function = decl.is_function;
  // The body lies one level inside the declaring block; EmitCall derives the static distance of a
  // call from this.
  proc->body_level = level_ + 1;
  // The label exists before the body is emitted, which lets calls refer to a procedure that is so
  // far known by its forward heading.
  proc->label = code_.NewLabel(decl.name.spelling);
  // Points into the syntax tree: Body reads the parameter names from here, since the completion of
  // a forward heading doesn't repeat them.
  proc->param_decls = &decl.params;
  for (const ParamGroup& group : decl.params) {
    const Type* type = error_;
    // A type written out in place is refused. The parameters are still added, with the error type,
    // so that the argument count of calls stays right.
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
    // A declaration counts as a completion when it has a body, gives just the name, and matches an
    // existing procedure or function of this scope. A second parameterless procedure of the same
    // name also lands here, which is why the next test tells the two messages apart by
    // was_forward.
    if (!decl.forward && existing != nullptr && existing->kind == Symbol::Proc && plain_heading &&
        existing->proc->is_function == decl.is_function) {
      ProcInfo* proc = existing->proc;
      if (!proc->forward_pending) {
        Error(decl.name.at, Quote(decl.name.spelling) +
                                (proc->was_forward ? " is completed twice" : " is declared twice in this scope"));
        continue;
      }
      // After this message the body is compiled all the same, in the mode of the forward heading,
      // because Body goes by proc->elemental.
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
      // Clearing the flag keeps the loop at the end from reporting the same procedure again as
      // never completed. The body is skipped.
      existing->proc->forward_pending = false;
      continue;
    }
    ProcInfo* proc = Heading(decl);
    Symbol* symbol = NewSymbol(Symbol::Proc, decl.name);
    symbol->proc = proc;
    symbol->type = proc->result;
    // The symbol must be in scope before Body runs, or the procedure couldn't call itself. If the
    // name is rejected, the body isn't walked.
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
  // Pending headings are judged after the whole list, so a completion may come after other
  // procedures, as mutual recursion needs.
  for (ProcInfo* proc : declared) {
    if (proc->forward_pending) {
      Error(proc->at, "forward declaration of " + Quote(proc->name) + " is never completed");
    }
  }
}

void Generator::Body(ProcInfo* proc, const ProcDecl& decl) {
  // what the enclosing code was doing
  Scope* const saved_scope = scope_;
  // Bodies nest through Procedures, so the state of the enclosing code is kept in locals and put
  // back at the end; a new member that describes the current body belongs in both places.
  const int saved_level = level_, saved_region = region_;
  const int64_t saved_delta = delta_, saved_e = e_, saved_c = c_;
  const bool saved_elemental = elemental_;
  ProcInfo* const saved_info = info_;
  auto saved_for = std::move(for_variables_);
  // A moved-from container has unspecified contents, so it is emptied explicitly.
  for_variables_.clear();

  scopes_.emplace_back(scope_);
  scope_ = &scopes_.back();
  NoteScope(decl.at, decl.end_line, proc);
  level_ = proc->body_level;
  elemental_ = proc->elemental;
  // Each elemental body gets a region number of its own, while ordinary bodies share 0. The
  // parameters and locals declared below carry this number.
  region_ = proc->elemental ? ++next_region_ : 0;
  info_ = proc;
  e_ = c_ = 0;

  // parameters directly below the frame; a function's result below them
  int64_t offset = -proc->param_words;
  std::size_t k = 0;
  // a completion takes the names of its forward heading
  for (const ParamGroup& group : *proc->param_decls) {
    for (const Name& name : group.names) {
      // Heading added one entry per name in this same order, erroneous types included, so k stays
      // in step with the names.
      const ProcInfo::Param& param = proc->params[k++];
      Symbol* symbol = NewSymbol(Symbol::Var, name);
      symbol->type = param.type;
      symbol->by_reference = param.by_reference;
      symbol->level = level_;
      // With an integer, a var parameter and another integer there are 3 parameter words, at -3,
      // -2 and -1. A function's result is then at -4, in the slot that FunctionCall pushes before
      // the arguments.
      symbol->displacement = offset;
      symbol->region = region_;
      Declare(name, symbol);
      offset += param.by_reference ? 1 : param.type->size;
    }
  }
  // Words 0 to 2 belong to the frame, so the locals start at 3.
  const int64_t locals = Declarations(decl.decls, 3);
  code_.SetLine(decl.at.line);
  Bind(proc->label);
  const int64_t from = code_.Address();
  const Label body = code_.NewLabel();
  // The code of nested procedures comes between this instruction and the body, and the label leads
  // past it. The recorded range from here to ENDPROC therefore contains the nested procedures'
  // ranges too.
  EmitJump(Op::PROCEDURE, body, {W(locals)});
  Procedures(decl.procs, proc->elemental);
  Bind(body);
  // The displacement of the last local word: 4 words of locals occupy 3 to 6, and 2 + 4 = 6.
  delta_ = 2 + locals;
  bodies_.push_back(proc);
  {
    const LoopBarrier barrier(*this);
    if (decl.body) Statement(*decl.body);
  }
  bodies_.pop_back();
  code_.SetLine(decl.end_line);
  Emit(Op::ENDPROC, {W(proc->param_words)});
  // Has to come before level_ is restored, since RecordScope reads it, and after ENDPROC, so that
  // the range takes in the last instruction.
  RecordScope(scope_, saved_scope, from, proc->elemental);
  RecordProcedure(proc->name, proc->param_words, locals, proc->is_function);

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

// --- the map ---------------------------------------------------------------

uint32_t Generator::MapTypeId(const Type* type) {
  // Types are recorded once per Type object and found again by its address. Elements and fields
  // are recorded before the type that holds them, so a type refers to lower ids. names_ must be
  // set; RecordScope tests it before calling.
  if (const auto known = map_types_.find(type); known != map_types_.end()) return known->second;
  ::pram::MapType mapped;
  mapped.size = static_cast<uint32_t>(type->size);
  switch (type->kind) {
    case Type::Boolean: mapped.kind = ::pram::MapType::Boolean; break;
    case Type::Array:
      mapped.kind = ::pram::MapType::Array;
      mapped.low = static_cast<int32_t>(type->low);
      mapped.high = static_cast<int32_t>(type->high);
      mapped.element = MapTypeId(type->element);
      break;
    case Type::Set:
      mapped.kind = ::pram::MapType::Set;
      mapped.low = static_cast<int32_t>(type->low);
      mapped.high = static_cast<int32_t>(type->high);
      break;
    case Type::Record:
      mapped.kind = ::pram::MapType::Record;
      for (const Type::Field& field : type->fields) {
        mapped.fields.push_back({field.spelling, static_cast<uint32_t>(field.offset), MapTypeId(field.type)});
      }
      break;
    default: break;
  }
  // The id is taken after the recursive calls, because those append to the same list; taken
  // earlier, it would belong to a component.
  const auto id = static_cast<uint32_t>(names_->types.size());
  names_->types.push_back(std::move(mapped));
  map_types_[type] = id;
  return id;
}

namespace {

// Whether a variable of this type can be shown: no part of it is erroneous.
bool Mappable(const Type* type) {
  // Arrays and records are searched to the bottom, since ResolveType can return an array or record
  // with an erroneous part inside.
  switch (type->kind) {
    case Type::Integer: case Type::Boolean: case Type::Set: return true;
    case Type::Array: return Mappable(type->element);
    case Type::Record:
      return std::all_of(type->fields.begin(), type->fields.end(),
                         [](const Type::Field& f) { return Mappable(f.type); });
    default: return false;
  }
}

}  // namespace

void Generator::RecordScope(const Scope* inner, const Scope* outer, int64_t from, bool elemental) {
  // Without a map, or during a dry walk, nothing is recorded.
  if (names_ == nullptr || dry_ > 0) return;
  const auto id = static_cast<uint32_t>(names_->scopes.size());
  names_->scopes.push_back({level_, static_cast<uint32_t>(from), static_cast<uint32_t>(code_.Address()), elemental});
  std::vector<const Symbol*> variables;
  std::vector<const Symbol*> constants;
  // Walks outward from the inner scope and stops before the outer one. The names of the scopes in
  // between are gathered under a single map scope.
  for (const Scope* scope = inner; scope != outer && scope != nullptr; scope = scope->parent()) {
    for (const auto& [key, symbol] : scope->names()) {
      if ((symbol->kind == Symbol::Var || symbol->kind == Symbol::ForallIndex) && Mappable(symbol->type)) {
        variables.push_back(symbol);
      }
      // String constants are left out, as the map entry holds a single 32-bit value and a mark for
      // booleans.
      if (symbol->kind == Symbol::Const && symbol->type != nullptr && symbol->type->IsScalar()) {
        constants.push_back(symbol);
      }
    }
  }
  // in the order of the source, so that a map reads as the program does
  std::sort(constants.begin(), constants.end(), [](const Symbol* a, const Symbol* b) {
    return a->at.line != b->at.line ? a->at.line < b->at.line : a->at.column < b->at.column;
  });
  for (const Symbol* symbol : constants) {
    names_->constants.push_back({symbol->spelling, id, static_cast<int32_t>(symbol->value),
                                 symbol->type->kind == Type::Boolean});
  }
  // By displacement, parameters come first, as theirs are negative, and locals follow in the order
  // of their storage.
  std::sort(variables.begin(), variables.end(),
            [](const Symbol* a, const Symbol* b) { return a->displacement < b->displacement; });
  for (const Symbol* symbol : variables) {
    MapVariable v;
    v.name = symbol->spelling;
    v.scope = id;
    v.displacement = static_cast<int32_t>(symbol->displacement);
    v.type = MapTypeId(symbol->type);
    v.by_reference = symbol->by_reference;
    v.forall_index = symbol->kind == Symbol::ForallIndex;
    names_->variables.push_back(std::move(v));
  }
}

}  // namespace pram::pal::generation
