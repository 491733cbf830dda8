// The console on a Unix system: standard input and output, with raw key
// reads when standard input is a terminal.
#pragma once

#include <memory>

#include "platform/terminal.h"

namespace pram {

std::unique_ptr<Terminal> OpenUnixTerminal();

}  // namespace pram
