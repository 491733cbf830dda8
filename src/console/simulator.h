// Start-up and the driver loop.
#pragma once

#include <cstdint>

#include "console/session.h"
#include "platform/terminal.h"

namespace pram {

constexpr uint64_t kUnboundedSteps = UINT64_MAX;

// The driver loop: commands while the machine is stopped, one step per turn
// while it runs, until QUIT or the end of input. step_budget bounds the
// steps the driver takes in all (a harness that must end sets it): once it
// is used up, every run stops at once as Ctrl-C stops it.
void DriveSession(Session& session, uint64_t step_budget = kUnboundedSteps);

// Runs the simulator on the terminal: the banner, the program named by the
// argument (if any), then commands and steps until QUIT or the end of
// input. Returns the exit status. step_budget: as for DriveSession;
// step_limit: the steps each run may take (session.step_limit).
// history_bytes: what the history of the runs may hold (0: none).
int RunSimulator(Terminal& terminal, const char* program_name,
                 uint64_t step_budget = kUnboundedSteps, uint64_t step_limit = kUnboundedSteps,
                 std::size_t history_bytes = History::kDefaultBudget);

}  // namespace pram
