// The signals that stop a sweep: Ctrl-C (SIGINT), a CI's time-out
// (SIGTERM) and a closed terminal (SIGHUP). Each asks the runs to stop at
// their next step boundary, as Ctrl-C does in the simulator, so that the
// finished runs are still reported.
#pragma once

namespace pram {

void CatchStopSignals();

// The signal that stopped the sweep; SIGINT when the stop was asked for
// without one (RequestInterrupt).
int StopSignal();

// "SIGINT", "SIGTERM", "SIGHUP".
const char* StopSignalName(int signal);

}  // namespace pram
