// pram's command line: an optional program to load at start, and the
// options a script or a grader needs.
//
//   pram [--step-limit N] [--history-mb N] [--no-pager] [--utf8] [--] [program]
//   pram --dap [--step-limit N] [--history-mb N]
//   pram --help | --version
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pram {

struct CommandLine {
  enum class Action { Run, Help, Version, Error, Adapter };
  Action action = Action::Run;
  std::optional<std::string> program;  // the first argument that is no option
  uint64_t step_limit = UINT64_MAX;    // steps each run may take
  uint64_t history_mb = 256;           // MiB the history of the runs may hold (0: none)
  bool history_given = false;          // --history-mb was given (else the default fits the memory)
  bool utf8 = false;                   // --utf8: output in UTF-8, not code page 437
  bool no_pager = false;               // --no-pager: no pause after a page
  std::string error;                   // for Action::Error
};

CommandLine ParseCommandLine(const std::vector<std::string>& arguments);

// What --help writes and --version writes, lines ended by "\n".
std::string_view UsageText();
// The options --help does not show, in its layout (for the manual page).
std::string_view AddedOptionsText();
std::string VersionText();

}  // namespace pram
