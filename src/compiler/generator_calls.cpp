// The generator's calls and sets: set constructors and element checks,
// function calls and the call sequence of procedures.
#include "compiler/generator_parts.h"

namespace pram::pal::generation {

// ‹e✓›: the element, checked against the set's base range.
void Generator::ElementCheck(const Expr& e, const Type* set) {
  // A constant element is settled at compile time: it costs one constant and no INDEX. After a
  // range error the constant is still emitted, so the walk goes on with one element on the stack.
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
  // The lower bound goes under the value as the base for INDEX. With an element size of 1 the
  // indexing gives low + (value - low), the value again: for a set of 3..9 and the value 5, 3 + 2
  // = 5. What remains is the checked element.
  EmitConstant(set->low);
  const Type* type = Expression(e);
  if (!Compatible(type, integer_)) {
    Error(e.at, "a set element must be an integer, not " + TypeName(type));
  }
  if (names_ != nullptr && dry_ == 0) RecordAccess(MapAccess::Element, SourceText(e));
  Emit(Op::INDEX, {W(set->low), W(set->high), 1, W(e.at.line)});
}

// Takes the set type from the context when the hint is a set, and otherwise makes one up from the
// constants in the constructor. Constant elements become ready-made words; as soon as one element
// isn't a usable constant, the whole set is built at run time.
const Type* Generator::SetConstructor(const Expr& e, const Type* hint) {
  const Type* set = hint != nullptr && hint->kind == Type::Set ? hint : nullptr;
  if (set == nullptr) {
    // the smallest set that holds the constant elements, one word at least
    int64_t highest = 0;
    for (const ExprPtr& element : e.operands) {
      // A range counts with both of its ends, a single element with itself alone; the null in the
      // second place is skipped below.
      const Expr* parts[2] = {element.get(), nullptr};
      if (element->kind == ExprKind::Range) {
        parts[0] = element->operands[0].get();
        parts[1] = element->operands[1].get();
      }
      for (const Expr* part : parts) {
        if (part == nullptr) continue;
        if (auto value = Fold(*part)) {
          // Constants beyond 0..1023 must not size the set. They stay outside the base range made
          // here, so ElementCheck reports them later.
          if (value->type == integer_ && value->value >= 0 && value->value <= 1023) {
            highest = std::max(highest, value->value);
          }
        }
      }
    }
    // For [3, 40] the highest constant is 40, which gives 40 / 32 + 1 = 2 words and the base range
    // 0..63. Elements that aren't constant have no say: [x] gets one word, and x is then checked
    // against 0..31.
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
    // A constant outside the base range also ends the folding, because the run-time path goes
    // through ElementCheck, which has the error message.
    if (!a || !b || a->type != integer_ || b->type != integer_ || a->value < set->low ||
        a->value > set->high || b->value < set->low || b->value > set->high) {
      constant = false;
      break;
    }
    // Element 37 is bit 5 of word 1. A range whose ends are reversed, such as 5..3, runs the loop
    // zero times and adds nothing.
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
  // The first element's set stays on the stack as the running result; each later one is built
  // above it and merged by OR. [1, x, 3..y] gives MARKED, MARKED, OR, FILL, OR.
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

const Type* Generator::FunctionCall(ProcInfo* proc, const std::vector<ExprPtr>& args,
                                    Position at, const std::string& spelling) {
  if (!proc->is_function) {
    Error(at, "procedure " + Quote(spelling) + " used in an expression");
    for (const ExprPtr& arg : args) TypeOf(*arg);
    return error_;
  }
  // The depths are saved before the result slot is pushed. The called body removes its parameters
  // at its ENDPROC, which this walk doesn't see, so the counters are put back by hand and one word
  // is added for the result.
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
  // Neither a wrong context nor a wrong argument count stops the call: the arguments are still
  // walked, so their own errors come out in the same run.
  if (elemental_ && !proc->elemental) {
    const std::string kind = proc->is_function ? "function " : "procedure ";
    Error(at, "ordinary " + kind + Quote(spelling) +
                  " called in elemental context: to call it in a forall, declare it 'elemental " + kind + spelling +
                  "'");
  } else if (!elemental_ && proc->elemental) {
    Error(at, "elemental " + std::string(proc->is_function ? "function " : "procedure ") +
                  Quote(spelling) + " called in control context: call it inside a forall");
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
    // A var parameter receives an address, so the argument has to name a variable; constants,
    // forall indices and compound expressions are turned away before any code is emitted for them.
    if (param.by_reference) {
      const Symbol* symbol =
          arg.kind == ExprKind::Designator ? Use(arg.name) : nullptr;
      if (symbol == nullptr || symbol->kind != Symbol::Var) {
        if (symbol != nullptr && symbol->kind == Symbol::ForallIndex) {
          Error(arg.at, which + " is a var parameter: a forall index cannot be passed");
        } else if (arg.kind == ExprKind::Designator && symbol == nullptr) {
          Undeclared(arg.name);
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
      // For records passed by reference, compatibility isn't enough: both sides must be the same
      // Type object. An erroneous type is exempt from this second test.
      if (!Compatible(place.type, param.type) ||
          (param.type->kind == Type::Record && place.type != param.type &&
           place.type->kind != Type::Error)) {
        Error(arg.at, which + " must be " + TypeName(param.type) + ", not " +
                          TypeName(place.type));
      }
      continue;
    }
    // The parameter's type goes along as the hint, from which a set constructor can take its base
    // range.
    const Type* type = Expression(arg, param.type);
    if (!Compatible(type, param.type)) {
      Error(arg.at, which + " must be " + TypeName(param.type) + ", not " + TypeName(type));
    }
  }
  if (dry_ > 0) return;
  // The number of static levels from the caller out to the block that declares the procedure. A
  // caller at level 3 gets 0 for a procedure nested in it (body level 4), 1 for itself or a
  // sibling, and 2 for one whose body is at level 2.
  const int l = level_ - proc->body_level + 1;
  // Stack depths at the start of the callee, with its three frame words included; they are taken
  // before the call instruction is emitted.
  const int64_t e_at = e_ + 3, c_at = c_ + 3;
  if (l == 1) {
    EmitJump(Op::GLOBALCALL, proc->label);
  } else {
    EmitJump(Op::PROCCALL, proc->label, {W(l), 0});
  }
  info_->calls.push_back({proc, elemental_ ? e_at : 0, c_at});
  if (uncounted_ > 0) uncounted_calls_.push_back({proc, at});
}

}  // namespace pram::pal::generation
