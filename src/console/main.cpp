// pram: the simulator on this process's standard input and output.
#include <cstdint>
#include <iostream>
#include <string>
#include <vector>

#include "console/command_line.h"
#include "console/simulator.h"
#include "platform/console_terminal.h"

namespace {

std::size_t HistoryBytes(uint64_t mib) {
  const uint64_t bytes = mib << 20;
  return bytes > SIZE_MAX ? SIZE_MAX : static_cast<std::size_t>(bytes);
}

}  // namespace

int main(int argc, char** argv) {
  const pram::CommandLine line = pram::ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
  switch (line.action) {
    case pram::CommandLine::Action::Help:
      std::cout << pram::UsageText();
      return 0;
    case pram::CommandLine::Action::Version:
      std::cout << pram::VersionText();
      return 0;
    case pram::CommandLine::Action::Error:
      std::cerr << "pram: " << line.error << "\nTry 'pram --help'.\n";
      return 2;
    case pram::CommandLine::Action::Run:
      break;
  }
  const auto terminal = pram::OpenConsoleTerminal();
  return pram::RunSimulator(*terminal, line.program ? line.program->c_str() : nullptr, pram::kUnboundedSteps,
                            line.step_limit, HistoryBytes(line.history_mb));
}
