// The history's searches must find what a forward run would have shown:
// random sessions of the differential test (support/differential.h) run
// with their history; then BACK GO's search (the last step after which P
// stood at a breakpoint or a watched word changed) and HISTORY's (the last
// writes of a word) are compared with what the same session, every step
// through Step, saw step by step. PRAM_SEARCH_SESSIONS sets how many (a
// campaign: PRAM_SEARCH_SESSIONS=100000).
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "debug/history_search.h"
#include "support/differential.h"
#include "support/session_run.h"
#include "support/environment.h"

namespace pram {
namespace {

constexpr uint64_t kStepLimit = 3000;  // steps each run may take

// Every step of a session through Step, and what each did: P after it,
// the words it wrote (with the value before its first write, and who wrote).
class StepRecord final : public StepObserver, public AccessObserver {
 public:
  struct Written {
    Word address;
    Word before;
    uint64_t writers;
  };
  struct Done {
    Word p = 0;
    uint64_t t = 0;
    Word at = 0;  // the instruction's address
    std::vector<Written> writes;
    std::vector<std::pair<Word, Word>> after;  // each written word's value after the step
  };
  void BeforeStep(Machine&) override { steps.emplace_back(); }
  void Read(int, Word) override {}
  void Write(int processor, Word address, Word old_value, Word) override {
    std::vector<Written>& writes = steps.back().writes;
    auto it = std::find_if(writes.begin(), writes.end(), [&](const Written& w) { return w.address == address; });
    if (it == writes.end()) {
      writes.push_back({address, old_value, 0});
      it = writes.end() - 1;
    }
    it->writers |= uint64_t{1} << (processor + 1);
  }
  bool AfterStep(Machine& m) override {
    Done& done = steps.back();
    done.p = m.p;
    done.t = m.t;
    done.at = m.instruction_address;
    for (const Written& w : done.writes) done.after.emplace_back(w.address, m.data[w.address]);
    return false;
  }
  std::vector<Done> steps;
};

using testing::SessionRun;

std::vector<Word> DataAndState(const Machine& m) {
  std::vector<Word> state = differential::StateOf(m);
  state.insert(state.end(), m.data.begin(), m.data.end());
  return state;
}

// Words a search looks at: globals, stack words, now and then any word.
Word SomeWord(const differential::Draw& draw) {
  switch (draw(3)) {
    case 0: return 3 + draw(12);
    case 1: return 90 + draw(200);
    default: return draw(kMemoryWords);
  }
}

TEST(HistorySearch, FindsWhatTheStepsShowed) {
  std::mt19937 random(20270101);
  const differential::Draw draw = [&](uint32_t bound) {
    return bound == 0 ? 0 : static_cast<uint32_t>(random() % bound);
  };
  const uint64_t sessions = EnvironmentNumber("PRAM_SEARCH_SESSIONS", 600);
  uint64_t compared = 0;
  for (uint64_t i = 0; i < sessions; ++i) {
    const differential::Case c = differential::RandomCase(draw);
    SessionRun recorded(c, kStepLimit);
    recorded.session.history.SetNearest(differential::detail::Pick(draw, {1, 7, 64, 1 << 16}));
    DriveSession(recorded.session);
    History& history = recorded.session.history;
    if (history.Now() == history.First()) continue;
    SessionRun straight(c, kStepLimit);
    StepRecord record;
    straight.session.debugger.step_observers.AddLast(&record);
    straight.session.debugger.access_observers.Add(&record);
    straight.session.debugger.AccessObserversChanged();
    DriveSession(straight.session);
    // The steps before the history's start (it begins anew at an edit).
    const uint64_t before = record.steps.size() - history.Now();
    const auto done = [&](uint64_t step) -> const StepRecord::Done& { return record.steps[before + step - 1]; };
    SCOPED_TRACE(c.script);

    recorded.terminal.SetMuted(true);
    const std::vector<Word> present = DataAndState(recorded.session.machine);
    const Word stop_address = recorded.session.machine.stop_address;
    // Searches one after another: a later one passes over the spans an
    // earlier one found to write none of its pages (History::SpanPages).
    for (int round = 0; round < 2; ++round) {
      // BACK GO: breakpoints and watched words, or now and then neither.
      std::vector<uint8_t> flags(kMemoryWords, 0);
      bool any_break = false;
      const int breaks = draw(4) == 0 ? 0 : static_cast<int>(draw(3));
      for (int b = 0; b < breaks; ++b) {
        // Mostly where a step of the session began.
        const Word at = draw(3) != 0 ? done(1 + draw(static_cast<uint32_t>(history.Now()))).at : draw(200);
        if (Machine::InCode(at)) flags[at] = 1;
        any_break = any_break || Machine::InCode(at);
      }
      Watchpoints watched(recorded.terminal);
      const int watches = draw(3) == 0 ? 0 : 1 + static_cast<int>(draw(3));
      for (int w = 0; w < watches; ++w) {
        const StepRecord::Done& d = done(1 + draw(static_cast<uint32_t>(history.Now())));
        const Word word = draw(2) != 0 && !d.writes.empty() ? d.writes.front().address : SomeWord(draw);
        watched.Watch(word, word);
      }
      std::optional<uint64_t> expected_stop;
      for (uint64_t s = history.Now() - 1; s > history.First() && !expected_stop; --s) {
        const StepRecord::Done& d = done(s);
        bool stop = any_break && Machine::InCode(d.p) && flags[d.p] != 0;
        for (std::size_t k = 0; k < d.writes.size(); ++k) {
          stop = stop || (watched.IsWatched(d.writes[k].address) && d.after[k].second != d.writes[k].before);
        }
        if (stop) expected_stop = s;
      }
      const auto found = LastStop(history, any_break ? &flags : nullptr, watched);
      EXPECT_EQ(found, expected_stop);
      // With nothing to stop at there is nothing to replay.
      if (!any_break && watched.Empty()) {
        EXPECT_EQ(DataAndState(recorded.session.machine), present);
      }
      history.GoToPresent(stop_address);
      ASSERT_EQ(DataAndState(recorded.session.machine), present);
    }

    for (int round = 0; round < 3; ++round) {
      // HISTORY of a word: mostly one the session wrote.
      const StepRecord::Done& some = done(1 + draw(static_cast<uint32_t>(history.Now())));
      const Word word = draw(4) != 0 && !some.writes.empty() ? some.writes[draw(static_cast<uint32_t>(some.writes.size()))].address
                                                             : SomeWord(draw);
      const std::size_t count = 1 + draw(12);
      std::vector<WordWrite> expected_writes;
      for (uint64_t s = history.Now(); s > history.First() && expected_writes.size() < count; --s) {
        const StepRecord::Done& d = done(s);
        for (std::size_t k = 0; k < d.writes.size(); ++k) {
          if (d.writes[k].address != word) continue;
          expected_writes.push_back({s, d.t, d.at, d.writes[k].writers, d.writes[k].before, d.after[k].second});
        }
      }
      const std::vector<WordWrite> writes = LastWrites(history, word, count);
      ASSERT_EQ(writes.size(), expected_writes.size()) << "word " << word;
      for (std::size_t k = 0; k < writes.size(); ++k) {
        EXPECT_EQ(writes[k].step, expected_writes[k].step);
        EXPECT_EQ(writes[k].t, expected_writes[k].t);
        EXPECT_EQ(writes[k].p, expected_writes[k].p);
        EXPECT_EQ(writes[k].writers, expected_writes[k].writers);
        EXPECT_EQ(writes[k].before, expected_writes[k].before);
        EXPECT_EQ(writes[k].after, expected_writes[k].after);
      }
      ASSERT_EQ(DataAndState(recorded.session.machine), present);
    }
    ++compared;
  }
  std::printf("%llu sessions searched and compared\n", static_cast<unsigned long long>(compared));
}

}  // namespace
}  // namespace pram
