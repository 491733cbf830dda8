// The console of the host the program is built for: the Unix terminal
// natively, the web terminal in a WebAssembly build. `pram`'s main opens it.
#pragma once

#include <memory>

#include "platform/terminal.h"

namespace pram {

std::unique_ptr<Terminal> OpenConsoleTerminal();

}  // namespace pram
