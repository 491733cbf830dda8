// The checks of pram-lab's output files before any run: each can be
// written, none is one of the inputs, no two are the same file.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace pram {

// outputs: (option, path); inputs: every file read. One message per fault
// ("--csv data/d1.txt is the data file data/d1.txt"); none when all is well.
std::vector<std::string> OutputPathFaults(const std::vector<std::pair<std::string, std::string>>& outputs,
                                          const std::vector<std::string>& inputs);

}  // namespace pram
