// The inspection and editing commands: processors, the active set, the
// registers, data memory, the step counter and the run's measurements.
#include "console/command_groups.h"
#include "tools/display.h"
#include "tools/number_syntax.h"

namespace pram {

void ShowNumberedProcessor(Session& session, Word number) {
  if (number < static_cast<Word>(kElementalCount)) {
    ShowProcessor(session.terminal, session.machine, static_cast<int>(number));
    return;
  }
  session.terminal.Write("There aren't Processor ");
  session.terminal.WriteNumber(Signed(number), 0);
  WriteLine(session, ".");
}

void ShowControlDisplay(Session& session, const Arguments&) {
  ShowControl(session.terminal, session.machine);
}

// Still to be written: recognised, and doing nothing yet.
void ShowActive(Session&, const Arguments&) {}
void ChooseProcessor(Session&, const Arguments&) {}
void EditRegister(Session&, const Arguments&) {}
void FillMemory(Session&, const Arguments&) {}
void EditTime(Session&, const Arguments&) {}
void Initialize(Session& session, const Arguments&) { session.ResetMachine(); }
void ShowMemory(Session&, const Arguments&) {}
void ShowComplexity(Session&, const Arguments&) {}

}  // namespace pram
