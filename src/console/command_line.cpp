/*
 * Turns the words of a program start into one CommandLine value, and supplies the usage, option
 * and version texts. ParseCommandLine reads the arguments once from left to right; it prints
 * nothing and stops nothing itself, so its caller has to act on the action, error text and
 * settings it returns. Options with a count pass through ParseCount and a range check, and the
 * first mistake ends the parse with Action::Error.
 */
#include "console/command_line.h"

#include <charconv>

#include "format/number_syntax.h"
#include "platform/version.h"

namespace pram {

namespace {

std::optional<uint64_t> ParseCount(std::string_view text) { return ParseDecimal<uint64_t>(text); }

// The most the history may be given: 1 TiB, beyond what a host has.
constexpr uint64_t kMostHistoryMb = uint64_t{1} << 20;

}  // namespace

std::string_view UsageText() {
  return "Usage: pram [--step-limit N] [--] [program]\n"
         "       pram --help | --version\n"
         "\n"
         "A console simulator of a Parallel Random Access Machine: one control\n"
         "processor and 32 elemental processors over one shared memory.\n"
         "\n"
         "  program           a code file to load at address 0 (\".eje\" is added\n"
         "                    when the name has no point), with its map NAME.map\n"
         "  --step-limit N    stop every run (GO, UNTIL, MAKE) after N steps of that\n"
         "                    run, as Ctrl-C does, so a script cannot hang\n"
         "  --help            show this help and leave\n"
         "  --version         show the version and leave\n"
         "\n"
         "At the prompt, HELP lists every command.\n";
}

// Options added after --help's text was first written: --help keeps its
// bytes, the manual page lists these beside it and HELP BACK tells this one.
std::string_view AddedOptionsText() {
  return "  --history-mb N    memory for going back (BACK, HISTORY), in MiB; 256 at\n"
         "                    start, or a quarter of the memory pram may use when\n"
         "                    that is less; 0 turns the history off\n"
         "  --dap             serve an editor's debugger: the Debug Adapter Protocol on\n"
         "                    standard input and output (the program comes with the\n"
         "                    launch request)\n"
         "  --no-pager        no pause (Press <ESC> ...) after each page of a long\n"
         "                    display, so a script's next line stays a command\n"
         "  --utf8            write the code page's characters in UTF-8, on a pipe\n"
         "                    or a file too (for logs and grep)\n";
}

std::string VersionText() { return VersionLine("pram"); }

// An option given twice keeps its later value, while the program keeps the first name given.
CommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
  CommandLine line;
  // Settings read before the mistake stay in the returned copy, so a caller must look at the
  // action before it uses them.
  auto fail = [&line](std::string message) {
    line.action = CommandLine::Action::Error;
    line.error = std::move(message);
    return line;
  };
  // Once "--" clears this flag, every further argument counts as a program name: "-- --help" sets
  // the program to "--help".
  bool options = true;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (options && argument == "--") {
      options = false;
    } else if (options && (argument == "--help" || argument == "-h")) {
      // Leaves at once, so a wrong option after --help goes unseen, while one before it has
      // already ended the parse.
      line.action = CommandLine::Action::Help;
      return line;
    } else if (options && argument == "--version") {
      line.action = CommandLine::Action::Version;
      return line;
    } else if (options && argument == "--utf8") {
      line.utf8 = true;
    } else if (options && argument == "--no-pager") {
      line.no_pager = true;
    } else if (options && argument == "--dap") {
      // Parsing goes on, so limits on either side of --dap count; a later --help, --version or
      // mistake replaces this action.
      line.action = CommandLine::Action::Adapter;
    } else if (options && (argument == "--step-limit" || argument.starts_with("--step-limit=") ||
                           argument == "--history-mb" || argument.starts_with("--history-mb="))) {
      const bool limit = argument.starts_with("--step-limit");
      const std::string option = limit ? "--step-limit" : "--history-mb";
      const std::string what = limit ? " needs a positive number of steps" : " needs a number of MiB";
      std::string value;
      if (argument == option) {
        if (i + 1 >= arguments.size()) return fail(option + what);
        // Stepping i here keeps the value from being read again as an option or a program name.
        value = arguments[++i];
      } else {
        // In "--history-mb=512" the '=' is at index 12, so the value is "512", from index 13 on.
        value = argument.substr(argument.find('=') + 1);
      }
      // A step limit of 0 would stop every run before its first step.
      const auto count = ParseCount(value);
      // For the history 0 is accepted, and so is 1048576; 1048577 is refused.
      if (!count || (limit && *count == 0) || (!limit && *count > kMostHistoryMb)) {
        return fail(option + what + ", not '" + value + "'");
      }
      (limit ? line.step_limit : line.history_mb) = *count;
      if (!limit) line.history_given = true;
    } else if (options && argument.size() > 1 && argument.front() == '-') {
      // The size test lets a lone "-" through as a program name.
      return fail("unknown option '" + argument + "'");
    } else if (!line.program) {
      line.program = argument;
    }
    // Further program names are ignored, as they always were.
  }
  return line;
}

}  // namespace pram
