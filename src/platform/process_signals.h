// Signals every program of the system treats alike.
#pragma once

namespace pram {

// SIGXFSZ ignored: a write past the file-size limit (ulimit -f) then fails
// with EFBIG and is reported as any failed write, instead of ending the
// process with nothing said.
void IgnoreFileSizeSignal();

// For the tools that end at once on a signal (pramc, pram-asm): SIGINT,
// SIGTERM, SIGHUP and SIGQUIT first remove the temporaries the process is
// writing, then end it as the signal does.
void RemoveTemporariesOnSignals();

}  // namespace pram
