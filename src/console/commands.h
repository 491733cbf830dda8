// The command interpreter: the prompt, the line reader shared by every
// value request, and the table of commands.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "console/session.h"

namespace pram {

// The argument text of a command: from the command's column to the end of
// the line, upper-cased (what commands read) and as typed (what host file
// names are looked up with; same length, same columns).
struct Arguments {
  std::string_view text;
  std::string_view typed;
};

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
