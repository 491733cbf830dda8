// Signals every program of the system treats alike.
#pragma once

#include <functional>
#include <string_view>

namespace pram {

// SIGXFSZ ignored: a write past the file-size limit (ulimit -f) then fails
// with EFBIG and is reported as any failed write, instead of ending the
// process with nothing said.
void IgnoreFileSizeSignal();

// For the tools that end at once on a signal (pramc, pram-asm): SIGINT,
// SIGTERM, SIGHUP and SIGQUIT first remove the temporaries the process is
// writing, then end it as the signal does.
void RemoveTemporariesOnSignals();

// The end of a tool's main: standard output is flushed, and when a write
// to it failed (a full disk, a closed pipe with SIGPIPE ignored, an I/O
// error) "TOOL: error: cannot write standard output: REASON" goes to
// standard error and the status is 1 (a usage error's 2 stands).
int FinishStandardOutput(std::string_view tool, int status);

// A tool's main body, then FinishStandardOutput. Memory that runs out (an
// address-space limit, a control group's) ends it with "TOOL: error: out
// of memory" and short_status, the temporaries it was writing removed,
// instead of an abort.
int RunTool(std::string_view tool, int short_status, const std::function<int()>& body);

}  // namespace pram
