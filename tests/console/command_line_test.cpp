// pram's command line: the program, --step-limit, --help, --version, and
// errors for what it does not know.
#include <gtest/gtest.h>

#include "console/command_line.h"

namespace pram {
namespace {

using Action = CommandLine::Action;

// Each row of the table is parsed on its own and checked by action first; error texts and the pipe
// options, which have no column in the table, are checked after the loop.
TEST(CommandLine, Forms) {
  struct Case {
    std::vector<std::string> arguments;
    Action action;
    const char* program;  // "" for none
    // UINT64_MAX is what a run gets when no --step-limit is given.
    uint64_t step_limit;
  };
  // The row with 99999999999999999999 exceeds 18446744073709551615, the most a uint64_t holds, so
  // it must end in Error and not in a wrapped limit.
  const Case cases[] = {
      {{}, Action::Run, "", UINT64_MAX},
      {{"sum"}, Action::Run, "sum", UINT64_MAX},
      {{"sum", "ignored"}, Action::Run, "sum", UINT64_MAX},
      {{"--step-limit", "1000", "sum"}, Action::Run, "sum", 1000},
      {{"sum", "--step-limit=1"}, Action::Run, "sum", 1},
      {{"--", "-odd"}, Action::Run, "-odd", UINT64_MAX},
      {{"-"}, Action::Run, "-", UINT64_MAX},
      {{"sum", "--help"}, Action::Help, "", UINT64_MAX},
      {{"-h"}, Action::Help, "", UINT64_MAX},
      {{"--version", "sum"}, Action::Version, "", UINT64_MAX},
      {{"--step-limit"}, Action::Error, "", UINT64_MAX},
      {{"--step-limit", "-5"}, Action::Error, "", UINT64_MAX},
      {{"sum", "--step-limit=0"}, Action::Error, "", UINT64_MAX},  // no run could take a step
      {{"--step-limit", "12x"}, Action::Error, "", UINT64_MAX},
      {{"--step-limit", "99999999999999999999"}, Action::Error, "", UINT64_MAX},
      {{"--bogus", "sum"}, Action::Error, "", UINT64_MAX},
  };
  for (const Case& c : cases) {
    std::string shown;
    for (const std::string& a : c.arguments) shown += a + " ";
    SCOPED_TRACE(shown);
    const CommandLine line = ParseCommandLine(c.arguments);
    EXPECT_EQ(line.action, c.action);
    // Program and limit are compared for Run alone, so the "--version sum" row can list ""
    // although a program was named.
    if (c.action != Action::Run) continue;
    // value_or turns an absent program into "", so this check cannot tell it from an empty name.
    EXPECT_EQ(line.program.value_or(""), c.program);
    EXPECT_EQ(line.step_limit, c.step_limit);
  }
  EXPECT_EQ(ParseCommandLine({"--bogus"}).error, "unknown option '--bogus'");
  // the options for pipes, in any order with the program
  const CommandLine piped = ParseCommandLine({"--utf8", "sum", "--no-pager"});
  EXPECT_EQ(piped.action, Action::Run);
  EXPECT_EQ(piped.program.value_or(""), "sum");
  EXPECT_TRUE(piped.utf8);
  EXPECT_TRUE(piped.no_pager);
  // Without their options both flags must stay false.
  EXPECT_FALSE(ParseCommandLine({"sum"}).utf8);
  EXPECT_FALSE(ParseCommandLine({"sum"}).no_pager);
  // The table has zero in the "=0" form; this takes it as a separate argument.
  EXPECT_EQ(ParseCommandLine({"--step-limit", "0"}).error, "--step-limit needs a positive number of steps, not '0'");
}

}  // namespace
}  // namespace pram
