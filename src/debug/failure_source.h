// The line that tells a failure in the program's own terms, where a
// loaded map names the code: after a run-time error, a strict fault or a
// model breach, the file and line, the function and what was accessed,
//
//   at oob.pal:14 in main: x[i - d] with index -1 on processor 0 (x is 0..31)
//
// and for a stack that overflowed, the function, how deep its calls went
// and how many the stack holds:
//
//   stack overflow in f at rec.pal:5 (40 calls deep; the stack holds 12: {$E N} sets it)
//
// The machine's own message stays as it is: this line is what follows it.
// The console, pram-lab, the debug adapter and the page all call this.
#pragma once

#include <string>

#include "debug/source_map.h"
#include "machine/machine.h"

namespace pram {

// The line (two blanks first, no line end) for a failure the machine or a
// check reported, read from the machine as the failure left it; "" when
// no map tells of the failing instruction.
std::string FailureSourceLine(const Machine& m, const SourceMap& map, const Failure& failure);

// The same for the machine's latest failure when the latest step made it
// (failure->t == m.t); "" otherwise.
std::string LatestFailureSourceLine(const Machine& m, const SourceMap& map);

}  // namespace pram
