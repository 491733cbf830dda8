// pram-lab: sweeps, fits, plots and grading of a PRAM program over many inputs.
#include <iostream>
#include <string>
#include <vector>

#include "lab/lab.h"
#include "platform/process_signals.h"
#include "platform/interrupt.h"

int main(int argc, char** argv) {
  pram::IgnoreFileSizeSignal();
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  // Ctrl-C stops the sweep: the rows finished are shown, the exit status is 130.
  pram::CatchInterrupts();
  return pram::RunLab(arguments, std::cout, std::cerr);
}
