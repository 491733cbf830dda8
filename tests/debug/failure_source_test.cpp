// The line after a failure, on programs compiled with their maps and run
// until they fail: the place, the function and what was accessed for each
// kind of run-time error, the depth of the calls and the stack's capacity
// for an overflow, and nothing where no map tells of the code.
#include <gtest/gtest.h>

#include "../support/recording_io.h"
#include "compiler/compiler.h"
#include "debug/failure_source.h"
#include "machine/run.h"

namespace pram {
namespace {

struct Ran {
  std::string line;     // what follows the machine's report
  std::string written;  // the machine's own output
};

Ran RunUntilItFails(const std::string& source, bool with_map = true, std::deque<DataRead> data = {}) {
  const pal::CompiledProgram program = pal::CompileSource(source);
  EXPECT_TRUE(program.ok()) << (program.errors.empty() ? "" : program.errors[0].message);
  testing::RecordingIo io;
  io.data = std::move(data);
  Machine m(io);
  m.Reset();
  for (std::size_t a = 0; a < program.code.size(); ++a) m.WriteCode(static_cast<Word>(a), program.code[a]);
  SourceMap map;
  if (with_map) map.Place(0, static_cast<Word>(program.code.size()), &program.map, "dir/t.pal");
  m.run_mode = RunMode::Go;
  RunLimits limits;
  limits.max_steps = 10'000'000;
  Run(m, limits);
  return {LatestFailureSourceLine(m, map), io.text};
}

TEST(FailureSource, RunTimeErrorsNameTheLineTheFunctionAndTheAccess) {
  struct Case {
    const char* name;
    const char* source;
    const char* line;
  };
  const Case cases[] = {
      {"an index expression on a processor",
       "program t;\nvar x: array [0..31] of integer; d: integer;\nbegin\n  d := 1;\n"
       "  forall i := 0 to 31 do\n    x[i] := x[i - d]\nend.\n",
       "  at t.pal:6 in main: x[i - d] with index -1 on processor 0 (x is 0..31)"},
      {"the second index of two, in a procedure",
       "program t;\nvar m: array [1..3, 0..1] of integer;\nprocedure p(k: integer);\n"
       "begin\n  m[k, k * 2] := 0\nend;\nbegin\n  p(1)\nend.\n",
       "  at t.pal:5 in p: m[k][k * 2] with index 2 (m[k] is 0..1)"},
      {"a field's array",
       "program t;\ntype r = record a: array [0..3] of integer end;\nvar v: r; n: integer;\n"
       "begin\n  n := 4;\n  v.a[n] := 1\nend.\n",
       "  at t.pal:6 in main: v.a[n] with index 4 (v.a is 0..3)"},
      {"a set element",
       "program t;\nvar n: integer; s: set of 0..31;\nbegin\n  n := 40;\n  s := [1, n]\nend.\n",
       "  at t.pal:5 in main: set element n is 40 (the set's range is 0..31)"},
      {"a forall too wide",
       "program t;\nvar n, x: integer;\nbegin\n  n := 40;\n  forall i := 1 to n do x := i\nend.\n",
       "  at t.pal:5 in main: forall i := 1 to n gives 40 values (at most 32)"},
      {"a nested forall asking for too many processors",
       "program t;\nvar x: integer;\nbegin\n  forall i := 0 to 7 do\n    forall j := 0 to i do x := j\nend.\n",
       "  at t.pal:5 in main: forall j := 0 to i asks for 36 processors (at most 32)"},
      {"a division in an elemental function",
       "program t;\nvar x: array [0..3] of integer;\nelemental function q(a, b: integer): integer;\n"
       "begin\n  q := a div (b - 2)\nend;\nbegin\n  forall i := 0 to 3 do x[i] := q(i, i)\nend.\n",
       "  at t.pal:5 in q: a div (b - 2) with b - 2 = 0 on processor 2"},
      {"a mod in control code",
       "program t;\nvar n: integer;\nbegin\n  n := 0;\n  n := 7 mod n\nend.\n",
       "  at t.pal:5 in main: 7 mod n with n = 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(RunUntilItFails(c.source).line, c.line);
  }
}

TEST(FailureSource, ABadIntegerNamesTheVariableRead) {
  const Ran ran = RunUntilItFails("program t;\nvar a: array [0..3] of integer;\nbegin\n  read(a[2])\nend.\n", true,
                                  {{DataReadStatus::Bad, 0}});
  EXPECT_EQ(ran.line, "  at t.pal:4 in main: read(a[2]) met a word of the data that is no integer");
}

TEST(FailureSource, AStackOverflowTellsTheDepthAndWhatTheStackHolds) {
  // Each call of f adds the same words; the last processor's stack is the
  // one the data memory ends above.
  const Ran elemental = RunUntilItFails(
      "program t;\nvar r: array [0..31] of integer;\nelemental function f(n: integer): integer;\n"
      "begin\n  if n = 0 then f := 0 else f := f(n - 1) + 1\nend;\n"
      "begin\n  forall i := 0 to 31 do r[i] := f(40)\nend.\n");
  EXPECT_NE(elemental.written.find("Address out of Memory."), std::string::npos);
  EXPECT_EQ(elemental.line,
            "  stack overflow in f at t.pal:5 on processor 31 (16 calls deep; the stack holds 15: {$E N} sets it)");
  const Ran bigger = RunUntilItFails(
      "{$E 200}\nprogram t;\nvar r: array [0..31] of integer;\nelemental function f(n: integer): integer;\n"
      "begin\n  if n = 0 then f := 0 else f := f(n - 1) + 1\nend;\n"
      "begin\n  forall i := 0 to 31 do r[i] := f(40)\nend.\n");
  EXPECT_EQ(bigger.line,
            "  stack overflow in f at t.pal:6 on processor 31 (32 calls deep; the stack holds 31: {$E N} sets it)");
  // Here the call itself leaves the memory: its frame is the one that did
  // not fit, and the calls before it are what the stack holds.
  const Ran calling = RunUntilItFails(
      "program t;\nvar r: array [0..31] of integer;\nelemental function f(n: integer): integer;\n"
      "begin\n  if n = 0 then f := 0\n  else f := 1 + f(n - 1)\nend;\n"
      "begin\n  forall i := 0 to 31 do r[i] := f(i + 10)\nend.\n");
  EXPECT_NE(calling.written.find("Linea   37 :  Address out of Memory."), std::string::npos);
  EXPECT_EQ(calling.line,
            "  stack overflow in f at t.pal:6 on processor 31 (14 calls deep; the stack holds 13: {$E N} sets it)");
  // Processors 0-2 overflow into the stacks above theirs; processor 3's
  // frames, overwritten, lead it below its own stack: its calls are not
  // counted from them.
  const Ran overwritten = RunUntilItFails(
      "program t;\nvar r: array [0..3] of integer;\nelemental function f(n: integer): integer;\n"
      "begin\n  if n = 0 then f := 0 else f := f(n - 1) + 1\nend;\n"
      "begin\n  forall i := 0 to 3 do r[i] := f(20 + i)\nend.\n");
  EXPECT_NE(overwritten.written.find("Address out of Memory."), std::string::npos);
  EXPECT_EQ(overwritten.line,
            "  stack overflow in f at t.pal:5 on processor 3 (its frames were overwritten by a stack below it that "
            "overflowed: STRICT ON stops at that one; {$E N} sets the stacks' size)");
  const Ran control = RunUntilItFails(
      "program t;\nvar r: integer;\nfunction g(n: integer): integer;\nvar t: integer;\n"
      "begin\n  t := n;\n  if n = 0 then g := 0 else g := g(n - 1) + 1\nend;\n"
      "begin\n  r := g(100000)\nend.\n");
  EXPECT_NE(control.written.find("Stack Control overflow."), std::string::npos);
  EXPECT_EQ(control.line,
            "  stack overflow in g at t.pal:6 (1878 calls deep; the control stack holds 1877: a smaller {$E N} "
            "leaves it more)");
}

TEST(FailureSource, NothingIsAddedWithoutAMap) {
  const Ran ran = RunUntilItFails(
      "program t;\nvar x: array [0..3] of integer; n: integer;\nbegin\n  n := 9;\n  x[n] := 1\nend.\n", false);
  EXPECT_NE(ran.written.find("Index out of Range."), std::string::npos);
  EXPECT_EQ(ran.line, "");
}

}  // namespace
}  // namespace pram
