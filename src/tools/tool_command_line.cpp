// The shared command line of the two source translators.
#include "tools/tool_command_line.h"

#include <cstdio>
#include <ostream>

#include "asm/source_map_of.h"
#include "format/code_text.h"
#include "platform/host_files.h"
#include "platform/version.h"

namespace pram {

std::optional<ToolCommandLine> ParseToolCommandLine(std::string_view tool, std::string_view usage,
                                                    const std::vector<std::string>& arguments,
                                                    std::ostream& out, std::ostream& err,
                                                    int& status, std::string_view extension) {
  std::optional<std::string> input;
  std::optional<std::string> output;
  bool list = false;
  bool options = true;  // until "--": what follows it is a file name, even "-x"
  auto usage_error = [&](const std::string& message) {
    err << tool << ": error: " << message << "\n" << usage;
    status = 2;
    return std::nullopt;
  };
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (options && argument == "--") {
      options = false;
    } else if (options && argument.size() > 1 && argument.front() == '-') {
      if (argument == "-h" || argument == "--help") {
        out << usage;
        status = 0;
        return std::nullopt;
      }
      if (argument == "--version") {
        out << VersionLine(tool);
        status = 0;
        return std::nullopt;
      }
      if (argument == "-l" || argument == "--list") {
        list = true;
      } else if (argument == "-o" || argument == "--output") {
        if (i + 1 >= arguments.size()) return usage_error(argument + " needs a file name");
        output = arguments[++i];
      } else {
        return usage_error("unknown option '" + argument + "'");
      }
    } else if (input) {
      return usage_error("one source file at a time");
    } else {
      input = argument;
    }
  }
  if (!input) return usage_error("no source file");
  if (!extension.empty()) {
    const std::size_t slash = input->rfind('/');
    const std::size_t point = input->rfind('.');
    if (point == std::string::npos || (slash != std::string::npos && point < slash)) *input += extension;
  }
  if (!output) output = DefaultOutputName(*input);
  // No output may be the source, by name or by a link to it (nor the map
  // written beside the code, which is a file of its own).
  if (*output == *input || SameFile(*output, *input)) return usage_error("the output would overwrite the source");
  const std::string map = SourceMapName(*output);
  if (!WritesInPlace(*output) && (map == *input || SameFile(map, *input))) {
    return usage_error("the map '" + map + "' would overwrite the source");
  }
  return ToolCommandLine{*input, *output, list};
}

namespace {

// A write cut off after its map went to the stage leaves it there: when it
// fits the code beside it (the code was renamed too), it goes where it
// belongs; otherwise it is dropped (the code and map beside it are the old
// pair). Either way the stage is free for the next write, which would
// otherwise replace the only map that fits.
void SettleStage(const std::string& code_path, const std::string& map_path, const std::string& stage) {
  std::string stage_text;
  if (ReadWholeFile(stage, stage_text) != ReadStatus::Ok) return;
  const auto staged = ParseSourceMap(stage_text);
  std::string code_bytes;
  if (staged && staged->code && ReadWholeFile(code_path, code_bytes) == ReadStatus::Ok &&
      StampOfCode(ReadCodeWords(code_bytes).words) == *staged->code) {
    std::rename(stage.c_str(), FollowLinks(map_path).c_str());
  } else {
    std::remove(stage.c_str());
  }
}

}  // namespace

bool WriteCodeAndMap(std::string_view tool, const ToolCommandLine& command,
                     const std::vector<Word>& code, SourceMapFile map, std::ostream& err) {
  const int32_t last = static_cast<int32_t>(code.size()) - 1;
  const std::string code_text = CodeFileText(code, 0, last);
  std::string why;
  // A device or a FIFO (-o /dev/null) takes the code alone: there is no
  // folder beside it to hold a map.
  if (WritesInPlace(command.output)) {
    if (ReplaceFile(command.output, code_text, &why)) return true;
    err << tool << ": error: cannot write '" << command.output << "': " << why << "\n";
    return false;
  }
  // The map beside the code: where each instruction and label came from,
  // and which code it was written for.
  map.source = SourcePathForMap(command.input, command.output);
  map.code = StampOfCode(code);
  const std::string map_name = SourceMapName(command.output);
  const std::string map_text = SourceMapText(map);
  // The two are replaced together, so a failed write never leaves new code
  // beside the old code's map (or the other way round); and so that a kill
  // between the renames leaves a pair the loader can tell apart, the map
  // waits in its stage while the code is renamed.
  const std::string stage = SourceMapStageName(FollowLinks(map_name));
  const FolderLock one_writer_at_a_time(stage);
  SettleStage(command.output, map_name, stage);
  std::size_t failed = 0;
  if (ReplaceStagedFiles({{command.output, code_text, ""}, {map_name, map_text, stage}}, &failed, &why)) {
    return true;
  }
  err << tool << ": error: cannot write '" << (failed == 0 ? command.output : map_name) << "': " << why << "\n";
  return false;
}

std::string DefaultOutputName(std::string_view input_name) {
  const std::size_t slash = input_name.rfind('/');
  const std::size_t base = slash == std::string_view::npos ? 0 : slash + 1;
  const std::size_t point = input_name.rfind('.');
  std::string name(input_name);
  // A point counts as an extension only after the first character of the base name.
  // "dir/prog.pasm" has base 4 and point 8 and becomes "dir/prog.eje", while "a.b/prog" (point 1,
  // base 4) and ".pasm" (point 0, base 0) keep their full names and gain ".eje".
  if (point != std::string_view::npos && point > base) name.resize(point);
  return name + ".eje";
}

}  // namespace pram
