// What the STATS command summarises about the run since PROGRAM. The step
// keeps the cheap part as it goes (an increment per step, and a comparison
// beside the control stack's test): the steps per opcode and the control
// processor's highest S. The elemental stacks' peak costs a look at every
// processor after every step, so only a run that is observed anyway keeps
// it (see the checks above the machine). PROGRAM resets it all.
#pragma once

#include <array>
#include <cstdint>

namespace pram {

struct RunStatistics {
  static constexpr int kOpcodes = 64;

  std::array<uint64_t, kOpcodes> executed{};  // steps per opcode (a refused word is none)
  int32_t control_base = 0;    // the control processor's S when PROGRAM laid the stacks out
  int32_t peak_control_s = 0;  // its highest S after a step
  // Highest S - StackBase of an elemental processor after an observed step;
  // -1 while no step was observed.
  int32_t peak_elemental_depth = -1;

  void Reset(int32_t control_s) {
    *this = RunStatistics{};
    control_base = peak_control_s = control_s;
  }

  uint64_t Steps() const {
    uint64_t total = 0;
    for (uint64_t c : executed) total += c;
    return total;
  }
};

}  // namespace pram
