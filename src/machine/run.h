// A run of the machine: steps from P until something stops it. The console
// says when to stop (an address, breakpoints, a step limit, checks of its
// own); Run says why it stopped.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "machine/machine.h"

namespace pram {

// Checks of a run made above the machine (debugger, access models).
class StepObserver {
 public:
  virtual ~StepObserver() = default;
  virtual void BeforeStep(Machine&) {}
  // After each step; true stops the run. The observer has written its own
  // message (and trace page) by then.
  virtual bool AfterStep(Machine&) = 0;
};

struct RunLimits {
  // UNTIL, MAKE over a call: stop before a step at this P (the first step too).
  std::optional<Word> stop_address;
  // kMemoryWords flags: stop before a step at a flagged P, except the run's
  // first step (so a run can leave the breakpoint it stands on).
  const std::vector<uint8_t>* breakpoints = nullptr;
  // Steps this run may take (a refused opcode word counts as a step taken).
  uint64_t max_steps = UINT64_MAX;
  // Set: every step goes through Step, with BeforeStep/AfterStep around it.
  StepObserver* observer = nullptr;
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
