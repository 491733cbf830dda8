// A run of the machine: steps from P until something stops it. The console
// says when to stop (an address, breakpoints, a step limit, checks of its
// own); Run says why it stopped.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

#include "machine/machine.h"

namespace pram {

// What a check asks of the fast loop (fast_run.h) so that it may run steps
// itself with the check in force: which steps it must hand to Step (with
// the check around it), and what it must tell of the others. A check that
// asks nothing of a kind leaves its field as it is.
struct FastTerms {
  // Words whose writes the check must see: a step that may write one goes
  // through Step. watched: one byte per data word, nonzero for a watched
  // word; watched_below: for each address 0..kMemoryWords, the watched
  // words below it (so that a range is tested by one subtraction).
  const uint8_t* watched = nullptr;
  const uint32_t* watched_below = nullptr;
  // Region steps whose processors may meet at a word: the step's writes
  // (and with reads, its reads) go to AccessesClear before they count, and
  // every region step goes through Step while two active processors'
  // stacks meet.
  bool region_writes = false;
  bool region_reads = false;
  // The control processor's highest S and the active elemental
  // processors' highest S - StackBase after the steps (FastSteps).
  bool stack_peaks = false;
  // Every step on the control processor alone goes through Step.
  bool control_by_step = false;
  // Every step with processors active goes through Step.
  bool region_by_step = false;
  // The steps that open and close regions (PATTERN, NESTEDPATTERN,
  // OLDPATTERN) go through Step.
  bool regions_by_step = false;
  // The steps that add active processors go through Step, and a step that
  // may take an active processor's S outside its stack (StackBase to
  // StackBase + ElementalStackSize - 1) too.
  bool elemental_stacks = false;
};

// Whether no watched word lies in lo..hi (clipped to the memory), by a
// FastTerms::watched_below table.
inline bool WatchFree(const uint32_t* below, int64_t lo, int64_t hi) {
  lo = std::max<int64_t>(lo, 0);
  hi = std::min<int64_t>(hi, kMemoryWords - 1);
  return lo > hi || below[hi + 1] == below[lo];
}

// A region step's accesses the fast loop made for AccessesClear, by place
// in the active list (ascending processors): each row holds one address
// per place. Stack words the processors reach at one offset from their own
// S (apart while the stacks do not meet) are left out, unless another
// access of the same kind in the step is not a stack word.
struct RegionAccesses {
  int count = 0;
  const int8_t* processors = nullptr;
  const Word* reads[2] = {};
  int read_rows = 0;
  const Word* writes = nullptr;  // one write per place, or none
  const Word* values = nullptr;  // the values written
};

// Steps the fast loop carried out itself, told to the checks before the
// next step through Step and at the run's end: they are the latest steps.
struct FastSteps {
  uint64_t steps = 0;
  // With FastTerms::stack_peaks, the highest after any of them (INT64_MIN: none).
  int64_t peak_control_s = INT64_MIN;
  int64_t peak_elemental_depth = INT64_MIN;
};

// Checks of a run made above the machine (debugger, access models).
class StepObserver {
 public:
  virtual ~StepObserver() = default;
  virtual void BeforeStep(Machine&) {}
  // After each step; true stops the run. The observer has written its own
  // message (and trace page) by then.
  virtual bool AfterStep(Machine&) = 0;
  // Whether the fast loop may run steps while this check is in force, and
  // on which terms (added to terms). False, the default: every step goes
  // through Step with BeforeStep and AfterStep around it.
  virtual bool FastTermsFor(const Machine&, FastTerms&) { return false; }
  // Whether the check would note none of a region step's accesses (then
  // the step counts as run; otherwise it goes through Step).
  virtual bool AccessesClear(const RegionAccesses&) { return true; }
  // The steps a fast run carried out itself (their BeforeStep and
  // AfterStep were not called).
  virtual void FastStepsRun(Machine&, const FastSteps&) {}
};

struct RunLimits {
  // UNTIL, MAKE over a call: stop before a step at this P (the first step too).
  std::optional<Word> stop_address;
  // kMemoryWords flags: stop before a step at a flagged P, except the run's
  // first step (so a run can leave the breakpoint it stands on).
  const std::vector<uint8_t>* breakpoints = nullptr;
  // Steps this run may take (a refused opcode word counts as a step taken).
  uint64_t max_steps = UINT64_MAX;
  // Set: every step goes through Step with BeforeStep/AfterStep around it,
  // but those the fast loop runs on the observer's terms (FastTermsFor).
  StepObserver* observer = nullptr;
  // The breakpoints' flagged addresses, where known (the fast loop patches
  // its stops from them instead of looking through every flag).
  const std::vector<Word>* breakpoint_addresses = nullptr;
};

enum class RunEnd {
  Stopped,      // the machine stopped itself (ENDPROG, any failure: message already written)
  StopAddress,  // P reached the stop address
  Breakpoint,   // P reached a breakpoint
  StepLimit,    // max_steps were taken
  Interrupted,  // Ctrl-C (or the interrupt poll) asked to stop
  Observer,     // the observer's AfterStep asked to stop
};

struct RunOutcome {
  RunEnd end = RunEnd::Stopped;
  uint64_t steps = 0;  // steps taken by this run
};

// Runs from P with the machine's run mode set to go or until (Step's
// reports depend on being in a run). Leaves the run mode as the steps left
// it: stop when the machine stopped itself, otherwise unchanged; the caller
// handles the other ends.
RunEnd Run(Machine& m, const RunLimits& limits);
RunOutcome RunCounted(Machine& m, const RunLimits& limits);

}  // namespace pram
