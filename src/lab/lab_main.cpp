// pram-lab: sweeps, fits, plots and grading of a PRAM program over many inputs.
#include <iostream>
#include <string>
#include <vector>

#include "lab/lab.h"
#include "lab/lab_signals.h"
#include "platform/process_signals.h"

int main(int argc, char** argv) {
  pram::IgnoreFileSizeSignal();
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  // Ctrl-C, SIGTERM and SIGHUP stop the sweep: the rows finished are shown
  // and the reports written, and the exit status is 128 + the signal.
  pram::CatchStopSignals();
  return pram::RunTool("pram-lab", 2, [&] { return pram::RunLab(arguments, std::cout, std::cerr); });
}
