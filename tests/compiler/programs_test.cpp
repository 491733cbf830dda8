// PAL programs grouped by construct, each compiled and run in the real
// pram: what it writes and its COMPLEX figures (MaxProcessor, Seq Time,
// Par Time) must be what the language defines. The figures in each row's
// comment are counted by hand from the source.
#include <gtest/gtest.h>

#include <string>

#include "compiler/pal_runner.h"

namespace pram::testing {
namespace {

struct ProgramCase {
  const char* name;
  const char* source;
  const char* output;
  const char* figures;  // "MaxProcessor Seq Par"
  const char* data = "";
};

const ProgramCase kPrograms[] = {
    // 5 assignments, no region (MaxProcessor is 1 then). Arithmetic wraps;
    // the sign of "-7 mod 3" belongs to the whole term; shr brings in zeros.
    {"ExpressionsAndWrapping", R"(program expr;
var x, y, a: integer; b: boolean;
begin
  x := maxint; y := x + 1; a := -7;
  writeln(y, ' ', -y, ' ', a div 2, ' ', a mod 2, ' ', 7 div (-2), ' ', -7 mod 3);
  writeln($FFFFFFFF, ' ', $80000000, ' ', 1 shl 31, ' ', $FFFFFFFF shr 28, ' ',
          6 and 3, ' ', 6 or 3, ' ', 6 xor 3, ' ', x * 2, ' ', a shl 33);
  b := (x > y) and not (x = y) or false;
  writeln(ord(b), ord(3 <= 3), ord(true xor b), ord(b = (y < x)));
  x := 2 + 3 * 4 - 10 div 3;
  writeln(x)
end.
)",
     "-2147483648 -2147483648 -3 -1 -3 -1\n"
     "-1 -2147483648 -2147483648 15 2 7 5 -2 -14\n"
     "1101\n"
     "11\n\n",
     "1 5 5"},
    // s 1, for 1+5+5, downto 1+3, n 1, the empty for 1, j 1, while 3,
    // repeat 3, n 1, the for whose limit is read once 1+10+10: 47.
    {"ControlFlow", R"(program flow;
var i, j, n, s: integer;
begin
  s := 0;
  for i := 1 to 5 do s := s + i;
  writeln(s);
  for i := 3 downto 1 do write(i, ' ');
  writeln(i);
  n := 0;
  for i := 5 to 4 do n := 1;
  writeln(i, ' ', n);
  j := 0;
  while j < 3 do j := j + 1;
  repeat j := j - 1 until j = 0;
  if j = 0 then writeln('zero') else writeln('not');
  n := 10;
  for i := 1 to n do n := n - 1;
  writeln(n, ' ', i)
end.
)",
     "15\n3 2 1 0\n5 0\nzero\n0 11\n\n", "1 47 47"},
    // g 1, outer 1 + 2 * 2 + 1 + 1, iseven(10) 11 calls, isodd(7) 8,
    // iseven(3) 4, nothing 0: 31.
    {"ProceduresAndLevels", R"(program procs;
var g, r: integer;

function isodd(n: integer): boolean; forward;

function iseven(n: integer): boolean;
begin
  if n = 0 then iseven := true else iseven := isodd(n - 1)
end;

function isodd;
begin
  if n = 0 then isodd := false else isodd := iseven(n - 1)
end;

function nothing: integer;
begin
end;

procedure outer(a: integer; var out: integer);
  var x: integer;
  procedure inner(b: integer);
  begin
    x := x + b;
    g := g + 1
  end;
begin
  x := a;
  inner(10);
  inner(a);
  a := 0;
  out := x
end;

begin
  g := 0;
  outer(5, r);
  writeln(r, ' ', g, ' ', ord(iseven(10)), ord(isodd(7)), ord(iseven(3)), ' ', nothing)
end.
)",
     "20 2 110 0\n\n", "1 31 31"},
    // nested fors 3 + 2 * 7, r 1, double 7, t 1, m[1] 1, total twice 9: 45.
    {"Arrays", R"(program arrays;
type row = array [0..2] of integer;
     grid = array [1..2, 0..2] of integer;
var m: grid; r, t: row; i, j: integer;

function total(x: row): integer;
var k, s: integer;
begin
  s := 0;
  for k := 0 to 2 do s := s + x[k];
  total := s
end;

procedure double(var x: row);
var k: integer;
begin
  for k := 0 to 2 do x[k] := 2 * x[k]
end;

begin
  for i := 1 to 2 do
    for j := 0 to 2 do m[i, j] := 10 * i + j;
  r := m[2];
  double(r);
  t := m[1];
  m[1] := r;
  writeln(total(r), ' ', total(t), ' ', m[1][2], ' ', m[1, 2], ' ', ord(r = m[1]),
          ord(r <> t))
end.
)",
     "126 33 44 44 11\n\n", "1 45 45"},
    // 4 + swap 3 + t 1 + t.b.x 1 + for 1 + 3 * 2 + 3 + ps[2] 1: 20.
    {"Records", R"(program recs;
type point = record x, y: integer end;
     seg = record a, b: point; tag: boolean end;
var s, t: seg; ps: array [1..3] of point; k: integer;
procedure swap(var p: point);
var h: integer;
begin h := p.x; p.x := p.y; p.y := h end;
begin
  s.a.x := 1; s.a.y := 2; s.b := s.a; s.tag := true;
  swap(s.b);
  t := s;
  t.b.x := 9;
  for k := 1 to 3 do begin ps[k].x := k; ps[k].y := -k end;
  ps[2] := t.b;
  writeln(s.b.x, ' ', s.b.y, ' ', ord(s = t), ord(s.a = t.a), ord(s <> t), ' ', ps[2].x,
          ps[3].y, ' ', ord(t.tag))
end.
)",
     "2 1 011 9-3 1\n\n", "1 20 20"},
    // a b s n 4, for 1 + 41 + 3, i 1, s 1: 51.
    {"Sets", R"(program sets;
var a, b: set of 0..40; s: set of 5..9; i, n: integer;
begin
  a := [1, 3..5, 40];
  b := [3, 4];
  s := [5, 9];
  n := 0;
  for i := 0 to 40 do if i in a - b then n := n + 1;
  writeln(n, ' ', ord(b <= a), ord(a <= b), ord(a >= b), ord([] <= b), ord(a = a + b),
          ord(a * b = b), ord(a xor b = [1, 5, 40]));
  i := 7;
  s := s + [i];
  writeln(ord(7 in s), ord(6 in s), ord(8 in s + [i + 1]))
end.
)",
     "3 1011111\n101\n\n", "1 51 51"},
    // fill: 1 step of 8; the shift 1 of 7; w 1 of 8; n 1; t 1 of 4; the
    // nested region 1 + 2 + 3 + 4 = 10 processors, u and n 1 of 10 each;
    // k 1; the empty region nothing; the for 1 + 8.
    // Par 1+1+1+1+1+1+1+1+9 = 17, Seq 8+7+8+1+4+10+10+1+9 = 58.
    {"ForallAndNesting", R"(program par;
var a: array [0..7] of integer; w, n, k: integer;
procedure fill(m: integer);
begin
  forall i := 0 to m - 1 do a[i] := i * i
end;
begin
  fill(8);
  forall i := 1 to 7 do a[i] := a[i - 1];
  forall i := 0 to 7 do w := i;
  n := 0;
  forall i := 0 to 3 do
  declare var t: integer;
  begin
    t := i + 1;
    forall j := 0 to i do
      declare var u: integer;
      begin
        u := t * 10 + j;
        n := u
      end
  end;
  k := 5;
  forall i := k to k - 1 do n := 0;
  for k := 0 to 7 do write(a[k], ' ');
  writeln(w, ' ', n)
end.
)",
     "0 0 1 4 9 16 25 36 7 43\n\n", "10 58 17"},
    // if: 1 of 4 and 1 of 4; v, s: 2 of 8; while: processor i loops i
    // times, 7 rounds of 2 (Par 14, Seq 2 * 28); repeat: 3, 2, 3, 3, 2, 3,
    // 3, 2 rounds (Par 3, Seq 21); for: j 1 of 8, then up to 7 rounds of
    // body and step (Par 1 + 14, Seq 8 + 2 * 28); c 1 of 8; the last for 9.
    {"ElementalControlFlow", R"(program elem;
var a, c: array [0..7] of integer; k: integer;
begin
  forall i := 0 to 7 do
  declare var v, s, j: integer;
  begin
    if i mod 2 = 0 then a[i] := i else a[i] := -i;
    v := i; s := 0;
    while v > 0 do begin s := s + v; v := v - 1 end;
    repeat s := s + 1 until s mod 3 = 0;
    for j := 1 to i do s := s + 0;
    c[i] := s
  end;
  for k := 0 to 7 do write(a[k], ' ', c[k], ' ');
  writeln
end.
)",
     "0 3 -1 3 2 6 -3 9 4 12 -5 18 6 24 -7 30 \n\n", "8 182 46"},
    // tri(i) recurses i deep on processor i: Seq 1 + 2 + ... + 8 = 36; in
    // lock step, level d assigns the result of n = 0 on processor d
    // (8 levels) and the sum on the deeper ones (7 levels): Par 15.
    // count 1, f 1 of 8, setto 1 of 8, the for 9.
    {"ElementalProcedures", R"(program eproc;
var r: array [0..7] of integer; count, k: integer;
elemental function tri(n: integer): integer;
begin
  if n = 0 then tri := 0 else tri := n + tri(n - 1)
end;
elemental procedure setto(var x: integer; v: integer);
begin
  x := v
end;
begin
  count := 0;
  forall i := 0 to 7 do
  declare var f: integer;
  begin
    f := tri(i);
    setto(r[i], f * 10)
  end;
  for k := 0 to 7 do write(r[k], ' ');
  writeln
end.
)",
     "0 10 30 60 100 150 210 280 \n\n", "8 62 27"},
    // a 1 of 8; while any: 7 rounds of all 8; if any: the else branch on
    // all 8, then the then branch on all 8; the for 9.
    {"Any", R"(program anyp;
var a: array [0..7] of integer; k: integer;
begin
  forall i := 0 to 7 do a[i] := i;
  forall i := 0 to 7 do
    while any a[i] > 0 do a[i] := a[i] - 1;
  forall i := 0 to 7 do
    if any a[i] > 0 then a[i] := 100 else a[i] := 50 + i;
  forall i := 0 to 7 do
    if any a[i] = 57 then a[i] := a[i] + 1;
  for k := 0 to 7 do write(a[k], ' ');
  writeln
end.
)",
     "51 52 53 54 55 56 57 58 \n\n", "8 89 19"},
    // Only a[i] + 1 (1 of 4), s (1) and the last for (1 + 4 + 4) count.
    {"Uncounted", R"(program unc;
var a: array [0..3] of integer; k, s: integer;
procedure init;
var j: integer;
begin
  for j := 0 to 3 do a[j] := j
end;
begin
  uncounted init;
  uncounted for k := 0 to 3 do s := k;
  forall i := 0 to 3 do begin
    uncounted a[i] := a[i] * 2;
    a[i] := a[i] + 1
  end;
  s := 0;
  for k := 0 to 3 do s := s + a[k];
  writeln(s)
end.
)",
     "16\n\n", "4 14 11"},
    // The input: read takes integers in decimal or $ hexadecimal, across
    // lines; at the end of the data the value read is 0. Each read is no
    // assignment: only the for counts, 1 + 4.
    {"Input", R"(program input;
var v: array [1..4] of integer; k: integer;
begin
  for k := 1 to 4 do read(v[k]);
  writeln(v[1], ' ', v[2], ' ', v[3], ' ', v[4])
end.
)",
     "12 -3 31 0\n\n", "1 5 5", "12\n-3 $1F\n"},
    // Strings: quotes doubled, longer than 64 characters in pieces, empty.
    {"Strings", R"(program strings;
const greeting = 'it''s';
begin
  write(greeting, '');
  writeln;
  writeln('0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef+more')
end.
)",
     "it's\n0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef+more\n\n",
     "1 0 0"},
    // Strings are kept in the console's code page: e with an acute accent
    // is the byte 130, the box character 176.
    {"StringsInCodePage437", "program cp;\nbegin\n  writeln('caf\xC3\xA9 \xE2\x96\x91')\nend.\n",
     "caf\x82 \xB0\n\n", "1 0 0"},
    // The built-in functions: a few steps each and no assignment. Counted:
    // a b m n 4, o 1, the forall's x[i] 4 in 1 step, the for 5, r 1.
    // abs of -2^31 and sqr of 2^16 wrap; the forall's computes on each
    // processor.
    {"BuiltinFunctions", R"(program builtins;
var a, b, m, n, i, r: integer; x: array [0..3] of integer; o: boolean;
begin
  a := -7; b := 3; m := -maxint - 1; n := 65536;
  writeln(abs(a), ' ', abs(b), ' ', sqr(a), ' ', min(a, b), ' ', max(a, b), ' ', ord(odd(a)), ord(odd(b + 1)));
  writeln(abs(m), ' ', sqr(n), ' ', min(maxint, m), ' ', max(a - 1, a + 1), ' ', abs(-5), ' ', max(2, 9));
  o := odd(b);
  if odd(a) and o then writeln('odd');
  forall i := 0 to 3 do
    x[i] := max(i - 2, 2 - i) * 10 + min(i, 1) + sqr(i - 1) * 100;
  for i := 0 to 3 do write(x[i], ' ');
  writeln;
  r := abs(x[0] - x[3]);
  writeln(r)
end.
)",
     "7 3 49 -7 3 10\n-2147483648 0 -2147483648 -6 5 9\nodd\n120 11 101 411 \n291\n\n", "4 15 12"},
    // A program's own declarations hide the built-ins of their names: max
    // a variable, odd and abs functions of its own (2 result assignments).
    {"BuiltinsHiddenByDeclarations", R"(program hidden;
var max: integer;
function odd(n: integer): integer;
begin odd := n * 10 end;
function abs(x: integer): integer;
begin abs := x end;
begin
  max := 4;
  writeln(max, ' ', odd(3), ' ', abs(-2), ' ', min(max, 2), ' ', sqr(max))
end.
)", "4 30 -2 2 16\n\n", "1 3 3"},
    // break and continue in control loops: the for (s 1, for 1 + 5, s 4),
    // the while leaving a block (n 1 + 5, t 3), the repeat whose continue
    // leaves an uncounted statement, which counts again (j 1 + 6): 27.
    {"LoopExitsInControlContext", R"(program exits;
var i, j, n, s: integer;
begin
  s := 0;
  for i := 1 to 10 do begin
    if i = 3 then continue;
    if i = 6 then break;
    s := s + i
  end;
  writeln(i, ' ', s);
  n := 0;
  while true do begin
    n := n + 1;
    if n < 3 then continue;
    declare var t: integer;
    begin
      t := n * 2;
      if t > 8 then break
    end
  end;
  writeln(n);
  j := 10;
  repeat
    j := j - 1;
    uncounted if j = 7 then continue;
    if j < 5 then break
  until false;
  writeln(j)
end.
)", "6 12\n5\n4\n\n", "1 27 27"},
    // In a forall the processors leave the while one by one: processor i
    // breaks when n passes i, the odd n continue. n 8+7+6+5+4+3 in 6 steps,
    // acc 6+4+2 in 3, the start 16 in 2, r[i] 8 in 1, the for 9.
    {"LoopExitsInElementalContext", R"(program pexits;
var r: array [0..7] of integer; k: integer;
begin
  forall i := 0 to 7 do
  declare var n, acc: integer;
  begin
    n := 0; acc := 0;
    while n < 6 do begin
      n := n + 1;
      if n > i then break;
      if odd(n) then continue;
      acc := acc + n
    end;
    r[i] := n * 100 + acc
  end;
  for k := 0 to 7 do write(r[k], ' ');
  writeln
end.
)", "100 200 302 402 506 606 612 612 \n\n", "8 78 21"},
    // Run-time errors stop the run with the machine's report and the source
    // line: an index in a region (processor 3, index value 3), a set
    // element, a forall wider than 32, a division (no line of its own),
    // a nested forall needing more than 32 processors.
    {"RunTimeIndexInRegion", R"(program r1;
var a: array [0..3] of integer;
begin
  a[0] := 5;
  forall i := 0 to 3 do
    a[i + 1] := i
end.
)",
     "Error. Processor :   3 N   3 -> Linea    6 :  Index out of Range.\n"
     "  3 : N            3: B  13456 S  13460|           3|           3|           0|\n",
     "4 1 1"},
    {"RunTimeSetElement", R"(program r2;
var s: set of 0..9; k: integer;
begin
  s := [];
  k := 10;
  if k in s then writeln('in')
end.
)",
     "Error. Processor :  -1 N  -1 -> Linea    6 :  Index out of Range.\n"
     "CONTROL: B      0 S      5|           0|          10|           0|\n",
     "1 2 2"},
    {"RunTimeForallTooWide", R"(program r3;
var n: integer;
begin
  n := 40;
  forall i := 1 to n do
    n := 0
end.
)",
     "Error. Processor :  -1 N  -1 -> Linea    5 :  Index out of Range.\n"
     "CONTROL: B      0 S      7|           0|          40|           1|\n",
     "1 1 1"},
    {"RunTimeDivisionByZero", R"(program r4;
var z, q: integer;
begin
  z := 0;
  q := 7 div z
end.
)",
     "Error. Processor :  -1 N  -1 -> Linea   16 :  Division by zero.\n"
     "CONTROL: B      0 S      6|           7|           4|           0|\n",
     "1 1 1"},
    {"RunTimeNestedOverflow", R"(program r5;
begin
  forall i := 0 to 7 do
    forall j := 0 to 4 do
      halt
end.
)",
     "\nOverflow Number of Processors. Max > 32\n", "8 0 0"},
};

class PalProgramTest : public ::testing::TestWithParam<ProgramCase> {};

TEST_P(PalProgramTest, WritesItsOutputWithItsFigures) {
  const ProgramCase& c = GetParam();
  const PalRun run = RunPal(c.source, c.data);
  ASSERT_TRUE(run.compiled) << run.errors;
  EXPECT_EQ(run.output, c.output) << run.session;
  EXPECT_EQ(run.figures, c.figures);
}

INSTANTIATE_TEST_SUITE_P(Constructs, PalProgramTest, ::testing::ValuesIn(kPrograms),
                         [](const ::testing::TestParamInfo<ProgramCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace pram::testing
