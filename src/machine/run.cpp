// The run loop: the checks before each step (stop address, breakpoints,
// Ctrl-C, the step limit), then Step, then the observer.
#include "machine/run.h"

#include "machine/fast_run.h"
#include "platform/interrupt.h"

namespace pram {

namespace {

// Steps between two calls of the interrupt poll.
constexpr uint64_t kPollInterval = 4096;

bool AtBreakpoint(const Machine& m, const RunLimits& limits) {
  return limits.breakpoints != nullptr && Machine::InCode(m.p) && (*limits.breakpoints)[m.p] != 0;
}

}  // namespace

RunOutcome RunCounted(Machine& m, const RunLimits& limits) {
  void (*const poll)() = InterruptPoll();
  RunOutcome outcome;
  uint64_t& steps = outcome.steps;
  // The fast loop serves runs that nobody watches step by step, and runs
  // whose checks give it terms (each time it is entered: they may change
  // with the steps). A run leaves the breakpoint it starts on through
  // Step; so does every step the fast loop hands back.
  FastTerms terms;
  const auto fast = [&] {
    if (limits.observer == nullptr) return m.access_observer == nullptr;
    terms = FastTerms{};
    return limits.observer->FastTermsFor(m, terms);
  };
  bool by_step = AtBreakpoint(m, limits);
  for (;;) {
    if (limits.stop_address && m.p == *limits.stop_address) {
      outcome.end = RunEnd::StopAddress;
      break;
    }
    if (steps != 0 && AtBreakpoint(m, limits)) {
      outcome.end = RunEnd::Breakpoint;
      break;
    }
    if (poll != nullptr && steps % kPollInterval == 0) poll();
    if (InterruptRequested()) {
      outcome.end = RunEnd::Interrupted;
      break;
    }
    if (steps == limits.max_steps) {
      outcome.end = RunEnd::StepLimit;
      break;
    }
    if (!by_step && Signed(m.p) >= 0 && Signed(m.p) <= kHighestP && fast()) {
      uint64_t budget = limits.max_steps - steps;
      const FastEnd end = FastRun(m, limits, budget, limits.observer != nullptr ? &terms : nullptr);
      steps = limits.max_steps - budget;
      if (end == FastEnd::Observer) {
        outcome.end = RunEnd::Observer;
        break;
      }
      if (end == FastEnd::Stopped) {
        outcome.end = RunEnd::Stopped;
        break;
      }
      if (end == FastEnd::StopAddress || end == FastEnd::Breakpoint) {
        outcome.end = end == FastEnd::StopAddress ? RunEnd::StopAddress : RunEnd::Breakpoint;
        break;
      }
      by_step = true;
      continue;
    }
    by_step = false;
    if (limits.observer != nullptr) limits.observer->BeforeStep(m);
    Step(m);
    ++steps;
    if (limits.observer != nullptr && limits.observer->AfterStep(m)) {
      outcome.end = RunEnd::Observer;
      break;
    }
    if (m.run_mode == RunMode::Stop) {
      outcome.end = RunEnd::Stopped;
      break;
    }
  }
  return outcome;
}

RunEnd Run(Machine& m, const RunLimits& limits) { return RunCounted(m, limits).end; }

}  // namespace pram
