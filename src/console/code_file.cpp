// Reading and writing code files.
#include "console/code_file.h"

#include <algorithm>

#include "console/commands.h"
#include "format/source_map_file.h"
#include "format/code_text.h"
#include "platform/host_files.h"
#include "tools/text.h"

namespace pram {

std::string WithDefaultExtension(std::string_view name) {
  std::string result(name);
  if (result.find('.') == std::string::npos) result += ".eje";
  return result;
}

std::string HostName(std::string_view typed) { return WithDefaultExtension(TrimBlanks(typed)); }

void WriteReadError(Session& session, std::string_view name) {
  session.terminal.Write("Error reading file ");
  session.terminal.Write(name);
  WriteLine(session, ". ");
}

void WriteRefusedFile(Session& session, std::string_view name, ReadStatus status) {
  session.terminal.Write("Error. File ");
  session.terminal.Write(name);
  WriteLine(session, status == ReadStatus::TooLarge
                         ? " is larger than " + std::string(kReadLimitText) + ", the limit."
                         : std::string(" is not a regular file."));
}

namespace {

std::optional<SourceMapFile> ReadSourceMap(const std::string& path) {
  std::string text;
  if (ReadWholeFile(path, text) != ReadStatus::Ok) return std::nullopt;
  return ParseSourceMap(text);
}

// The map beside the code file (NAME.map for NAME.eje) tells the debugger
// where the loaded words came from; without one, what earlier maps said
// about these words is forgotten. The map's source path is taken from the
// map's folder. A map that names other code than the words loaded is not
// believed: the one waiting in its stage is taken when that one fits (a
// compile was cut off between renaming the code and the map), otherwise
// the words go without names, and the user is told.
void PlaceSourceMap(Session& session, Word address, Word count, const std::string& host_path,
                    std::string_view name, const CodeStamp& loaded) {
  const auto found = FindHostFile(SourceMapName(host_path));
  const std::string map_name = found.value_or(SourceMapName(host_path));
  std::optional<SourceMapFile> map = ReadSourceMap(SourceMapStageName(FollowLinks(map_name)));
  if (!map || map->code != loaded) {
    map = found ? ReadSourceMap(*found) : std::nullopt;
    if (map && map->code && *map->code != loaded) {
      map.reset();
      // Named as the code file is shown (as typed at start-up, upper-cased after LOAD).
      session.terminal.Write(SourceMapName(TrimBlanks(name)));
      WriteLine(session, " was written for other code; names are off: compile again");
    }
  }
  std::string source;
  if (map) {
    source = map->source;
    const std::size_t slash = map_name.find_last_of('/');
    if (!source.empty() && source.front() != '/' && slash != std::string::npos) {
      source = map_name.substr(0, slash + 1) + source;
    }
  }
  session.debugger.source_map.Place(address, count, map ? &*map : nullptr, source);
}

}  // namespace

std::string HostPathFor(const std::string& name) { return FindHostFile(name).value_or(name); }

bool LoadCodeFile(Session& session, Word address, std::string_view name,
                  const std::optional<std::string>& host_path, bool* refused) {
  std::string bytes;
  const ReadStatus status = host_path ? ReadWholeFile(*host_path, bytes) : ReadStatus::CannotOpen;
  switch (status) {
    case ReadStatus::Ok: break;
    case ReadStatus::CannotOpen:
      WriteLine(session, "Error. File not Found. ");
      return false;
    case ReadStatus::ReadError:
      WriteReadError(session, name);
      return false;
    case ReadStatus::NotAFile:
    case ReadStatus::TooLarge:
      WriteRefusedFile(session, name, status);
      if (refused != nullptr) *refused = true;
      return false;
  }
  Word stored = 0;
  CodeStamp stamp;
  const bool loaded = LoadCodeText(session, address, name, bytes, &stored, &stamp);
  PlaceSourceMap(session, address, stored, *host_path, name, stamp);
  return loaded;
}

bool LoadCodeText(Session& session, Word address, std::string_view name, std::string_view bytes,
                  Word* stored, CodeStamp* stamp) {
  const CodeWords read = ReadCodeWords(bytes);
  if (stamp != nullptr) *stamp = StampOfCode(read.words);
  Machine& m = session.machine;
  int64_t i = Signed(address);
  for (const Word word : read.words) {
    // Words past the end of code memory cannot be stored; such a load
    // fails with the overflow message in any case.
    if (i >= 0 && i < kMemoryWords) m.WriteCode(static_cast<Word>(i), word);
    ++i;
  }
  if (stored != nullptr) {
    *stored = static_cast<Word>(std::max<int64_t>(0, std::min<int64_t>(i, kMemoryWords) - Signed(address)));
  }
  if (!read.complete) {
    WriteReadError(session, name);
    return false;
  }
  if (i > kHighestP) {
    WriteLine(session, "Error. Program Code Overflow Memory.");
    return false;
  }
  return true;
}

}  // namespace pram
