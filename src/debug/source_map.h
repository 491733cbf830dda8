// What the loaded maps say about code memory: for each instruction the
// source file and line it came from, and the labels with their addresses.
// A load places a map at its load address, replacing what earlier maps said
// about the words it loads; ASS drops what they said about the words it
// writes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "format/source_map_file.h"
#include "machine/machine.h"

namespace pram {

struct SourceLine {
  const std::string* file;  // the path the map names, as the console finds it
  int32_t line;
};

// The variables of one loaded map, with the address it was loaded at:
// scope ranges are counted from first.
struct PlacedNames {
  Word first = 0, count = 0;
  std::string file;  // the map's source, as the console finds it
  MapNames names;
};

struct LabelOffset {
  std::string_view name;
  Word offset;
};

class SourceMap {
 public:
  SourceMap() : line_(kMemoryWords, 0), file_(kMemoryWords, 0) {}

  // The words first .. first + count - 1 were loaded from a code file whose
  // map is given (none: no map beside it). source_path: the map's source as
  // the console can open it.
  void Place(Word first, Word count, const SourceMapFile* map, const std::string& source_path);
  // The words were written without a map.
  void Drop(Word first, Word count);

  bool Empty() const { return entries_ == 0 && labels_.empty(); }

  // The line of the instruction that begins at address, if a map gave one.
  std::optional<SourceLine> LineAt(Word address) const;
  // The nearest label at or below address, of the map that covers it,
  // with the distance from it.
  std::optional<LabelOffset> LabelBefore(Word address) const;
  // A label by name: the exact name first, then one that differs only in
  // the case of letters (console lines are upper-cased).
  std::optional<Word> FindLabel(std::string_view typed) const;
  // Where a map tells the instructions apart: the start of the nearest
  // instruction with a line at or below address, within the words the same
  // map covers (the caller checks whether its length reaches address).
  std::optional<Word> InstructionStartBefore(Word address) const;
  // The first instruction of the lowest line from line on (in any file).
  std::optional<Word> FindLine(int32_t line) const;

  // The files the maps named, in the order they were first placed.
  const std::vector<std::string>& Files() const { return files_; }
  // The lines of file that hold code, ascending, each with the address of
  // its first instruction.
  std::vector<std::pair<int32_t, Word>> LineStarts(const std::string& file) const;
  // The variables of the maps loaded, latest first. A load replaces those
  // of every map whose code it overwrites; ASS keeps them (the variables
  // live in data memory, and a patched instruction moves no scope).
  const std::vector<PlacedNames>& Names() const { return names_; }

  // The file's display name: its last path component.
  static std::string_view ShortName(const std::string& path);

 private:
  struct Label {
    std::string name;
    Word address;
    uint16_t file;
  };

  std::vector<int32_t> line_;   // at instruction starts; 0: no line known
  std::vector<uint16_t> file_;  // every word a map covers: index + 1 into files_; 0: none
  std::vector<std::string> files_;
  std::size_t entries_ = 0;
  std::vector<Label> labels_;  // ascending addresses
  std::vector<PlacedNames> names_;
};

// The latest map whose variables cover address (none: no map's do).
const PlacedNames* NamesAt(const SourceMap& map, Word address);
// The procedure record of a scope, if the scope is a procedure's body.
const MapProcedure* ProcedureOfScope(const MapNames& names, uint32_t scope);
// The scopes that hold offset (counted from the map's first word),
// innermost (deepest level) first, as ids.
std::vector<uint32_t> ScopesAt(const MapNames& names, Word offset);

}  // namespace pram
