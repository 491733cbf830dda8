#include "debug/history_search.h"

#include <algorithm>

#include "platform/interrupt.h"

namespace pram {

namespace {

// Counts the steps of a span as the replay makes them.
class SpanSteps : public StepObserver, public AccessObserver {
 public:
  void Begin(uint64_t from) { step_ = from; }
  uint64_t step_ = 0;
};

class StopFinder final : public SpanSteps {
 public:
  StopFinder(const std::vector<uint8_t>* breakpoints, const Watchpoints& watchpoints, uint64_t present)
      : breakpoints_(breakpoints), watchpoints_(watchpoints), present_(present) {}

  void BeforeStep(Machine&) override { touched_.clear(); }
  void Read(int, Word) override {}
  void Write(int, Word address, Word old_value, Word) override {
    if (!watchpoints_.IsWatched(address)) return;
    for (const auto& [word, before] : touched_) {
      if (word == address) return;
    }
    touched_.push_back({address, old_value});
  }
  bool AfterStep(Machine& m) override {
    ++step_;
    StopReason why;
    bool stop = breakpoints_ != nullptr && Machine::InCode(m.p) && (*breakpoints_)[m.p] != 0;
    why.breakpoint = stop;
    for (const auto& [word, before] : touched_) {
      if (stop || m.data[word] == before) continue;
      stop = true;
      why = {false, word, before, m.data[word]};
    }
    if (stop && step_ < present_) {
      found = step_;
      reason = why;
    }
    return false;
  }

  std::optional<uint64_t> found;
  StopReason reason;

 private:
  const std::vector<uint8_t>* breakpoints_;
  const Watchpoints& watchpoints_;
  uint64_t present_;
  std::vector<std::pair<Word, Word>> touched_;
};

class WriteFinder final : public SpanSteps {
 public:
  explicit WriteFinder(Word address) : address_(address) {}

  void BeforeStep(Machine&) override { writers_ = 0; }
  void Read(int, Word) override {}
  void Write(int processor, Word address, Word old_value, Word) override {
    if (address != address_) return;
    if (writers_ == 0) before_ = old_value;
    writers_ |= uint64_t{1} << (processor + 1);
  }
  bool AfterStep(Machine& m) override {
    ++step_;
    if (writers_ != 0) {
      writes.push_back({step_, static_cast<uint64_t>(m.t), m.instruction_address, writers_, before_,
                        m.data[address_]});
    }
    return false;
  }

  std::vector<WordWrite> writes;  // of the span, in order

 private:
  Word address_;
  uint64_t writers_ = 0;
  Word before_ = 0;
};

}  // namespace

std::optional<uint64_t> LastStop(History& history, const std::vector<uint8_t>* breakpoints,
                                 const Watchpoints& watchpoints, StopReason* reason) {
  // Nothing to stop at: no step need be looked at.
  if (breakpoints == nullptr && watchpoints.Empty()) return std::nullopt;
  for (const History::Span& span : history.SpansBack()) {
    StopFinder finder(breakpoints, watchpoints, history.Now());
    finder.Begin(span.from);
    history.ReplaySpan(span, finder, &finder);
    if (finder.found && reason != nullptr) *reason = finder.reason;
    if (finder.found || InterruptRequested()) return finder.found;
  }
  return std::nullopt;
}

std::vector<WordWrite> LastWrites(History& history, Word address, std::size_t count) {
  const Word stop_address = history.machine().stop_address;
  std::vector<WordWrite> writes;
  for (const History::Span& span : history.SpansBack()) {
    if (writes.size() >= count || InterruptRequested()) break;
    WriteFinder finder(address);
    finder.Begin(span.from);
    history.ReplaySpan(span, finder, &finder);
    for (auto it = finder.writes.rbegin(); it != finder.writes.rend() && writes.size() < count; ++it) {
      writes.push_back(*it);
    }
  }
  history.GoToPresent(stop_address);
  return writes;
}

}  // namespace pram
