#include "debug/history_search.h"

#include <algorithm>

#include "platform/interrupt.h"

namespace pram {

namespace {

constexpr uint32_t PageOf(Word address) { return address / static_cast<Word>(History::kPageWords); }

// The pages of data memory that words of a search lie in.
uint32_t PagesOf(const uint8_t* words) {
  uint32_t pages = 0;
  for (Word a = 0; words != nullptr && a < kMemoryWords; ++a) {
    if (words[a] != 0) pages |= uint32_t{1} << PageOf(a);
  }
  return pages;
}

// Counts the steps of a span as the replay makes them (those through Step
// one by one, those of the fast loop as it tells them), and records the
// pages they write (History::SpanPages). The words the search looks at
// (own, one byte per data word) and every word of a page not yet written
// are watched, so that the fast loop hands the steps that may write them
// to Step; a page written is watched no more but for those words.
class SpanSteps : public StepObserver, public AccessObserver {
 public:
  void Begin(uint64_t from, const uint8_t* own) {
    step_ = from;
    own_ = own;
    watched_.assign(kMemoryWords, 1);
    below_.resize(kMemoryWords + 1);
    for (std::size_t a = 0; a < below_.size(); ++a) below_[a] = static_cast<uint32_t>(a);
    pages_ = 0;
  }
  bool FastTermsFor(const Machine&, FastTerms& terms) override {
    terms.watched = watched_.data();
    terms.watched_below = below_.data();
    return true;
  }
  void FastStepsRun(Machine& m, const FastSteps& steps) override {
    step_ += steps.steps;
    AfterFastSteps(m, steps);
  }
  virtual void AfterFastSteps(Machine&, const FastSteps&) {}
  // Every write of a step through Step.
  void Wrote(Word address) {
    if (!Machine::InData(address)) return;
    const uint32_t page = PageOf(address);
    if (((pages_ >> page) & 1) != 0) return;
    pages_ |= uint32_t{1} << page;
    const std::size_t first = std::size_t{page} * History::kPageWords;
    const std::size_t end = std::min<std::size_t>(first + History::kPageWords, kMemoryWords);
    for (std::size_t a = first; a < end; ++a) watched_[a] = own_ != nullptr && own_[a] != 0 ? 1 : 0;
    for (std::size_t a = first; a < watched_.size(); ++a) below_[a + 1] = below_[a] + watched_[a];
  }
  uint32_t Pages() const { return pages_; }
  uint64_t step_ = 0;

 private:
  const uint8_t* own_ = nullptr;
  std::vector<uint8_t> watched_;
  std::vector<uint32_t> below_;
  uint32_t pages_ = 0;
};

// One word, as the search's own words.
class OneWord {
 public:
  explicit OneWord(Word address) : flags_(kMemoryWords, 0) {
    if (Machine::InData(address)) flags_[address] = 1;
  }
  const uint8_t* Flags() const { return flags_.data(); }

 private:
  std::vector<uint8_t> flags_;
};

class StopFinder final : public SpanSteps {
 public:
  StopFinder(const std::vector<uint8_t>* breakpoints, const Watchpoints& watchpoints, uint64_t present)
      : breakpoints_(breakpoints), watchpoints_(watchpoints), present_(present) {}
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
    Wrote(address);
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
  WriteFinder(Word address, bool newest, std::size_t first, std::size_t kept)
      : address_(address), newest_(newest), first_(first), kept_(kept) {}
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
    Wrote(address);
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
  FastTerms watched;
  watchpoints.WatchedTerms(watched);
  const uint32_t watched_pages = PagesOf(watched.watched);
  for (const History::Span& span : history.SpansBack()) {
    // With no breakpoint, a span that wrote none of the watched pages has
    // no watched change.
    if (const auto pages = history.SpanPages(span); breakpoints == nullptr && pages && (*pages & watched_pages) == 0) {
      continue;
    }
    StopFinder finder(breakpoints, watchpoints, history.Now());
    finder.Begin(span.from, watched.watched);
    history.ReplaySpan(span, finder, &finder, breakpoints, &addresses);
    history.SetSpanPages(span, finder.Pages());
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
    // A span that wrote nothing on the word's page wrote not the word.
    if (const auto pages = history.SpanPages(span); pages && ((*pages >> PageOf(address)) & 1) == 0) {
      beyond.more = 0;
      continue;
    }
    // The first replay counts the span's writes and keeps its newest; each
    // older share still needed is replayed for on its own.
    bool first_replay = true;
    std::size_t end = 0;  // the writes numbered before it are yet to be handed on
    do {
      const std::size_t kept = std::min(left, kWritesAtOnce);
      const std::size_t first = first_replay ? 0 : end - std::min(end, kept);
      WriteFinder finder(address, first_replay, first, first_replay ? kept : end - first);
      finder.Begin(span.from, word.Flags());
      history.ReplaySpan(span, finder, &finder);
      if (first_replay) {
        history.SetSpanPages(span, finder.Pages());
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
