// The banner, the command-line load and the driver loop, in which the
// console and the machine take turns: commands while the machine is
// stopped, one step per turn while it runs.
#include "console/simulator.h"

#include <algorithm>
#include <iostream>
#include <string>
#include <vector>

#include "console/code_file.h"
#include "console/command_line.h"
#include "console/command_groups.h"
#include "console/commands.h"
#include "machine/run.h"
#include "platform/console_terminal.h"
#include "platform/file_writes.h"
#include "platform/host_files.h"
#include "platform/interrupt.h"
#include "platform/memory_limit.h"
#include "platform/process_signals.h"
#include "tools/display.h"

namespace pram {

namespace {

void WriteBanner(Terminal& out) {
  out.LineEnd();
  out.LineEnd();
  const std::string_view title[][2] = {
      {"P", "arallel "}, {"R", "andom "}, {"A", "ccess "}, {"M", "achine. ( Versi\xA2n 2.0 ) "}};
  for (const auto& [initial, rest] : title) {
    out.SetAttribute(Attribute::High);
    out.Write(initial);
    out.SetAttribute(Attribute::Normal);
    out.Write(rest);
  }
  out.LineEnd();
  out.Write("A simulator of one control processor and 32 elemental processors sharing one memory.");
  out.LineEnd();
  out.Write("Type a command at the prompt: HELP lists every command, QUIT leaves.");
  out.LineEnd();
}

void LoadStartProgram(Session& session, const char* argument) {
  const std::string name = WithDefaultExtension(argument);
  bool refused = false;
  if (LoadCodeFile(session, 0, name, HostPathFor(name), &refused)) {
    session.history.Restart("LOAD");
    return;
  }
  if (refused) return;
  session.terminal.Write("Program ");
  session.terminal.Write(name);
  WriteLine(session, " not Found.");
}

// The session cannot go on: a termination signal came, or standard output
// refused a write.
bool MustEnd(const Session& session) { return TerminationRequested() || session.terminal.OutputError() != 0; }

// What the history did when memory ran short, told once.
void WriteHistoryNote(Session& session) {
  if (const std::string note = session.history.TakeNote(); !note.empty()) {
    if (!session.terminal.AtLineStart()) session.terminal.LineEnd();
    WriteLine(session, note);
  }
}

// Commands until the machine is to run (or QUIT).
void MonitorTurn(Session& session) {
  Machine& m = session.machine;
  while (m.run_mode == RunMode::Stop && !session.quit && !MustEnd(session)) {
    ExecuteCommand(session);
    WriteHistoryNote(session);
  }
}

// Ctrl-C during a run (or a used-up step budget) stops it at this step
// boundary, state intact.
void StopInterruptedRun(Session& session) {
  ClearInterrupt();
  session.terminal.LineEnd();
  WriteLine(session, "Run interrupted.");
  session.ShowTracePage();
  session.machine.Stop();
}

// One run from the command that started it to its end, and what the end
// shows: the trace page at the stop address or a breakpoint; the
// interruption's lines and the trace page at the step limit or Ctrl-C;
// nothing more when the machine (or an observer) stopped the run.
void RunToEnd(Session& session, uint64_t& step_budget) {
  Machine& m = session.machine;
  RunLimits limits;
  if (m.run_mode == RunMode::Until) limits.stop_address = m.stop_address;
  limits.max_steps = std::min(step_budget, session.step_limit);
  limits.breakpoints = session.debugger.breakpoints.Flags();
  limits.breakpoint_addresses = &session.debugger.breakpoints.Addresses();
  limits.observer = session.run_observer != nullptr ? session.run_observer : session.debugger.RunObserver();
  const RunOutcome outcome = session.history.Run(limits);
  if (step_budget != kUnboundedSteps) step_budget -= outcome.steps;
  WriteHistoryNote(session);
  switch (outcome.end) {
    case RunEnd::Breakpoint: {
      // which breakpoint, before its trace page
      std::string text = BreakpointText(session, m.p);
      text.front() = 'B';
      WriteLine(session, text + ".");
      session.ShowTracePage();
      m.Stop();
      break;
    }
    case RunEnd::StopAddress:
      session.ShowTracePage();
      m.Stop();
      break;
    case RunEnd::StepLimit:
    case RunEnd::Interrupted:
      // A run stopped for the session's end shows nothing more.
      if (MustEnd(session)) {
        m.Stop();
        break;
      }
      StopInterruptedRun(session);
      break;
    case RunEnd::Observer:
    case RunEnd::Stopped:
      m.Stop();
      break;
  }
  // What the run wrote (the program's output, the trace page) reaches the
  // device now, not only when the next line is read.
  session.terminal.Flush();
}

}  // namespace

void DriveSession(Session& session, uint64_t step_budget) {
  for (;;) {
    MonitorTurn(session);
    if (session.quit || MustEnd(session)) break;
    RunToEnd(session, step_budget);
  }
}

int RunSimulator(Terminal& terminal, const char* program_name, uint64_t step_budget,
                 uint64_t step_limit, const SessionStarted& started) {
  WriteBanner(terminal);
  Session session(terminal);
  session.step_limit = step_limit;
  if (started) started(session);
  session.ResetMachine();
  if (program_name != nullptr) LoadStartProgram(session, program_name);
  DriveSession(session, step_budget);
  terminal.Flush();
  // Ended by a signal: the usual status of a process it ended.
  if (TerminationRequested()) return 128 + TerminationSignal();
  for (const auto& [error, what] : {std::pair{terminal.OutputError(), "write standard output"},
                                    std::pair{terminal.InputError(), "read standard input"}}) {
    if (error == 0) continue;
    std::cerr << "pram: error: cannot " << what << ": " << SystemErrorText(error) << "\n";
    return 1;
  }
  return 0;
}

int SimulatorMain(int argc, char** argv, const SessionStarted& started, AdapterMain adapter) {
  const CommandLine line = ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
  switch (line.action) {
    case CommandLine::Action::Help:
      std::cout << UsageText();
      return FinishStandardOutput("pram", 0);
    case CommandLine::Action::Version:
      std::cout << VersionText();
      return FinishStandardOutput("pram", 0);
    case CommandLine::Action::Error:
      std::cerr << "pram: " << line.error << "\nTry 'pram --help'.\n";
      return 2;
    case CommandLine::Action::Run:
    case CommandLine::Action::Adapter:
      break;
  }
  // Unless told, the history takes at most a quarter of the memory the
  // process may use (an address-space limit, a control group's, the
  // physical memory), so that it fits under such a limit.
  const uint64_t history_bytes =
      line.history_given ? line.history_mb << 20 : History::DefaultBudget(ProcessMemoryLimit());
  if (line.action == CommandLine::Action::Adapter) {
    if (adapter == nullptr) {
      std::cerr << "pram: --dap is not served by this build\n";
      return 2;
    }
    return adapter(history_bytes > SIZE_MAX ? SIZE_MAX : static_cast<std::size_t>(history_bytes), line.step_limit);
  }
  const auto with_history = [&](Session& session) {
    session.history.SetBudget(history_bytes > SIZE_MAX ? SIZE_MAX : static_cast<std::size_t>(history_bytes));
    if (started) started(session);
  };
  const auto terminal = OpenConsoleTerminal();
  terminal->SetUtf8Output(line.utf8);
  terminal->SetPager(!line.no_pager);
  return RunSimulator(*terminal, line.program ? line.program->c_str() : nullptr, kUnboundedSteps,
                      line.step_limit, with_history);
}

}  // namespace pram
