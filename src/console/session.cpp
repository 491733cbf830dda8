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
