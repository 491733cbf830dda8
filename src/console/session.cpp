// The session: reset, and the machine's calls back into the console.
#include "console/session.h"

#include "debug/failure_source.h"
#include "machine/instruction_table.h"
#include "tools/display.h"

namespace pram {

// Ties the machine to the console and to its history. The machine calls back here for input and on
// failures, and input passes through the history's record, so a replay gets the values first read
// instead of reading again. The history calls back to save and restore the checks: the first
// restore of a replay sets the user's settings aside in live_, and ReplayDone puts them back. The
// callbacks given to the access model capture this session's address, so the object must stay
// where it was built.
Session::Session(Terminal& console)
    : terminal(console), machine(*this), data_file(console), debugger(console, machine) {
  history.SetHook(this);
  access_model.line_of = [this](Word at) { return debugger.NamedLine(at); };
  access_model.name_of = [this](Word word, Word at) { return debugger.WordName(word, at); };
  access_model.stopped = [this](Word at) { debugger.StoppedBy(at, StopCheck::Model); };
  access_model.explain = [this](const Failure& failure) {
    return FailureSourceLine(machine, debugger.source_map, failure);
  };
}

void Session::ResetMachine() {
  machine.Reset();
  data_file.AttachStandardInput();
  // Recorded input goes with the old run; an entry left over would be handed out in place of a
  // fresh read.
  history.input.Clear();
  history.Restart("");
}

DataRead Session::ReadDataInteger() {
  // While the record has an entry to replay, the data file is not touched, so its position does
  // not move.
  if (const InputRecord::Entry* entry = history.input.Next()) return entry->read;
  const DataRead read = data_file.ReadInteger();
  // The whole result is recorded, whatever its outcome, so a replay repeats a failed read too. The
  // flag is false for data and true for a keyboard line.
  history.RecordInput({read, false});
  return read;
}

void Session::ReadKeyboardLine() {
  // A replayed line only uses up its entry, keeping the record in step with the run without
  // waiting at the keyboard.
  if (history.input.Next() != nullptr) return;
  terminal.ReadLine(LineKind::Value);
  history.RecordInput({{}, true});
}

void Session::AccessChecksChanged() {
  AccessModelChecker* checker = &access_model;
  // The checker joins or leaves both lists together, and the debugger is told only once they
  // agree.
  if (checker->Wanted()) {
    debugger.step_observers.Add(checker);
    debugger.access_observers.Add(checker);
  } else {
    debugger.step_observers.Remove(checker);
    debugger.access_observers.Remove(checker);
  }
  debugger.AccessObserversChanged();
}

// Which checks that keep state across steps are on.
struct Session::Checks {
  // ChecksInForce fills these fields by position, so their order must match the list there.
  bool strict = false;
  AccessModel model = AccessModel::Off;
  bool count_only = false;
  bool record_stacks = false;
  uint32_t seed = 1;  // ARBITRARY's: a replay draws the winners again as they were
};

struct Session::Above final : HistoryState {
  Checks checks;
  StrictChecks::Saved strict;
  // Adds the heap buffer of regions, which sizeof does not see; capacity is used because that is
  // what is allocated.
  std::size_t Bytes() const override { return sizeof(Above) + strict.regions.capacity() * sizeof(Word); }
};

Session::Checks Session::ChecksInForce() const {
  return {debugger.StrictOn(), access_model.Model(), access_model.CountOnly(), access_model.RecordStacks(),
          access_model.Seed()};
}

void Session::PutInForce(const Checks& checks) {
  debugger.SetStrict(checks.strict);
  access_model.SetSeed(checks.seed);
  access_model.SetModel(checks.model, checks.count_only);
  access_model.SetRecordStacks(checks.record_stacks);
  // Comes last because whether the checker is wanted must be judged by the new settings, not the
  // former ones.
  AccessChecksChanged();
}

std::shared_ptr<const HistoryState> Session::Save() {
  auto above = std::make_shared<Above>();
  above->checks = ChecksInForce();
  // The strict checks save their running state as well as their setting; the access model
  // contributes settings only.
  above->strict = debugger.strict.Save();
  return above;
}

void Session::Restore(const HistoryState& saved) {
  // Only the first restore captures the user's settings. A later one before ReplayDone would find
  // replayed settings in force and must not overwrite them.
  if (live_ == nullptr) live_ = std::static_pointer_cast<const Above>(Save());
  // The cast is unchecked: the state passed in must be one that Save made.
  const auto& above = static_cast<const Above&>(saved);
  // Settings go first: turning STRICT on starts with no open region, so the saved regions have to
  // be put back afterwards.
  PutInForce(above.checks);
  debugger.strict.Restore(above.strict);
}

ReplayObservers Session::Observers() {
  // The list is a member because the result points to it after the return. Each call rebuilds it,
  // so a pointer from an earlier call sees the new contents.
  replay_observers_ = StepObservers();
  ReplayObservers observers;
  if (debugger.StrictOn()) replay_observers_.Add(&debugger.strict);
  if (access_model.Wanted()) {
    replay_observers_.Add(&access_model);
    observers.access = &access_model;
  }
  if (!replay_observers_.Empty()) observers.step = &replay_observers_;
  return observers;
}

// The checks as the user set them. STRICT turned on since the step reached
// starts from no open region, as STRICT ON does.
void Session::ReplayDone() {
  // No restore took place, so the settings in force are already the user's.
  if (live_ == nullptr) return;
  PutInForce(live_->checks);
  // Emptied so that the next replay captures the settings afresh.
  live_.reset();
}

void Session::Failed(const Failure& failure) {
  const std::string line = FailureSourceLine(machine, debugger.source_map, failure);
  if (line.empty()) return;
  terminal.Write(line);
  terminal.LineEnd();
}

void Session::ShowProcessor(int k) { pram::ShowProcessor(terminal, machine, k); }

// "at sum.pasm:41 (round+3): SIMPLEASSIGN"; without a map "at 17: ...".
// After a check stopped the run, the step that did it, where a map names
// the variables there: "by merge.pal:24 (P 214): SIMPLEASSIGN".
void Session::ShowTracePage() {
  TracePage(terminal, machine);
  if (!debugger.source_lines) return;
  // The cause is the address of the step that tripped the check; the "at" line below is about P,
  // where the run would go on.
  if (const auto cause = debugger.StopCause()) {
    terminal.Write("by ");
    terminal.Write(debugger.NamedLine(*cause));
    terminal.Write(" (P ");
    terminal.WriteNumber(Signed(*cause), 0);
    terminal.Write("): ");
    const auto word = machine.CodeAt(*cause);
    // The word is tested before it indexes the instruction table; an address without code or a
    // word that is no valid opcode shows as UNKNOWN.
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
