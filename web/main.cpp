// pram as WebAssembly: the simulator on the host's console (node's standard
// input and output, or the browser page's terminal).
#include "console/simulator.h"
#include "platform/web_terminal.h"

int main(int argc, char** argv) {
  const auto terminal = pram::OpenWebTerminal();
  return pram::RunSimulator(*terminal, argc > 1 ? argv[1] : nullptr);
}
