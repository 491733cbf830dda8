// The prompt and the command table. A line that is a number is the bare
// number command; otherwise the first keyword the line begins with, in the
// table's order, chooses the command; anything else lists the commands.
#include "console/commands.h"

#include "console/command_groups.h"
#include "platform/interrupt.h"
#include "format/number_syntax.h"
#include "tools/text.h"

namespace pram {

namespace {

using CommandOperation = void (*)(Session&, const Arguments&);

// column: where the argument text begins, counted from 1 (0: no arguments).
struct Command {
  std::string_view keyword;
  std::size_t column;
  CommandOperation run;
};

constexpr Command kCommands[] = {
    {"ACTIVE", 0, ShowActive},
    {"IMP", 4, ChooseProcessor},
    {"CONTROL", 0, ShowControlDisplay},
    {"ASS", 5, AssembleLines},
    {"SAVE", 6, SaveProgram},
    {"INPUT", 7, ChooseInput},
    {"LOAD", 6, LoadProgram},
    {"REC", 5, EditRegister},
    {"GO", 0, Go},
    {"FILL", 6, FillMemory},
    {"TIME", 0, EditTime},
    {"TRACE", 0, Trace},
    {"INI", 0, Initialize},
    {"PROGRAM", 8, ListCode},
    {"MEM", 5, ShowMemory},
    {"QUIT", 0, Quit},
    {"MAKE", 0, Make},
    {"UNTIL", 7, Until},
    {"COMPLEX", 0, ShowComplexity},
};

void WriteCommandList(Session& session) {
  WriteLine(session, "Commands:");
  WriteLine(session, "<NUMBER> | ACTIVE | LOAD | CONTROL | ASS | MAKE | IMP | INI | GO | ");
  WriteLine(session, "UNTIL | FILL | MEM | PROGRAM | REC | QUIT | SAVE | TIME | TRACE |");
  WriteLine(session, "INPUT | COMPLEX ");
}

void WritePrompt(Session& session) {
  Terminal& out = session.terminal;
  const Machine& m = session.machine;
  if (m.shown_processor == kControl) {
    out.Write("CONTROL|T");
  } else {
    out.Write("P");
    out.WriteNumber(m.shown_processor, 0);
    out.Write("|T");
  }
  out.WriteNumber(Signed(m.t), 0);
  out.Write(">");
}

std::string_view From(std::string_view line, std::size_t column) {
  return column - 1 < line.size() ? line.substr(column - 1) : std::string_view();
}

}  // namespace

void WriteLine(Session& session, std::string_view message) {
  session.terminal.Write(message);
  session.terminal.LineEnd();
}

std::string ReadValueLine(Session& session) { return ReadUpperLine(session.terminal); }

std::optional<Word> ReadValue(Session& session) { return ParseNumber(ReadValueLine(session)); }

std::pair<std::string_view, std::string_view> SplitAtComma(std::string_view text) {
  const std::size_t comma = text.find(',');
  if (comma == std::string_view::npos) return {std::string_view(), text};
  return {text.substr(0, comma), text.substr(comma + 1)};
}

void ExecuteCommand(Session& session) {
  session.terminal.SetAttribute(Attribute::Normal);
  std::string typed;
  do {
    ClearInterrupt();  // Ctrl-C at the prompt only drops the line typed
    WritePrompt(session);
    const auto line = session.terminal.ReadLine(LineKind::Command);
    if (!line) {
      session.terminal.LineEnd();
      session.quit = true;
      return;
    }
    typed = *line;
  } while (typed.empty());
  const std::string line = UpperCase(typed);

  if (const auto number = ParseNumber(line)) {
    ShowNumberedProcessor(session, Unsigned16(*number));
    return;
  }
  for (const Command& command : kCommands) {
    if (!line.starts_with(command.keyword)) continue;
    Arguments arguments;
    if (command.column > 0) {
      arguments.text = From(line, command.column);
      arguments.typed = From(typed, command.column);
    }
    command.run(session, arguments);
    return;
  }
  WriteCommandList(session);
}

}  // namespace pram
