// The command interpreter: the prompt, the line reader shared by every
// value request, and the table of commands.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "console/session.h"

namespace pram {

struct Arguments;
using CommandOperation = void (*)(Session&, const Arguments&);

// One row of the command table. Rows are compared in the table's order; a
// line that begins with the keyword chooses the row.
// An edit ends the history of the runs before it: Machine, when it changed
// the machine; Input, always (READINT reads new input).
enum class Edits : uint8_t { None, Machine, Input };

struct Command {
  std::string_view keyword;
  std::size_t column;  // where the argument text begins, from 1 (0: no arguments)
  CommandOperation run;
  std::string_view syntax;   // the form a syntax message shows ("" when it writes none)
  std::string_view summary;  // one line for HELP's list
  std::string_view details;  // HELP word: the forms and what they do, lines ended by \n
  Edits edits = Edits::None;  // what the command may change, for the history of the runs
  // HELP's list keeps the commands it first listed, so its bytes stay; the
  // commands added since are told by HELP word and in the manual page.
  bool listed = true;
};

// The rows in the order of comparison.
std::span<const Command> CommandTable();

// HELP's entry for a line that is a number (keyword "<number>", no operation).
const Command& BareNumberHelp();

// The four lines written for a line that chooses no command.
std::span<const std::string_view> CommandListLines();

// The argument text of a command: from the command's column to the end of
// the line, upper-cased (what commands read) and as typed (what host file
// names are looked up with; same length, same columns).
struct Arguments {
  std::string_view text;
  std::string_view typed;
  const Command* command = nullptr;  // the row that chose the command
};

// Writes "Error. The syntax is : " and the command's form on a line of its own.
void WriteSyntaxError(Session& session, const Arguments& arguments);

// Reads and carries out one command (prompting until a line is not empty).
// At end of input it sets session.quit.
void ExecuteCommand(Session& session);

// Reads one value line, upper-cased (an empty line at end of input).
std::string ReadValueLine(Session& session);

// Reads the whole value line as a number, or nothing.
std::optional<Word> ReadValue(Session& session);

// Splits a form "x, y" at its first comma; without a comma x is empty.
std::pair<std::string_view, std::string_view> SplitAtComma(std::string_view text);

// Writes a message on a line of its own (the cursor is at a line start).
void WriteLine(Session& session, std::string_view message);

}  // namespace pram
