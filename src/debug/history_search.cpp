#include "debug/history_search.h"

#include <algorithm>

#include "platform/interrupt.h"

namespace pram {

namespace {

// Counts the steps of a span as the replay makes them: those through
// Step one by one, those of the fast loop as it tells them. Words are
// watched (watched_ as FastTerms takes them) so that every step that may
// write one goes through Step.
class SpanSteps : public StepObserver, public AccessObserver {
 public:
  void Begin(uint64_t from) { step_ = from; }
  bool FastTermsFor(const Machine&, FastTerms& terms) override {
    if (watched_.watched != nullptr) {
      terms.watched = watched_.watched;
      terms.watched_below = watched_.watched_below;
    }
    return true;
  }
  void FastStepsRun(Machine& m, const FastSteps& steps) override {
    step_ += steps.steps;
    AfterFastSteps(m, steps);
  }
  virtual void AfterFastSteps(Machine&, const FastSteps&) {}
  uint64_t step_ = 0;

 protected:
  FastTerms watched_;
};

// One word watched, as FastTerms takes it.
class OneWord {
 public:
  explicit OneWord(Word address) : flags_(kMemoryWords, 0), below_(kMemoryWords + 1, 0) {
    if (!Machine::InData(address)) return;
    flags_[address] = 1;
    for (std::size_t a = address + 1; a < below_.size(); ++a) below_[a] = 1;
  }
  void Into(FastTerms& terms) const {
    terms.watched = flags_.data();
    terms.watched_below = below_.data();
  }

 private:
  std::vector<uint8_t> flags_;
  std::vector<uint32_t> below_;
};

class StopFinder final : public SpanSteps {
 public:
  StopFinder(const std::vector<uint8_t>* breakpoints, const Watchpoints& watchpoints, uint64_t present)
      : breakpoints_(breakpoints), watchpoints_(watchpoints), present_(present) {
    watchpoints.WatchedTerms(watched_);
  }
  // After the fast loop's steps P may stand at a breakpoint (the replay
  // stops there: RunLimits).
  void AfterFastSteps(Machine& m, const FastSteps& steps) override {
    if (steps.steps == 0 || breakpoints_ == nullptr || !Machine::InCode(m.p) || (*breakpoints_)[m.p] == 0) return;
    if (step_ < present_) {
      found = step_;
      reason = StopReason{true, 0, 0, 0};
    }
  }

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

// The writes of one word in a span, numbered from the span's start, all
// counted. Kept: with `newest`, the last `kept` of them; otherwise those
// numbered first..first + kept - 1.
class WriteFinder final : public SpanSteps {
 public:
  WriteFinder(const OneWord& word, Word address, bool newest, std::size_t first, std::size_t kept)
      : address_(address), newest_(newest), first_(first), kept_(kept) {
    word.Into(watched_);
  }
  void AfterFastSteps(Machine& m, const FastSteps& steps) override {
    if (!started_) start_t = static_cast<uint64_t>(m.t) - steps.steps;
    started_ = true;
  }

  void BeforeStep(Machine& m) override {
    if (!started_) start_t = static_cast<uint64_t>(m.t);
    started_ = true;
    writers_ = 0;
  }
  void Read(int, Word) override {}
  void Write(int processor, Word address, Word old_value, Word) override {
    if (address != address_) return;
    if (writers_ == 0) before_ = old_value;
    writers_ |= uint64_t{1} << (processor + 1);
  }
  bool AfterStep(Machine& m) override {
    ++step_;
    if (writers_ == 0) return false;
    const WordWrite write{step_, static_cast<uint64_t>(m.t), m.instruction_address, writers_, before_,
                          m.data[address_]};
    if (newest_ && kept_ > 0) {
      // A ring of the last kept_: the oldest is replaced.
      if (ring_.size() < kept_) {
        ring_.push_back(write);
      } else {
        ring_[total % kept_] = write;
      }
    } else if (!newest_ && total >= first_ && total - first_ < kept_) {
      ring_.push_back(write);
    }
    ++total;
    return false;
  }

  // The writes kept, oldest first.
  std::vector<WordWrite> Kept() {
    if (newest_ && ring_.size() == kept_ && kept_ > 0) {
      std::rotate(ring_.begin(), ring_.begin() + static_cast<std::ptrdiff_t>(total % kept_), ring_.end());
    }
    return std::move(ring_);
  }

  std::size_t total = 0;  // every write of the span
  uint64_t start_t = 0;   // T at the span's start

 private:
  Word address_;
  bool newest_;
  std::size_t first_;
  std::size_t kept_;
  bool started_ = false;
  uint64_t writers_ = 0;
  Word before_ = 0;
  std::vector<WordWrite> ring_;
};

// Writes of a span kept at once: a span with more is replayed once more
// for each such share, newest first.
constexpr std::size_t kWritesAtOnce = 16384;

}  // namespace

std::optional<uint64_t> LastStop(History& history, const std::vector<uint8_t>* breakpoints,
                                 const Watchpoints& watchpoints, StopReason* reason) {
  // Nothing to stop at: no step need be looked at.
  if (breakpoints == nullptr && watchpoints.Empty()) return std::nullopt;
  std::vector<Word> addresses;
  if (breakpoints != nullptr) {
    for (Word a = 0; a < breakpoints->size(); ++a) {
      if ((*breakpoints)[a] != 0) addresses.push_back(a);
    }
  }
  for (const History::Span& span : history.SpansBack()) {
    StopFinder finder(breakpoints, watchpoints, history.Now());
    finder.Begin(span.from);
    history.ReplaySpan(span, finder, &finder, breakpoints, &addresses);
    if (finder.found && reason != nullptr) *reason = finder.reason;
    if (finder.found || InterruptRequested()) return finder.found;
  }
  return std::nullopt;
}

WritesBeyond StreamLastWrites(History& history, Word address, std::size_t count,
                              const std::function<void(std::span<const WordWrite>)>& found) {
  const Word stop_address = history.machine().stop_address;
  const OneWord word(address);
  WritesBeyond beyond;
  std::size_t left = count;
  for (const History::Span& span : history.SpansBack()) {
    if (left == 0 || InterruptRequested()) break;
    // The first replay counts the span's writes and keeps its newest; each
    // older share still needed is replayed for on its own.
    bool first_replay = true;
    std::size_t end = 0;  // the writes numbered before it are yet to be handed on
    do {
      const std::size_t kept = std::min(left, kWritesAtOnce);
      const std::size_t first = first_replay ? 0 : end - std::min(end, kept);
      WriteFinder finder(word, address, first_replay, first, first_replay ? kept : end - first);
      finder.Begin(span.from);
      history.ReplaySpan(span, finder, &finder);
      if (first_replay) {
        end = finder.total;
        beyond.since_t = finder.start_t;
        first_replay = false;
      }
      std::vector<WordWrite> writes = finder.Kept();
      std::reverse(writes.begin(), writes.end());
      found(writes);
      left -= writes.size();
      end -= writes.size();
      if (InterruptRequested()) break;
    } while (left > 0 && end > 0);
    beyond.more = end;
  }
  if (left > 0) beyond.more = 0;
  history.GoToPresent(stop_address);
  return beyond;
}

std::vector<WordWrite> LastWrites(History& history, Word address, std::size_t count) {
  std::vector<WordWrite> writes;
  StreamLastWrites(history, address, count,
                   [&writes](std::span<const WordWrite> found) { writes.insert(writes.end(), found.begin(), found.end()); });
  return writes;
}

}  // namespace pram
