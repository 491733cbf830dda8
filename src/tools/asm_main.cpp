// pram-asm: assembles a PRAM source file into an .eje code file.
#include <iostream>
#include <string>
#include <vector>

#include "tools/source_assembler.h"
#include "platform/process_signals.h"

int main(int argc, char** argv) {
  pram::IgnoreFileSizeSignal();
  pram::RemoveTemporariesOnSignals();
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  return pram::RunTool("pram-asm", 1, [&] { return pram::RunSourceAssembler(arguments, std::cout, std::cerr); });
}
