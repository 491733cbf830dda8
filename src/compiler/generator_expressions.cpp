// The generator's designators and expressions: the address or the value
// of a variable with its selectors, operators, conditions.
#include "compiler/generator_parts.h"

namespace pram::pal::generation {

// --- designators -----------------------------------------------------------

Place Generator::Designate(const Expr& e, const Symbol* symbol) {
  // A designator is compiled in one of two states. While place.folded holds, nothing is on the
  // stack and constant offsets just add to place.d. Once it is cleared, the address is on the
  // stack and each further step is a FIELD or INDEX instruction. After a faulty selector the type
  // becomes error_ and the loop goes on, so later selectors are still walked but give no second
  // message.
  Place place;
  place.valid = true;
  place.type = symbol->type;
  const int l = level_ - symbol->level;
  if (symbol->by_reference) {
    // The parameter's word holds the address of the actual variable, so pushing its value puts
    // that address on the stack. The place therefore starts unfolded, and l and d stay unused.
    ValueWord(l, symbol->displacement);
  } else {
    place.folded = true;
    place.l = l;
    place.d = symbol->displacement;
  }
  // the designator's text so far, for the map's record of each INDEX
  const bool texts = names_ != nullptr && dry_ == 0;
  std::string prefix = texts ? e.name.spelling : std::string();
  for (const Selector& selector : e.selectors) {
    if (selector.is_field) {
      if (texts) prefix += "." + selector.field.spelling;
      // The fault that gave the error type has already been reported, so this selector passes
      // silently.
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
        // The address is already on the stack, so the offset has to be added at run time; a field
        // at offset 0 needs no instruction.
        Emit(Op::FIELD, {W(field->offset)});
      }
      place.type = field->type;
      continue;
    }
    for (const ExprPtr& index : selector.indexes) {
      const std::string before = prefix;
      if (texts) {
        prefix += '[';
        prefix += SourceText(*index);
        prefix += ']';
      }
      if (place.type->kind != Type::Array) {
        if (place.type->kind != Type::Error) {
          Error(index->at, "index applied to " + TypeName(place.type) + ", not an array");
        }
        place.type = error_;
        // The index is walked without code or messages, but Use still notes the names in it for
        // the index of names.
        TypeOf(*index);
        continue;
      }
      const Type* array = place.type;
      // The type moves on to the element before the index is checked, so a bad index still leaves
      // the right type for the selectors that follow.
      place.type = array->element;
      // A constant index is checked against the bounds here and costs no INDEX instruction.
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
        // For an array [1..10] with elements of 2 words, index 4 gives (4 - 1) * 2 = 6 words,
        // added to place.d or emitted as FIELD 6.
        const int64_t offset = (value->value - array->low) * array->element->size;
        if (place.folded) {
          place.d += offset;
        } else if (offset != 0) {
          Emit(Op::FIELD, {W(offset)});
        }
        continue;
      }
      // INDEX takes the address with the index above it and leaves the element's address, so the
      // address must be pushed before the index expression is compiled. Address also clears
      // folded, and later offsets then go through FIELD.
      Address(place);
      const Type* type = Expression(*index);
      if (!Compatible(type, integer_)) {
        Error(index->at, "an index must be an integer, not " + TypeName(type));
      }
      // RecordAccess notes the address of the next instruction, so it must come directly before
      // the Emit of INDEX. The split is the length of the text before this index: for the second
      // index of a[i, j] the text is a[i][j] and the split is 4.
      if (texts) RecordAccess(MapAccess::Index, prefix, before.size());
      Emit(Op::INDEX, {W(array->low), W(array->high), W(array->element->size),
                       W(index->at.line)});
    }
  }
  return place;
}

Place Generator::Target(const Expr& e, bool for_read) {
  // Every error path returns this place, whose valid is still false; callers have to test valid
  // before they use the rest.
  Place none;
  const Symbol* symbol = Use(e.name);
  if (symbol == nullptr) {
    Undeclared(e.name);
    return none;
  }
  switch (symbol->kind) {
    case Symbol::Var:
      // Only the bare name is refused here. With selectors the name goes on to Designate, which
      // reports them against the variable's type.
      if (LockedForVariable(symbol) && e.selectors.empty()) {
        Error(e.name.at, "the for variable " + Quote(e.name.spelling) +
                             (for_read ? " is read into" : " is assigned") +
                             " in its loop's body");
        return none;
      }
      return Designate(e, symbol);
    case Symbol::Proc: {
      ProcInfo* proc = symbol->proc;
      // bodies_ lists all procedure bodies around the code, so a function's result may also be
      // assigned from a procedure nested inside it.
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
      // The level difference leads from a nested procedure back to the function's own frame; it is
      // 0 directly in the function's body.
      place.l = level_ - proc->body_level;
      // The caller pushes the result slot before the arguments, so the slot lies just below the
      // parameters. With 2 parameter words these are at -2 and -1, and the result is at -3.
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
    case Symbol::BuiltinFunction:
      Error(e.name.at, "cannot assign to the built-in function " + Quote(e.name.spelling));
      return none;
  }
  return none;
}

// --- expressions -----------------------------------------------------------

const Type* Generator::Expression(const Expr& e, const Type* hint) {
  // Expression leaves the value on the executing stack and returns its type. After a reported
  // error it mostly returns error_, which Compatible accepts against any type, so one fault does
  // not set off messages in the expressions around it. Under TypeOf the same walk runs with
  // neither code nor messages.
  if (e.kind == ExprKind::String) {
    Error(e.at, "a string can only be written");
    return error_;
  }
  // Set constructors and ranges go straight to the switch; anything else that folds becomes a
  // single CONSTANT, whatever the size of its tree.
  if (e.kind != ExprKind::SetConstructor && e.kind != ExprKind::Range) {
    if (auto value = Fold(e)) {
      // A named string constant is no String node, so it gets past the first test and is caught
      // here by its type.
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
      const Symbol* symbol = Use(e.name);
      if (symbol == nullptr) {
        Undeclared(e.name);
        return error_;
      }
      switch (symbol->kind) {
        case Symbol::Var: {
          Place place = Designate(e, symbol);
          // Designate has already reported the fault, and error_ has no value worth loading.
          if (place.type->kind == Type::Error) return error_;
          Load(place);
          return place.type;
        }
        case Symbol::ForallIndex:
          if (!e.selectors.empty()) {
            Error(e.selectors[0].at, "a forall index has no index or field");
            return error_;
          }
          // In the forall's own region the processor gets the index from PUSHNAME. In another
          // region the index is read from the word kept for it in the frame, found through the
          // level difference like a variable.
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
          // A function's bare name used as a value is a call without arguments; FunctionCall gets
          // an empty list.
          return FunctionCall(symbol->proc, {}, e.at, e.name.spelling);
        case Symbol::Const:
          Error(e.name.at, "constant " + Quote(e.name.spelling) + " has no index or field");
          return error_;
        case Symbol::TypeName:
          Error(e.name.at, Quote(e.name.spelling) + " is a type, not a value");
          return error_;
        case Symbol::BuiltinFunction:
          return BuiltinCall(symbol->builtin, {}, e);
      }
      return error_;
    }
    case ExprKind::Call: {
      const Symbol* symbol = Use(e.name);
      if (symbol == nullptr) {
        Error(e.name.at, "undeclared function " + Quote(e.name.spelling));
        // With no function to check against, the arguments are only walked silently, which still
        // notes the names used in them.
        for (const ExprPtr& arg : e.operands) TypeOf(*arg);
        return error_;
      }
      if (symbol->kind == Symbol::BuiltinFunction) return BuiltinCall(symbol->builtin, e.operands, e);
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
      // A plus sign passes the type check and emits nothing.
      if (e.op == Tok::Minus) Emit(Op::MINUS);
      return integer_;
    }
    case ExprKind::Ord: {
      const Type* type = Expression(*e.operands[0]);
      if (!Compatible(type, boolean_)) {
        Error(e.operands[0]->at, "'ord' needs a boolean operand, not " + TypeName(type));
      }
      // The operand's word stays on the stack as it is and only its type changes. The result is
      // integer even after an error, since it does not depend on the operand.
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
  const std::string op = QuotedSpelling(e.op);
  // "x and a < b" reads as "(x and a) < b", "a < b and x" as "a < (b and
  // x)": a boolean and an integer beside 'and', 'or' or 'xor' that is an
  // operand of a comparison. One error that says so.
  if (IsRelation(e.op)) {
    for (const Expr* side : {&left, &right}) {
      if (side->kind != ExprKind::Binary || (side->op != Tok::And && side->op != Tok::Or && side->op != Tok::Xor)) {
        continue;
      }
      // TypeOf emits nothing, so asking here does not disturb the code made for the same operands
      // further down.
      const Type* a = TypeOf(*side->operands[0]);
      const Type* b = TypeOf(*side->operands[1]);
      // Only one boolean beside one integer counts as this mistake; other pairs go on to the
      // ordinary checks.
      if (!((a == boolean_ && b == integer_) || (a == integer_ && b == boolean_))) continue;
      const std::string logical(Spelling(side->op));
      const std::string relation(Spelling(e.op));
      Error(side->op_at, QuotedSpelling(side->op) + " binds tighter than " + op +
                             ": put the comparison in parentheses, as in " +
                             (side == &left ? "x " + logical + " (a " + relation + " b)"
                                            : "(a " + relation + " b) " + logical + " x"));
      return boolean_;
    }
  }
  if (e.op == Tok::In) {
    // The element is pushed below the set, so its code comes first, yet ElementCheck needs the
    // set's type. The type is therefore asked ahead, without code.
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
    // TypeOf was silent about faults in the right operand, so they are reported in this pass.
    Expression(right);
    // IN takes the element and the set's words above it and leaves one boolean: a set of 2 words
    // turns 3 words into 1.
    if (set->kind == Type::Set) Emit(Op::IN, {W(set->size)});
    return boolean_;
  }
  // A set constructor takes the type of the other operand.
  const Type* left_hint = nullptr;
  if (left.kind == ExprKind::SetConstructor && right.kind != ExprKind::SetConstructor) {
    left_hint = TypeOf(right);
  } else if (left.kind == ExprKind::SetConstructor && !IsRelation(e.op)) {
    // Both operands are constructors, so the type can only come from the context. A relation is
    // left out because its hint describes the boolean result, not the operands.
    left_hint = hint;
  }
  const Type* a = Expression(left, left_hint);
  // This is decided before the right operand is compiled, because the left one can be complemented
  // only while it is on top of the stack.
  const bool superset = e.op == Tok::GreaterEqual && a->kind == Type::Set;
  if (superset) {
    // a >= b: (not a) and b is empty; a's complement is taken before b comes
    EmitAllOnes(a->size, -1);
    Emit(Op::XOR, {W(a->size)});
  }
  const Type* b = Expression(right, a->kind == Type::Set ? a : nullptr);
  // A relation is boolean whatever its operands are, so the expression around it can still be
  // checked.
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
      // With one-word sets a = 1 and b = 3, a and (not b) is 0, so a <= b holds; with a = 3 and b
      // = 1 it is 2, so it does not. For >= the complement was taken of a instead.
      Emit(Op::AND, {nw});
      // Despite its name EmitAllOnes pushes the word it is given, here n zero words for EQUAL to
      // compare with.
      EmitAllOnes(n, 0);
      Emit(Op::EQUAL, {nw});
      return boolean_;
    }
    // Sets compared with < or > end up here too, since only <= and >= were handled above, and so
    // do booleans and arrays.
    if (ordering && a->kind != Type::Integer) {
      Error(e.op_at, op + " orders integers only, not " + TypeName(a));
      return boolean_;
    }
    switch (e.op) {
      case Tok::Equal: Emit(Op::EQUAL, {nw}); break;
      case Tok::NotEqual:
        // NOTEQUAL is used for single words only; longer values are compared whole by EQUAL and
        // the one-word answer is inverted.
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
        // The difference is a and (not b); b is on top, so it can be complemented in place. With
        // one-word sets a = 7 and b = 2 the result is 5.
        EmitAllOnes(n, -1);
        Emit(Op::XOR, {nw});
        Emit(Op::AND, {nw});
        return a;
      default:
        Error(e.op_at, op + " does not apply to sets");
        return error_;
    }
  }
  // Both operands are already on the stack, so neither 'and' nor 'or' skips its right side. The
  // same one-word instruction serves integers and booleans, and the result keeps the operands'
  // type.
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
    case Tok::Div:
    case Tok::Mod: {
      // RecordAccess makes the same test itself; here it saves building the text when no map is
      // wanted or the walk is silent. The record must come directly before the instruction it
      // describes.
      if (names_ != nullptr && dry_ == 0) {
        SplitText text = BinaryText(e);
        RecordAccess(MapAccess::Divide, std::move(text.text), text.right);
      }
      Emit(e.op == Tok::Div ? Op::DIVIDE : Op::MODULO);
      break;
    }
    case Tok::Shl: Emit(Op::SHL, {1}); break;
    case Tok::Shr: Emit(Op::SHR, {1}); break;
    default: break;
  }
  return integer_;
}

// abs(x)      ‹x› LOCALVALUE t CONSTANT 31 SHR 1 CONSTANT -2 MULTIPLY CONSTANT 1 ADD MULTIPLY
//             x times 1 - 2 (its sign bit); t is x's own word on the stack
// sqr(x)      ‹x› LOCALVALUE t MULTIPLY
// odd(x)      ‹x› CONSTANT 1 AND 1
// min(a, b)   ‹a› ‹b› LOCALVAR t LOCALVALUE t+1 LOCALVALUE t LESS 1 ADD SIMPLEVALUE FREE 3 LOCALVALUE t+2
// max(a, b)   the same with GREATER 1
//             the address of a's word, plus 1 when b is to be taken, gives
//             the word chosen; FREE drops a, b and it, and the chosen value
//             is read back from the word that still holds it.
// No jump and no assignment: the same code in control and in elemental
// context, where each processor computes its own on its own stack.
const Type* Generator::BuiltinCall(Builtin builtin, const std::vector<ExprPtr>& args, const Expr& e) {
  const bool two = builtin == Builtin::Min || builtin == Builtin::Max;
  const std::string& name = e.name.spelling;
  const std::size_t wanted = two ? 2 : 1;
  if (args.size() != wanted) {
    Error(e.at, Quote(name) + " takes " + (two ? "2 arguments" : "1 argument") + ", " +
                    std::to_string(args.size()) + " given" +
                    (args.empty() ? std::string(": ") + name + (two ? "(a, b)" : "(x)") : std::string()));
    // The arguments are only walked for their names. The result type does not depend on them, so
    // the expression around the call is still checked.
    for (const ExprPtr& arg : args) TypeOf(*arg);
    return builtin == Builtin::Odd ? boolean_ : integer_;
  }
  for (std::size_t k = 0; k < args.size(); ++k) {
    const Type* type = Expression(*args[k]);
    if (!Compatible(type, integer_)) {
      Error(args[k]->at, std::string(two ? (k == 0 ? "the first argument" : "the second argument") : "the argument") +
                             " of " + Quote(name) + " must be an integer, not " + TypeName(type));
    }
  }
  // This is the displacement of the first argument's word. If the top is at 7 after two pushes, a
  // is at 6 and b at 7. It relies on the depth count, so every push and pop in the expression must
  // go through Emit, or the wrong words are read.
  const int64_t t = TopDisplacement() - (two ? 1 : 0);
  switch (builtin) {
    case Builtin::Abs:
      // For x = -5 the sign bit is 1, 1 * -2 + 1 = -1, and -1 * -5 = 5. For x = 7 the bit is 0,
      // the factor is 1 and x is unchanged.
      ValueWord(0, t);
      EmitConstant(31);
      Emit(Op::SHR, {1});
      EmitConstant(-2);
      Emit(Op::MULTIPLY);
      EmitConstant(1);
      Emit(Op::ADD);
      Emit(Op::MULTIPLY);
      return integer_;
    case Builtin::Sqr:
      ValueWord(0, t);
      Emit(Op::MULTIPLY);
      return integer_;
    case Builtin::Odd:
      // The lowest bit is 0 or 1 for negative numbers too, which is why Normalized accepts odd.
      EmitConstant(1);
      Emit(Op::AND, {1});
      return boolean_;
    case Builtin::Min:
    case Builtin::Max:
      AddressWord(0, t);
      // b is pushed before a, so LESS asks whether b < a. With a = 8, b = 3 and t = 6 the answer 1
      // turns address 6 into 7, where 3 is read. When the two are equal the answer is 0 and a is
      // taken.
      ValueWord(0, t + 1);
      ValueWord(0, t);
      Emit(builtin == Builtin::Min ? Op::LESS : Op::GREATER, {1});
      Emit(Op::ADD);
      Emit(Op::SIMPLEVALUE);
      Emit(Op::FREE, {3});
      // After FREE the chosen value at t + 2 lies above the top of the stack, so nothing that
      // pushes may come between FREE and this read.
      ValueWord(0, t + 2);
      return integer_;
  }
  return error_;
}

bool Generator::Normalized(const Expr& e) {
  // Tells whether the code for e is known to leave exactly 0 or 1. A false answer only means not
  // known, and costs two instructions in Condition.
  if (auto value = Fold(e)) return true;
  switch (e.kind) {
    case ExprKind::Call: {
      // Use may note this name a second time; FillIndex drops such repeats.
      const Symbol* symbol = Use(e.name);
      return symbol != nullptr && symbol->kind == Symbol::BuiltinFunction && symbol->builtin == Builtin::Odd;
    }
    case ExprKind::Binary:
      if (IsRelation(e.op) || e.op == Tok::In) return true;
      if (e.op == Tok::And || e.op == Tok::Or || e.op == Tok::Xor) {
        // These work bit by bit, so two operands that are 0 or 1 give 0 or 1 again, while a single
        // unknown operand spoils the result.
        return Normalized(*e.operands[0]) && Normalized(*e.operands[1]);
      }
      return false;
    case ExprKind::Unary:
      // NOT gives 0 or 1 whatever its operand holds, so the operand need not be looked at.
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
    // The first NOT turns any nonzero word into 0 and zero into 1, and the second restores the
    // sense: 6 becomes 0 and then 1.
    Emit(Op::NOT, {1});
    Emit(Op::NOT, {1});
  }
}

}  // namespace pram::pal::generation
