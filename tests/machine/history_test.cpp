// Going back must reach exactly the state the machine had: random sessions
// of the differential test (support/differential.h) run with their history,
// go back to a random step and are compared with the same session run with
// every step through Step and stopped at that step; and sessions that go
// back into a run and run on must end as the straight session does.
// PRAM_HISTORY_SESSIONS sets how many of each (a campaign:
// PRAM_HISTORY_SESSIONS=100000).
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "support/differential.h"
#include "support/session_run.h"
#include "support/environment.h"
#include "support/recording_io.h"

namespace pram {
namespace {

constexpr uint64_t kStepLimit = 3000;  // steps each run may take

uint64_t SessionCount(uint64_t usual) { return EnvironmentNumber("PRAM_HISTORY_SESSIONS", usual); }

// What is compared: all the machine's state but the run mode (a run stopped
// in the middle is still running) and the processor the console shows.
std::vector<Word> Comparable(Machine& m) {
  const RunMode mode = m.run_mode;
  const int16_t shown = m.shown_processor;
  m.run_mode = RunMode::Stop;
  m.shown_processor = kControl;
  std::vector<Word> state = differential::StateOf(m);
  m.run_mode = mode;
  m.shown_processor = shown;
  state.insert(state.end(), m.data.begin(), m.data.end());
  return state;
}

// Counts every step (all through Step) and keeps the state after one, as
// every check has left it.
class Capture final : public StepObserver {
 public:
  explicit Capture(uint64_t at) : at_(at) {}
  bool AfterStep(Machine& m) override {
    if (++steps_ == at_) state = Comparable(m);
    return false;
  }
  uint64_t Steps() const { return steps_; }
  std::vector<Word> state;

 private:
  uint64_t at_;
  uint64_t steps_ = 0;
};

using testing::SessionRun;

// The history's start is told by the T it began at, which may lie past 2^32.
TEST(History, TellsAStartPastTwoToTheThirtyTwoInFull) {
  testing::RecordingIo io;
  Machine m(io);
  m.t = (uint64_t{1} << 32) + 300;
  History history(m);
  history.Restart("FILL");
  EXPECT_EQ(history.FirstT(), (uint64_t{1} << 32) + 300);
  EXPECT_EQ(history.FirstWhat(), "FILL");
}

TEST(History, RandomSessionsGoBackExactly) {
  std::mt19937 random(20261225);
  const differential::Draw draw = [&](uint32_t bound) {
    return bound == 0 ? 0 : static_cast<uint32_t>(random() % bound);
  };
  const uint64_t sessions = SessionCount(1500);
  uint64_t compared = 0;
  for (uint64_t i = 0; i < sessions; ++i) {
    const differential::Case c = differential::RandomCase(draw);
    SessionRun recorded(c, kStepLimit);
    // Checkpoints now and then or after every few steps, with room for all
    // or only a few.
    recorded.session.history.SetNearest(differential::detail::Pick(draw, {1, 5, 64, 1 << 16}));
    if (draw(3) == 0) recorded.session.history.SetBudget(std::size_t{1} << (19 + draw(3)));
    DriveSession(recorded.session);
    History& history = recorded.session.history;
    if (history.Now() == history.First()) continue;
    // The steps before the history's start (it begins anew at an edit).
    Capture count(0);
    {
      SessionRun straight(c, kStepLimit);
      straight.session.debugger.step_observers.AddLast(&count);
      DriveSession(straight.session);
    }
    const uint64_t before = count.Steps() - history.Now();
    const uint64_t reach = std::min<uint64_t>(history.Now() - history.First(), 1u << 20);
    const uint64_t target = history.Now() - draw(static_cast<uint32_t>(reach + 1));
    Capture at(before + target);
    {
      SessionRun straight(c, kStepLimit);
      straight.session.debugger.step_observers.AddLast(&at);
      DriveSession(straight.session);
    }
    recorded.terminal.SetMuted(true);
    history.GoTo(target);
    SCOPED_TRACE(c.script);
    SCOPED_TRACE(target);
    std::string code_words;
    for (Word w : c.code) code_words += std::to_string(Signed(w)) + " ";
    SCOPED_TRACE("code: " + code_words);
    if (target == 0) continue;  // the state after an edit, which no step shows
    const std::vector<Word> reached = Comparable(recorded.session.machine);
    const auto differ = std::mismatch(reached.begin(), reached.end(), at.state.begin(), at.state.end());
    ASSERT_EQ(reached, at.state) << "first difference at " << (differ.first - reached.begin())
                                 << " of the state (see differential::StateOf)";
    ++compared;
  }
  std::printf("%llu sessions went back and were compared\n", static_cast<unsigned long long>(compared));
}

std::vector<std::string> Lines(const std::string& script) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < script.size()) {
    const std::size_t end = script.find('\n', at);
    lines.push_back(script.substr(at, end - at));
    at = end + 1;
  }
  return lines;
}

std::string Script(const std::vector<std::string>& lines) {
  std::string script;
  for (const std::string& line : lines) script += line + "\n";
  return script;
}

// The steps a session's history holds when its script has run.
uint64_t HistorySteps(const differential::Case& c) {
  SessionRun run(c, kStepLimit);
  DriveSession(run.session);
  return run.session.history.Now();
}

differential::Outcome Outcome(const differential::Case& c, bool step_by_step) {
  SessionRun run(c, kStepLimit);
  differential::EveryStep every_step;
  if (step_by_step) run.session.debugger.step_observers.Add(&every_step);
  DriveSession(run.session);
  return {run.terminal.Output(), run.session.machine.data, differential::StateOf(run.session.machine)};
}

// After a GO or UNTIL whose run ended by itself, BACK into it and the same
// command again: the run ends where it ended, and the session goes on to
// end exactly as the straight session (all through Step) does.
TEST(History, GoingBackAndOnEndsAsAStraightSession) {
  std::mt19937 random(20261226);
  const differential::Draw draw = [&](uint32_t bound) {
    return bound == 0 ? 0 : static_cast<uint32_t>(random() % bound);
  };
  const uint64_t sessions = SessionCount(600);
  uint64_t compared = 0;
  for (uint64_t i = 0; i < sessions; ++i) {
    const differential::Case c = differential::RandomCase(draw);
    // READLN reads the script's next line, which BACK's line would change.
    if (std::find(c.code.begin(), c.code.end(), static_cast<Word>(Opcode::READLN)) != c.code.end()) continue;
    const std::vector<std::string> lines = Lines(c.script);
    std::vector<std::size_t> runs;
    for (std::size_t j = 0; j < lines.size(); ++j) {
      if (lines[j] == "go" || lines[j].starts_with("until ")) runs.push_back(j);
    }
    if (runs.empty()) continue;
    const std::size_t run = runs[draw(static_cast<uint32_t>(runs.size()))];
    std::vector<std::string> before(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(run));
    before.push_back("quit");
    std::vector<std::string> through(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(run + 1));
    through.push_back("quit");
    const uint64_t from = HistorySteps({c.code, Script(before)});
    const uint64_t to = HistorySteps({c.code, Script(through)});
    // Inside the run: at its first step the state is the one the run before
    // left, before the commands between (an UNTIL's stop address).
    if (to <= from + 1 || to - from >= kStepLimit) continue;
    std::vector<std::string> variant = through;
    variant.pop_back();
    variant.push_back("back " + std::to_string(1 + draw(static_cast<uint32_t>(to - from - 1))));
    variant.insert(variant.end(), lines.begin() + static_cast<std::ptrdiff_t>(run), lines.end());
    const differential::Case again{c.code, Script(variant)};
    SCOPED_TRACE(again.script);
    const differential::Outcome straight = Outcome(c, true);
    const differential::Outcome back_and_on = Outcome(again, false);
    // A trace page of many processors pauses for a key: it reads a line of
    // the script, which BACK's line moves.
    constexpr std::string_view kPause = "Press <ESC>";
    if (straight.output.find(kPause) != std::string::npos || back_and_on.output.find(kPause) != std::string::npos) {
      continue;
    }
    ASSERT_EQ(back_and_on.state, straight.state);
    ASSERT_EQ(back_and_on.data, straight.data);
    ++compared;
  }
  std::printf("%llu sessions went back and on and were compared\n", static_cast<unsigned long long>(compared));
}

}  // namespace
}  // namespace pram
