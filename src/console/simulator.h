// Start-up and the driver loop.
#pragma once

#include "console/session.h"
#include "platform/terminal.h"

namespace pram {

// The driver loop: commands while the machine is stopped, one step per turn
// while it runs, until QUIT or the end of input.
void DriveSession(Session& session);

// Runs the simulator on the terminal: the banner, the program named by the
// argument (if any), then commands and steps until QUIT or the end of
// input. Returns the exit status.
int RunSimulator(Terminal& terminal, const char* program_name);

}  // namespace pram
