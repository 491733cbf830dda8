// The command line that pram-asm and pramc share,
//   TOOL [-l] [-o OUTPUT.eje] [--] SOURCE
// and the files they write.
#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "format/source_map_file.h"
#include "machine/machine.h"

namespace pram {

struct ToolCommandLine {
  std::string input;
  std::string output;  // the input's name with .eje unless -o names one
  bool list = false;   // -l
};

// The options of arguments (without the program name). Nothing when the
// tool is to stop at once with status: 0 after -h (the usage went to out)
// or --version ("TOOL VERSION" went to out),
// 2 after a usage error ("TOOL: error: ..." and the usage went to err).
// extension: given, a source named without a point in its last component
// gets it (".pal": pramc listrank compiles listrank.pal).
std::optional<ToolCommandLine> ParseToolCommandLine(std::string_view tool, std::string_view usage,
                                                    const std::vector<std::string>& arguments,
                                                    std::ostream& out, std::ostream& err,
                                                    int& status, std::string_view extension = "");

// Writes the code file and the map beside it (its source named relative to
// it), each whole or not at all. On a failure "TOOL: error: cannot write
// 'NAME'" goes to err and the result is false.
bool WriteCodeAndMap(std::string_view tool, const ToolCommandLine& command,
                     const std::vector<Word>& code, SourceMapFile map, std::ostream& err);

// file.pasm -> file.eje; a name without an extension gets ".eje".
std::string DefaultOutputName(std::string_view input_name);

}  // namespace pram
