// The text of a source map, NAME.map beside NAME.eje: which source file the
// code came from, the source line of every instruction and the address of
// every label, addresses counted from the code file's first word. Written
// by the assemblers, read by the console when it loads the code file.
//
//   pram-map 1
//   source sum.pasm
//   line 0 12
//   label main 40
//
// One record a line: the heading, then "source" and the file's path
// (relative to the map's folder; the rest of the line, blanks included),
// "line" with an instruction's address and its source line, "label" with a
// name and its address. Blank lines and lines from "#" on are skipped.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pram {

struct SourceMapFile {
  std::string source;
  struct Line {
    uint32_t address;
    int32_t line;
  };
  struct Label {
    std::string name;
    uint32_t address;
  };
  std::vector<Line> lines;
  std::vector<Label> labels;
};

std::string SourceMapText(const SourceMapFile& map);

// Nothing when the text is not a source map; a record it does not know is
// skipped, so later versions may add records.
std::optional<SourceMapFile> ParseSourceMap(std::string_view text);

// The map's name for a code file's name: its extension (if any) replaced by
// ".map".
std::string SourceMapName(std::string_view code_file);

}  // namespace pram
