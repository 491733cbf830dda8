// Strict checks: faults of a program that the machine as designed lets
// pass without a word. After a step that commits one, a run stops with a
// message and the trace page:
// - an elemental processor's S leaves the region PROGRAM gave its stack;
// - READINT reads past the end of its data (and stores 0);
// - a data instruction runs on the control processor while elemental
//   processors are inside a region: no processor is active, yet a set saved
//   on the control stack holds some (a COPYTOPS that kept nobody, with no
//   GOIFZERO after it).
// The saved sets are followed from the steps seen while the checks are on.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "machine/machine.h"
#include "machine/run.h"
#include "platform/terminal.h"

namespace pram {

class StrictChecks final : public StepObserver {
 public:
  explicit StrictChecks(Terminal& out) : out_(out) {}

  // Forgets the saved sets and the stacks already reported (on STRICT ON).
  void Restart();

  void BeforeStep(Machine& m) override;
  bool AfterStep(Machine& m) override;

 private:
  void StartMessage(bool& first);
  void FollowSavedSets(const Machine& m, int opcode);

  Terminal& out_;
  // For each set saved on the control stack, innermost last: whether it held
  // a processor.
  std::vector<uint8_t> saved_sets_;
  std::size_t nonempty_saved_ = 0;
  std::array<bool, kElementalCount> outside_{};  // S already reported outside
  uint64_t reads_past_end_ = 0;
  Word address_ = 0;  // of the step's instruction
  int opcode_ = -1;   // the step's opcode (-1: none)
  bool control_in_region_ = false;
};

}  // namespace pram
