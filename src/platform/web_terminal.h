// The console when pram runs as WebAssembly: under node on the process's
// standard input and output, in the browser in a worker fed by the page.
// The host (a small JavaScript library linked into the module) moves the
// raw bytes and says whether input and output are terminals; the console
// rules stay in Terminal.
#pragma once

#include <memory>

#include "platform/terminal.h"

namespace pram {

std::unique_ptr<Terminal> OpenWebTerminal();

}  // namespace pram
