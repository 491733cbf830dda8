// pramc: compiles a PAL program into an .eje code file.
#include <iostream>
#include <string>
#include <vector>

#include "compiler/compiler.h"
#include "platform/process_signals.h"

int main(int argc, char** argv) {
  pram::IgnoreFileSizeSignal();
  pram::RemoveTemporariesOnSignals();
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  return pram::pal::RunCompiler(arguments, std::cout, std::cerr);
}
