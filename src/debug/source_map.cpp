/*
 * Keeps, for each code address, the source line of the instruction that starts there and the file
 * its code came from, and answers lookups from address to source and back. Place first clears its
 * range through Drop, then writes the new map. In line_ and file_ a 0 means none, and file_ counts
 * from 1 into files_. Labels stay sorted by address, which the search in LabelBefore needs. The
 * free functions at the end find the names, procedures and scopes placed with the code.
 */
#include "debug/source_map.h"

#include <algorithm>

#include "tools/text.h"

namespace pram {

void SourceMap::Drop(Word first, Word count) {
  for (Word j = 0; j < count && Machine::InCode(first + j); ++j) {
    const Word a = first + j;
    if (file_[a] != 0) --entries_;
    line_[a] = 0;
    file_[a] = 0;
  }
  const uint64_t end = uint64_t{first} + count;
  std::erase_if(labels_, [&](const Label& l) { return l.address >= first && l.address < end; });
}

void SourceMap::Place(Word first, Word count, const SourceMapFile* map, const std::string& source_path) {
  Drop(first, count);
  const uint64_t end = uint64_t{first} + count;
  // Names go as a whole on any overlap: those for 100 to 149 are dropped by a placement at 149 and
  // kept by one at 150.
  std::erase_if(names_, [&](const PlacedNames& n) { return n.first < end && first < uint64_t{n.first} + n.count; });
  if (map == nullptr) return;
  if (!map->names.Empty()) names_.insert(names_.begin(), PlacedNames{first, count, source_path, map->names});
  auto file = std::find(files_.begin(), files_.end(), source_path);
  if (file == files_.end()) {
    if (files_.size() == UINT16_MAX) return;  // a map more than that many files ever gave is left out
    files_.push_back(source_path);
    file = files_.end() - 1;
  }
  const auto index = static_cast<uint16_t>(file - files_.begin() + 1);
  // Each word gets the file, not just the line starts, so that LabelBefore and
  // InstructionStartBefore also work from inside an instruction.
  for (Word j = 0; j < count && Machine::InCode(first + j); ++j) {
    file_[first + j] = index;
    ++entries_;
  }
  for (const SourceMapFile::Line& entry : map->lines) {
    if (entry.address >= count || entry.line <= 0) continue;
    const Word a = first + entry.address;
    if (Machine::InCode(a)) line_[a] = entry.line;
  }
  for (const SourceMapFile::Label& label : map->labels) {
    if (label.address >= count) continue;
    const Word a = first + label.address;
    if (Machine::InCode(a)) labels_.push_back({label.name, a, index});
  }
  std::stable_sort(labels_.begin(), labels_.end(), [](const Label& x, const Label& y) { return x.address < y.address; });
}

std::optional<SourceLine> SourceMap::LineAt(Word address) const {
  // Only an address that has a line of its own matches. The file pointer leads into files_, which
  // may move when Place adds a file.
  if (!Machine::InCode(address) || line_[address] == 0) return std::nullopt;
  return SourceLine{&files_[file_[address] - 1u], line_[address]};
}

std::optional<LabelOffset> SourceMap::LabelBefore(Word address) const {
  if (!Machine::InCode(address) || file_[address] == 0) return std::nullopt;
  auto after = std::upper_bound(labels_.begin(), labels_.end(), address,
                                [](Word a, const Label& l) { return a < l.address; });
  // Labels of other files are stepped over. With labels at 100 and 120 in one file, address 125
  // gives the second with offset 5.
  while (after != labels_.begin()) {
    const Label& label = *--after;
    if (label.file == file_[address]) return LabelOffset{label.name, address - label.address};
  }
  return std::nullopt;
}

std::optional<Word> SourceMap::FindLabel(std::string_view typed) const {
  // An exact spelling anywhere wins over a match without case, so labels that differ only in case
  // can both be found.
  for (const Label& l : labels_) {
    if (l.name == typed) return l.address;
  }
  const std::string upper = UpperCase(typed);
  for (const Label& l : labels_) {
    if (UpperCase(l.name) == upper) return l.address;
  }
  return std::nullopt;
}

std::optional<Word> SourceMap::InstructionStartBefore(Word address) const {
  if (!Machine::InCode(address) || file_[address] == 0) return std::nullopt;
  // Comparing before the decrement lets the address itself be tried first and 0 last, without the
  // unsigned index wrapping.
  for (Word a = address + 1; a-- > 0;) {
    if (file_[a] != file_[address]) return std::nullopt;
    if (line_[a] != 0) return a;
  }
  return std::nullopt;
}

std::optional<Word> SourceMap::FindLine(int32_t line) const {
  std::optional<Word> best;
  for (Word a = 0; a < kMemoryWords; ++a) {
    // Takes the nearest line at or after the wanted one, in whatever file: with code on 10, 12 and
    // 15, asking for 11 gives 12. The strict comparison below keeps the lowest address of that
    // line.
    if (line_[a] < line) continue;
    if (!best || line_[a] < line_[*best]) best = a;
  }
  return best;
}

std::vector<std::pair<int32_t, Word>> SourceMap::LineStarts(const std::string& file) const {
  const auto found = std::find(files_.begin(), files_.end(), file);
  if (found == files_.end()) return {};
  const auto index = static_cast<uint16_t>(found - files_.begin() + 1);
  std::vector<std::pair<int32_t, Word>> starts;
  for (Word a = 0; a < kMemoryWords; ++a) {
    if (file_[a] == index && line_[a] != 0) starts.emplace_back(line_[a], a);
  }
  // Lowest line first; of a line's instructions the lowest address.
  std::sort(starts.begin(), starts.end());
  starts.erase(std::unique(starts.begin(), starts.end(), [](const auto& x, const auto& y) { return x.first == y.first; }),
               starts.end());
  return starts;
}

std::string_view SourceMap::ShortName(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string_view(path) : std::string_view(path).substr(slash + 1);
}

const PlacedNames* NamesAt(const SourceMap& map, Word address) {
  for (const PlacedNames& placed : map.Names()) {
    if (address >= placed.first && address - placed.first < placed.count) return &placed;
  }
  return nullptr;
}

const MapProcedure* ProcedureOfScope(const MapNames& names, uint32_t scope) {
  for (const MapProcedure& p : names.procedures) {
    if (p.scope == scope) return &p;
  }
  return nullptr;
}

std::vector<uint32_t> ScopesAt(const MapNames& names, Word offset) {
  std::vector<uint32_t> ids;
  for (uint32_t id = 0; id < names.scopes.size(); ++id) {
    const MapScope& s = names.scopes[id];
    // The end is exclusive. The sort below puts the highest level first, and equal levels keep the
    // order of their ids.
    if (s.from <= offset && offset < s.to) ids.push_back(id);
  }
  std::stable_sort(ids.begin(), ids.end(),
                   [&](uint32_t a, uint32_t b) { return names.scopes[a].level > names.scopes[b].level; });
  return ids;
}

}  // namespace pram
