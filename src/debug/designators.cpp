// Designators: a small recursive-descent reader over the typed text, run
// once for each processor that sees the value (an index may be a private
// variable), and the type walk that turns selectors into word offsets.
#include "debug/designators.h"

#include <algorithm>
#include <cctype>

#include "tools/text.h"

namespace pram {

namespace {

std::string Quote(std::string_view text) {
  std::string quoted(1, '\'');
  return quoted.append(text).append(1, '\'');
}

bool SameName(std::string_view a, std::string_view b) { return UpperCase(a) == UpperCase(b); }

// The cast matters: isalpha and isdigit are undefined for a negative char other than EOF, which a
// typed byte above 127 can be.
bool IsNameStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0 || c == '_'; }
bool IsNameChar(char c) { return IsNameStart(c) || std::isdigit(static_cast<unsigned char>(c)) != 0; }

// The article is part of the text because the messages put it right after "is", as in "'x' is a
// record, not an array."
std::string_view KindName(const MapType& type) {
  switch (type.kind) {
    case MapType::Integer: return "an integer";
    case MapType::Boolean: return "a boolean";
    case MapType::Array: return "an array";
    case MapType::Record: return "a record";
    case MapType::Set: return "a set";
  }
  return "";
}

// The selectors that lead to the word offset words into a value of type.
std::string WordSuffix(const MapNames& names, const MapType& type, uint32_t offset) {
  // The quotient picks the element and the remainder goes on into it. With low 1 and elements of 2
  // words, offset 5 gives 1 + 5 / 2 = [3], then offset 1 within that element.
  if (type.kind == MapType::Array) {
    const MapType& element = names.types[type.element];
    std::string suffix(1, '[');
    suffix.append(std::to_string(int64_t{type.low} + offset / element.size)).append(1, ']');
    return suffix.append(WordSuffix(names, element, offset % element.size));
  }
  if (type.kind == MapType::Record) {
    // At most one field is followed: the first in map order whose words cover offset.
    for (const MapType::Field& field : type.fields) {
      const MapType& inner = names.types[field.type];
      if (offset >= field.offset && offset < field.offset + inner.size) {
        return std::string(1, '.').append(field.name).append(WordSuffix(names, inner, offset - field.offset));
      }
    }
  }
  // Integers and booleans need no selector, and every word of a set goes by the set's own name. An
  // offset that no field covers also ends here.
  return "";
}

}  // namespace

std::vector<NamedWord> Designated::Words() const {
  std::vector<NamedWord> words;
  const MapType& whole = names->types[variable_type];
  // Names are built from the whole variable's type and the copy's offset in it, not from the
  // designated part. The words of x[3] are therefore called x[3] and so on, not counted again from
  // the start of x.
  for (const Copy& copy : copies) {
    for (uint32_t j = 0; j < type.size; ++j) {
      words.push_back({copy.processor, copy.address + j, variable + WordSuffix(*names, whole, copy.offset + j)});
    }
  }
  return words;
}

// --- scopes ------------------------------------------------------------------

std::vector<Designators::Scope> Designators::ScopesAt(Word at) const {
  std::vector<Scope> scopes;
  for (const PlacedNames& placed : map_.Names()) {
    // The first comparison must come first: Word is unsigned, so for an address below the program
    // the subtraction would wrap to a large number.
    if (at < placed.first || at - placed.first >= placed.count) continue;
    const Word offset = at - placed.first;
    for (const MapScope& scope : placed.names.scopes) {
      if (scope.from <= offset && offset < scope.to) scopes.push_back({&placed, &scope});
    }
    break;  // the latest map that covers at
  }
  // Outside every program (P after ENDPROG, or in code loaded without a
  // map): the globals of the latest program still name its words.
  if (scopes.empty() && !map_.Names().empty()) {
    const PlacedNames& latest = map_.Names().front();
    for (const MapScope& scope : latest.names.scopes) {
      if (scope.level == 0) scopes.push_back({&latest, &scope});
    }
  }
  // Innermost scope first. Find and FindConstant rely on this order for hiding, and Resolve,
  // Viewers and VariableAddress take the front element as the scope the code at this address runs
  // in.
  std::stable_sort(scopes.begin(), scopes.end(),
                   [](const Scope& a, const Scope& b) { return a.scope->level > b.scope->level; });
  return scopes;
}

// Through the fallback in ScopesAt this also holds outside every program, as soon as the latest
// map has a scope of level 0.
bool Designators::Known(Word at) const { return !ScopesAt(at).empty(); }

// The processors through whose eyes a name is read. Elemental code gives the active ones, which
// may be an empty list; other code, or no scope at all, gives the control processor alone.
std::vector<int> Designators::Viewers(const std::vector<Scope>& scopes) const {
  if (scopes.empty() || !scopes.front().scope->elemental) return {kControl};
  std::vector<int> viewers;
  for (int i = 0; i < m_.ActiveCount(); ++i) viewers.push_back(m_.Active(i));
  return viewers;
}

// Searches from the innermost scope outwards, so an inner variable hides an outer one of the same
// name. The result and *owner point into the map and into scopes, so both must outlive their use;
// *owner is left untouched when nothing is found.
const MapVariable* Designators::Find(const std::vector<Scope>& scopes, std::string_view name,
                                     const Scope** owner) const {
  for (const Scope& scope : scopes) {
    // A variable names its scope by index, so the index is recovered from the scope's position in
    // the map's vector.
    const auto id = static_cast<uint32_t>(scope.scope - scope.placed->names.scopes.data());
    for (const MapVariable& v : scope.placed->names.variables) {
      if (v.scope == id && SameName(v.name, name)) {
        *owner = &scope;
        return &v;
      }
    }
  }
  return nullptr;
}

// Finds a constant only if no variable hides it: in each scope the variables are looked at first,
// and a match there ends the search. An inner constant still hides an outer variable, because its
// scope is reached earlier.
const MapConstant* Designators::FindConstant(const std::vector<Scope>& scopes, std::string_view name) const {
  for (const Scope& scope : scopes) {
    const auto id = static_cast<uint32_t>(scope.scope - scope.placed->names.scopes.data());
    for (const MapVariable& v : scope.placed->names.variables) {
      if (v.scope == id && SameName(v.name, name)) return nullptr;
    }
    for (const MapConstant& c : scope.placed->names.constants) {
      if (c.scope == id && SameName(c.name, name)) return &c;
    }
  }
  return nullptr;
}

// Finds where processor k sees the variable. A variable of level 0 has its displacement as its
// address. For others the walk starts at k's B and follows one static link per level between the
// running scope and the owner: from level 3 to a variable of level 1 it reads two links. Nothing
// is returned when a link or reference lies outside the data memory, or when the control processor
// is asked for an elemental variable.
std::optional<Word> Designators::VariableAddress(const std::vector<Scope>& scopes, const Scope& owner,
                                                 const MapVariable& v, int k) const {
  Word frame = 0;
  if (owner.scope->level > 0) {
    if (k == kControl && owner.scope->elemental) return std::nullopt;
    frame = m_.Proc(k).b;
    for (int32_t links = scopes.front().scope->level - owner.scope->level; links > 0; --links) {
      if (!Machine::InData(frame)) return std::nullopt;
      frame = m_.data[frame];
    }
  }
  Word address = frame + static_cast<Word>(v.displacement);
  // For a by-reference variable the word in the frame holds the address of the actual variable, so
  // one more read is needed.
  if (v.by_reference) {
    if (!Machine::InData(address)) return std::nullopt;
    address = m_.data[address];
  }
  return address;
}

// --- the reader --------------------------------------------------------------

// Reads one designator as seen by one processor: name, then [index],
// [i, j], [low..high] (last only) and .field selectors; an index is a number or a
// designator read on the same processor.
class Designators::Parser {
 public:
  // The parser keeps references to owner and scopes and a view of text, so all three must outlive
  // it. One parser serves one viewer, since its position and its first error are never reset.
  Parser(const Designators& owner, const std::vector<Scope>& scopes, std::string_view text, int viewer, Word at)
      : d_(owner), scopes_(scopes), text_(text), viewer_(viewer), at_(at) {}

  // What has been read so far. address and offset move together: address is the place in data
  // memory, offset the distance from the start of the variable, from which words get their names
  // later.
  struct Walk {
    const MapNames* names = nullptr;
    // A copy rather than a pointer into the map, because a slice narrows its bounds and size.
    MapType type;
    Word address = 0;
    uint32_t offset = 0;
    // name grows with each selector for use in messages; variable stays the bare name.
    std::string name, variable;
    uint32_t variable_type = 0;
    bool private_variable = false;
  };

  // Reads a name and its selectors and stops at the first character that cannot continue them. It
  // also serves for variables inside an index, so it cannot demand the end of the text; the
  // outermost caller does that with AtEnd.
  std::optional<Walk> Designator() {
    Blanks();
    const std::size_t start = at_text_;
    while (at_text_ < text_.size() && IsNameChar(text_[at_text_])) ++at_text_;
    const std::string_view name = text_.substr(start, at_text_ - start);
    if (name.empty() || !IsNameStart(name.front())) return Fail(Syntax());
    // Asked before Find, because Find looks at variables only and would pass over an inner
    // constant to an outer variable that it hides.
    if (const MapConstant* c = d_.FindConstant(scopes_, name)) {
      return Fail(Quote(c->name) + " is a constant, " + ConstantText(*c) + ", not a variable.");
    }
    const Scope* owner = nullptr;
    const MapVariable* v = d_.Find(scopes_, name, &owner);
    if (v == nullptr) {
      std::string line = "No variable " + Quote(name) + " is in scope at P " + std::to_string(Signed(at_));
      const std::string place = d_.LineOf(at_);
      return Fail(line + (place.empty() ? "" : " (" + place + ")") + ".");
    }
    Walk walk;
    walk.names = &owner->placed->names;
    walk.type = walk.names->types[v->type];
    // The map's spelling is used from here on, whatever case of letters was typed.
    walk.name = walk.variable = v->name;
    walk.variable_type = v->type;
    walk.private_variable = owner->scope->elemental;
    const auto address = d_.VariableAddress(scopes_, *owner, *v, viewer_);
    if (!address) {
      // VariableAddress gives nothing for two reasons. This one means that Resolve fell back to
      // the control processor because nobody is active; the other is an address or link outside
      // the memory.
      if (viewer_ == kControl && owner->scope->elemental) {
        return Fail("No processor is active: " + Quote(v->name) + " has no value at P " +
                    std::to_string(Signed(at_)) + ".");
      }
      return Fail(Quote(v->name) + " lies outside the data memory" + OnProcessor() + ".");
    }
    walk.address = *address;
    // Two dots are left unread, since they belong to the slice around an index: in x[i..j] the
    // reading of i must not take the first dot for a field selector.
    while (true) {
      Blanks();
      if (Next('[')) {
        if (!Index(walk)) return std::nullopt;
      } else if (!At("..") && Next('.')) {
        if (!Field(walk)) return std::nullopt;
      } else {
        break;
      }
    }
    // Checked once, over all words of the final type. Selectors only compute addresses, so nothing
    // is read from the place before this point, and the later readers of the value rely on it.
    if (!Machine::RangeInData(walk.address, walk.type.size)) {
      return Fail(Quote(walk.name) + " lies outside the data memory" + OnProcessor() + ".");
    }
    return walk;
  }

  // Trailing blanks are allowed, anything else is not.
  bool AtEnd() {
    Blanks();
    return at_text_ == text_.size();
  }
  const std::string& error() const { return error_; }
  std::string Syntax() const { return "Expected a variable: name, name[index], name[low..high] or name.field."; }

 private:
  // Applies one index or slice after its opening bracket was read. It checks the kind, reads the
  // bounds, tests them against the array, and only then moves the walk. On false the error is
  // already set.
  bool Index(Walk& walk) {
    const std::string outer = walk.name;
    if (walk.type.kind != MapType::Array) {
      Fail(Quote(outer) + " is " + std::string(KindName(walk.type)) + ", not an array.");
      return false;
    }
    std::string low_typed;
    std::string high_typed;
    const auto low = IndexValue(low_typed);
    if (!low) return false;
    std::optional<int64_t> high;
    Blanks();
    if (Next('.')) {
      if (!Next('.')) return Failed(Syntax());
      high = IndexValue(high_typed);
      if (!high) return false;
    }
    Blanks();
    const bool more = !high && Next(',');  // x[i, j] is x[i][j]
    if (!more && !Next(']')) return Failed(Syntax());
    const MapType& array = walk.type;
    // A single index is tested twice with the same value, which is harmless because the first
    // failure returns.
    for (const auto& [index, typed] : {std::pair{*low, &low_typed}, std::pair{high.value_or(*low), high ? &high_typed : &low_typed}}) {
      if (index < array.low || index > array.high) {
        // A number is shown as it was typed (past a word it wraps as the
        // machine computes); an expression by its value.
        Fail("Index " + (typed->empty() ? std::to_string(index) : *typed) + " is out of bounds " + std::to_string(array.low) + ".." +
             std::to_string(array.high) + " of " + Quote(outer) + OnProcessor() + ".");
        return false;
      }
    }
    const MapType element = walk.names->types[array.element];
    // The bounds test has passed, so the difference is not negative. With low bound 1 and elements
    // of 4 words, index 3 skips (3 - 1) * 4 = 8 words.
    const auto skip = static_cast<uint32_t>(*low - array.low) * element.size;
    walk.address += skip;
    walk.offset += skip;
    if (high) {
      if (*high < *low) {
        Fail("The slice " + std::to_string(*low) + ".." + std::to_string(*high) + " of " + Quote(outer) +
             " is empty.");
        return false;
      }
      Blanks();
      if (at_text_ != text_.size()) return Failed("A slice must be the last selector.");
      // A slice stays an array with narrower bounds: x[2..4] gets low 2, high 4 and the size of
      // three elements, so printing and naming treat it like any array.
      walk.type.low = static_cast<int32_t>(*low);
      walk.type.high = static_cast<int32_t>(*high);
      walk.type.size = static_cast<uint32_t>(*high - *low + 1) * element.size;
      walk.name += "[" + std::to_string(*low) + ".." + std::to_string(*high) + "]";
      return true;
    }
    walk.type = element;
    walk.name += "[" + std::to_string(*low) + "]";
    // After a comma the element must itself be an array. The recursive call tests that and reads
    // the next index up to its own comma or bracket.
    return more ? Index(walk) : true;
  }

  // Reads the field name after the dot and moves the walk to that field. Letters match in any
  // case, and the name shown takes the map's spelling.
  bool Field(Walk& walk) {
    Blanks();
    const std::size_t start = at_text_;
    while (at_text_ < text_.size() && IsNameChar(text_[at_text_])) ++at_text_;
    const std::string_view name = text_.substr(start, at_text_ - start);
    if (name.empty()) return Failed(Syntax());
    if (walk.type.kind != MapType::Record) {
      Fail(Quote(walk.name) + " is " + std::string(KindName(walk.type)) + ", not a record.");
      return false;
    }
    for (const MapType::Field& field : walk.type.fields) {
      if (!SameName(field.name, name)) continue;
      walk.address += field.offset;
      walk.offset += field.offset;
      walk.name += "." + field.name;
      walk.type = walk.names->types[field.type];
      return true;
    }
    Fail(Quote(walk.name) + " has no field " + Quote(name) + ".");
    return false;
  }

  // An index: numbers and designators whose integer values are read now,
  // with + - * div mod, a sign and parentheses, computed as the program
  // computes (modulo 2^32, div toward zero, mod with the dividend's sign).
  // typed: the index's text when it is a number alone (a sign and digits),
  // cut after 20 digits with "...", for the messages; empty otherwise.
  std::optional<int64_t> IndexValue(std::string& typed) {
    Blanks();
    const std::size_t start = at_text_;
    const auto value = Sum();
    if (!value) return std::nullopt;
    // Sum looks past blanks for a further operator, so the text read may end in blanks that would
    // spoil the test for digits.
    const std::string_view text = TrimBlanks(text_.substr(start, at_text_ - start));
    const std::size_t digits_from = !text.empty() && (text[0] == '-' || text[0] == '+') ? 1 : 0;
    const bool number = text.size() > digits_from &&
                        text.find_first_not_of("0123456789", digits_from) == std::string_view::npos;
    typed = number ? ShownDigits(text) : std::string();
    // The sum is a 32-bit word and becomes signed only here: 3000000000 turns into -1294967296,
    // which is why the bounds message prefers the typed text.
    return Signed(*value);
  }

  static std::string ShownDigits(std::string_view text) {
    constexpr std::size_t kMostDigits = 20;
    const std::size_t sign = !text.empty() && (text[0] == '-' || text[0] == '+') ? 1 : 0;
    if (text.size() - sign <= kMostDigits) return std::string(text);
    return std::string(text.substr(0, sign + kMostDigits)) + "...";
  }

  // Reads products joined by + and -. A leading sign covers the whole first product, so -2 * 3 +
  // 10 is -(2 * 3) + 10 = 4. Unsigned words make every overflow wrap instead of being undefined.
  std::optional<Word> Sum() {
    Blanks();
    std::optional<Word> value;
    if (Next('-')) {
      value = Product();
      if (value) value = Word{0} - *value;
    } else {
      Next('+');
      value = Product();
    }
    while (value) {
      Blanks();
      if (At("..")) break;
      const bool plus = Next('+');
      if (!plus && !Next('-')) break;
      const auto right = Product();
      if (!right) return std::nullopt;
      *value = plus ? *value + *right : *value - *right;
    }
    return value;
  }

  // Reads factors joined by *, div and mod from left to right, so 7 div 2 * 2 is 3 * 2 = 6.
  std::optional<Word> Product() {
    auto value = Factor();
    while (value) {
      Blanks();
      const bool times = Next('*');
      const bool quotient = !times && Keyword("div");
      if (!times && !quotient && !Keyword("mod")) break;
      const auto right = Factor();
      if (!right) return std::nullopt;
      if (times) {
        *value = *value * *right;
        continue;
      }
      if (*right == 0) return Fail("The index divides by zero.");
      // on magnitudes, so that -2^31 wraps as the machine's does
      const Word a = Signed(*value) < 0 ? Word{0} - *value : *value;
      // Dividing magnitudes and setting the sign afterwards gives truncation toward zero: (-7) div
      // 2 has 7 / 2 = 3 and becomes -3, and (-7) mod 2 has 1 and becomes -1. The signed division
      // of -2^31 by -1 would overflow; here it yields 2^31, which reads as -2^31.
      const Word b = Signed(*right) < 0 ? Word{0} - *right : *right;
      if (quotient) {
        const Word q = a / b;
        *value = (Signed(*value) < 0) != (Signed(*right) < 0) ? Word{0} - q : q;
      } else {
        const Word r = a % b;
        *value = Signed(*value) < 0 ? Word{0} - r : r;
      }
    }
    return value;
  }

  // Parentheses, repeated signs and nested indexes all come back through here, so counting in this
  // one place bounds the whole recursion. The count is not restored on refusal, as the first error
  // ends the reading.
  std::optional<Word> Factor() {
    Blanks();
    if (++depth_ > kDeepestIndex) return Fail("Indexes nest deeper than " + std::to_string(kDeepestIndex) + ".");
    const auto value = FactorInside();
    --depth_;
    return value;
  }

  // One operand, tried in this order: a sum in parentheses, a negated factor, a number, an integer
  // constant, and last a variable read from memory.
  std::optional<Word> FactorInside() {
    if (Next('(')) {
      const auto value = Sum();
      if (!value) return std::nullopt;
      Blanks();
      if (!Next(')')) return Fail(Syntax());
      return value;
    }
    if (Next('-')) {
      const auto value = Factor();
      if (!value) return std::nullopt;
      return Word{0} - *value;
    }
    if (at_text_ < text_.size() && std::isdigit(static_cast<unsigned char>(text_[at_text_]))) {
      const std::size_t start = at_text_;
      uint64_t value = 0;
      bool too_large = false;
      while (at_text_ < text_.size() && std::isdigit(static_cast<unsigned char>(text_[at_text_]))) {
        value = value * 10 + static_cast<uint64_t>(text_[at_text_] - '0');
        too_large = too_large || value > 4294967295u;
        // Resetting value keeps the 64-bit product from overflowing however many digits follow,
        // while too_large remembers the failure. 4294967295 is still accepted, 4294967296 is not.
        if (too_large) value = 0;
        ++at_text_;
      }
      if (too_large) {
        return Fail("The number " + ShownDigits(text_.substr(start, at_text_ - start)) + " in the index is too large.");
      }
      return static_cast<Word>(value);
    }
    if (const auto constant = ConstantHere()) return constant;
    // ConstantHere returns nothing both for a name that is no constant and for a boolean constant.
    // Only the second sets an error, and then the name must not be tried as a variable.
    if (!error_.empty()) return std::nullopt;
    const auto inner = Designator();
    if (!inner) return std::nullopt;
    // Remembered for the rest of the text, so that a later failure names the processor whose value
    // led to it.
    if (inner->private_variable) private_index_ = true;
    if (inner->type.kind != MapType::Integer) {
      Fail("The index " + Quote(inner->name) + " is " + std::string(KindName(inner->type)) + ", not an integer.");
      return std::nullopt;
    }
    // Designator has already checked that the address lies in the data memory.
    return d_.m_.data[inner->address];
  }

  // A name that is an integer constant (n of x[n - 1]), read past;
  // nothing, and the text where it was, for any other name.
  std::optional<Word> ConstantHere() {
    std::size_t end = at_text_;
    while (end < text_.size() && IsNameChar(text_[end])) ++end;
    const std::string_view name = text_.substr(at_text_, end - at_text_);
    if (name.empty() || !IsNameStart(name.front())) return std::nullopt;
    const MapConstant* c = d_.FindConstant(scopes_, name);
    if (c == nullptr) return std::nullopt;
    if (c->boolean) return Fail("The index " + Quote(c->name) + " is a boolean constant, not an integer.");
    at_text_ = end;
    return static_cast<Word>(c->value);
  }

  static std::string ConstantText(const MapConstant& c) {
    if (c.boolean) return c.value != 0 ? "true" : "false";
    return std::to_string(c.value);
  }

  // Where an index was read from a private variable, the processor whose
  // value failed.
  std::string OnProcessor() const {
    return viewer_ == kControl || !private_index_ ? "" : " on processor " + std::to_string(viewer_);
  }
  // Keeps the first message only, which is the one nearest the cause; callers further out may call
  // Fail again without covering it. The nullopt it returns converts to whichever optional the
  // caller yields.
  std::nullopt_t Fail(std::string message) {
    if (error_.empty()) error_ = std::move(message);
    return std::nullopt;
  }
  // Fail for the methods that answer with a bool.
  bool Failed(std::string message) {
    Fail(std::move(message));
    return false;
  }
  void Blanks() {
    while (at_text_ < text_.size() && (text_[at_text_] == ' ' || text_[at_text_] == '\t')) ++at_text_;
  }
  bool At(std::string_view what) const { return text_.substr(at_text_, what.size()) == what; }
  // A word operator (div, mod) in any case of letters, not the start of a name.
  bool Keyword(std::string_view word) {
    // The position never passes the end of the text, so substr cannot throw; near the end it gives
    // a shorter piece that does not match.
    if (!SameName(text_.substr(at_text_, word.size()), word)) return false;
    const std::size_t after = at_text_ + word.size();
    // A name that merely begins with the word, such as divisor, is left unread.
    if (after < text_.size() && IsNameChar(text_[after])) return false;
    at_text_ = after;
    return true;
  }
  bool Next(char c) {
    if (at_text_ < text_.size() && text_[at_text_] == c) {
      ++at_text_;
      return true;
    }
    return false;
  }

  const Designators& d_;
  const std::vector<Scope>& scopes_;
  std::string_view text_;
  // Moves only forward, and is shared by the nested readings of indexes.
  std::size_t at_text_ = 0;
  int viewer_;
  Word at_;
  // Empty while nothing has failed.
  std::string error_;
  bool private_index_ = false;
  int depth_ = 0;  // indexes within indexes, bounded so that a long line cannot exhaust the stack
  static constexpr int kDeepestIndex = 16;
};

// Reads text once per viewer and gathers the copies they see. The result holds either error or
// designated. One viewer's failure fails the whole request, so x[i] is refused if i is out of
// bounds on a single active processor.
Resolution Designators::Resolve(std::string_view text, Word at, std::optional<int> processor) const {
  Resolution result;
  const std::vector<Scope> scopes = ScopesAt(at);
  if (scopes.empty()) {
    result.error = "No map tells of variables at P " + std::to_string(Signed(at)) + ".";
    return result;
  }
  std::vector<int> viewers = Viewers(scopes);
  const bool elemental = scopes.front().scope->elemental;
  // The choice of a processor counts only in elemental code; elsewhere it is ignored, as the
  // control processor is the only viewer.
  if (processor && elemental) {
    if (std::find(viewers.begin(), viewers.end(), *processor) == viewers.end()) {
      result.error = "Processor " + std::to_string(*processor) + " is not active.";
      return result;
    }
    viewers = {*processor};
  }
  if (viewers.empty()) viewers = {kControl};  // a region with nobody active: the shared variables only
  Designated d;
  // shared lasts while every viewer reaches the address the first one did and the variable is not
  // elemental. A global x[2] ends as one copy; x[i] with i = 1 on one processor and 2 on another
  // keeps a copy for each.
  bool shared = true, varies = false;
  for (const int viewer : viewers) {
    Parser parser(*this, scopes, text, viewer, at);
    const auto walk = parser.Designator();
    if (!walk || !parser.AtEnd()) {
      // Where the designator itself was read but text remains, no error has been recorded, so the
      // general syntax message is given.
      result.error = walk ? parser.Syntax() : parser.error();
      return result;
    }
    if (d.copies.empty()) {
      d.name = walk->name;
      d.names = walk->names;
      d.type = walk->type;
      d.variable = walk->variable;
      d.variable_type = walk->variable_type;
    } else if (walk->address != d.copies.front().address) {
      shared = false;
      varies = true;
    }
    shared = shared && !walk->private_variable;
    d.copies.push_back({viewer, walk->address, walk->offset});
  }
  if (shared) {
    // The viewers agree, so the first copy stands for all and is credited to the control
    // processor.
    d.copies.resize(1);
    d.copies.front().processor = kControl;
  }
  d.per_processor = !shared;
  if (varies) d.name = std::string(TrimBlanks(text));  // the index differs between processors
  result.designated = std::move(d);
  return result;
}

// The visible variables, innermost scope first, each resolved by its bare name for all viewers.
// Those that cannot be resolved are left out, such as elemental variables while no processor is
// active or a variable hidden by an inner constant.
std::vector<Designated> Designators::InScope(Word at) const {
  std::vector<Designated> all;
  const std::vector<Scope> scopes = ScopesAt(at);
  std::vector<std::string> seen;
  for (const Scope& scope : scopes) {
    const auto id = static_cast<uint32_t>(scope.scope - scope.placed->names.scopes.data());
    for (const MapVariable& v : scope.placed->names.variables) {
      if (v.scope != id) continue;
      const std::string key = UpperCase(v.name);
      if (std::find(seen.begin(), seen.end(), key) != seen.end()) continue;
      // Recorded before resolving, so an inner variable that fails still hides the outer one;
      // resolving that name again would only find the inner one.
      seen.push_back(key);
      Resolution r = Resolve(v.name, at);
      if (r.designated) all.push_back(std::move(*r.designated));
    }
  }
  return all;
}

// Finds the variable whose words include address, trying inner scopes first. A word reached
// through a by-reference parameter thus gets the parameter's name rather than that of an outer
// variable. Address 105 in an array of integers that starts at 100 with low bound 1 has offset 5
// and is element [6].
std::string Designators::NameOf(Word address, Word at) const {
  for (const Designated& d : InScope(at)) {
    for (const Designated::Copy& copy : d.copies) {
      if (address < copy.address || address - copy.address >= d.type.size) continue;
      return d.variable + WordSuffix(*d.names, d.names->types[d.variable_type], copy.offset + (address - copy.address));
    }
  }
  return "";
}

std::string Designators::LineOf(Word at) const {
  const auto line = map_.LineAt(at);
  if (!line) return "";
  return std::string(SourceMap::ShortName(*line->file)) + ":" + std::to_string(line->line);
}

// --- values ------------------------------------------------------------------

std::vector<uint32_t> Designators::SetMembers(const MapType& type, Word address) const {
  std::vector<uint32_t> members;
  // Each word holds 32 members, lowest bit first: member 37 is bit 5 of word 1.
  for (uint32_t e = 0; e < type.size * 32; ++e) {
    if (!Machine::InData(address + e / 32)) break;
    if (((m_.data[address + e / 32] >> (e % 32)) & 1) != 0) members.push_back(e);
  }
  return members;
}

// Builds the text recursively along the type. Integers and booleans are read without a range test,
// so the caller must pass a place whose words all lie in the data memory, as Resolve's results do.
// nested adds brackets to arrays inside other values, while an outermost array is a plain row.
std::string Designators::ValueOf(const MapNames& names, const MapType& type, Word address, bool nested) const {
  switch (type.kind) {
    case MapType::Integer: return std::to_string(Signed(m_.data[address]));
    case MapType::Boolean: {
      const Word word = m_.data[address];
      // A boolean word other than 0 or 1 is shown as its number, so that a damaged or unset value
      // stays visible.
      return word == 0 ? "false" : word == 1 ? "true" : std::to_string(Signed(word));
    }
    case MapType::Set: {
      std::string text = "{";
      for (const uint32_t member : SetMembers(type, address)) {
        if (text.size() > 1) text += ", ";
        text += std::to_string(member);
      }
      return text + "}";
    }
    case MapType::Array: {
      const MapType& element = names.types[type.element];
      std::string text = nested ? "[" : "";
      // The 64-bit counter lets the loop end even when high is the largest 32-bit integer.
      for (int64_t i = type.low; i <= type.high; ++i) {
        if (i > type.low) text += " ";
        text += ValueOf(names, element, address + static_cast<Word>(i - type.low) * element.size, true);
      }
      return text + (nested ? "]" : "");
    }
    case MapType::Record: {
      std::string text = "(";
      for (const MapType::Field& field : type.fields) {
        if (text.size() > 1) text += ", ";
        text += field.name + ": " + ValueOf(names, names.types[field.type], address + field.offset, true);
      }
      return text + ")";
    }
  }
  return "";
}

std::string Designators::ValueText(const Designated& d, const Designated::Copy& copy) const {
  return ValueOf(*d.names, d.type, copy.address, false);
}

// With a name the output is "name (kind number)"; without one it is bare followed directly by the
// number, so bare must bring its own trailing blank if one is wanted.
void WriteNamed(Terminal& out, std::string_view name, std::string_view kind, Word number, std::string_view bare) {
  if (name.empty()) {
    out.Write(bare);
    out.WriteNumber(Signed(number), 0);
    return;
  }
  out.Write(name);
  out.Write(" (");
  out.Write(kind);
  out.Write(" ");
  out.WriteNumber(Signed(number), 0);
  out.Write(")");
}

// Joins neighbouring processors with equal values. Values 5, 5, 5 and 7 on processors 0 to 3 give
// "x: 0-2 = 5, 3 = 7". d must hold at least one copy when it is not per processor.
std::string GroupedValues(const Designators& designators, const Designated& d) {
  if (!d.per_processor) return d.name + " = " + designators.ValueText(d, d.copies.front());
  std::string text = d.name + ":";
  std::size_t i = 0;
  while (i < d.copies.size()) {
    const std::string value = designators.ValueText(d, d.copies[i]);
    std::size_t j = i;
    // The numbers must follow one another as well: if processor 1 is inactive, 0 and 2 are listed
    // apart even with equal values, so a range never claims a processor that has no copy.
    while (j + 1 < d.copies.size() && d.copies[j + 1].processor == d.copies[j].processor + 1 &&
           designators.ValueText(d, d.copies[j + 1]) == value) {
      ++j;
    }
    text += i == 0 ? " " : ", ";
    text += std::to_string(d.copies[i].processor);
    if (j > i) text.append(1, '-').append(std::to_string(d.copies[j].processor));
    text += " = " + value;
    i = j + 1;
  }
  return text;
}

}  // namespace pram
