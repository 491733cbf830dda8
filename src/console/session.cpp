// The session: reset, and the machine's calls back into the console.
#include "console/session.h"

#include "tools/display.h"

namespace pram {

Session::Session(Terminal& console) : terminal(console), machine(*this), data_file(console) {}

void Session::ResetMachine() {
  machine.Reset();
  data_file.AttachStandardInput();
}

void Session::ShowProcessor(int k) { pram::ShowProcessor(terminal, machine, k); }

void Session::ShowTracePage() { TracePage(terminal, machine); }

}  // namespace pram
