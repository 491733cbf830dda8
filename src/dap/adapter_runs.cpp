// Runs and steps, forward on the session's history and back through it,
// and what the client is told when they end.
#include "dap/adapter_arguments.h"
#include "dap/debug_adapter.h"
#include "debug/history_search.h"
#include "machine/instruction_table.h"
#include "platform/interrupt.h"

namespace pram::dap {

namespace {

// The adapter whose run is polled (the interrupt poll is a plain function).
DebugAdapter* polled = nullptr;
void PollAdapter() {
  // The pointer is set just for the length of a run, so the test covers a poll that comes outside
  // one.
  if (polled != nullptr) polled->PollDuringRun();
}

}  // namespace

// Unhooks the poll only when this adapter is the one registered: no poll then reaches a destroyed
// object, and another adapter's poll is left in place.
DebugAdapter::~DebugAdapter() {
  if (polled == this) {
    polled = nullptr;
    SetInterruptPoll(nullptr);
  }
}

// ---- runs

// What the last stop showed (variables, frames, the exception, what stopped
// it) goes before the machine moves.
void DebugAdapter::ForgetStop() {
  variables_.Reset();
  frames_.clear();
  exception_.reset();
  stopped_by_.reset();
}

// Runs the machine forward, blocking until the run ends, then reports the stop and handles the
// requests that came meanwhile. Those may call Move again from inside this call.
void DebugAdapter::Move(Motion motion) {
  Session& session = *session_;
  Machine& m = session.machine;
  Debugger& debugger = session.debugger;
  ForgetStop();
  end_asked_ = false;

  // Lives in this frame because the debugger holds a pointer to it during the run; it has to be
  // removed again before Move returns.
  std::optional<LineStepper> stepper;
  if (motion != Motion::Continue) {
    const LineStepper::Mode mode = motion == Motion::Next     ? LineStepper::Mode::Over
                                   : motion == Motion::StepIn ? LineStepper::Mode::In
                                                              : LineStepper::Mode::Out;
    // The place is taken before the machine moves: the stepper compares each later state's line
    // and depth with it.
    stepper.emplace(debugger.source_map, *starts_, mode, PlaceOf(m, debugger.source_map, *starts_));
    debugger.step_observers.Add(&*stepper);
  }
  if (m.run_mode == RunMode::Stop) m.run_mode = RunMode::Go;  // as GO sets it
  RunLimits limits;
  if (m.run_mode == RunMode::Until) limits.stop_address = m.stop_address;
  limits.max_steps = session.step_limit;
  limits.breakpoints = debugger.breakpoints.Flags();
  limits.observer = debugger.RunObserver();
  running_ = true;
  // An interrupt left from before would end this run at its start.
  ClearInterrupt();
  polled = this;
  SetInterruptPoll(&PollAdapter);
  const RunOutcome outcome = session.history.Run(limits);
  SetInterruptPoll(nullptr);
  polled = nullptr;
  running_ = false;
  if (stepper) debugger.step_observers.Remove(&*stepper);
  ClearInterrupt();
  // When the machine did not stop by itself, it is put into its stopped state here, before the
  // client hears of the stop.
  if (outcome.end != RunEnd::Stopped) m.Stop();
  // Output goes out before the stop event; the console's part is kept, as it is the text shown
  // with a watch, a fault or a machine stop.
  const std::string notes = SendOutput();

  const auto check = debugger.LastStop();
  switch (outcome.end) {
    case RunEnd::Breakpoint:
      Stopped(StopReason::Breakpoint);
      break;
    case RunEnd::StopAddress:
      Stopped(StopReason::Step);
      break;
    case RunEnd::StepLimit:
      Note("The run has taken its " + std::to_string(session.step_limit) + " steps (stepLimit) and stops.");
      Stopped(StopReason::Pause, "step limit");
      break;
    case RunEnd::Interrupted:
      // Stopped for a terminate or disconnect: the session ends, it does not pause.
      if (!end_asked_) Stopped(StopReason::Pause);
      break;
    case RunEnd::Observer:
      if (check && check->check == StopCheck::Watch) {
        stopped_by_ = check->address;
        Stopped(StopReason::DataBreakpoint, notes);
      } else if (check) {
        stopped_by_ = check->address;
        exception_ = Exception{check->check == StopCheck::Model ? "model breach" : "strict fault", notes};
        Stopped(StopReason::Exception, notes);
      } else {
        // No check reported a stop, so the end is taken as the line stepper's.
        Stopped(StopReason::Step);
      }
      break;
    case RunEnd::Stopped: {
      // P has passed the instruction that stopped the machine, so the word before P is looked at.
      // With P at 0 there is none, and the test of P below discards the result.
      const auto ended = m.CodeAt(m.p - 1);
      // The times must agree, or a failure from an earlier step would be shown as the cause of
      // this stop.
      if (m.failure && m.failure->t == m.t) {
        stopped_by_ = m.failure->address;
        exception_ = Exception{"run-time error", notes};
        Stopped(StopReason::Exception, notes);
      } else if (m.p > 0 && ended && *ended == static_cast<Word>(Opcode::ENDPROG)) {
        Ended();
      } else {
        exception_ = Exception{"machine stop", notes};
        Stopped(StopReason::Exception, notes);
      }
      break;
    }
  }
  // What came while the run went on.
  std::vector<Json> deferred;
  // Handling a request can start another run, whose poll appends to deferred_. Swapping the list
  // out first keeps this loop's iterators valid.
  deferred.swap(deferred_);
  for (const Json& request : deferred) {
    // The run has already reported its stop; through Handle a pause would report a second one.
    if (Text(request, "command") == "pause") {
      Respond(request);
    } else {
      Handle(request);
    }
  }
}

void DebugAdapter::StepBack() {
  Session& session = *session_;
  ForgetStop();
  SendOutput();
  // Replays write nothing: what the program wrote the first time stands.
  session.terminal.SetMuted(true);
  // The search replays spans of the history too, so it has to come after the muting.
  const uint64_t target = StepBackTarget(session.history, session.debugger.source_map, *starts_);
  session.history.GoTo(target);
  session.terminal.SetMuted(false);
  ClearInterrupt();
  Stopped(StopReason::Step);
}

void DebugAdapter::ReverseContinue() {
  Session& session = *session_;
  ForgetStop();
  SendOutput();
  session.terminal.SetMuted(true);
  const auto found = LastStop(session.history, session.debugger.breakpoints.Flags(), session.debugger.watchpoints);
  // With no earlier stop found, the machine goes back to the start of the history, which is
  // reported as entry.
  session.history.GoTo(found.value_or(session.history.First()));
  session.terminal.SetMuted(false);
  ClearInterrupt();
  // BreakpointAtP reads the machine's P, so the reason can be chosen only after GoTo.
  Stopped(!found ? StopReason::Entry : BreakpointAtP() ? StopReason::Breakpoint : StopReason::DataBreakpoint);
}

bool DebugAdapter::BreakpointAtP() const {
  const auto& flags = session_->debugger.breakpoints.Flags();
  const Word p = session_->machine.p;
  // The flags may be null, and P may lie past their end; both count as no breakpoint.
  return flags != nullptr && p < flags->size() && (*flags)[p] != 0;
}

void DebugAdapter::Stopped(StopReason reason, const std::string& text) {
  // Indexed by the value of StopReason, so the strings must stay in the order of that enumeration.
  static constexpr const char* kReasons[] = {"",      "entry", "breakpoint", "step", "data breakpoint",
                                             "pause", "exception", ""};
  Json body = {{"reason", kReasons[static_cast<int>(reason)]}, {"threadId", kThread}, {"allThreadsStopped", true}};
  // Callers set exception_ before they report an exception, as its id goes into the description.
  if (reason == StopReason::Exception) {
    body["description"] = exception_ ? "Paused on " + exception_->id : "Paused on an exception";
  }
  std::string shown = text;
  while (!shown.empty() && shown.back() == '\n') shown.pop_back();
  if (!shown.empty()) body["text"] = shown;
  Event("stopped", std::move(body));
}

// Sets ended_ first, so that Handle refuses later requests for the machine, and sends the
// remaining output before the two closing events.
void DebugAdapter::Ended() {
  ended_ = true;
  SendOutput();
  Event("exited", {{"exitCode", 0}});
  Event("terminated");
}

}  // namespace pram::dap
