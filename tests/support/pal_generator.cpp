// The random program generator: every expression and statement is made as
// its text together with a function that evaluates or runs it.
#include "support/pal_generator.h"

#include <array>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace pram::testing {

namespace {

using Word = uint32_t;

// These sizes are repeated in the fixed text of Program (v0 to v3, b0 and b1, k0 to k3, array
// [0..7]), so a change here needs one there too. kArray has to stay a power of two, because Index
// brings any value into range with "and 7", and it bounds the region width, since processor k uses
// a[k].
constexpr int kInts = 4, kBools = 2, kLoops = 4, kArray = 8;

// The model's copy of the generated program's shared variables. Integers are kept as unsigned
// words so that overflow wraps instead of being undefined in C++; booleans are words that hold
// just 0 or 1, which ord, not and the boolean operators rely on.
struct State {
  std::array<Word, kInts> v{};
  std::array<Word, kBools> b{};
  std::array<Word, kArray> a{};
  std::array<Word, kLoops> k{};
  // Grows as the modelled write statements run; Program turns it into the expected output.
  std::string output;
  int exit = 0;  // a break (1) or continue (2) is leaving the statements up to its loop
};

// The text and eval have to mean the same thing, or a correct machine would be reported as wrong.
// eval takes a const State, so evaluating has no side effects, and operand order or
// short-circuiting cannot change a result.
struct Expr {
  std::string text;
  std::function<Word(const State&)> eval;
};

// The lines are one complete statement, with no ";" after the last line: whoever places the
// statement adds the separator. lines is never empty, since the callers append to lines.back().
struct Stmt {
  std::vector<std::string> lines;
  std::function<void(State&)> run;
};

// One elemental processor's private variables in a generated region.
struct Proc {
  // p and j are indexed by the digit in the names p0, p1, j0 and j1 of the generated text; c holds
  // 0 or 1.
  std::array<Word, 2> p{};
  Word c = 0;
  std::array<Word, 2> j{};
  int exit = 0;  // as State::exit, for this processor
};
using Procs = std::vector<Proc>;
using Mask = uint32_t;  // the active processors of a region, bit k for processor k

// The counterpart of Expr inside a region. It sees the shared state and one processor's privates,
// both const, so evaluating it for one processor cannot disturb another.
struct ElemExpr {
  std::string text;
  std::function<Word(const State&, const Proc&, int)> eval;  // the processor's number last
};

// run carries the statement out for the processors of the mask together. Callers pass a mask that
// is not empty and holds no processor with a pending exit.
struct ElemStmt {
  std::vector<std::string> lines;
  std::function<void(State&, Procs&, Mask)> run;
};

// Reads the word's bits as a signed 32-bit number. Comparisons and printing need this: 0xFFFFFFFF
// is -1 here, not 4294967295.
int32_t S(Word w) { return static_cast<int32_t>(w); }
// The subtraction is unsigned, so -2^31 (0x80000000) gives 0x80000000 again: 2^31 when read as a
// Word, and -2^31 when read through S.
Word Magnitude(Word w) { return S(w) < 0 ? Word{0} - w : w; }

// The built-in functions as the machine computes them: abs of -2^31 and
// sqr wrap.
Word Builtin(int which, Word a, Word b) {
  // min and max compare as signed numbers: min(-1, 1) is -1, while a comparison of the raw words
  // would pick 1. For abs and sqr the second argument is ignored, and callers pass 0.
  switch (which) {
    case 0: return Magnitude(a);                 // abs
    case 1: return a * a;                        // sqr
    case 2: return S(a) < S(b) ? a : b;          // min
    default: return S(a) > S(b) ? a : b;         // max
  }
}
// Indexed by the same number as the switch in Builtin, so both have to keep one order. The
// one-argument functions come first, because the generators test which < 2 to decide whether to
// make a second argument.
const char* const kBuiltinNames[] = {"abs", "sqr", "min", "max"};

// The processors of mask still running (no break or continue taken).
uint32_t Running(const std::vector<Proc>& procs, uint32_t mask) {
  // A processor drops out as soon as its exit is set, but its bit in mask is not touched. The
  // enclosing loop still knows it took part and can clear the exit later.
  uint32_t running = 0;
  for (std::size_t k = 0; k < procs.size(); ++k) {
    if ((mask >> k & 1) && procs[k].exit == 0) running |= uint32_t{1} << k;
  }
  return running;
}

// The machine's div (quotient rounded toward zero) and mod (the sign of the
// dividend), on magnitudes so that -2^31 wraps as the machine's does.
Word DivOrMod(Word a, Word b, bool quotient) {
  // b must not be 0; callers pass a value with its lowest bit set. With a = -7 and b = 2 the
  // magnitudes give 3 and 1, so div is -3 and mod is -1. With a = -2^31 and b = -1 the quotient of
  // the magnitudes is 2^31, which as a signed word is -2^31 again.
  if (quotient) {
    const Word q = Magnitude(a) / Magnitude(b);
    return (S(a) < 0) != (S(b) < 0) ? Word{0} - q : q;
  }
  const Word r = Magnitude(a) % Magnitude(b);
  return S(a) < 0 ? Word{0} - r : r;
}

// Builds text and model side by side. Random numbers are drawn just while the program is being
// built; the functions stored in eval and run keep the drawn choices by value and draw nothing
// more. Two arguments steer the recursion: depth, which cuts it off, and loops, which counts the
// enclosing loops and so names the next free loop variable.
class Generator {
 public:
  // The + 1 makes seed 0 start from state 1. From state 0 the shifts in Next would give 0 for
  // ever.
  explicit Generator(uint64_t seed) : state_(seed * 2654435761u + 1) {}

  // First builds all the statements, then writes out their lines and runs them on the model in the
  // same order, so the expected output belongs to exactly the text returned. With statements at 0
  // the program just sets its variables and prints them.
  GeneratedProgram Program(int statements) {
    std::vector<Stmt> body;
    State model;
    // every variable gets a value first
    for (int i = 0; i < kInts; ++i) body.push_back(AssignInt(i, Literal()));
    for (int i = 0; i < kBools; ++i) {
      const Word value = static_cast<Word>(Below(2));
      body.push_back({{"b" + std::to_string(i) + (value ? " := true" : " := false")},
                      [i, value](State& s) { s.b[i] = value; }});
    }
    for (int i = 0; i < kArray; ++i) body.push_back(AssignElement(ConstantIndex(i), Literal()));
    for (int i = 0; i < kLoops; ++i) body.push_back(AssignLoop(i, Constant(0)));
    // Depth 0 allows the full nesting, and loops at 0 means no break or continue is made outside a
    // loop, so no exit is pending between top-level statements.
    for (int i = 0; i < statements; ++i) body.push_back(Statement(0, 0));
    body.push_back(Final());
    GeneratedProgram program;
    // The three helpers are fixed text, and their effect is modelled where they are called:
    // plus(n) as n + v0, down(n) as n itself for n from 0 to 7 (it adds 1 on each call until it
    // reaches 0), and addto(x, d) as an addition to x.
    program.source =
        "program generated;\n"
        "var v0, v1, v2, v3: integer;\n"
        "    b0, b1: boolean;\n"
        "    a: array [0..7] of integer;\n"
        "    k0, k1, k2, k3: integer;\n"
        "\n"
        "function plus(n: integer): integer;\n"
        "begin\n"
        "  plus := n + v0\n"
        "end;\n"
        "\n"
        "elemental function down(n: integer): integer;\n"
        "begin\n"
        "  if n <= 0 then down := 0 else down := 1 + down(n - 1)\n"
        "end;\n"
        "\n"
        "elemental procedure addto(var x: integer; d: integer);\n"
        "begin\n"
        "  x := x + d\n"
        "end;\n"
        "\n"
        "begin\n";
    for (std::size_t i = 0; i < body.size(); ++i) {
      for (std::size_t l = 0; l < body[i].lines.size(); ++l) {
        program.source += "  " + body[i].lines[l];
        // The ";" separates statements, so it goes on the last line of a statement and is left out
        // after the final one, just before "end.".
        if (l + 1 == body[i].lines.size() && i + 1 < body.size()) program.source += ";";
        program.source += "\n";
      }
      body[i].run(model);
    }
    program.source += "end.\n";
    // The expected output has one newline more than the model wrote; Final has already ended its
    // own line.
    program.output = model.output + "\n";
    for (char c : program.source) program.lines += c == '\n' ? 1 : 0;
    return program;
  }

 private:
  // One xorshift step. Each of the three lines can be undone, so a state that is not 0 does not
  // become 0.
  uint64_t Next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 7;
    state_ ^= state_ << 17;
    return state_;
  }
  // A number from 0 to n - 1. n must be positive, since it is the divisor.
  int Below(int n) { return static_cast<int>(Next() % static_cast<uint64_t>(n)); }

  // A negative constant gets parentheses so that it can stand after an operator, as in "(v0 -
  // (-5))". -2^31 is written as a subtraction because its digits without the sign, 2147483648,
  // exceed the largest 32-bit integer.
  static Expr Constant(int32_t value) {
    std::string text = value < 0 ? "(" + std::to_string(value) + ")" : std::to_string(value);
    if (value == INT32_MIN) text = "(-2147483647 - 1)";
    return {text, [value](const State&) { return static_cast<Word>(value); }};
  }

  // Favours values where arithmetic goes wrong: the largest and smallest integers, any 32-bit
  // pattern in hex, numbers from -1000 to 1000, and, for two of the six draws, small ones from -10
  // to 10.
  Expr Literal() {
    switch (Below(6)) {
      case 0: return Constant(2147483647);
      case 1: return Constant(INT32_MIN);
      case 2: {
        const Word w = static_cast<Word>(Next());
        char hex[16];
        // At most nine characters and the terminator ("$FFFFFFFF"), so the buffer has room. Hex
        // can write any bit pattern without a sign.
        std::snprintf(hex, sizeof hex, "$%X", w);
        return {hex, [w](const State&) { return w; }};
      }
      case 3: return Constant(static_cast<int32_t>(Next() % 2001) - 1000);
      default: return Constant(Below(21) - 10);
    }
  }

  // Parentheses around every pair make the text group just as the eval functions are nested, so
  // the model needs no knowledge of the language's operator precedence.
  static std::string Paren(const std::string& a, const char* op, const std::string& b) {
    return "(" + a + " " + op + " " + b + ")";
  }

  Expr Int(int depth) {
    // Choices 0 to 3 are a literal or a plain variable and make no further expression, so from
    // depth 3 on the recursion ends. The full range adds the operators; 9 to 13 have no case of
    // their own and fall to the common binary operators in default.
    const int choice = depth >= 3 ? Below(4) : Below(17);
    switch (choice) {
      case 15: case 16: {
        const int which = Below(4);
        Expr x = Int(depth + 1);
        if (which < 2) {
          return {std::string(kBuiltinNames[which]) + "(" + x.text + ")",
                  [which, f = x.eval](const State& s) { return Builtin(which, f(s), 0); }};
        }
        Expr y = Int(depth + 1);
        return {std::string(kBuiltinNames[which]) + "(" + x.text + ", " + y.text + ")",
                [which, f = x.eval, g = y.eval](const State& s) {
                  const Word a = f(s);  // left to right
                  return Builtin(which, a, g(s));
                }};
      }
      case 14: {
        Expr x = Int(depth + 1);
        // The function reads v0 at the time of the call, so the model adds the current v0 and not
        // one fixed when the text was made.
        return {"plus(" + x.text + ")",
                [f = x.eval](const State& s) { return f(s) + s.v[0]; }};
      }
      case 0: return Literal();
      case 1: {
        const int i = Below(kInts);
        return {"v" + std::to_string(i), [i](const State& s) { return s.v[i]; }};
      }
      case 2: {
        const int i = Below(kLoops);
        // A loop variable may be read anywhere, also after its loop has ended, so the model has to
        // leave in it the same final value as the machine does.
        return {"k" + std::to_string(i), [i](const State& s) { return s.k[i]; }};
      }
      case 3: {
        const int i = Below(kArray);
        return {"a[" + std::to_string(i) + "]", [i](const State& s) { return s.a[i]; }};
      }
      case 4: {
        Expr index = Index(depth + 1);
        // Index gives 0 to 7, so the access stays inside the array in the program as well as in
        // the model.
        return {"a[" + index.text + "]",
                [f = index.eval](const State& s) { return s.a[f(s)]; }};
      }
      case 5: {
        Expr e = Int(depth + 1);
        return {"(-" + e.text + ")", [f = e.eval](const State& s) { return Word{0} - f(s); }};
      }
      case 6: {
        Expr b = Bool(depth + 1);
        // Booleans are already the words 0 and 1, so ord needs no work and the boolean's own eval
        // is reused.
        return {"ord(" + b.text + ")", b.eval};
      }
      case 7: {
        Expr x = Int(depth + 1), y = Int(depth + 1);
        const bool left = Below(2) == 0;
        return {Paren(x.text, left ? "shl" : "shr", y.text),
                [f = x.eval, g = y.eval, left](const State& s) {
                  // Just the low five bits of the count matter: a shift by 33 shifts by 1, and one
                  // by -1 shifts by 31. C++ leaves a shift of 32 or more undefined, so the mask is
                  // needed here too. shr works on the unsigned word and brings in zeros, also for
                  // a negative number.
                  const Word n = g(s) & 31;
                  return left ? f(s) << n : f(s) >> n;
                }};
      }
      case 8: {
        // the divisor "(y or 1)" is odd, never 0
        Expr x = Int(depth + 1), y = Int(depth + 1);
        const bool quotient = Below(2) == 0;
        return {Paren(x.text, quotient ? "div" : "mod", Paren(y.text, "or", "1")),
                [f = x.eval, g = y.eval, quotient](const State& s) {
                  return DivOrMod(f(s), g(s) | 1, quotient);
                }};
      }
      default: {
        static const char* kOps[] = {"+", "-", "*", "and", "or", "xor"};
        const int op = Below(6);
        Expr x = Int(depth + 1), y = Int(depth + 1);
        return {Paren(x.text, kOps[op], y.text), [f = x.eval, g = y.eval, op](const State& s) {
                  // Sums, differences and products wrap modulo 2^32 because the operands are
                  // unsigned: 2147483647 + 1 becomes 0x80000000, which prints as -2147483648.
                  const Word a = f(s), b = g(s);
                  switch (op) {
                    case 0: return a + b;
                    case 1: return a - b;
                    case 2: return a * b;
                    case 3: return a & b;
                    case 4: return a | b;
                    default: return a ^ b;
                  }
                }};
      }
    }
  }

  // The mask brings any value into 0 to 7, negative ones included: -1 and 7 is 7, and -8 and 7 is
  // 0.
  Expr Index(int depth) {
    Expr e = Int(depth);
    return {Paren(e.text, "and", "7"), [f = e.eval](const State& s) { return f(s) & 7; }};
  }

  // The eval made here has to return 0 or 1 and nothing else. The text is a single word, a call or
  // something in parentheses, so it can follow "and", "or" or "not" directly.
  Expr Bool(int depth) {
    // From depth 3 on there is still a relation among the choices, but its operands are made at
    // depth 4 or more, where Int ends at once.
    const int choice = depth >= 3 ? Below(3) : Below(10);
    switch (choice) {
      case 9: {
        Expr x = Int(depth + 1);
        // The lowest bit also tells odd from even for negative numbers: -3 is 0xFFFFFFFD, whose
        // lowest bit is 1.
        return {"odd(" + x.text + ")", [f = x.eval](const State& s) { return f(s) & 1; }};
      }
      case 0: {
        const bool value = Below(2) == 0;
        return {value ? "true" : "false", [value](const State&) { return Word{value}; }};
      }
      case 1: {
        const int i = Below(kBools);
        return {"b" + std::to_string(i), [i](const State& s) { return s.b[i]; }};
      }
      case 2:
      case 3: {
        static const char* kRelations[] = {"=", "<>", "<", "<=", ">", ">="};
        const int op = Below(6);
        Expr x = Int(depth + 1), y = Int(depth + 1);
        return {Paren(x.text, kRelations[op], y.text),
                [f = x.eval, g = y.eval, op](const State& s) {
                  // Compared as signed numbers: -1 < 1 holds, while 0xFFFFFFFF < 1 on the words
                  // would not.
                  const int32_t a = S(f(s)), b = S(g(s));
                  bool r = false;
                  switch (op) {
                    case 0: r = a == b; break;
                    case 1: r = a != b; break;
                    case 2: r = a < b; break;
                    case 3: r = a <= b; break;
                    case 4: r = a > b; break;
                    default: r = a >= b; break;
                  }
                  return Word{r};
                }};
      }
      case 4: {
        Expr x = Bool(depth + 1);
        // Flipping the lowest bit negates a boolean just because its value is 0 or 1.
        return {"(not " + x.text + ")", [f = x.eval](const State& s) { return f(s) ^ 1; }};
      }
      default: {
        static const char* kOps[] = {"and", "or", "xor", "=", "<>"};
        const int op = Below(5);
        Expr x = Bool(depth + 1), y = Bool(depth + 1);
        return {Paren(x.text, kOps[op], y.text), [f = x.eval, g = y.eval, op](const State& s) {
                  // Both operands are evaluated even where the first settles the result. A machine
                  // that skips the second gives the same answer, since the operands have no side
                  // effects and cannot fail: divisors are odd and indexes are masked.
                  const Word a = f(s), b = g(s);
                  switch (op) {
                    case 0: return a & b;
                    case 1: return a | b;
                    case 2: return a ^ b;
                    case 3: return Word{a == b};
                    default: return Word{a != b};
                  }
                }};
      }
    }
  }

  static Stmt AssignInt(int i, Expr e) {
    return {{"v" + std::to_string(i) + " := " + e.text},
            [i, f = e.eval](State& s) { s.v[i] = f(s); }};
  }
  Stmt AssignBool(int i, int depth) {
    Expr e = Bool(depth);
    return {{"b" + std::to_string(i) + " := " + e.text},
            [i, f = e.eval](State& s) { s.b[i] = f(s); }};
  }
  static Stmt AssignLoop(int i, Expr e) {
    return {{"k" + std::to_string(i) + " := " + e.text},
            [i, f = e.eval](State& s) { s.k[i] = f(s); }};
  }
  static Expr ConstantIndex(int i) { return Constant(i); }
  // The index must evaluate to 0 to 7, as s.a is not checked; callers pass one from ConstantIndex
  // or from Index.
  static Stmt AssignElement(Expr index, Expr e) {
    return {{"a[" + index.text + "] := " + e.text},
            [f = index.eval, g = e.eval](State& s) {
              const Word at = f(s);  // the index is read before the value, as the code does
              s.a[at] = g(s);
            }};
  }

  static std::vector<std::string> Indented(const std::vector<std::string>& lines) {
    std::vector<std::string> result;
    for (const std::string& line : lines) result.push_back("  " + line);
    return result;
  }

  // begin, the parts indented and separated by ";", end.
  template <typename Part>
  static std::vector<std::string> CompoundLines(const std::vector<Part>& parts) {
    std::vector<std::string> result{"begin"};
    for (std::size_t i = 0; i < parts.size(); ++i) {
      std::vector<std::string> lines = Indented(parts[i].lines);
      // The separator goes on the last line of a part that may itself span many lines. The last
      // part gets none, as "end" follows it.
      if (i + 1 < parts.size()) lines.back() += ";";
      result.insert(result.end(), lines.begin(), lines.end());
    }
    result.push_back("end");
    return result;
  }

  // A compound of one to three statements.
  Stmt Block(int depth, int loops) {
    const int count = 1 + Below(3);
    std::vector<Stmt> parts;
    for (int i = 0; i < count; ++i) parts.push_back(Statement(depth + 1, loops));
    Stmt block;
    block.lines = CompoundLines(parts);
    std::vector<std::function<void(State&)>> runs;
    for (Stmt& part : parts) runs.push_back(std::move(part.run));
    block.run = [runs](State& s) {
      for (const auto& run : runs) {
        run(s);
        // The exit is left set on purpose: the blocks further out see it too and stop in turn,
        // until the loop itself clears it through Broke.
        if (s.exit != 0) return;
      }
    };
    return block;
  }

  // if c then break (or continue), or the word alone, in a loop's body.
  Stmt Exit() {
    const bool leave = Below(2) == 0;
    const char* word = leave ? "break" : "continue";
    // These codes are the ones State::exit describes; Broke tells a break from a continue by
    // comparing with 1.
    const int code = leave ? 1 : 2;
    if (Below(4) == 0) return {{word}, [code](State& s) { s.exit = code; }};
    Expr c = Bool(1);
    return {{"if " + c.text + " then " + word}, [code, f = c.eval](State& s) {
              if (f(s)) s.exit = code;
            }};
  }

  // After a loop's body: true when a break left the loop; the exit is
  // taken either way.
  static bool Broke(State& s) {
    const bool broke = s.exit == 1;
    // Has to be cleared after a continue as well. Otherwise the next pass through a Block would
    // stop after its first statement, and the loop's end would cut off the statements behind it.
    s.exit = 0;
    return broke;
  }

  // Text "head" followed by the statement, indented.
  static std::vector<std::string> Headed(const std::string& head, const Stmt& body) {
    std::vector<std::string> lines{head};
    const std::vector<std::string> inner = Indented(body.lines);
    lines.insert(lines.end(), inner.begin(), inner.end());
    return lines;
  }

  // loops: the loop variables k0..k(loops-1) belong to enclosing loops.
  Stmt Statement(int depth, int loops) {
    const bool can_nest = depth < 3;
    // Choices 0 to 5 contain no other statement, so at depth 3 the nesting ends. The higher ones
    // make compounds, loops, blocks with a local, regions and exits.
    const int choice = can_nest ? Below(14) : Below(6);
    if (choice == 12) return Region();
    if (choice == 13) {
      // Without an enclosing loop a break or continue would have nothing to leave, so an
      // assignment takes its place.
      if (loops > 0) return Exit();
      return AssignInt(Below(kInts), Int(1));
    }
    switch (choice) {
      case 0: return AssignInt(Below(kInts), Int(0));
      case 1: return AssignBool(Below(kBools), 0);
      case 2: return AssignElement(Index(1), Int(0));
      case 3: {
        Expr e = Int(0);
        // The space after the number keeps it apart from whatever is written next; the value is
        // printed as signed.
        return {{"write(" + e.text + ", ' ')"}, [f = e.eval](State& s) {
                  s.output += std::to_string(S(f(s))) + " ";
                }};
      }
      case 4: {
        Expr b = Bool(0);
        return {{"write(ord(" + b.text + "))"},
                [f = b.eval](State& s) { s.output += std::to_string(f(s)); }};
      }
      case 5: return {{"writeln"}, [](State& s) { s.output += "\n"; }};
      case 6: {
        Expr c = Bool(0);
        if (Below(2) == 0) {
          // a compound then-branch, so that the else cannot belong to an inner if
          Stmt then = Block(depth, loops);
          Stmt otherwise = Statement(depth + 1, loops);
          // The then part ends in "end" with no ";", which lets "else" follow directly; a ";"
          // there would end the if statement.
          std::vector<std::string> lines = Headed("if " + c.text + " then", then);
          const std::vector<std::string> tail = Headed("else", otherwise);
          lines.insert(lines.end(), tail.begin(), tail.end());
          return {lines, [f = c.eval, t = then.run, o = otherwise.run](State& s) {
                    if (f(s)) t(s); else o(s);
                  }};
        }
        // Here a bare statement will do: if it is itself an if with an else, that else belongs to
        // the nearest if, which is the one the model gave it to.
        Stmt then = Statement(depth + 1, loops);
        return {Headed("if " + c.text + " then", then),
                [f = c.eval, t = then.run](State& s) {
                  if (f(s)) t(s);
                }};
      }
      case 7:
      case 8: {
        if (loops >= kLoops) return AssignInt(Below(kInts), Int(1));
        // The loop takes the first variable that no enclosing loop uses and its body is made with
        // loops + 1, so inner loops count in higher ones and cannot disturb this counter. Loops
        // that follow one another share a variable.
        const int k = loops;
        const std::string name = "k" + std::to_string(k);
        const bool downto = Below(3) == 0;
        // From -1 to 3, the same range as a constant final value, so a loop may run up to five
        // times (-1 to 3) or not at all (3 to 0).
        Expr first = Constant(Below(5) - 1);
        // the final value: a constant, or a value read once before the loop
        Expr last = Below(2) == 0 ? Constant(Below(5) - 1)
                                  : [&] {
                                      Expr e = Int(2);
                                      return Expr{Paren(e.text, "and", "3"),
                                                  [f = e.eval](const State& s) { return f(s) & 3; }};
                                    }();
        // Exchanging the ends lets a downto loop run down from the possibly computed value to the
        // constant, so it also runs a useful number of times.
        if (downto) {
          Expr swap = first;
          first = last;
          last = swap;
        }
        Stmt body = Block(depth, loops + 1);
        return {Headed("for " + name + " := " + first.text + (downto ? " downto " : " to ") +
                           last.text + " do",
                       body),
                [k, downto, f = first.eval, l = last.eval, b = body.run](State& s) {
                  // The limit is taken before the loop variable is set, because its expression may
                  // read that very variable: in "for k0 := 0 to (k0 and 3)" the old k0 counts. It
                  // is not read again, so a body that changes the variables in it does not move
                  // the end.
                  const int32_t limit = S(l(s));
                  s.k[k] = f(s);
                  // The comparison has to be signed: counting down to 0 leaves the word
                  // 0xFFFFFFFF, which is -1 and ends the loop, but as an unsigned number would
                  // still be at least 0. A loop that runs to its end leaves the variable one step
                  // past the limit: 0 to 2 leaves 3, and 2 downto 0 leaves -1.
                  while (downto ? S(s.k[k]) >= limit : S(s.k[k]) <= limit) {
                    b(s);
                    if (Broke(s)) break;  // the variable keeps its value
                    // Adding Word(-1) wraps around to a subtraction of 1. A continue reaches this
                    // step too, as Broke returns false for it.
                    s.k[k] += downto ? Word(-1) : Word(1);
                  }
                }};
      }
      case 9: {
        if (loops >= kLoops) return AssignBool(Below(kBools), 1);
        const int k = loops;
        const std::string name = "k" + std::to_string(k);
        // From 0 to 3, the most passes the loop can make, with one exception: repeat tests at the
        // end, so with 0 it still runs once. The random condition c can stop either loop sooner
        // but cannot prolong it.
        const int times = Below(4);
        Expr c = Bool(1);
        Stmt body = Statement(depth + 1, loops + 1);
        const bool repeat = Below(2) == 0;
        Stmt loop;
        // The counter steps first, so that a continue in the body cannot
        // keep the loop going for ever.
        if (repeat) {
          // k := 0; repeat k := k + 1; S until (k >= times) or c
          loop.lines.push_back(name + " := 0;");
          loop.lines.push_back("repeat");
          loop.lines.push_back("  " + name + " := " + name + " + 1;");
          const std::vector<std::string> inner = Indented(body.lines);
          loop.lines.insert(loop.lines.end(), inner.begin(), inner.end());
          loop.lines.push_back("until (" + name + " >= " + std::to_string(times) + ") or " +
                               c.text);
          loop.run = [k, times, f = c.eval, b = body.run](State& s) {
            s.k[k] = 0;
            do {
              // The body sees the counter already stepped, so it reads 1 on its first pass.
              s.k[k] += 1;
              b(s);
              if (Broke(s)) break;
            } while (!(S(s.k[k]) >= times || f(s)));
          };
        } else {
          loop.lines.push_back(name + " := 0;");
          loop.lines.push_back("while (" + name + " < " + std::to_string(times) + ") and " +
                               c.text + " do begin");
          loop.lines.push_back("  " + name + " := " + name + " + 1;");
          const std::vector<std::string> inner = Indented(body.lines);
          loop.lines.insert(loop.lines.end(), inner.begin(), inner.end());
          loop.lines.push_back("end");
          loop.run = [k, times, f = c.eval, b = body.run](State& s) {
            s.k[k] = 0;
            // With times at 2 and c true throughout, the tests see 0, 1 and 2, the body runs with
            // the counter at 1 and 2, and the variable ends as 2.
            while (S(s.k[k]) < times && f(s)) {
              s.k[k] += 1;
              b(s);
              if (Broke(s)) break;
            }
          };
        }
        // one statement: the counter's start and the loop in a compound
        loop.lines = Indented(loop.lines);
        loop.lines.insert(loop.lines.begin(), "begin");
        loop.lines.push_back("end");
        return loop;
      }
      case 10: {
        // a block with a local of its own
        Expr e = Int(1);
        const int i = Below(kInts);
        Expr f = Int(2);
        Stmt inner = Statement(depth + 1, loops);
        Stmt block;
        block.lines = {"declare var t: integer;", "begin", "  t := " + e.text + ";"};
        std::vector<std::string> lines = Indented(inner.lines);
        lines.back() += ";";
        block.lines.insert(block.lines.end(), lines.begin(), lines.end());
        block.lines.push_back("  v" + std::to_string(i) + " := t + " + f.text);
        block.lines.push_back("end");
        block.run = [i, e = e.eval, f = f.eval, b = inner.run](State& s) {
          // t is read before the inner statement runs and f after it, so f sees what the inner
          // statement changed and t does not. Being local to this function, t is not disturbed by
          // a nested block that declares a t of its own.
          const Word t = e(s);
          b(s);
          if (s.exit != 0) return;  // a break or continue leaves the block
          s.v[i] = t + f(s);
        };
        return block;
      }
      default:
        return Block(depth, loops);
    }
  }


  // --- regions: a forall with private variables and elemental control flow.
  // Processor i reads its privates, i, a[i] and the shared scalars, and
  // writes only its privates and a[i], so the processors do not depend on
  // each other and the model may run them one after another; 'any' and the
  // loops are modelled with the active set.

  ElemExpr ElemInt(int depth) {
    // Choices 0 to 4 read a value without making another expression, which ends the recursion from
    // depth 3 on. 8 to 10 fall to the binary operators in default.
    const int choice = depth >= 3 ? Below(5) : Below(14);
    switch (choice) {
      case 12: case 13: {
        // a built-in as each processor computes it
        const int which = Below(4);
        ElemExpr x = ElemInt(depth + 1);
        if (which < 2) {
          return {std::string(kBuiltinNames[which]) + "(" + x.text + ")",
                  [which, f = x.eval](const State& s, const Proc& p, int k) { return Builtin(which, f(s, p, k), 0); }};
        }
        ElemExpr y = ElemInt(depth + 1);
        return {std::string(kBuiltinNames[which]) + "(" + x.text + ", " + y.text + ")",
                [which, f = x.eval, g = y.eval](const State& s, const Proc& p, int k) {
                  const Word a = f(s, p, k);
                  return Builtin(which, a, g(s, p, k));
                }};
      }
      case 11: {
        // recursion as deep as the value, on each processor its own
        ElemExpr x = ElemInt(depth + 1);
        // The mask keeps the argument from 0 to 7, which bounds the recursion and makes down
        // return its argument, so the model just hands it back: for x = -3 both give 5.
        return {"down(" + Paren(x.text, "and", "7") + ")",
                [f = x.eval](const State& s, const Proc& p, int k) { return f(s, p, k) & 7; }};
      }
      case 0: {
        Expr e = Literal();
        return {e.text, [f = e.eval](const State& s, const Proc&, int) { return f(s); }};
      }
      case 1: case 2: {
        const int m = Below(2);
        return {"p" + std::to_string(m), [m](const State&, const Proc& p, int) { return p.p[m]; }};
      }
      case 3: return {"i", [](const State&, const Proc&, int k) { return static_cast<Word>(k); }};
      case 4: {
        if (Below(2) == 0) {
          // Processor k owns element k. Region makes at most eight processors, so k stays inside
          // the array.
          return {"a[i]", [](const State& s, const Proc&, int k) { return s.a[k]; }};
        }
        const int v = Below(kInts);
        return {"v" + std::to_string(v), [v](const State& s, const Proc&, int) { return s.v[v]; }};
      }
      case 5: {
        ElemExpr x = ElemInt(depth + 1);
        return {"(-" + x.text + ")", [f = x.eval](const State& s, const Proc& p, int k) {
                  return Word{0} - f(s, p, k);
                }};
      }
      case 6: {
        ElemExpr b = ElemBool(depth + 1);
        return {"ord(" + b.text + ")", b.eval};
      }
      case 7: {
        ElemExpr x = ElemInt(depth + 1), y = ElemInt(depth + 1);
        const bool quotient = Below(2) == 0;
        return {Paren(x.text, quotient ? "div" : "mod", Paren(y.text, "or", "1")),
                [f = x.eval, g = y.eval, quotient](const State& s, const Proc& p, int k) {
                  return DivOrMod(f(s, p, k), g(s, p, k) | 1, quotient);
                }};
      }
      default: {
        static const char* kOps[] = {"+", "-", "*", "xor", "shl", "shr"};
        const int op = Below(6);
        ElemExpr x = ElemInt(depth + 1), y = ElemInt(depth + 1);
        return {Paren(x.text, kOps[op], y.text),
                [f = x.eval, g = y.eval, op](const State& s, const Proc& p, int k) {
                  const Word a = f(s, p, k), b = g(s, p, k);
                  switch (op) {
                    case 0: return a + b;
                    case 1: return a - b;
                    case 2: return a * b;
                    case 3: return a ^ b;
                    // The count is cut to its low five bits here as well, as in Int.
                    case 4: return a << (b & 31);
                    default: return a >> (b & 31);
                  }
                }};
      }
    }
  }

  ElemExpr ElemBool(int depth) {
    // From depth 3 on it is c or a relation, whose operands then lie deep enough for ElemInt to
    // end at once.
    const int choice = depth >= 3 ? Below(2) : Below(7);
    switch (choice) {
      case 6: {
        ElemExpr x = ElemInt(depth + 1);
        return {"odd(" + x.text + ")", [f = x.eval](const State& s, const Proc& p, int k) { return f(s, p, k) & 1; }};
      }
      case 0: return {"c", [](const State&, const Proc& p, int) { return p.c; }};
      case 1: case 2: case 3: {
        static const char* kRelations[] = {"=", "<>", "<", "<=", ">", ">="};
        const int op = Below(6);
        ElemExpr x = ElemInt(depth + 1), y = ElemInt(depth + 1);
        return {Paren(x.text, kRelations[op], y.text),
                [f = x.eval, g = y.eval, op](const State& s, const Proc& p, int k) {
                  const int32_t a = S(f(s, p, k)), b = S(g(s, p, k));
                  const bool r = op == 0   ? a == b
                                 : op == 1 ? a != b
                                 : op == 2 ? a < b
                                 : op == 3 ? a <= b
                                 : op == 4 ? a > b
                                           : a >= b;
                  return Word{r};
                }};
      }
      case 4: {
        ElemExpr x = ElemBool(depth + 1);
        return {"(not " + x.text + ")",
                [f = x.eval](const State& s, const Proc& p, int k) { return f(s, p, k) ^ 1; }};
      }
      default: {
        static const char* kOps[] = {"and", "or", "xor"};
        const int op = Below(3);
        ElemExpr x = ElemBool(depth + 1), y = ElemBool(depth + 1);
        return {Paren(x.text, kOps[op], y.text),
                [f = x.eval, g = y.eval, op](const State& s, const Proc& p, int k) {
                  const Word a = f(s, p, k), b = g(s, p, k);
                  return op == 0 ? (a & b) : op == 1 ? (a | b) : (a ^ b);
                }};
      }
    }
  }

  // The processors of mask for which b holds.
  static Mask Holds(const std::function<Word(const State&, const Proc&, int)>& b,
                    const State& s, const Procs& procs, Mask mask) {
    // The result is a subset of mask, and b is evaluated for no processor outside it. The whole
    // set is found before the caller runs anything, so all processors take their decision on the
    // same state.
    Mask result = 0;
    for (int k = 0; k < static_cast<int>(procs.size()); ++k) {
      if ((mask >> k & 1) && b(s, procs[static_cast<std::size_t>(k)], k)) result |= Mask{1} << k;
    }
    return result;
  }

  static ElemStmt ElemSequence(std::vector<ElemStmt> parts) {
    ElemStmt block;
    block.lines = CompoundLines(parts);
    std::vector<std::function<void(State&, Procs&, Mask)>> runs;
    for (ElemStmt& part : parts) runs.push_back(std::move(part.run));
    block.run = [runs](State& s, Procs& procs, Mask mask) {
      // a processor that took a break or continue runs nothing more here
      for (const auto& run : runs) {
        // Worked out afresh before each part, since the one before may have set exits: with mask
        // 0b111 and processor 1 breaking in the first part, the second runs on 0b101.
        const Mask running = Running(procs, mask);
        if (running == 0) return;
        run(s, procs, running);
      }
    };
    return block;
  }

  // if c then break (or continue), or the word alone, in an elemental loop.
  ElemStmt ElemExit() {
    const bool leave = Below(2) == 0;
    const char* word = leave ? "break" : "continue";
    const int code = leave ? 1 : 2;
    if (Below(4) == 0) {
      return {{word}, [code](State&, Procs& procs, Mask mask) {
                for (std::size_t k = 0; k < procs.size(); ++k) {
                  // Just the flag is set here; the processor is taken out of the active set by
                  // Running before the next part, and by the loop through Broken.
                  if (mask >> k & 1) procs[k].exit = code;
                }
              }};
    }
    ElemExpr c = ElemBool(1);
    return {{"if " + c.text + " then " + word}, [code, f = c.eval](State& s, Procs& procs, Mask mask) {
              // The condition is settled for all processors before a flag is set.
              const Mask yes = Holds(f, s, procs, mask);
              for (std::size_t k = 0; k < procs.size(); ++k) {
                if (yes >> k & 1) procs[k].exit = code;
              }
            }};
  }

  // After an elemental loop's body on mask: the processors that broke,
  // whose exits are taken (and those of the continued ones).
  static Mask Broken(Procs& procs, Mask mask) {
    Mask broken = 0;
    for (std::size_t k = 0; k < procs.size(); ++k) {
      // A processor outside mask may have an exit that belongs to a loop further out, for instance
      // a continue taken before this inner loop began. Clearing it here would bring that processor
      // back to life too early.
      if (!(mask >> k & 1)) continue;
      if (procs[k].exit == 1) broken |= Mask{1} << k;
      // Cleared for a continue as well, so that the processor takes part in the next pass; just
      // those that broke are reported to the caller.
      procs[k].exit = 0;
    }
    return broken;
  }

  // A block with a private variable of its own: t := e; S; p0 := p0 + t.
  ElemStmt ElemDeclare(int depth, int loops) {
    ElemExpr e = ElemInt(1);
    ElemStmt inner = ElemStatement(depth + 1, loops);
    ElemStmt block;
    block.lines = {"declare var t: integer;", "begin", "  t := " + e.text + ";"};
    std::vector<std::string> lines = Indented(inner.lines);
    lines.back() += ";";
    block.lines.insert(block.lines.end(), lines.begin(), lines.end());
    block.lines.push_back("  p0 := p0 + t");
    block.lines.push_back("end");
    block.run = [f = e.eval, b = inner.run](State& s, Procs& procs, Mask mask) {
      // One t per processor, filled in before the inner statement runs. With p0 = 1, "t := p0" and
      // an inner "p0 := 5", the block ends with p0 = 6.
      std::vector<Word> t(procs.size());
      for (std::size_t k = 0; k < procs.size(); ++k) {
        if (mask >> k & 1) t[k] = f(s, procs[k], static_cast<int>(k));
      }
      b(s, procs, mask);
      // A processor that took a break or continue in the inner statement has left the block and
      // skips the final addition.
      const Mask running = Running(procs, mask);
      for (std::size_t k = 0; k < procs.size(); ++k) {
        if (running >> k & 1) procs[k].p[0] += t[k];
      }
    };
    return block;
  }

  // A compound of one or two statements, one level deeper. As it is wrapped in begin and end, an
  // else written after it cannot attach to an if inside.
  ElemStmt ElemBlock(int depth, int loops) {
    std::vector<ElemStmt> parts;
    const int count = 1 + Below(2);
    for (int k = 0; k < count; ++k) parts.push_back(ElemStatement(depth + 1, loops));
    return ElemSequence(std::move(parts));
  }

  static std::vector<std::string> ElemHeaded(const std::string& head, const ElemStmt& body) {
    std::vector<std::string> lines{head};
    const std::vector<std::string> inner = Indented(body.lines);
    lines.insert(lines.end(), inner.begin(), inner.end());
    return lines;
  }

  ElemStmt ElemAssign(int depth) {
    // 0 and 1 choose p0 and p1, 2 chooses a[i], and 3 chooses c, which needs a boolean expression
    // and so is handled apart.
    const int which = Below(4);
    if (which == 3) {
      ElemExpr b = ElemBool(depth);
      return {{"c := " + b.text}, [f = b.eval](State& s, Procs& procs, Mask mask) {
                std::vector<Word> values(procs.size());
                for (std::size_t k = 0; k < procs.size(); ++k) {
                  if (mask >> k & 1) values[k] = f(s, procs[k], static_cast<int>(k));
                }
                for (std::size_t k = 0; k < procs.size(); ++k) {
                  if (mask >> k & 1) procs[k].c = values[k];
                }
              }};
    }
    ElemExpr e = ElemInt(depth);
    const std::string target = which == 2 ? "a[i]" : "p" + std::to_string(which);
    return {{target + " := " + e.text}, [f = e.eval, which](State& s, Procs& procs, Mask mask) {
              // every processor reads before any stores (lock step)
              std::vector<Word> values(procs.size());
              for (std::size_t k = 0; k < procs.size(); ++k) {
                if (mask >> k & 1) values[k] = f(s, procs[k], static_cast<int>(k));
              }
              for (std::size_t k = 0; k < procs.size(); ++k) {
                if (!(mask >> k & 1)) continue;
                if (which == 2) {
                  s.a[k] = values[k];
                } else {
                  procs[k].p[static_cast<std::size_t>(which)] = values[k];
                }
              }
            }};
  }

  ElemStmt ElemStatement(int depth, int loops) {
    // From depth 3 on just a plain assignment is left. In the full range 0, 7 and 8 are plain
    // assignments too.
    const int choice = depth >= 3 ? 0 : Below(12);
    switch (choice) {
      case 10:
        if (loops > 0) return ElemExit();
        return ElemAssign(1);
      case 11: return ElemDeclare(depth, loops);
      case 9: {
        const int m = Below(2);
        // The amount may read the variable that is being added to: "addto(p0, p0)" with p0 = 3
        // reads 3 first and leaves 6.
        ElemExpr d = ElemInt(1);
        return {{"addto(p" + std::to_string(m) + ", " + d.text + ")"},
                [m, f = d.eval](State& s, Procs& procs, Mask mask) {
                  // the arguments on every processor, then the bodies in lock step
                  std::vector<Word> values(procs.size());
                  for (std::size_t k = 0; k < procs.size(); ++k) {
                    if (mask >> k & 1) values[k] = f(s, procs[k], static_cast<int>(k));
                  }
                  for (std::size_t k = 0; k < procs.size(); ++k) {
                    if (mask >> k & 1) procs[k].p[static_cast<std::size_t>(m)] += values[k];
                  }
                }};
      }
      case 1: {
        ElemExpr c = ElemBool(0);
        ElemStmt then = ElemBlock(depth, loops);
        if (Below(2) == 0) {
          return {ElemHeaded("if " + c.text + " then", then),
                  [f = c.eval, t = then.run](State& s, Procs& procs, Mask mask) {
                    const Mask yes = Holds(f, s, procs, mask);
                    // Skipped when no processor qualifies, since statements are run with a mask
                    // that is not empty.
                    if (yes) t(s, procs, yes);
                  }};
        }
        ElemStmt otherwise = ElemBlock(depth, loops);
        std::vector<std::string> lines = ElemHeaded("if " + c.text + " then", then);
        const std::vector<std::string> tail = ElemHeaded("else", otherwise);
        lines.insert(lines.end(), tail.begin(), tail.end());
        return {lines, [f = c.eval, t = then.run, o = otherwise.run](State& s, Procs& procs,
                                                                     Mask mask) {
                  const Mask yes = Holds(f, s, procs, mask);
                  if (yes) t(s, procs, yes);
                  // The split was fixed before the then part ran, so a processor whose then part
                  // changes what the condition reads does not run the else part as well. With mask
                  // 0b1111 and yes 0b0101 the else part runs on 0b1010.
                  if (mask & ~yes) o(s, procs, mask & ~yes);
                }};
      }
      case 2: {
        ElemExpr c = ElemBool(0);
        ElemStmt then = ElemBlock(depth, loops);
        ElemStmt otherwise = ElemBlock(depth, loops);
        std::vector<std::string> lines = ElemHeaded("if any " + c.text + " then", then);
        const std::vector<std::string> tail = ElemHeaded("else", otherwise);
        lines.insert(lines.end(), tail.begin(), tail.end());
        return {lines, [f = c.eval, t = then.run, o = otherwise.run](State& s, Procs& procs,
                                                                     Mask mask) {
                  // All active processors go the same way here: if the condition holds on
                  // processor 2 alone, the then part still runs on the whole mask, and the else
                  // part runs when it holds on none.
                  if (Holds(f, s, procs, mask)) {
                    t(s, procs, mask);
                  } else {
                    o(s, procs, mask);
                  }
                }};
      }
      case 3: case 4: case 5: {
        // A region declares just j0 and j1, so a third nested loop would have no counter.
        if (loops >= 2) return ElemAssign(1);
        const int j = loops;
        const std::string name = "j" + std::to_string(j);
        // From 1 to 3, the most passes a processor can make in the loop.
        const int times = 1 + Below(3);
        ElemExpr c = ElemBool(1);
        ElemStmt body = ElemStatement(depth + 1, loops + 1);
        // the counter steps first, so that a continue cannot keep it going
        std::vector<std::string> inner{"  " + name + " := " + name + " + 1;"};
        for (const std::string& line : Indented(body.lines)) inner.push_back(line);
        ElemStmt loop;
        if (choice == 3 || choice == 4) {
          // while [any] (j < times) and c do begin S; j := j + 1 end
          const bool any = choice == 4;
          loop.lines = {"begin", "  " + name + " := 0;",
                        std::string("  while ") + (any ? "any " : "") + "(" + name + " < " +
                            std::to_string(times) + ") and " + c.text + " do begin"};
          for (const std::string& line : inner) loop.lines.push_back("  " + line);
          loop.lines.push_back("  end");
          loop.lines.push_back("end");
          loop.run = [j, times, any, f = c.eval, b = body.run](State& s, Procs& procs, Mask mask) {
            for (std::size_t k = 0; k < procs.size(); ++k) {
              if (mask >> k & 1) procs[k].j[static_cast<std::size_t>(j)] = 0;
            }
            // The counter test and c form one condition, so in the "any" form a single processor
            // must satisfy both to keep the loop going.
            auto test = [&, f](const State& st, const Proc& p, int k) {
              return Word{S(p.j[static_cast<std::size_t>(j)]) < times && f(st, p, k)};
            };
            Mask running = mask;  // not yet broken out of the loop
            for (;;) {
              const Mask holds = Holds(test, s, procs, running);
              if (!holds) break;
              // while any: all still in the loop run it; while: those whose test held
              running = any ? running : holds;
              for (std::size_t k = 0; k < procs.size(); ++k) {
                if (running >> k & 1) procs[k].j[static_cast<std::size_t>(j)] += 1;
              }
              b(s, procs, running);
              // Takes out the processors that broke. Those that continued have had their exits
              // cleared and stay for the next test.
              running &= ~Broken(procs, running);
              if (!running) break;
            }
          };
        } else {
          // j := 0; repeat S; j := j + 1 until (j >= times) or c
          loop.lines = {"begin", "  " + name + " := 0;", "  repeat"};
          for (const std::string& line : inner) loop.lines.push_back("  " + line);
          loop.lines.push_back("  until (" + name + " >= " + std::to_string(times) + ") or " +
                               c.text);
          loop.lines.push_back("end");
          loop.run = [j, times, f = c.eval, b = body.run](State& s, Procs& procs, Mask mask) {
            for (std::size_t k = 0; k < procs.size(); ++k) {
              if (mask >> k & 1) procs[k].j[static_cast<std::size_t>(j)] = 0;
            }
            auto done = [&, f](const State& st, const Proc& p, int k) {
              return Word{S(p.j[static_cast<std::size_t>(j)]) >= times || f(st, p, k)};
            };
            Mask running = mask;
            // There is no test before the first pass, so every processor of the mask runs the body
            // at least once.
            while (running) {
              for (std::size_t k = 0; k < procs.size(); ++k) {
                if (running >> k & 1) procs[k].j[static_cast<std::size_t>(j)] += 1;
              }
              b(s, procs, running);
              running &= ~Broken(procs, running);
              if (!running) break;
              // Processors leave one by one as their own until condition comes true; those that
              // broke are already gone and are not tested again.
              running &= ~Holds(done, s, procs, running);
            }
          };
        }
        return loop;
      }
      case 6: {
        // each processor's own for, with its own final value
        if (loops >= 2) return ElemAssign(1);
        const int j = loops;
        const std::string name = "j" + std::to_string(j);
        ElemExpr last = ElemInt(2);
        // From -1 to 1, against final values from 0 to 3, so a processor makes between no passes
        // (1 to 0) and five (-1 to 3).
        const int first = Below(3) - 1;
        ElemStmt body = ElemBlock(depth, loops + 1);
        return {ElemHeaded("for " + name + " := " + std::to_string(first) + " to " +
                               Paren(last.text, "and", "3") + " do",
                           body),
                [j, first, l = last.eval, b = body.run](State& s, Procs& procs, Mask mask) {
                  // The final values are fixed before the first pass, so a body that changes p0,
                  // p1 or a[i] does not alter how often its processor runs.
                  std::vector<int32_t> limit(procs.size());
                  for (std::size_t k = 0; k < procs.size(); ++k) {
                    if (mask >> k & 1) {
                      limit[k] = S(l(s, procs[k], static_cast<int>(k)) & 3);
                      procs[k].j[static_cast<std::size_t>(j)] = static_cast<Word>(first);
                    }
                  }
                  auto running = [&]() {
                    Mask m = 0;
                    for (std::size_t k = 0; k < procs.size(); ++k) {
                      // Signed, because the variable can start at -1, which as an unsigned word
                      // would exceed any limit and skip the loop.
                      if ((mask >> k & 1) && S(procs[k].j[static_cast<std::size_t>(j)]) <= limit[k]) {
                        m |= Mask{1} << k;
                      }
                    }
                    return m;
                  };
                  // Has to be remembered apart from the counters: a processor that broke keeps a
                  // variable still within its limit, so running() would pick it again.
                  Mask broken = 0;  // out of the loop, the variable kept
                  // Runs until the slowest processor is done. Starting at 0 with limits 0 and 2 on
                  // processors 0 and 1, the passes run on 0b11, 0b10 and 0b10.
                  for (Mask m = running() & ~broken; m; m = running() & ~broken) {
                    b(s, procs, m);
                    broken |= Broken(procs, m);
                    for (std::size_t k = 0; k < procs.size(); ++k) {
                      if ((m & ~broken) >> k & 1) procs[k].j[static_cast<std::size_t>(j)] += 1;
                    }
                  }
                }};
      }
      default:
        return ElemAssign(0);
    }
  }

  Stmt Region() {
    // From 1 to 8 processors, so that i is a valid index of a.
    const int width = 1 + Below(8);
    ElemExpr p0 = ElemInt(2), p1 = ElemInt(2);
    std::vector<ElemStmt> parts;
    const int count = 1 + Below(4);
    // Nesting and loop count start again from 0, so a break or continue in the region belongs to a
    // loop of that region and cannot leave one around the forall.
    for (int k = 0; k < count; ++k) parts.push_back(ElemStatement(0, 0));
    ElemStmt body = ElemSequence(std::move(parts));
    Stmt stmt;
    // The text first sets all the privates to 0 or false, because the random expressions for p0
    // and p1 may read any of them.
    stmt.lines = {"forall i := 0 to " + std::to_string(width - 1) + " do",
                  "declare var p0, p1, j0, j1: integer; c: boolean;",
                  "begin",
                  "  j0 := 0; j1 := 0; c := false; p0 := 0; p1 := 0;",
                  "  p0 := " + p0.text + ";",
                  "  p1 := " + p1.text + ";"};
    const std::vector<std::string> inner = Indented(body.lines);
    stmt.lines.insert(stmt.lines.end(), inner.begin(), inner.end());
    stmt.lines.push_back("end");
    stmt.run = [width, f0 = p0.eval, f1 = p1.eval, b = body.run](State& s) {
      // Starts all privates at zero with no exit pending, which matches the initial assignments in
      // the text.
      Procs procs(static_cast<std::size_t>(width));
      for (int k = 0; k < width; ++k) {
        // p0 is assigned before p1 reads it
        procs[static_cast<std::size_t>(k)].p[0] = f0(s, procs[static_cast<std::size_t>(k)], k);
      }
      for (int k = 0; k < width; ++k) {
        procs[static_cast<std::size_t>(k)].p[1] = f1(s, procs[static_cast<std::size_t>(k)], k);
      }
      // One bit per processor: width 3 gives 0b111, and the largest width, 8, gives 255.
      b(s, procs, (Mask{1} << width) - 1);
    };
    return stmt;
  }

  // Prints all of v, a and b at the end, so that a wrong value shows up even if no random write
  // statement printed it. The text and the model's output have to list them in the same order; the
  // two booleans stand side by side without a space, as in "10".
  Stmt Final() {
    Stmt stmt;
    std::string text = "writeln('end'";
    for (int i = 0; i < kInts; ++i) text += ", ' ', v" + std::to_string(i);
    for (int i = 0; i < kArray; ++i) text += ", ' ', a[" + std::to_string(i) + "]";
    text += ", ' ', ord(b0), ord(b1))";
    stmt.lines.push_back(text);
    stmt.run = [](State& s) {
      s.output += "end";
      for (int i = 0; i < kInts; ++i) s.output.append(" ").append(std::to_string(S(s.v[i])));
      for (int i = 0; i < kArray; ++i) s.output.append(" ").append(std::to_string(S(s.a[i])));
      s.output.append(" ").append(std::to_string(s.b[0])).append(std::to_string(s.b[1]));
      s.output.append("\n");
    };
    return stmt;
  }

  uint64_t state_;
};

}  // namespace

// Each call makes a Generator of its own, so no random state carries over from one program to the
// next.
GeneratedProgram GeneratePalProgram(uint64_t seed, int statements) {
  return Generator(seed).Program(statements);
}

}  // namespace pram::testing
