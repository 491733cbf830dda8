// The console's state for one run of the simulator: the terminal, the one
// Machine, the DataFile and whether QUIT was given. It is also what the
// machine calls back for its output, its displays and its input.
#pragma once

#include <cstdint>
#include <memory>

#include "debug/access_model.h"
#include "debug/debugger.h"
#include "debug/machine_view.h"
#include "debug/observers.h"
#include "format/data_file.h"
#include "machine/history.h"
#include "machine/machine.h"
#include "machine/run.h"
#include "platform/terminal.h"

namespace pram {

class Session final : public MachineIo, public HistoryHook {
 public:
  explicit Session(Terminal& terminal);

  Terminal& terminal;
  Machine machine;
  DataFile data_file;
  Debugger debugger;
  bool quit = false;
  // Set: every step of a run goes through Step with this observer around
  // it, in place of the debugger's (the fast loop's differential test).
  StepObserver* run_observer = nullptr;
  // Set: single steps (TRACE, MAKE on one instruction) record the words
  // they read and wrote in it, for a view of the machine; runs do not.
  StepAccesses* step_accesses = nullptr;
  // Steps each run (GO, UNTIL, MAKE) may take; the command line's --step-limit.
  uint64_t step_limit = UINT64_MAX;
  // MODEL's checks and STATS ON's stack peaks; they join the debugger's
  // observers while either is on.
  AccessModelChecker access_model{terminal};
  // Checkpoints of the runs since the last edit, for BACK and HISTORY.
  History history{machine};

  // Puts the Machine in its start state and attaches the DataFile to
  // standard input.
  void ResetMachine();

  // After MODEL or STATS changed the checker: it takes part in runs and
  // single steps while a model or STATS ON wants it, and only then, so
  // that runs without it keep the fast path.
  void AccessChecksChanged();

  // HistoryHook: the strict checks' regions, and which checks were on.
  std::shared_ptr<const HistoryState> Save() override;
  void Restore(const HistoryState& saved) override;
  ReplayObservers Observers() override;
  void ReplayDone() override;

  // MachineIo
  void Write(std::string_view text) override { terminal.Write(text); }
  void WriteNumber(int32_t value, int width) override { terminal.WriteNumber(value, width); }
  void LineEnd() override { terminal.LineEnd(); }
  void SetAttribute(Attribute attribute) override { terminal.SetAttribute(attribute); }
  void ShowProcessor(int k) override;
  // The trace page, and with SOURCE ON the line that tells where P is.
  void ShowTracePage() override;
  // What was read once is read from the history's record after going back.
  DataRead ReadDataInteger() override;
  void ReadKeyboardLine() override;
  // Where a map names the code: the failure's line in the source's terms.
  void Failed(const Failure& failure) override;

 private:
  struct Checks;
  struct Above;
  Checks ChecksInForce() const;
  void PutInForce(const Checks& checks);
  std::shared_ptr<const Above> live_;  // the checks the user set, while a replay runs
  StepObservers replay_observers_;
};

}  // namespace pram
