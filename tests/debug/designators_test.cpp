// The designator module on a machine set up by hand: the static chain from
// the control processor's B, private variables from each active
// processor's B, an index read on each processor, the grouping of values
// by neighbouring processors, and the name of a word.
#include <gtest/gtest.h>

#include "../support/recording_io.h"
#include "debug/designators.h"

namespace pram {
namespace {

// Code 0..99: the program (level 0), a procedure at 10..30 (level 1) with a
// procedure nested in it at 15..25 (level 2), and a region at 40..60.
SourceMapFile Map() {
  SourceMapFile map;
  map.source = "t.pal";
  map.names.types = {{MapType::Integer, 1, 0, 0, 0, {}}, {MapType::Array, 4, 0, 3, 0, {}}};
  map.names.scopes = {{0, 0, 100, false}, {1, 10, 30, false}, {2, 15, 25, false}, {1, 40, 60, true}};
  map.names.variables = {{"g", 0, 3, 1}, {"n", 0, 7, 0}, {"k", 1, 3, 0}, {"j", 2, 3, 0}, {"lo", 3, 3, 0}};
  return map;
}

class DesignatorsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const SourceMapFile map = Map();
    source_map_.Place(0, 100, &map, "t.pal");
    for (Word a = 0; a < 4; ++a) m_.data[3 + a] = 10 * a;  // g = 0 10 20 30
    // nested procedure's frame at 500, its static link to the outer one at 400
    m_.Proc(kControl).b = 500;
    m_.data[500] = 400;
    m_.data[403] = 77;  // k
    m_.data[503] = 5;   // j
    // processors 0, 2 and 3 active, each with lo in its region frame
    m_.active_pattern = 0b1101;
    m_.RebuildActiveList();
    const Word lo[] = {1, 0, 1, 3};
    for (int k = 0; k < 4; ++k) {
      m_.Proc(k).b = 1000 + 100 * static_cast<Word>(k);
      m_.data[m_.Proc(k).b + 3] = lo[k];
    }
  }
  std::string Print(std::string_view text, Word at, std::optional<int> processor = std::nullopt) {
    const Resolution r = names_.Resolve(text, at, processor);
    return r.designated ? GroupedValues(names_, *r.designated) : r.error;
  }

  testing::RecordingIo io_;
  Machine m_{io_};
  SourceMap source_map_;
  Designators names_{source_map_, m_};
};

TEST_F(DesignatorsTest, NamesFollowTheScopesAndTheFrames) {
  struct Case {
    const char* text;
    Word at;
    const char* printed;
  };
  const Case cases[] = {
      {"j", 20, "j = 5"},
      {"K", 20, "k = 77"},       // one static link up, any case of letters
      {"g[1..2]", 20, "g[1..2] = 10 20"},
      {"j", 12, "No variable 'j' is in scope at P 12."},  // the line is unknown, so no place
      {"k", 35, "No variable 'k' is in scope at P 35."},
      {"lo", 50, "lo: 0 = 1, 2 = 1, 3 = 3"},  // 0 and 2 agree but are not neighbours
      {"g[lo]", 50, "g[lo]: 0 = 10, 2 = 10, 3 = 30"},
      {"g[2]", 50, "g[2] = 20"},  // shared, once
      {"g[n]", 50, "g[0] = 0"},
      {"g[lo]", 55, "g[lo]: 0 = 10, 2 = 10, 3 = 30"},
      {"g[9]", 50, "Index 9 is out of bounds 0..3 of 'g'."},
      {"g[lo + 1]", 50, "Index 4 is out of bounds 0..3 of 'g' on processor 3."},
      {"g", 200, "g = 0 10 20 30"},  // outside the program: its globals
      {"lo", 200, "No variable 'lo' is in scope at P 200."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Print(c.text, c.at), c.printed);
  }
  EXPECT_EQ(Print("lo", 50, 3), "lo: 3 = 3");
  EXPECT_EQ(Print("lo", 50, 1), "Processor 1 is not active.");
  m_.data[1303] = 9;  // processor 3's lo now indexes outside g
  EXPECT_EQ(Print("g[lo]", 50), "Index 9 is out of bounds 0..3 of 'g' on processor 3.");
}

// An index is an expression: numbers and variables read now, + - * div mod,
// a sign and parentheses, computed as the machine computes.
TEST_F(DesignatorsTest, IndexesAreExpressions) {
  struct Case {
    const char* text;
    const char* printed;
  };
  const Case cases[] = {
      {"g[lo - 1 + 1]", "g[lo - 1 + 1]: 0 = 10, 2 = 10, 3 = 30"},
      {"g[3 - lo]", "g[3 - lo]: 0 = 20, 2 = 20, 3 = 0"},
      {"g[(lo + 1) div 2]", "g[(lo + 1) div 2]: 0 = 10, 2 = 10, 3 = 20"},
      {"g[lo MOD 2 * 3]", "g[3] = 30"},  // the same word on every processor
      {"g[n + 2]", "g[2] = 20"},
      {"g[-1 + 2*2]", "g[3] = 30"},
      {"g[-7 div 2 + 4]", "g[1] = 10"},   // -7 div 2 is -3
      {"g[-7 mod 2 + 1]", "g[0] = 0"},    // -7 mod 2 is -1
      {"g[n..n + 1]", "g[0..1] = 0 10"},
      {"g[lo div n]", "The index divides by zero."},
      {"g[lo + ]", "Expected a variable: name, name[index], name[low..high] or name.field."},
      {"g[(lo]", "Expected a variable: name, name[index], name[low..high] or name.field."},
      {"g[99999999999]", "The number 99999999999 in the index is too large."},
      {"g[4294967295 + 2]", "g[1] = 10"},  // wraps as a machine word
      // A number alone is echoed with the digits typed, cut after 20.
      {"g[2147483648]", "Index 2147483648 is out of bounds 0..3 of 'g'."},
      {"g[ 4294967295 ]", "Index 4294967295 is out of bounds 0..3 of 'g'."},
      {"g[12345678901234567890]", "The number 12345678901234567890 in the index is too large."},
      {"g[123456789012345678901234]", "The number 12345678901234567890... in the index is too large."},
      {"g[0..2147483649]", "Index 2147483649 is out of bounds 0..3 of 'g'."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Print(c.text, 50), c.printed);
  }
  EXPECT_EQ(Print("g[lo + 1]", 50, 0), "g[2] = 20");
}

// Integer constants serve in an index; an inner variable hides an outer
// constant (the region's lo), an inner constant an outer variable (n).
TEST_F(DesignatorsTest, ConstantsServeInIndexes) {
  SourceMapFile with_constants = Map();
  with_constants.names.constants = {{"last", 0, 3, false}, {"yes", 0, 1, true}, {"lo", 0, 9, false}, {"n", 2, 2, false}};
  SourceMap map;
  map.Place(0, 100, &with_constants, "t.pal");
  const Designators names(map, m_);
  auto print = [&](std::string_view text, Word at) {
    const Resolution r = names.Resolve(text, at);
    return r.designated ? GroupedValues(names, *r.designated) : r.error;
  };
  struct Case {
    const char* text;
    Word at;
    const char* printed;
  };
  const Case cases[] = {
      {"g[last]", 50, "g[3] = 30"},
      {"g[LAST - lo]", 50, "g[LAST - lo]: 0 = 20, 2 = 20, 3 = 0"},
      {"g[lo]", 50, "g[lo]: 0 = 10, 2 = 10, 3 = 30"},
      {"g[lo]", 5, "Index 9 is out of bounds 0..3 of 'g'."},
      {"g[n]", 20, "g[2] = 20"},
      {"g[n]", 50, "g[0] = 0"},
      {"n", 20, "'n' is a constant, 2, not a variable."},
      {"g[yes]", 50, "The index 'yes' is a boolean constant, not an integer."},
      {"yes", 50, "'yes' is a constant, true, not a variable."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(print(c.text, c.at), c.printed);
  }
}

TEST_F(DesignatorsTest, AWordIsNamedByTheVariableItBelongsTo) {
  EXPECT_EQ(names_.NameOf(5, 50), "g[2]");
  EXPECT_EQ(names_.NameOf(1203, 50), "lo");  // processor 2's
  EXPECT_EQ(names_.NameOf(1103, 50), "");    // processor 1 is not active
  EXPECT_EQ(names_.NameOf(403, 20), "k");
  EXPECT_EQ(names_.NameOf(403, 50), "");
  const std::vector<Designated> in_scope = names_.InScope(50);
  ASSERT_EQ(in_scope.size(), 3u);
  EXPECT_EQ(in_scope[0].name, "lo");
  ASSERT_EQ(in_scope[0].Words().size(), 3u);
  EXPECT_EQ(in_scope[0].Words()[1].processor, 2);
  EXPECT_EQ(in_scope[0].Words()[1].address, 1203u);
}

}  // namespace
}  // namespace pram
