// The session: reset, and the machine's calls back into the console.
#include "console/session.h"

#include "machine/instruction_table.h"
#include "tools/display.h"

namespace pram {

Session::Session(Terminal& console)
    : terminal(console), machine(*this), data_file(console), debugger(console, machine) {
  access_model.line_of = [this](Word at) { return debugger.NamedLine(at); };
  access_model.name_of = [this](Word word, Word at) { return debugger.WordName(word, at); };
  access_model.stopped = [this](Word at) { debugger.StoppedBy(at); };
}

void Session::ResetMachine() {
  machine.Reset();
  data_file.AttachStandardInput();
  history.input.Clear();
  history.Restart("");
}

DataRead Session::ReadDataInteger() {
  if (const InputRecord::Entry* entry = history.input.Next()) return entry->read;
  const DataRead read = data_file.ReadInteger();
  if (history.On()) history.input.Add({read, false});
  return read;
}

void Session::ReadKeyboardLine() {
  if (history.input.Next() != nullptr) return;
  terminal.ReadLine(LineKind::Value);
  if (history.On()) history.input.Add({{}, true});
}

void Session::ShowProcessor(int k) { pram::ShowProcessor(terminal, machine, k); }

// "at sum.pasm:41 (round+3): SIMPLEASSIGN"; without a map "at 17: ...".
// After a check stopped the run, the step that did it, where a map names
// the variables there: "by merge.pal:24 (P 214): SIMPLEASSIGN".
void Session::ShowTracePage() {
  TracePage(terminal, machine);
  if (!debugger.source_lines) return;
  if (const auto cause = debugger.StopCause()) {
    terminal.Write("by ");
    terminal.Write(debugger.NamedLine(*cause));
    terminal.Write(" (P ");
    terminal.WriteNumber(Signed(*cause), 0);
    terminal.Write("): ");
    const auto word = machine.CodeAt(*cause);
    terminal.Write(word && ValidOpcodeWord(*word) ? Info(static_cast<int>(*word)).mnemonic : "UNKNOWN");
    terminal.LineEnd();
  }
  const std::string place = debugger.Locate(machine.p);
  terminal.Write("at ");
  if (place.empty()) {
    terminal.WriteNumber(Signed(machine.p), 0);
  } else {
    terminal.Write(place);
  }
  terminal.Write(": ");
  const auto word = machine.CodeAt(machine.p);
  terminal.Write(word && ValidOpcodeWord(*word) ? Info(static_cast<int>(*word)).mnemonic : "UNKNOWN");
  terminal.LineEnd();
}

}  // namespace pram
