// Random well-typed PAL programs over integers, booleans, an array and
// control flow (if, for, while, repeat, declare blocks, break and
// continue), a function call, the built-in functions abs, odd, min, max
// and sqr, and foralls with private variables, elemental if, if any, while,
// while any, repeat and for (processors leaving them by break and
// continue, from blocks of their own too), and calls of an elemental
// procedure and a recursive elemental function; each with the output it
// must print: the generator runs every statement it writes on its own
// model of the variables, with the machine's wrapping arithmetic.
#pragma once

#include <cstdint>
#include <string>

namespace pram::testing {

struct GeneratedProgram {
  std::string source;
  std::string output;  // what the run writes, line ends as "\n", ended by the program's own
  int lines = 0;
};

// statements: how many statements the main body gets (each may nest).
GeneratedProgram GeneratePalProgram(uint64_t seed, int statements);

}  // namespace pram::testing
