/*
 * Turns expression trees back into PAL source, rebuilding the text from the nodes with normalised
 * spacing and only the parentheses that precedence calls for. Text recurses over the node kinds
 * and hands binary nodes to BinaryText, which comes back through Operand for each side. Operand
 * compares the child's Level with the level its position demands. Absent child pointers are
 * tolerated in lists, indexes and loop bounds, leaving a gap in the text.
 */
#include "compiler/source_text.h"

namespace pram::pal {

namespace {

// Precedence levels: relations, adding operators (and the sign), multiplying
// operators, factors.
constexpr int kRelation = 1, kAdding = 2, kMultiplying = 3, kFactor = 4;

// Must agree with what Text prints, since Operand decides on parentheses from this number alone.
// An operator not listed under adding or multiplying counts as a relation, the loosest level.
int Level(const Expr& e) {
  switch (e.kind) {
    case ExprKind::Binary:
      switch (e.op) {
        case Tok::Plus: case Tok::Minus: case Tok::Or: case Tok::Xor: return kAdding;
        case Tok::Star: case Tok::Div: case Tok::Mod: case Tok::And: case Tok::Shl: case Tok::Shr:
          return kMultiplying;
        default: return kRelation;
      }
    case ExprKind::Unary: return e.op == Tok::Not ? kFactor : kAdding;
    // A negative value prints with a leading minus, so it ranks with the signed expressions: as
    // the right operand of a product, -3 gives a * (-3).
    case ExprKind::Number: return static_cast<int32_t>(e.value) < 0 ? kAdding : kFactor;
    default: return kFactor;
  }
}

std::string Text(const Expr& e);

// An operand that must bind at least as tightly as level.
std::string Operand(const Expr& e, int level) {
  std::string text = Text(e);
  return Level(e) < level ? "(" + text + ")" : text;
}

std::string List(const std::vector<ExprPtr>& items) {
  std::string text;
  for (const ExprPtr& item : items) {
    if (!text.empty()) text += ", ";
    if (item) text += Text(*item);
  }
  return text;
}

std::string Text(const Expr& e) {
  switch (e.kind) {
    case ExprKind::Number: return std::to_string(static_cast<int32_t>(e.value));
    case ExprKind::True: return "true";
    case ExprKind::False: return "false";
    case ExprKind::Maxint: return "maxint";
    case ExprKind::String: {
      std::string text = "'";
      // A quote inside the literal is doubled, so it's becomes 'it''s'.
      for (const char c : e.text) text += c == '\'' ? std::string("''") : std::string(1, c);
      return text + "'";
    }
    case ExprKind::Designator: {
      std::string text = e.name.spelling;
      for (const Selector& selector : e.selectors) {
        if (selector.is_field) {
          text += "." + selector.field.spelling;
          continue;
        }
        // Each index gets its own brackets: one selector holding i and j prints as [i][j].
        for (const ExprPtr& index : selector.indexes) {
          text += '[';
          if (index) text += Text(*index);
          text += ']';
        }
      }
      return text;
    }
    case ExprKind::Call: return e.name.spelling + "(" + List(e.operands) + ")";
    case ExprKind::Unary:
      if (e.operands.empty() || !e.operands[0]) return std::string(Spelling(e.op));
      if (e.op == Tok::Not) return "not " + Operand(*e.operands[0], kFactor);
      // A product after a sign stays bare, while a sum or a second sign is wrapped, as in -(a + b)
      // and -(-3).
      return std::string(Spelling(e.op)) + Operand(*e.operands[0], kMultiplying);
    case ExprKind::Ord: return "ord(" + List(e.operands) + ")";
    case ExprKind::SetConstructor: {
      std::string text(1, '[');
      text += List(e.operands);
      return text + "]";
    }
    case ExprKind::Range:
      if (e.operands.size() < 2 || !e.operands[0] || !e.operands[1]) return "..";
      return Text(*e.operands[0]) + ".." + Text(*e.operands[1]);
    case ExprKind::Binary: return BinaryText(e).text;
  }
  return "";
}

}  // namespace

std::string SourceText(const Expr& e) { return Text(e); }

SplitText BinaryText(const Expr& e) {
  if (e.kind != ExprKind::Binary || e.operands.size() < 2 || !e.operands[0] || !e.operands[1]) {
    return {Text(e), 0};
  }
  const int level = Level(e);
  // Operators of one level group to the left: a right operand of the same
  // level needs its parentheses, and a relation's operands never are one.
  SplitText split;
  split.text = Operand(*e.operands[0], level == kRelation ? kAdding : level) + " " + std::string(Spelling(e.op)) + " ";
  // Offset where the right operand begins, counting its opening parenthesis if it has one: 4 for a
  // - (b - c).
  split.right = split.text.size();
  split.text += Operand(*e.operands[1], level == kRelation ? kAdding : level + 1);
  return split;
}

// Gives the header of a counting loop without its keywords, such as i := 1 to 10.
std::string RangeText(const Stmt& s) {
  std::string text = s.name.spelling + " := " + (s.from ? Text(*s.from) : std::string());
  text += s.downto ? " downto " : " to ";
  return text + (s.to ? Text(*s.to) : std::string());
}

}  // namespace pram::pal
