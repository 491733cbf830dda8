// pram: the simulator on this process's standard input and output.
#include "console/simulator.h"
#include "platform/unix_terminal.h"

int main(int argc, char** argv) {
  const auto terminal = pram::OpenUnixTerminal();
  return pram::RunSimulator(*terminal, argc > 1 ? argv[1] : nullptr);
}
