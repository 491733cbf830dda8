// The session: reset, and the machine's calls back into the console.
#include "console/session.h"

#include "machine/instruction_table.h"
#include "tools/display.h"

namespace pram {

Session::Session(Terminal& console)
    : terminal(console), machine(*this), data_file(console), debugger(console, machine) {}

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
void Session::ShowTracePage() {
  TracePage(terminal, machine);
  if (!debugger.source_lines) return;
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
