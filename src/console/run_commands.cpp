// GO, UNTIL, MAKE, TRACE and QUIT. GO, UNTIL and MAKE over a call only set
// the run mode; the driver then steps. TRACE and MAKE on a single-step
// instruction step here and show the trace page.
#include "console/command_groups.h"
#include "machine/instruction_table.h"
#include "machine/run.h"
#include "tools/display.h"
#include "format/number_syntax.h"

namespace pram {

namespace {

// The opcode these commands see: the low byte of the word at P, as a signed
// byte. Nothing when no whole instruction of a valid opcode lies at P.
std::optional<int> OpcodeAtP(const Machine& m) {
  const auto word = m.CodeAt(m.p);
  if (!word) return std::nullopt;
  const int opcode = static_cast<int8_t>(*word & 0xFFu);
  if (opcode < 0 || opcode > kHighestOpcode) return std::nullopt;
  if (!Machine::InCode(m.p + static_cast<Word>(Info(opcode).length) - 1)) return std::nullopt;
  return opcode;
}

void RefuseInstruction(Session& session) {
  WriteLine(session, "Error. It's not possible carry out this instruction");
}

// One step with the session's after-step checks around it: a watchpoint
// or strict check that fires writes its message, and the step's own trace
// page follows as always.
void SingleStep(Session& session) {
  Machine& m = session.machine;
  Debugger& debugger = session.debugger;
  // The view's record is no check: the history sees the step as the
  // checks alone make it.
  StepObserver* const observer = debugger.RunObserver();
  if (session.step_accesses != nullptr) {
    debugger.step_observers.Add(session.step_accesses);
    debugger.access_observers.Add(session.step_accesses);
    debugger.AccessObserversChanged();
  }
  StepObserver* const stepped = debugger.RunObserver();
  session.history.SingleStep(observer != nullptr, [&] {
    if (stepped != nullptr) {
      debugger.SetReportPages(false);
      stepped->BeforeStep(m);
      Step(m);
      stepped->AfterStep(m);
      debugger.SetReportPages(true);
    } else {
      Step(m);
    }
  });
  if (session.step_accesses != nullptr) {
    debugger.step_observers.Remove(session.step_accesses);
    debugger.access_observers.Remove(session.step_accesses);
    debugger.AccessObserversChanged();
  }
  session.ShowTracePage();
}

}  // namespace

void Go(Session& session, const Arguments&) { session.machine.run_mode = RunMode::Go; }

void Until(Session& session, const Arguments& arguments) {
  const auto address = ParseNumber(arguments.text);
  if (!address) {
    WriteSyntaxError(session, arguments);
    return;
  }
  session.machine.stop_address = *address;
  session.machine.run_mode = RunMode::Until;
}

void Make(Session& session, const Arguments&) {
  Machine& m = session.machine;
  const auto opcode = OpcodeAtP(m);
  if (!opcode) {
    RefuseInstruction(session);
  } else if (Info(*opcode).in_step_set) {
    SingleStep(session);
  } else {
    m.stop_address = m.p + static_cast<Word>(Info(*opcode).length);
    m.run_mode = RunMode::Until;
  }
}

void Trace(Session& session, const Arguments&) {
  if (!OpcodeAtP(session.machine)) {
    RefuseInstruction(session);
    return;
  }
  SingleStep(session);
}

void Quit(Session& session, const Arguments&) { session.quit = true; }

}  // namespace pram
