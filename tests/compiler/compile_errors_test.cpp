// Compile errors: one row per class of error, each a few lines of source
// and the first error the compiler reports, at its line and column.
#include <gtest/gtest.h>

#include <string>

#include "compiler/compiler.h"

namespace pram::pal {
namespace {

// Compiles small PAL programs held as strings and compares what the compiler reports with exact
// text: line, column and message. Three kinds of result are checked: errors, which leave the
// program without code, warnings, which do not stop it, and the memory layout of a program that
// compiles. A table of sources drives the parameterised test, which looks at the first error
// alone; the later tests carry their own tables in a loop and compare whole lists, so an extra or
// cascading message fails them too. Nothing compiled here is run, so a source may loop for ever or
// read an unset variable.
struct ErrorCase {
  // Becomes the last part of the test's name, so it must be unique in the table and hold only
  // letters, digits and "_"; GoogleTest refuses other names.
  const char* name;
  const char* source;
  const char* expected;  // "line:column: error: message" of the first error
};

const ErrorCase kErrorCases[] = {
    // lexical and syntax
    {"IllegalCharacter", "program p;\nbegin\n  writeln(1 # 2)\nend.",
     "3:13: error: illegal character '#'"},
    {"UnterminatedComment", "program p;\nbegin { never closed\nend.",
     "2:7: error: unterminated comment"},
    {"StringNotClosed", "program p;\nbegin\n  writeln('abc)\nend.",
     "3:11: error: string not closed on its line"},
    {"DecimalTooLarge", "program p;\nvar x: integer;\nbegin\n  x := 2147483648\nend.",
     "4:8: error: number too large: 2147483648 is above 2147483647"},
    {"HexadecimalTooLong", "program p;\nvar x: integer;\nbegin\n  x := $100000000\nend.",
     "4:8: error: number too large: $100000000 has more than 8 hexadecimal digits"},
    {"UnexpectedSymbol", "program p;\nvar x: integer;\nbegin\n  x := 1\n  x := 2\nend.",
     "4:9: error: expected ';' after the statement, found identifier 'x'"},
    {"MissingEnd", "program p;\nbegin\n  repeat writeln end\nend.",
     "3:18: error: expected 'until' and a condition to end the 'repeat', found 'end'"},
    {"UnknownDirective", "{$X 3}\nprogram p;\nbegin end.",
     "1:1: error: unknown directive {$X 3}: the only one is {$E n}"},
    {"MisplacedDirective", "program p;\n{$E 200}\nbegin end.",
     "2:1: error: misplaced directive: {$E n} must come before 'program'"},
    // declarations
    {"DeclaredTwice", "program p;\nvar x: integer;\n    x: boolean;\nbegin end.",
     "3:5: error: 'x' is declared twice in this scope (first on line 2)"},
    {"ReservedWordAsName", "program p;\nvar begin: integer;\nbegin end.",
     "2:5: error: reserved word 'begin' cannot be a name"},
    {"Undeclared", "program p;\nbegin\n  y := 1\nend.", "3:3: error: undeclared name 'y'"},
    {"WrongKindOfName", "program p;\ntype t = integer;\nbegin\n  t := 1\nend.",
     "4:3: error: 't' is a type, not a variable"},
    {"ConstantNotConstant", "program p;\nvar v: integer;\nconst c = v + 1;\nbegin end.",
     "3:11: error: the value of constant 'c' is not a constant expression"},
    {"ConstantDividesByZero", "program p;\nconst c = 7 mod (2 - 2);\nbegin end.",
     "2:13: error: constant expression divides by zero"},
    {"ConstantOutOfRange", "program p;\nconst c = maxint + 1;\nbegin end.",
     "2:18: error: constant expression leaves the 32-bit range"},
    {"ArrayBoundsReversed", "program p;\nvar a: array [3..1] of integer;\nbegin end.",
     "2:15: error: array bounds 3..1: the lower bound is above the upper"},
    {"ArrayBoundNotConstant",
     "program p;\nvar n: integer;\n    a: array [1..n] of integer;\nbegin end.",
     "3:18: error: an array bound must be a constant integer"},
    {"SetBoundsOutOfRange", "program p;\nvar s: set of 0..1024;\nbegin end.",
     "2:15: error: set bounds 0..1024 must satisfy 0 <= low <= high <= 1023"},
    {"FunctionResultType",
     "program p;\ntype a = array [1..2] of integer;\nfunction f: a;\nbegin end;\nbegin end.",
     "3:13: error: a function's result type must be integer or boolean, not an array"},
    {"ParameterType",
     "program p;\nprocedure q(x: set of 0..3);\nbegin end;\nbegin end.",
     "2:16: error: a parameter's type must be integer, boolean or a type name"},
    {"ForwardNeverCompleted", "program p;\nprocedure q; forward;\nbegin end.",
     "2:11: error: forward declaration of 'q' is never completed"},
    {"ForwardCompletedTwice",
     "program p;\nprocedure q; forward;\nprocedure q; begin end;\nprocedure q; begin end;\n"
     "begin end.",
     "4:11: error: 'q' is completed twice"},
    {"ForwardElementalMarker",
     "program p;\nprocedure q; forward;\nelemental procedure q; begin end;\nbegin end.",
     "3:21: error: the completion of 'q' says 'elemental', the forward heading does not"},
    {"OrdinaryInsideElemental",
     "program p;\nelemental procedure q;\n  procedure r; begin end;\nbegin end;\nbegin end.",
     "3:3: error: procedure 'r' inside an elemental procedure must be elemental too"},
    // statements and expressions
    {"IncompatibleAssignment",
     "program p;\nvar x: integer; b: boolean;\nbegin\n  x := b\nend.",
     "4:8: error: cannot assign boolean to integer"},
    {"OrderingOnBooleans", "program p;\nvar b, c: boolean;\nbegin\n  b := b < c\nend.",
     "4:10: error: '<' orders integers only, not boolean"},
    {"ConditionNotBoolean", "program p;\nvar x: integer;\nbegin\n  if x then x := 1\nend.",
     "4:6: error: a condition must be boolean, not integer"},
    {"AssignToConstant", "program p;\nconst c = 1;\nbegin\n  c := 2\nend.",
     "4:3: error: cannot assign to constant 'c'"},
    {"AssignToForallIndex", "program p;\nbegin\n  forall i := 0 to 3 do i := 1\nend.",
     "3:25: error: cannot assign to the forall index 'i'"},
    {"AssignToFunctionOutside",
     "program p;\nfunction f: integer;\nbegin f := 1 end;\nbegin\n  f := 2\nend.",
     "5:3: error: cannot assign to function 'f' outside its own body"},
    {"ForVariableNotIdentifier",
     "program p;\nvar a: array [1..2] of integer;\nbegin\n  for a[1] := 1 to 2 do\nend.",
     "4:7: error: a for variable must be named by an identifier alone"},
    {"ForVariableAssigned",
     "program p;\nvar i: integer;\nbegin\n  for i := 1 to 2 do\n    i := 3\nend.",
     "5:5: error: the for variable 'i' is assigned in its loop's body"},
    {"ForVariablePassedByReference",
     "program p;\nvar i: integer;\nprocedure q(var v: integer); begin end;\nbegin\n"
     "  for i := 1 to 2 do q(i)\nend.",
     "5:24: error: the for variable 'i' is passed as a var argument in its loop's body"},
    {"ArgumentCount",
     "program p;\nprocedure q(a: integer); begin end;\nbegin\n  q(1, 2)\nend.",
     "4:3: error: 'q' takes 1 argument, 2 given"},
    {"ArgumentType",
     "program p;\nprocedure q(a: integer); begin end;\nbegin\n  q(true)\nend.",
     "4:5: error: argument 1 of 'q' must be integer, not boolean"},
    {"VarArgumentNotVariable",
     "program p;\nprocedure q(var a: integer); begin end;\nbegin\n  q(1)\nend.",
     "4:5: error: argument 1 of 'q' is a var parameter: it needs a variable"},
    {"VarArgumentForallIndex",
     "program p;\nelemental procedure q(var a: integer); begin end;\nbegin\n"
     "  forall i := 0 to 1 do q(i)\nend.",
     "4:27: error: argument 1 of 'q' is a var parameter: a forall index cannot be passed"},
    {"FunctionAsStatement",
     "program p;\nfunction f: integer;\nbegin f := 1 end;\nbegin\n  f\nend.",
     "5:3: error: function 'f' called as a statement"},
    {"ProcedureInExpression",
     "program p;\nvar x: integer;\nprocedure q; begin end;\nbegin\n  x := q\nend.",
     "5:8: error: procedure 'q' used in an expression"},
    {"ConstantIndexOutOfBounds",
     "program p;\nvar a: array [1..2] of integer;\nbegin\n  a[3] := 1\nend.",
     "4:5: error: index 3 is outside the bounds 1..2"},
    {"ConstantSetElementOutOfRange",
     "program p;\nvar s: set of 0..10;\nbegin\n  s := [1, 11]\nend.",
     "4:12: error: set element 11 is outside the base range 0..10"},
    {"ReadNotInteger", "program p;\nvar b: boolean;\nbegin\n  read(b)\nend.",
     "4:8: error: 'read' needs an integer variable, not boolean"},
    {"WriteBoolean", "program p;\nvar b: boolean;\nbegin\n  write(b)\nend.",
     "4:9: error: 'write' writes integers and strings, not boolean (write ord(b))"},
    {"WritelnArray", "program p;\nvar a: array [0..3] of integer;\nbegin\n  writeln('a: ', a)\nend.",
     "4:18: error: 'writeln' writes integers and strings, not an array"},
    {"ForallTooWide", "program p;\nbegin\n  forall i := 1 to 33 do\nend.",
     "3:3: error: forall over 33 values: at most 32 processors"},
    // parallel rules
    {"WriteInElementalContext", "program p;\nbegin\n  forall i := 0 to 3 do writeln(i)\nend.",
     "3:25: error: 'writeln' in elemental context: only the control processor writes, so keep the values and "
     "write them after the forall"},
    {"ReadInElementalContext",
     "program p;\nvar a: array [0..3] of integer;\nbegin\n  forall i := 0 to 3 do read(a[i])\nend.",
     "4:25: error: 'read' in elemental context: only the control processor reads, so read the values before the "
     "forall"},
    {"OrdinaryCallInElementalContext",
     "program p;\nprocedure q; begin end;\nbegin\n  forall i := 0 to 3 do q\nend.",
     "4:25: error: ordinary procedure 'q' called in elemental context: to call it in a forall, declare it "
     "'elemental procedure q'"},
    {"ElementalCallInControlContext",
     "program p;\nelemental procedure q; begin end;\nbegin\n  q\nend.",
     "4:3: error: elemental procedure 'q' called in control context: call it inside a forall"},
    {"AnyInControlContext", "program p;\nvar x: integer;\nbegin\n  while any x = 1 do\nend.",
     "4:3: error: 'while any' in control context"},
    {"SharedElementalForVariable",
     "program p;\nvar k: integer;\nbegin\n  forall i := 0 to 3 do\n    for k := 1 to 2 do\nend.",
     "5:9: error: the for variable 'k' of an elemental loop must be private: declared inside "
     "the innermost forall body or elemental procedure"},
    // built-in functions and loop exits
    {"BuiltinArgumentCount", "program p;\nvar x: integer;\nbegin\n  x := max(x)\nend.",
     "4:8: error: 'max' takes 2 arguments, 1 given"},
    {"BuiltinWithoutArgument", "program p;\nvar x: integer;\nbegin\n  x := abs\nend.",
     "4:8: error: 'abs' takes 1 argument, 0 given: abs(x)"},
    {"BuiltinArgumentType", "program p;\nvar b: boolean;\nbegin\n  b := odd(b)\nend.",
     "4:12: error: the argument of 'odd' must be an integer, not boolean"},
    {"BuiltinAsStatement", "program p;\nbegin\n  sqr(2)\nend.",
     "3:3: error: the built-in function 'sqr' called as a statement"},
    {"AssignToBuiltin", "program p;\nbegin\n  min := 2\nend.",
     "3:3: error: cannot assign to the built-in function 'min'"},
    {"BreakOutsideLoop", "program p;\nbegin\n  if true then break\nend.",
     "3:16: error: 'break' outside a loop: it belongs in the body of a while, repeat or for"},
    {"ContinueLeavingForall",
     "program p;\nvar k: integer;\nbegin\n  for k := 1 to 2 do\n    forall i := 0 to 3 do continue\nend.",
     "5:27: error: 'continue' cannot leave a loop outside the forall body or procedure it is in"},
    {"BreakIsReserved", "program p;\nvar break: integer;\nbegin end.",
     "2:5: error: reserved word 'break' cannot be a name"},
    {"CharacterOutsideCodePage437", "program p;\nbegin\n  writeln('5 \xE2\x82\xAC')\nend.",
     "3:14: error: the character '\xE2\x82\xAC' (U+20AC) is not in code page 437, the console's character set"},
    // accounting
    {"UncountedInsideUncounted",
     "program p;\nvar x: integer;\nbegin\n  uncounted begin\n    uncounted x := 1\n  end\nend.",
     "5:5: error: 'uncounted' inside 'uncounted'"},
    {"UncountedCallOfUncounted",
     "program p;\nvar x: integer;\nprocedure q; begin uncounted x := 1 end;\n"
     "procedure r; begin q end;\nbegin\n  uncounted r\nend.",
     "6:13: error: 'r' can execute 'uncounted' itself and is called inside 'uncounted'"},
    // machine limits
    {"GlobalsTooLarge", "{$E 500}\nprogram p;\nvar a: array [0..1000] of integer;\nbegin end.",
     "2:9: error: globals and control stack (1004 words) and 32 elemental stacks of 500 words "
     "do not fit in the data memory"},
};

// Empty on purpose: it only ties the test below to the type of its parameter, which GetParam()
// then returns. The plain TESTs that follow share its name but not this class, as TEST derives
// from testing::Test.
class CompileErrorTest : public ::testing::TestWithParam<ErrorCase> {};

// Runs once for each row of kErrorCases, as a test of its own, so one wrong message does not hide
// the rows after it.
TEST_P(CompileErrorTest, ReportsTheErrorAtItsPlace) {
  const CompiledProgram program = CompileSource(GetParam().source);
  // An ASSERT, not an EXPECT: it leaves the test when the source compiles after all, before
  // front() is called on a list that may be empty.
  ASSERT_FALSE(program.ok());
  // A program with an error must give no code at all, not the words made before the error was met;
  // a caller could otherwise write out half a program.
  EXPECT_TRUE(program.code.empty());
  // A reference into program, which must therefore outlive it; both live to the end of the test.
  const Diagnostic& first = program.errors.front();
  // The text is put together here in the form of the table's third column. FormatDiagnostic is
  // left to a test of its own, since it adds the file name, the source line and the caret.
  EXPECT_EQ(std::to_string(first.at.line) + ":" + std::to_string(first.at.column) +
                ": error: " + first.message,
            GetParam().expected);
}

// The prefix makes the suite's name Classes/CompileErrorTest. Without it these tests would share
// the suite CompileErrorTest with the plain TESTs below, whose fixture class is another one, and
// GoogleTest fails a suite that mixes fixture classes.
INSTANTIATE_TEST_SUITE_P(Classes, CompileErrorTest, ::testing::ValuesIn(kErrorCases),
                         [](const ::testing::TestParamInfo<ErrorCase>& info) {
                           // Names a test after its row instead of its index, as in
                           // Classes/CompileErrorTest.ReportsTheErrorAtItsPlace/IllegalCharacter,
                           // so that a filter still finds the row after others are put before it.
                           return std::string(info.param.name);
                         });

// The source is correct PAL and fails by its size alone, so the limit is met while code is
// produced, and the error must still point at the statement that crossed it.
TEST(CompileErrorTest, CodeLongerThanCodeMemory) {
  std::string source = "program p;\nvar x: integer;\nbegin\n";
  // One statement a line, and far more than fit: 2000 of them would take 5 + 8 * 2000 = 16005
  // words.
  for (int k = 0; k < 2000; ++k) source += "  x := x + 1;\n";
  source += "end.\n";
  const CompiledProgram program = CompileSource(source);
  // Exactly one error, though 976 more statements follow the one that did not fit: the limit is
  // told once, not again for each of them. The ASSERT also guards the errors[0] below.
  ASSERT_EQ(program.errors.size(), 1u);
  // PROGRAM's 5 words, then 8 a statement: the 1024th ends past 8190
  EXPECT_EQ(program.errors[0].at.line, 3 + 1024);
  // The limit is in the text, so a change of it changes this message and the line above. With 8190
  // words, 1023 statements end at 5 + 8 * 1023 = 8189 and fit; the next would end at 8197.
  EXPECT_EQ(program.errors[0].message,
            "code longer than 8190 words: the program does not fit in code memory");
}

// After an error the parser goes on at the next statement or declaration:
// independent errors are all reported, each once, and at most 50.
TEST(CompileErrorTest, RecoversAndReportsEveryIndependentError) {
  // Five faults, each on a line of its own but for the first, whose effect shows on the next line:
  // "var x: integer" lacks its ';'. The parser must still take y as declared, or the last line
  // would give an undeclared name instead of the type error expected. In the same way the faulty
  // condition of the 'if' must not keep the statement after its 'then' from being checked.
  const CompiledProgram program = CompileSource(
      "program p;\nvar x: integer\n    y: integer;\nbegin\n  x := ;\n  z := 1;\n  if x then\n"
      "  y := true\nend.");
  // All the errors as "line:column: message", without the word "error" that the table above has.
  // Comparing the whole list catches a missing error, a repeated one and a change of order alike.
  std::vector<std::string> lines;
  for (const Diagnostic& d : program.errors) {
    lines.push_back(std::to_string(d.at.line) + ":" + std::to_string(d.at.column) + ": " +
                    d.message);
  }
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "2:15: expected ';' after the variable declaration, found identifier 'y'",
                       "5:8: expected an expression, found ';'",
                       "6:3: undeclared name 'z'",
                       "7:6: a condition must be boolean, not integer",
                       "8:8: cannot assign boolean to integer",
                   }));

  // The second half of the test, the upper bound: more independent errors than the compiler keeps.
  std::string many = "program p;\nbegin\n";
  // The names u0 to u79 must differ. An undeclared name is reported once in a body, so 80 uses of
  // a single name would give one error and never reach the bound.
  for (int k = 0; k < 80; ++k) many += "  u" + std::to_string(k) + " := 1;\n";
  many += "end.\n";
  // Equal to the bound, not merely at most: of the 80 errors the list is filled up to kMaxErrors
  // and the rest leave no entry.
  EXPECT_EQ(CompileSource(many).errors.size(), kMaxErrors);
}

// The mistakes that once drew misleading or cascading messages get one
// error each, which says what to do: a ';' before 'else', a comparison
// beside 'or' or 'and', 'var' where statements belong, and a missing ';'
// at the end of the line that lacks it.
TEST(CompileErrorTest, CommonMistakesGetOneErrorThatSaysWhatToDo) {
  // Unlike ErrorCase, a row lists every error of its source, because the point here is what is not
  // reported as well as what is.
  struct Case {
    const char* source;
    // "line:column: message" in the order reported. A row with several entries shows that the
    // compiler goes on after the first mistake with the meaning intended, and still finds the real
    // faults after it.
    std::vector<std::string> errors;
  };
  // Why two places are used for "binds tighter": 'or' takes its operands before '>', so "a[0] > 0
  // or a[1] > 0" reads as a[0] > (0 or a[1]) > 0, and the error stands at the second '>', column
  // 25. With one comparison, as in "b and x < 3", there is no second one, and it stands at the
  // 'and', column 8. Many rows end in a deliberate type error, such as a := true after a 'case':
  // it proves that the text after the mistake was read again as usual. Where a rewrite is
  // suggested, its parentheses matter: "a[s] -= t + 2" must become a[s] - (t + 2).
  const Case cases[] = {
      {"program p;\nvar n: integer;\nbegin\n  if n > 0 then\n    n := 1;\n  else\n    n := 2\nend.",
       {"5:11: remove the ';' before 'else': an if's 'else' follows its 'then' statement directly"}},
      {"program p;\nvar n: integer;\nbegin\n  if n > 0 then if n > 1 then n := 1; else n := 2;\n  n := 3\nend.",
       {"4:37: remove the ';' before 'else': an if's 'else' follows its 'then' statement directly"}},
      {"program p;\nvar a: array [0..1] of integer; b: boolean;\nbegin\n  b := a[0] > 0 or a[1] > 0\nend.",
       {"4:25: 'or' binds tighter than '>': put the comparisons in parentheses, as in (a > b) or (c > d)"}},
      {"program p;\nvar x, y: integer; b: boolean;\nbegin\n  b := x = 1 and y <= 2\nend.",
       {"4:20: 'and' binds tighter than '=': put the comparisons in parentheses, as in (a = b) and (c <= d)"}},
      {"program p;\nvar x: integer; b: boolean;\nbegin\n  if b and x < 3 then x := 1;\n  b := x > 1 or b\nend.",
       {"4:8: 'and' binds tighter than '<': put the comparison in parentheses, as in x and (a < b)",
        "5:14: 'or' binds tighter than '>': put the comparison in parentheses, as in (a > b) or x"}},
      {"program p;\nvar x: integer; b: boolean;\nbegin\n  b := 1 < x < 3\nend.",
       {"4:14: comparisons do not chain: join them with 'and', each in parentheses, as in (a < b) and (b < c)"}},
      {"program p;\nvar a: array [0..3] of integer;\nbegin\n  forall i := 0 to 3 do\n  begin\n"
       "    var t: integer;\n    t := i;\n    a[i] := t\n  end\nend.",
       {"6:5: a variable inside a block is declared with 'declare var ...' before 'begin'"}},
      {"program p;\nvar x: integer;\nbegin\n  x := 1\n  x := 2;\n  x := 3\nend.",
       {"4:9: expected ';' after the statement, found identifier 'x'"}},
      // any symbol left off at the end of a line is missed there
      {"program p;\nvar a, b: integer;\nbegin\n  if a > 0\n    b := 1\nend.",
       {"4:11: expected 'then' after the condition of 'if', found identifier 'b'"}},
      {"program p;\nvar a: array [0..7] of integer;\nbegin\n  forall i := 0 to 7\n    a[i] := i\nend.",
       {"4:21: expected 'do' after the last value, found identifier 'a'"}},
      {"program p;\nbegin\nend", {"3:4: expected '.' at the end of the program, found end of file"}},
      // an 'end' left off: the compound says which 'begin' is open, no ';' is missed
      {"program p;\nvar a: integer;\nbegin\n  while a < 3 do\n  begin\n    a := a + 1;\nend.",
       {"7:4: expected 'end' to close the 'begin' of line 3, found '.'"}},
      {"program p;\nbegin { never closed\nend.", {"2:7: unterminated comment"}},
      // an undeclared name once in each body; a for's variable is declared
      {"program p;\nprocedure q;\nbegin\n  x := 1;\n  x := x + 1\nend;\nbegin\n  x := 2;\n  q\nend.",
       {"4:3: undeclared name 'x'", "8:3: undeclared name 'x'"}},
      {"program p;\nvar a: array [0..7] of integer;\nbegin\n  for i := 0 to 7 do\n    a[i] := i\nend.",
       {"4:7: undeclared name 'i': a for loop's variable is declared with 'var' (only a forall declares its index)"}},
      // what other languages write
      {"program p;\nbegin\n  writeln(\"it's\")\nend.",
       {"3:11: a string is written between single quotes, as in 'it''s'"}},
      {"program p;\nconst n := 8;\nvar a: integer;\nbegin\n  a := n\nend.",
       {"2:9: a constant is defined with '=', as in n = 8; ':=' assigns a variable"}},
      {"program p;\nvar a, b: integer;\nbegin\n  if a := 5 then b := 1;\n  repeat a := a + 1 until a := 9\nend.",
       {"4:8: ':=' assigns: to compare, write '=', as in a = b", "5:29: ':=' assigns: to compare, write '=', as in a = b"}},
      {"program p;\nvar a, b: integer;\nbegin\n  if (a == 1) && (b != 2) || (a % 2 = 0) then b := 1\nend.",
       {"4:9: PAL compares with one '=': write a = b", "4:15: PAL's 'and' is a word: write (a > 0) and (b > 0)",
        "4:21: PAL's 'not equal' is '<>': write a <> b", "4:27: PAL's 'or' is a word: write (a > 0) or (b > 0)",
        "4:33: PAL's remainder is 'mod': write a mod b"}},
      // assignments as other languages write them, read as PAL's
      {"program p;\nvar s, t: integer; a: array [0..3] of integer;\nbegin\n  s += 1;\n  a[s] -= t + 2;\n"
       "  s *= t div 2;\n  s *= t * 2;\n  s -= -1;\n  t++;\n  a[0]--\nend.",
       {"4:5: PAL has no '+=': write s := s + 1", "5:8: PAL has no '-=': write a[s] := a[s] - (t + 2)",
        "6:5: PAL has no '*=': write s := s * (t div 2)", "7:5: PAL has no '*=': write s := s * t * 2",
        "8:5: PAL has no '-=': write s := s - (-1)", "9:4: PAL has no '++': write t := t + 1",
        "10:7: PAL has no '--': write a[0] := a[0] - 1"}},
      // a 'return': in a function the value is its result (nothing more is told unless the
      // value does not fit), a procedure just ends
      {"program p;\nvar b: boolean;\nfunction f(x: integer): integer;\nbegin\n  return x * 2\nend;\n"
       "procedure q;\nbegin\n  return 0\nend;\nprocedure r;\nbegin\n  exit\nend;\nbegin\n  b := f(1) = 2\nend.",
       {"5:3: PAL has no 'return': a function's result is assigned to its name, as in f := x * 2",
        "9:3: PAL has no 'return': a procedure ends at its 'end', and only a function gives a value, assigned to "
        "its name",
        "13:3: PAL has no 'exit': a procedure ends at its 'end'; to leave a loop early, use 'break'"}},
      {"program p;\nvar b: boolean;\nfunction f(x: integer): integer;\nbegin\n  return x > 2\nend;\n"
       "begin\n  b := f(1) = 2\nend.",
       {"5:3: PAL has no 'return': a function's result is assigned to its name, as in f := x > 2",
        "5:10: cannot assign boolean to integer"}},
      // Pascal's field widths, C's division and comments, a heading left off
      {"program p;\nvar x: integer;\nbegin\n  x := 7 / 2;\n  writeln('x = ', x:3, x + 1:5:2) // done\nend.",
       {"4:10: PAL's numbers are integers, divided with 'div': write a div b",
        "5:20: PAL writes a value without a field width: write x alone (and blanks as a string, ' ')",
        "5:29: PAL writes a value without a field width: write x + 1 alone (and blanks as a string, ' ')",
        "5:35: PAL's comments are written { like this } or (* like this *), not after '//'"}},
      {"var x: integer;\nbegin\n  x := 1\nend.",
       {"1:1: a program begins with its heading: write 'program sum;' before 'var'"}},
      // begin ... end left off around a body of more than one statement: the forall's
      // index is unknown after it, an else follows no if, a procedure takes the program's end
      {"program p;\nvar a, b: array [0..7] of integer;\nbegin\n  forall i := 0 to 7 do\n    a[i] := i;\n"
       "    b[i] := a[i] + 1;\n  b[i] := 0\nend.",
       {"6:7: undeclared name 'i': the forall of line 4 declares it for the one statement after its 'do'; put the "
        "statements of its body between 'begin' and 'end'"}},
      {"program p;\nvar a: array [0..7] of integer;\nbegin\n  forall i := 0 to 7 do\n  begin\n    a[i] := i\n"
       "  end;\n  a[i] := 0\nend.",
       {"8:5: undeclared name 'i'"}},
      {"program p;\nvar x, y: integer;\nbegin\n  if x > 0 then\n    x := 1;\n    y := 2\n  else\n    y := 3;\n"
       "  if x > 0 then x := 1; y := 2; else y := true\nend.",
       {"7:3: the 'if' of line 4 has one statement after its 'then', so this 'else' follows no 'if': put the "
        "statements of its 'then' between 'begin' and 'end'",
        "9:33: the 'if' of line 9 has one statement after its 'then', so this 'else' follows no 'if': put the "
        "statements of its 'then' between 'begin' and 'end'",
        "9:43: cannot assign boolean to integer"}},
      {"program p;\nvar x: integer;\nprocedure q;\n  procedure r;\n  begin\n    x := 1;\nbegin\n  r\nend;\n"
       "begin\n  q\nend.",
       {"12:4: expected 'end' to close the 'begin' of line 5, found '.'"}},
      // a value where a variable is declared, elsif
      {"program p;\nvar x: integer := 0;\n    y, z: integer = 1;\nbegin\n  if x = 0 then y := 1\n"
       "  elsif x = 1 then y := 2\n  elif x = 2 then y := true\n  else z := 3\nend.",
       {"2:16: a variable gets no value where it is declared: assign it in the body, as in x := 0",
        "3:19: a variable gets no value where it is declared: assign it in the body, as in y := 1",
        "6:3: PAL writes 'else if', not 'elsif'", "7:3: PAL writes 'else if', not 'elif'",
        "7:24: cannot assign boolean to integer"}},
      // Pascal's case: passed over to its end, with what lies inside it
      {"program p;\ntype pt = record x: integer end;\nvar a: integer; q: pt;\nbegin\n  case a of\n"
       "    1: begin q.x := 2 end;\n    2: case q.x of 0: a := 1 end\n  end;\n  a := true\nend.",
       {"5:3: PAL has no 'case': choose with if and else if, as in if x = 1 then ... else if x = 2 then ...",
        "9:8: cannot assign boolean to integer"}},
      // downto in two words, a step
      {"program p;\nvar k: integer; a: array [0..7] of integer;\nbegin\n  for k := 7 down to 0 do a[k] := k;\n"
       "  for k := 0 to 7 step 2 do a[k] := 0;\n  forall i := 0 to 7 by 2 do a[i] := true\nend.",
       {"4:14: 'downto' is one word", "5:19: a for steps by 1 (downto: by -1): PAL has no 'step'",
        "6:22: a forall gives each processor one value, from the first to the last: PAL has no 'by'",
        "6:38: cannot assign boolean to integer"}},
      // 'var' left off
      {"program p;\nx, y: integer;\n  b: boolean;\nbegin\n  x := 1;\n  b := 2\nend.",
       {"2:1: variables are declared after 'var': write 'var' before 'x'", "6:8: cannot assign integer to boolean"}},
      // a result type on a procedure: read as the function meant
      {"program p;\nprocedure f(x: integer): integer;\nbegin\n  f := x\nend;\nbegin\n  writeln(f(1))\nend.",
       {"2:24: a procedure gives no result: declare it 'function f' to give one, or leave the type off"}},
      // a program's own procedure named return is called as any other
      {"program p;\nprocedure return(x: integer); begin end;\nbegin\n  return(1);\n  return\nend.",
       {"5:3: 'return' takes 1 argument, 0 given"}},
  };
  // One test for the whole table, so the rows run in turn and the comparison at the end is an
  // EXPECT: a failing row does not stop the others.
  for (const Case& c : cases) {
    // Adds the row's source to a failure message. Without it a failure would show two lists of
    // errors but not which row they belong to, since the rows share one EXPECT.
    SCOPED_TRACE(c.source);
    // Made anew for each row, so errors of one source cannot run into the next.
    std::vector<std::string> errors;
    // Looping over a member of a temporary works here because errors is a data member: the
    // reference that the loop holds keeps the whole CompiledProgram alive until the loop ends.
    // Were errors a function returning a reference, the program would be gone before the first
    // pass under the rules before C++23, and it would have to be stored in a variable first, as
    // the other tests do.
    for (const Diagnostic& d : CompileSource(c.source).errors) {
      errors.push_back(std::to_string(d.at.line) + ":" + std::to_string(d.at.column) + ": " + d.message);
    }
    // Size, order and text must all agree, so a second error drawn by the same mistake fails the
    // row even when the first is right.
    EXPECT_EQ(errors, c.errors);
  }
}

// A statement indented as the one-statement body above it, begin ... end
// left off: a warning there, and the code as PAL reads it. A body on the
// heading's line, a begin ... end, or the next statement indented less get
// none.
TEST(CompileErrorTest, AStatementIndentedAsTheBodyAboveItIsWarnedOf) {
  // A row gives only the statements under test; the loop below wraps them in the same heading and
  // 'end.'.
  struct Case {
    const char* body;
    // Empty where the indentation must draw no warning; such rows keep the check from warning of
    // correct layouts.
    std::vector<std::string> warnings;
  };
  const Case cases[] = {
      {"  while k < 3 do\n    writeln(k);\n    k := k + 1\n",
       {"7:5: this statement is indented as if it belonged to the 'while' of line 5, which takes one statement after "
        "its 'do': put its statements between 'begin' and 'end', or indent this one less"}},
      {"  forall i := 0 to 3 do\n    a[i] := i;\n    k := 1\n",
       {"7:5: this statement is indented as if it belonged to the 'forall' of line 5, which takes one statement after "
        "its 'do': put its statements between 'begin' and 'end', or indent this one less"}},
      {"  if k = 0 then\n    k := 1\n  else\n    k := 2;\n    k := 3\n",
       {"9:5: this statement is indented as if it belonged to the 'if' of line 5, which takes one statement after "
        "its 'else': put its statements between 'begin' and 'end', or indent this one less"}},
      {"  for k := 1 to 2 do\n    if k = 1 then\n      a[k] := 1;\n    a[0] := 2\n",
       {"8:5: this statement is indented as if it belonged to the 'for' of line 5, which takes one statement after "
        "its 'do': put its statements between 'begin' and 'end', or indent this one less"}},
      {"  while k < 3 do k := k + 1;\n    writeln(k)\n", {}},
      {"  while k < 3 do\n  begin\n    k := k + 1\n  end;\n  writeln(k)\n", {}},
      {"  while k < 3 do\n    k := k + 1;\n  writeln(k)\n", {}},
  };
  for (const Case& c : cases) {
    // Shows the row's statements beside a failure, as the rows share the checks below.
    SCOPED_TRACE(c.body);
    // Four lines go before the body: the heading, the variables, 'begin' and k := 0. A line added
    // here would move each expected position, and the line named within each message, by one.
    const std::string source =
        std::string("program p;\nvar k: integer; a: array [0..3] of integer;\nbegin\n  k := 0;\n") + c.body + "end.\n";
    const CompiledProgram program = CompileSource(source);
    // A warning is not an error: the program must still compile, since its text is valid PAL and
    // only looks as if it meant something else.
    ASSERT_TRUE(program.ok());
    // Gathers the warnings of this row alone, in the form that the table uses.
    std::vector<std::string> warnings;
    // Warnings are kept in remarks, apart from errors, which is why ok() can hold while this list
    // has entries.
    for (const Diagnostic& d : program.remarks) {
      // Remarks can have other severities too. They are passed over, so that a remark on some
      // other matter does not fail a row about indentation.
      if (d.severity != Diagnostic::Severity::Warning) continue;
      warnings.push_back(std::to_string(d.at.line) + ":" + std::to_string(d.at.column) + ": " + d.message);
    }
    // Also run for the rows with no warnings, where it compares with an empty list.
    EXPECT_EQ(warnings, c.warnings);
  }
}

// Inputs that once cost the host's stack or exponential time: a long run of
// illegal characters, nesting past the limit, and a chain of set operations
// whose constructors each take the type of the operand to their right.
TEST(CompileErrorTest, PathologicalInputsEndWithErrorsOrCode) {
  // One line of 200000 characters, none of them legal, each able to start an error of its own. The
  // compiler has to reach the end or give up without a call level for each character, which would
  // use up the host's stack.
  const CompiledProgram garbage = CompileSource("program p;\n" + std::string(200000, '#'));
  // The list stops at its bound instead of growing with the input.
  EXPECT_EQ(garbage.errors.size(), kMaxErrors);
  // The parentheses match and x is declared, so depth is the only thing wrong with this program. A
  // parser that calls itself for each "(" has to count its levels and stop well before 100000.
  const CompiledProgram deep = CompileSource("program p; var x: integer; begin x := " +
                                             std::string(100000, '(') + "1" +
                                             std::string(100000, ')') + " end.");
  // Guards errors[0] below, which needs at least one error.
  ASSERT_FALSE(deep.ok());
  // The first error must name the depth; a complaint about some parenthesis left over after giving
  // up would mislead.
  EXPECT_EQ(deep.errors[0].message, "nesting too deep: the program is refused");
  // The innermost operand, and the only one with a type of its own: the type of s has to travel
  // outwards through the whole chain.
  std::string chain = "s";
  // Each pass wraps the chain so far: first ([0] + s), then ([1] + ([0] + s)), and so on to 60
  // levels. k % 10 keeps the elements within 0 to 9, inside the base range 0..10, so no range
  // error can arise.
  for (int k = 0; k < 60; ++k) chain = "([" + std::to_string(k % 10) + "] + " + chain + ")";
  // Must compile, and soon. If finding the type of a constructor meant going through its right
  // operand once more at each level, the work would double 60 times over, about 2^60 steps, and
  // the test would never end. It also holds the nesting limit above 60 levels.
  EXPECT_TRUE(CompileSource("program p; var s: set of 0..10; begin s := " + chain + " end.").ok());
}

// The form is "file:line:column: error: message", then the source line, then a line with the
// caret, each ended by \n. FormatDiagnostic takes the source again because it has to print the
// line at fault.
TEST(CompileErrorTest, FormatsLikeACCompilerWithTheLineAndACaret) {
  // A tab stands before x. It counts as one column, so x is in column 2.
  const std::string source = "program p;\nbegin\n\tx := 1\nend.\n";
  const CompiledProgram program = CompileSource(source);
  // One error exactly, so that the one formatted below is the one meant.
  ASSERT_EQ(program.errors.size(), 1u);
  // The caret's line repeats the tab instead of a blank, so the caret stands under x whatever the
  // width of a tab on the terminal.
  EXPECT_EQ(FormatDiagnostic("p.pal", source, program.errors[0]),
            "p.pal:3:2: error: undeclared name 'x'\n\tx := 1\n\t^\n");
  // the column counts characters, as the caret does: é is one
  const std::string accented = "program p;\nbegin\n  writeln('caf\xC3\xA9 5\xE2\x82\xAC')\nend.\n";
  // In this line é takes two bytes but one column: the quote is column 11, c a f are 12 to 14, é
  // is 15, the blank 16, 5 is 17 and the euro sign 18. Counted in bytes it would be 19. The é
  // itself draws no error, as code page 437 has it.
  const CompiledProgram euro = CompileSource(accented);
  ASSERT_EQ(euro.errors.size(), 1u);
  // Seventeen blanks go before the caret, one for each character before column 18, so the
  // multi-byte é does not push it to the right.
  EXPECT_EQ(FormatDiagnostic("p.pal", accented, euro.errors[0]),
            "p.pal:3:18: error: the character '\xE2\x82\xAC' (U+20AC) is not in code page 437, the console's "
            "character set\n  writeln('caf\xC3\xA9 5\xE2\x82\xAC')\n                 ^\n");
}

// PROGRAM g c e: the globals, control stack units of 50 words and the
// words of each elemental stack; e is 100 unless {$E n} asks for more or
// less, and c takes what is left, or grows for large globals while e
// still holds the estimated elemental stack.
TEST(MemoryLayoutTest, SizesFollowTheGlobalsAndTheElementalStack) {
  // The expected numbers follow from the source alone: the declared variables and the {$E n}
  // before the heading.
  struct Case {
    const char* source;
    // The first is in words, the second in units of 50 words, the third in words for each of the
    // 32 elemental stacks. Rows 1 and 2 show the exchange: raising e from 100 to 200 takes 32 *
    // 100 = 3200 words more, which is 64 units, and c falls from 263 to 199. In row 3 the bounds
    // 0..16000 include both ends, so the array has 16001 elements, and e drops to 10.
    int64_t globals, control_units, elemental_words;
  } cases[] = {
      {"program p; var x: integer; begin end.", 1, 263, 100},
      {"{$E 200} program p; var x: integer; begin end.", 1, 199, 200},
      {"program p; var a: array [0..16000] of integer; begin end.", 16001, 321, 10},
  };
  for (const Case& c : cases) {
    const CompiledProgram program = CompileSource(c.source);
    // A failed compile has no code, so without this ASSERT code[1] and code[3] below would read
    // past the end of an empty vector. It ends the test, and the rows after it are not tried.
    ASSERT_TRUE(program.ok()) << c.source;
    // The row's source is passed to each check by hand, in place of a SCOPED_TRACE.
    EXPECT_EQ(program.layout.globals, c.globals) << c.source;
    EXPECT_EQ(program.layout.control_units, c.control_units) << c.source;
    EXPECT_EQ(program.layout.elemental_words, c.elemental_words) << c.source;
    // The layout is only the compiler's account of its choice; the words in the code are what the
    // program carries with it, so the two must agree. PROGRAM is the first instruction, with g in
    // word 1. The cast is needed because the table holds 64-bit numbers.
    EXPECT_EQ(program.code[1], static_cast<Word>(c.globals));
    // The last operand of g c e, hence word 3.
    EXPECT_EQ(program.code[3], static_cast<Word>(c.elemental_words));
  }
}

}  // namespace
}  // namespace pram::pal
