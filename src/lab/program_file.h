// The program of a sweep: a code file (.eje) read, a source (.pasm)
// assembled or a PAL program (.pal) compiled, in memory, with the errors in
// the form pram-asm and pramc report them.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "debug/source_map.h"
#include "machine/machine.h"

namespace pram {

struct LabProgram {
  std::vector<Word> code;           // the words from address 0 on
  std::vector<std::string> errors;  // empty when the program is usable
  // Where the code came from: the compiler's or the assembler's map, or the
  // map beside a code file (none without one).
  std::shared_ptr<const SourceMap> source_map;
};

LabProgram LoadLabProgram(const std::string& path);

}  // namespace pram
