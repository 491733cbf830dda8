// A program's --help text read back as the parts a manual page shows: the
// usage lines, the description, the option table and the notes after it.
// Every program writes its help in one layout:
//
//   usage: TOOL [options] FILE          (or "Usage:"; more forms indented)
//   One or more lines of description.
//
//   options:                            (a heading line, optional)
//     -x, --long VALUE   what it does, run on
//                        over indented lines
//
//   Notes, a paragraph each.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace pram::manual {

struct UsageOption {
  std::string names;        // "-o, --output FILE", "--step-limit N", "program"
  std::string description;  // its lines joined by blanks
};

struct HelpParts {
  std::vector<std::string> forms;   // "pram [--step-limit N] [--] [program]"
  std::vector<std::string> description;  // the paragraphs before the options, lines joined
  std::vector<UsageOption> options;
  std::vector<std::string> notes;   // each paragraph after the options, lines kept
};

HelpParts ParseHelp(std::string_view help);

// The option names of a names column: "-o, --output FILE" gives -o and
// --output; "--model EREW|CREW|COMMON" gives --model; "program" nothing.
std::vector<std::string> OptionNames(std::string_view names);

}  // namespace pram::manual
