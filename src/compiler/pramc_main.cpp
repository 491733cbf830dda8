// pramc: compiles a PAL program into an .eje code file; pramc --lsp serves
// an editor as a language server.
#include <iostream>
#include <string>
#include <vector>

#include "compiler/compiler.h"
#include "lsp/language_server.h"
#include "platform/process_signals.h"

int main(int argc, char** argv) {
  pram::IgnoreFileSizeSignal();
  pram::RemoveTemporariesOnSignals();
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  if (arguments.size() == 1 && arguments[0] == "--lsp") {
    std::ios::sync_with_stdio(false);
    return pram::lsp::ServeLanguage(std::cin, std::cout);
  }
  return pram::RunTool("pramc", 1, [&] { return pram::pal::RunCompiler(arguments, std::cout, std::cerr); });
}
