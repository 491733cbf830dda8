// The debugger's state for one console session: breakpoints, watchpoints,
// the strict checks, the loaded source maps and whether the trace page is
// followed by its source line. It tells the run which observers to use and
// keeps the machine's access observer set while any part needs it.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "debug/breakpoints.h"
#include "debug/designators.h"
#include "debug/observers.h"
#include "debug/source_map.h"
#include "debug/strict_checks.h"
#include "debug/watchpoints.h"
#include "machine/machine.h"
#include "platform/terminal.h"

namespace pram {

// Which check stopped a run: the access model, the strict checks or a
// watchpoint.
enum class StopCheck : uint8_t { Model, Strict, Watch };

class Debugger {
 public:
  Debugger(Terminal& out, Machine& m);
  Debugger(const Debugger&) = delete;
  Debugger& operator=(const Debugger&) = delete;

  Breakpoints breakpoints;
  Watchpoints watchpoints;
  StrictChecks strict;
  SourceMap source_map;
  bool source_lines = false;  // SOURCE ON
  // The words each WATCH by name chose, by the designator upper-cased, so
  // that UNWATCH by the same name stops watching all of them, whatever
  // the processors active by then.
  struct NamedWatch {
    std::string text;  // "lo on 32 processors (32 words)"
    std::vector<Word> words;
  };
  std::map<std::string, NamedWatch> named_watches;

  // The run's after-step checks and the machine's access observer; other
  // checks of a run may join them.
  StepObservers step_observers;
  AccessObservers access_observers;

  bool StrictOn() const { return strict_on_; }
  void SetStrict(bool on);
  // After the watchpoints changed: they take part while there is any.
  void WatchpointsChanged();
  // After access_observers changed: the machine reports accesses while it is
  // not empty.
  void AccessObserversChanged();

  // For a run or a single step: null while nothing observes the steps, so
  // the run loop may take its fastest path.
  StepObserver* RunObserver() { return step_observers.Empty() ? nullptr : &step_observers; }

  // Whether the reports of the checks are followed by the trace page.
  void SetReportPages(bool on) { watchpoints.report_page = strict.report_page = on; }

  // "sum.pasm:41 (round+3)", "round+3", or "" when no map tells of address.
  std::string Locate(Word address) const;

  // The program's variables by name, from the loaded maps.
  Designators Names() const { return Designators(source_map, machine_); }
  // Where a map names the variables at address: its source line
  // ("merge.pal:24"), else "". What the reports of the checks add.
  std::string NamedLine(Word address) const;
  // The variable word belongs to, seen from at, where a map names them.
  std::string WordName(Word word, Word at) const;

  // The step whose access or check stopped the run, while no step has
  // followed it, the code is as it was and a map names the variables there.
  std::optional<Word> StopCause() const;
  // The check that stopped the run and the step's address, while no step
  // has followed it and the code is as it was, with or without a map.
  struct Stop {
    Word address;
    StopCheck check;
  };
  std::optional<Stop> LastStop() const;
  // Called by a check that stops the run after the step at address.
  void StoppedBy(Word address, StopCheck check);

 private:
  Machine& machine_;
  bool strict_on_ = false;
  struct Cause {
    Word address;
    StopCheck check;
    uint64_t t;  // the step count T when it stopped the run
    uint64_t code_version;  // a load or ASS since makes it stale
  };
  std::optional<Cause> cause_;
};

}  // namespace pram
