// Source maps: the text written beside a code file reads back as it was
// written, and placed maps answer for the words they cover: lines at
// instruction starts, the label before an address, labels and lines by
// name and number, and nothing once ASS or a load without a map replaced
// the words.
#include <gtest/gtest.h>

#include "debug/source_map.h"
#include "format/source_map_file.h"

namespace pram {
namespace {

SourceMapFile Sample() {
  SourceMapFile map;
  map.source = "dir/max.pasm";
  map.lines = {{0, 3}, {5, 5}, {7, 6}, {9, 9}};
  map.labels = {{"main", 5}, {"Loop", 7}};
  return map;
}

TEST(SourceMapFile, TextReadsBackAsWritten) {
  const SourceMapFile map = Sample();
  const std::string text = SourceMapText(map);
  EXPECT_EQ(text, "pram-map 1\nsource dir/max.pasm\nline 0 3\nline 5 5\nline 7 6\nline 9 9\n"
                  "label main 5\nlabel Loop 7\n");
  const auto back = ParseSourceMap(text);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->source, map.source);
  ASSERT_EQ(back->lines.size(), map.lines.size());
  EXPECT_EQ(back->lines[2].address, 7u);
  EXPECT_EQ(back->lines[2].line, 6);
  ASSERT_EQ(back->labels.size(), 2u);
  EXPECT_EQ(back->labels[1].name, "Loop");
}

TEST(SourceMapFile, ReadingSkipsWhatItDoesNotKnow) {
  struct Case {
    const char* text;
    bool is_map;
    std::size_t lines, labels;
  };
  const Case cases[] = {
      {"", false, 0, 0},
      {"line 0 1\n", false, 0, 0},  // no heading
      {"pram-map 1\r\nsource a b.pasm\r\nline 0 1\r\n", true, 1, 0},
      {"pram-map 1\n# a comment\n\nline 2 4 # trailing\nfuture 1 2\nlabel x 3\n", true, 1, 1},
      {"pram-map 1\nline -1 2\nline 1 x\nline 4\nlabel 5\nlabel y z\n", true, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const auto map = ParseSourceMap(c.text);
    ASSERT_EQ(map.has_value(), c.is_map);
    if (!map) continue;
    EXPECT_EQ(map->lines.size(), c.lines);
    EXPECT_EQ(map->labels.size(), c.labels);
  }
  EXPECT_EQ(ParseSourceMap("pram-map 1\nsource a b.pasm\n")->source, "a b.pasm");
}

TEST(SourceMapFile, MapNameSitsBesideTheCodeFile) {
  EXPECT_EQ(SourceMapName("max.eje"), "max.map");
  EXPECT_EQ(SourceMapName("dir.v2/max"), "dir.v2/max.map");
  EXPECT_EQ(SourceMapName("a/b.c.eje"), "a/b.c.map");
}

TEST(SourceMap, PlacedAtTheLoadAddress) {
  SourceMap placed;
  const SourceMapFile map = Sample();
  placed.Place(100, 11, &map, "dir/max.pasm");
  ASSERT_TRUE(placed.LineAt(105));
  EXPECT_EQ(placed.LineAt(105)->line, 5);
  EXPECT_EQ(*placed.LineAt(105)->file, "dir/max.pasm");
  EXPECT_FALSE(placed.LineAt(106));  // an operand word
  EXPECT_FALSE(placed.LineAt(5));

  struct Label {
    Word address;
    const char* name;  // "" for none
    Word offset;
  };
  for (const Label& c : {Label{104, "", 0}, Label{105, "main", 0}, Label{106, "main", 1}, Label{110, "Loop", 3},
                         Label{111, "", 0}}) {
    const auto label = placed.LabelBefore(c.address);
    EXPECT_EQ(label ? std::string(label->name) : "", c.name) << c.address;
    if (label) {
      EXPECT_EQ(label->offset, c.offset) << c.address;
    }
  }
  EXPECT_EQ(placed.FindLabel("Loop"), 107u);
  EXPECT_EQ(placed.FindLabel("LOOP"), 107u);  // console lines are upper-cased
  EXPECT_EQ(placed.FindLabel("loo"), std::nullopt);
  EXPECT_EQ(placed.FindLine(5), 105u);
  EXPECT_EQ(placed.FindLine(7), 109u);  // no instruction on line 7: the next line that has one
  EXPECT_EQ(placed.FindLine(10), std::nullopt);
  EXPECT_EQ(SourceMap::ShortName("dir/max.pasm"), "max.pasm");
}

TEST(SourceMap, WordsWrittenAgainForgetTheirPlace) {
  SourceMap placed;
  const SourceMapFile map = Sample();
  placed.Place(0, 11, &map, "max.pasm");
  placed.Drop(5, 2);  // ASS over main's instruction
  EXPECT_FALSE(placed.LineAt(5));
  EXPECT_EQ(placed.FindLabel("main"), std::nullopt);
  EXPECT_EQ(placed.LineAt(7)->line, 6);
  EXPECT_FALSE(placed.LabelBefore(5));

  placed.Place(7, 4, nullptr, "");  // loaded again without a map
  EXPECT_FALSE(placed.LineAt(7));
  EXPECT_EQ(placed.FindLabel("Loop"), std::nullopt);
  EXPECT_EQ(placed.LineAt(0)->line, 3);

  placed.Place(16380, 11, &map, "max.pasm");  // words past the memory are not placed
  EXPECT_EQ(placed.LineAt(16380)->line, 3);
  EXPECT_EQ(placed.FindLabel("main"), std::nullopt);
}

}  // namespace
}  // namespace pram
