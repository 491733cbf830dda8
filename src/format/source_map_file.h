// The text of a source map, NAME.map beside NAME.eje: which source file the
// code came from, the source line of every instruction and the address of
// every label, addresses counted from the code file's first word. Written
// by the assemblers, read by the console when it loads the code file.
//
//   pram-map 1
//   source sum.pasm
//   code 212 9f3a0c11
//   line 0 12
//   label main 40
//
// One record a line: the heading, then "source" and the file's path
// (relative to the map's folder; the rest of the line, blanks included),
// "code" with the length and checksum of the code it was written for,
// "line" with an instruction's address and its source line, "label" with a
// name and its address. Blank lines and lines from "#" on are skipped.
//
// Version 2 adds the program's variables (docs/source-map.md): their types,
// the scopes (code ranges with a static level), one record a variable and
// one an integer or boolean constant.
//
//   type 0 1 integer
//   type 1 32 array 0 31 0
//   scope 0 0 0 212 control
//   var c 0 35 1
//   const n 0 32
//
// and what tells a run-time failure in the source's terms: the procedures'
// scopes with their names and frames, and what each instruction that can
// fail works on (the text is the rest of the line).
//
//   proc 1 rank 2 1 function
//   access 58 index 1 x[i - d]
//
// A map without variables is written as version 1, so the assembler's maps
// stay as they were; both versions are read.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pram {

// A type of the program's variables. Types refer only to types before them.
struct MapType {
  enum Kind : uint8_t { Integer, Boolean, Array, Record, Set } kind = Integer;
  uint32_t size = 1;             // words
  int32_t low = 0, high = 0;     // array index bounds; set range
  uint32_t element = 0;          // arrays: the element's type
  struct Field {
    std::string name;
    uint32_t offset;
    uint32_t type;
  };
  std::vector<Field> fields;  // records
};

// A code range in which names are declared, with the static level of its
// frame; elemental: the frame lies on each elemental processor's stack.
struct MapScope {
  int32_t level = 0;
  uint32_t from = 0, to = 0;  // addresses from..to-1, counted from the code file's first word
  bool elemental = false;
};

// A variable: displacement from the B of its scope's frame (the globals
// are the program's scope, whose B is 0).
struct MapVariable {
  std::string name;
  uint32_t scope = 0;
  int32_t displacement = 0;
  uint32_t type = 0;
  bool by_reference = false;  // a var parameter: the word holds the address
  bool forall_index = false;
};

// An integer or boolean constant, for the debugger's index expressions
// (x[n - 1] with const n): its scope and value.
struct MapConstant {
  std::string name;
  uint32_t scope = 0;
  int32_t value = 0;
  bool boolean = false;
};

// A scope that is a procedure's or a function's body (the program's is
// named "main"): its name and the words its frame holds, for the reports
// that name the function a failure happened in.
struct MapProcedure {
  uint32_t scope = 0;
  std::string name;
  uint32_t parameter_words = 0;  // below the frame (a function's result below them)
  uint32_t local_words = 0;      // from B + 3
  bool function = false;
};

// What an instruction that can fail at run time works on, in the source's
// terms: the text of the designator an INDEX selects, of a set element, of
// a forall's range, of a division, of a read's or an assignment's variable.
struct MapAccess {
  enum Kind : uint8_t { Index, Element, Width, Divide, Forall, Read, Assign } kind = Index;
  uint32_t address = 0;  // the instruction's, counted from the code file's first word
  // Index: the length of the array's part of text ("x" of "x[i - d]");
  // Divide: where the divisor begins.
  uint32_t split = 0;
  std::string text;  // "x[i - d]", "k", "i := lo to hi", "a div (b - c)", "a[k]"
};

struct MapNames {
  std::vector<MapType> types;
  std::vector<MapScope> scopes;
  std::vector<MapVariable> variables;
  std::vector<MapConstant> constants;
  std::vector<MapProcedure> procedures;
  std::vector<MapAccess> accesses;  // ascending addresses
  bool Empty() const { return variables.empty(); }  // then the map is written as version 1
};

// The code a map was written for: its length in words and the CRC-32 of
// the words, each as four bytes, lowest first. A loader compares it with
// the code it loaded, so that a map left beside other code is not believed.
struct CodeStamp {
  uint32_t length = 0;
  uint32_t checksum = 0;
  bool operator==(const CodeStamp&) const = default;
};
CodeStamp StampOfCode(const std::vector<uint32_t>& words);

struct SourceMapFile {
  std::string source;
  std::optional<CodeStamp> code;  // none in maps written before it was recorded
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
  MapNames names;  // version 2
};

std::string SourceMapText(const SourceMapFile& map);

// Nothing when the text is not a source map; a record it does not know is
// skipped, so later versions may add records. A variable, type or scope
// record that does not fit the ones before it (an unknown type, sizes that
// disagree) is skipped too, so what is read is always consistent.
std::optional<SourceMapFile> ParseSourceMap(std::string_view text);

// The map's name for a code file's name: its extension (if any) replaced by
// ".map".
std::string SourceMapName(std::string_view code_file);

// Where a new map waits while its code is renamed into place: ".NAME.new"
// beside the map NAME (the path with its links followed). A reader that
// finds the map written for other code looks there.
std::string SourceMapStageName(const std::string& map_path);

}  // namespace pram
