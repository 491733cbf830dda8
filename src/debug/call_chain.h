// The program's calls as the maps and the machine tell them: the
// procedure or function each active call runs, innermost first, with the
// place its code stands (P for the innermost, the call for the others)
// and the frame bases there. The control processor's frames hold every
// call's return address, an elemental call's too; a control-context block
// adds a frame without one; the frames of regions, of elemental blocks and
// of elemental calls lie on the elemental stacks.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "debug/source_map.h"
#include "machine/machine.h"

namespace pram {

struct CallFrame {
  std::string name;  // "main" for the program's body; "" where no map names it
  Word at = 0;       // P, or the instruction that made the call
  Word control_b = 0;  // the control processor's B while that code runs
  // Each elemental processor's B while that code runs: an elemental call
  // builds its frame on the stack of every processor that makes it, so the
  // caller's private variables lie below the callee's frames.
  std::array<Word, kElementalCount> elemental_b{};
};

// At most this many frames (deeper recursion is cut, innermost kept).
constexpr std::size_t kMostCallFrames = 1000;

std::vector<CallFrame> CallChain(const Machine& m, const SourceMap& map);

// The number of calls active (0 in the program's body): what stepping over
// and out of a call compares.
int CallDepth(const Machine& m, const SourceMap& map);

}  // namespace pram
