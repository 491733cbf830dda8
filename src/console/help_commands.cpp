// HELP: the command list with one line each, one command's forms and
// meaning, or one instruction, all from the rows of the two tables.
#include <algorithm>
#include <vector>

#include "console/command_groups.h"
#include "machine/instruction_table.h"
#include "tools/instruction_help.h"
#include "tools/text.h"

namespace pram {

namespace {

constexpr std::size_t kKeywordField = 10;

// The bare number has no row of its own (the table matches keywords); HELP
// tells it from this one.
constexpr Command kBareNumber = {
    "<number>", 0, nullptr, "", "show elemental processor number (0..31)",
    "number\n  Shows elemental processor number's line: N, B, S and its three top words.\n"};

void WriteEntry(Session& session, std::string_view keyword, std::string_view summary) {
  session.terminal.Write("  ");
  session.terminal.Write(keyword);
  // The inner min holds the subtracted length at 9 or less, so the unsigned difference cannot wrap
  // and at least one blank follows. A 4-letter keyword gets 6 blanks, a 12-letter one gets 1 and
  // pushes its summary to the right.
  session.terminal.Write(std::string(kKeywordField - std::min(kKeywordField - 1, keyword.size()), ' '));
  WriteLine(session, summary);
}

void WriteCommandSummaries(Session& session) {
  WriteLine(session, "Commands (HELP command tells one in full, HELP mnemonic an instruction):");
  // Pointers are sorted instead of rows, which leaves the table in its own order. They need
  // CommandTable to hand out rows that outlive the loop below.
  std::vector<const Command*> rows;
  for (const Command& command : CommandTable()) rows.push_back(&command);
  std::sort(rows.begin(), rows.end(), [](const Command* a, const Command* b) { return a->keyword < b->keyword; });
  WriteEntry(session, kBareNumber.keyword, kBareNumber.summary);
  for (const Command* command : rows) {
    if (command->listed) WriteEntry(session, command->keyword, command->summary);
  }
}

// Each newline ends a line, so "a\nb\n" gives two lines and no empty third. Text after the last
// newline is still written, because substr with npos takes the rest.
void WriteDetails(Session& session, std::string_view details) {
  while (!details.empty()) {
    const std::size_t end = details.find('\n');
    WriteLine(session, details.substr(0, end));
    if (end == std::string_view::npos) break;
    details.remove_prefix(end + 1);
  }
}

}  // namespace

const Command& BareNumberHelp() { return kBareNumber; }

void ShowHelp(Session& session, const Arguments& arguments) {
  const std::string_view word = TrimBlanks(arguments.text);
  if (word.empty()) {
    WriteCommandSummaries(session);
    return;
  }
  // A word may be both a command and a mnemonic. told records that something was shown, which
  // decides the blank line before the instruction's text and whether the closing message is
  // needed.
  bool told = false;
  if (word == "<NUMBER>" || word == "NUMBER") {
    WriteDetails(session, kBareNumber.details);
    told = true;
  }
  // The loop runs on after a match, so rows that share a keyword are all told, in table order.
  for (const Command& command : CommandTable()) {
    if (command.keyword != word) continue;
    WriteDetails(session, command.details);
    told = true;
  }
  if (const auto opcode = FindMnemonic(word)) {
    if (told) session.terminal.LineEnd();
    for (const std::string& line : InstructionHelpLines(*opcode)) WriteLine(session, line);
    told = true;
  }
  if (!told) {
    session.terminal.Write("No command or instruction is called ");
    session.terminal.Write(word);
    WriteLine(session, ". HELP lists the commands.");
  }
}

}  // namespace pram
