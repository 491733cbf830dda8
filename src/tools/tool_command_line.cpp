// The shared command line of the two source translators.
#include "tools/tool_command_line.h"

#include <ostream>

#include "asm/source_map_of.h"
#include "format/code_text.h"
#include "platform/host_files.h"
#include "platform/version.h"

namespace pram {

// Both translators run these steps. The arguments become a ToolCommandLine, and its input and
// output names then steer the writing of the code file and its map. Parsing goes left to right and
// stops at the first help, version or faulty argument, so a later one has no effect. An empty
// result goes with a status set here, while a successful parse leaves status untouched.
// DefaultOutputName supplies the output only once the source name is known.
std::optional<ToolCommandLine> ParseToolCommandLine(std::string_view tool, std::string_view usage,
                                                    const std::vector<std::string>& arguments,
                                                    std::ostream& out, std::ostream& err,
                                                    int& status) {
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
    // Only the first "--" ends the options; a second one is taken as a file name. A lone "-" also
    // counts as a file name, because an option needs more than one character.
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
        // Stepping i past the value keeps the loop from reading it as an option or as the source,
        // so a value starting with "-" is accepted. When -o is repeated, the last one wins.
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
  if (!output) output = DefaultOutputName(*input);
  // This also catches a source already named p.eje and given without -o, since its default output
  // is p.eje again.
  if (*output == *input) return usage_error("the output would overwrite the source");
  return ToolCommandLine{*input, *output, list};
}

bool WriteCodeAndMap(std::string_view tool, const ToolCommandLine& command,
                     const std::vector<Word>& code, SourceMapFile map, std::ostream& err) {
  // The range given to CodeFileText includes its last address: 10 words give 0 to 9, and empty
  // code gives a last of -1.
  const int32_t last = static_cast<int32_t>(code.size()) - 1;
  const std::string code_text = CodeFileText(code, 0, last);
  // The map beside the code: where each instruction and label came from.
  map.source = SourcePathForMap(command.input, command.output);
  const std::string map_name = SourceMapName(command.output);
  // The text is made after map.source is set, or the written map would lack the path to its
  // source. The map was passed by value, so the caller's copy keeps its old source.
  const std::string map_text = SourceMapText(map);
  // The two are replaced together, so a failed write never leaves new code
  // beside the old code's map (or the other way round).
  std::size_t failed = 0;
  // failed is an index into this list, so the order matters to the message below: 0 is the code
  // file, anything else the map.
  if (ReplaceFiles({{command.output, code_text}, {map_name, map_text}}, &failed)) return true;
  err << tool << ": error: cannot write '" << (failed == 0 ? command.output : map_name) << "'\n";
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
