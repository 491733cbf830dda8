// The variables of a version-2 source map: written and read back, and the
// records that do not fit what came before them (a type that refers to a
// later one, sizes that disagree with the bounds, an unknown scope) left
// out, so what the debugger reads is always consistent.
#include <gtest/gtest.h>

#include "format/source_map_file.h"

namespace pram {
namespace {

TEST(SourceMapNames, TextReadsBackAsWritten) {
  SourceMapFile map;
  map.source = "merge.pal";
  map.names.types = {{MapType::Integer, 1, 0, 0, 0, {}},
                     {MapType::Array, 32, 0, 31, 0, {}},
                     {MapType::Record, 2, 0, 0, 0, {{"x", 0, 0}, {"y", 1, 0}}},
                     {MapType::Set, 2, 0, 40, 0, {}}};
  map.names.scopes = {{0, 0, 212, false}, {1, 40, 90, true}};
  map.names.variables = {{"c", 0, 35, 1}, {"Lo", 1, 3, 0}, {"i", 1, 4, 0, false, true}, {"p", 1, -1, 2, true}};
  map.names.constants = {{"n", 0, 32, false}, {"neg", 1, -2147483647 - 1, false}, {"on", 0, 1, true}};
  const std::string text = SourceMapText(map);
  EXPECT_EQ(text,
            "pram-map 2\nsource merge.pal\n"
            "type 0 1 integer\ntype 1 32 array 0 31 0\ntype 2 2 record\nfield 2 x 0 0\nfield 2 y 1 0\n"
            "type 3 2 set 0 40\n"
            "scope 0 0 0 212 control\nscope 1 1 40 90 elemental\n"
            "var c 0 35 1\nvar Lo 1 3 0\nvar i 1 4 0 index\nvar p 1 -1 2 ref\n"
            "const n 0 32\nconst neg 1 -2147483648\nconst on 0 1 boolean\n");
  const auto back = ParseSourceMap(text);
  ASSERT_TRUE(back);
  EXPECT_EQ(SourceMapText(*back), text);
}

TEST(SourceMapNames, RecordsThatDoNotFitAreLeftOut) {
  struct Case {
    const char* records;
    std::size_t types, scopes, variables;
  };
  const Case cases[] = {
      {"type 0 1 integer\nscope 0 0 0 9 control\nvar x 0 3 0\n", 1, 1, 1},
      {"type 1 1 integer\n", 0, 0, 0},                       // numbered out of order
      {"type 0 1 integer\ntype 1 5 array 0 3 0\n", 1, 0, 0},  // 4 elements are not 5 words
      {"type 0 4 array 0 3 0\n", 0, 0, 0},                   // its element comes later
      {"type 0 1 integer\ntype 1 1 array 5 4 0\n", 1, 0, 0},  // bounds reversed
      {"type 0 1 integer\ntype 1 16385 array 0 16384 0\n", 1, 0, 0},  // larger than the memory
      {"type 0 2 set 0 2000\n", 0, 0, 0},
      {"type 0 1 integer\ntype 1 1 record\nfield 1 x 1 0\n", 2, 0, 0},  // the field lies outside
      {"type 0 1 float\n", 0, 0, 0},
      {"scope 0 0 9 3 control\nscope 0 -1 0 3 control\nscope 0 0 0 3 both\n", 0, 0, 0},
      {"type 0 1 integer\nscope 0 0 0 9 control\nvar x 1 3 0\nvar y 0 3 1\nvar 0 3 0\n", 1, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.records);
    const auto map = ParseSourceMap(std::string("pram-map 2\n") + c.records);
    ASSERT_TRUE(map);
    EXPECT_EQ(map->names.types.size(), c.types);
    EXPECT_EQ(map->names.scopes.size(), c.scopes);
    EXPECT_EQ(map->names.variables.size(), c.variables);
  }
  // constants of unknown scopes, without a value, past a word, or booleans that are none
  const auto constants = ParseSourceMap(
      "pram-map 2\nscope 0 0 0 9 control\nconst a 0 5\nconst b 1 5\nconst c 0\nconst d 0 4294967296\n"
      "const e 0 2 boolean\nconst f 0 0 boolean\n");
  ASSERT_TRUE(constants);
  ASSERT_EQ(constants->names.constants.size(), 2u);
  EXPECT_EQ(constants->names.constants[0].name, "a");
  EXPECT_TRUE(constants->names.constants[1].boolean);
  const auto record = ParseSourceMap("pram-map 2\ntype 0 1 integer\ntype 1 1 record\nfield 1 x 1 0\n");
  EXPECT_TRUE(record->names.types[1].fields.empty());
}

}  // namespace
}  // namespace pram
