// pramc: compiles a PAL program into an .eje code file.
#include <iostream>
#include <string>
#include <vector>

#include "compiler/compiler.h"

int main(int argc, char** argv) {
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  return pram::pal::RunCompiler(arguments, std::cout, std::cerr);
}
