// Start-up and the driver loop.
#pragma once

#include <cstdint>
#include <functional>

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
// started, when given, sees the session once it is made and before the
// start program loads (a host that shows the machine keeps it).
using SessionStarted = std::function<void(Session&)>;
int RunSimulator(Terminal& terminal, const char* program_name,
                 uint64_t step_budget = kUnboundedSteps, uint64_t step_limit = kUnboundedSteps,
                 const SessionStarted& started = {});

// pram's main: the command line (help, version, errors), then the
// simulator on the console terminal. Returns the exit status. adapter,
// when given, serves --dap (with the history's bytes and the step limit
// the command line gave); without it --dap is refused.
using AdapterMain = int (*)(std::size_t history_bytes, uint64_t step_limit);
int SimulatorMain(int argc, char** argv, const SessionStarted& started = {}, AdapterMain adapter = nullptr);

}  // namespace pram
