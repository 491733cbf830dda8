// Checkpoints, their spacing under the budget, and replay.
#include "machine/history.h"

#include <algorithm>
#include <new>
#include <optional>
#include <span>
#include <utility>

#include "platform/interrupt.h"

namespace pram {

namespace {

// A copy of an array in pages, each shared with the copy before it while
// their contents are equal, so that a checkpoint holds only the pages that
// changed since the one before.
template <typename T, std::size_t kPageSize>
class PagedCopy {
 public:
  using Page = std::vector<T>;

  // unchanged: the items before it are known to be as in `before`.
  void Save(std::span<const T> items, const PagedCopy* before, const std::shared_ptr<std::size_t>& bytes,
            std::size_t unchanged = 0) {
    size_ = items.size();
    pages_.clear();
    // Room first, so that a page once made is always kept (and counted
    // once, by its deleter, whatever throws).
    pages_.reserve((items.size() + kPageSize - 1) / kPageSize);
    for (std::size_t first = 0; first < items.size(); first += kPageSize) {
      const std::span<const T> part = items.subspan(first, std::min(kPageSize, items.size() - first));
      const std::size_t index = first / kPageSize;
      if (before != nullptr && index < before->pages_.size() && first + part.size() <= unchanged &&
          before->pages_[index]->size() == part.size()) {
        pages_.push_back(before->pages_[index]);
        continue;
      }
      if (before != nullptr && index < before->pages_.size()) {
        const Page& old = *before->pages_[index];
        if (old.size() == part.size() && std::equal(part.begin(), part.end(), old.begin())) {
          pages_.push_back(before->pages_[index]);
          continue;
        }
      }
      const std::size_t page_bytes = part.size() * sizeof(T) + sizeof(Page);
      auto page = std::make_unique<Page>(part.begin(), part.end());
      *bytes += page_bytes;
      // Should the shared pointer's own block not be had, the deleter runs
      // at once: the count stays right.
      std::shared_ptr<const Page> shared(page.release(), [bytes, page_bytes](const Page* made) {
        *bytes -= page_bytes;
        delete made;
      });
      pages_.push_back(std::move(shared));
    }
  }

  std::size_t size() const { return size_; }

  // Calls write(index, item) for every item that differs from items.
  template <typename Write>
  void ForDifferences(std::span<const T> items, Write&& write) const {
    for (std::size_t i = 0; i < pages_.size(); ++i) {
      const Page& page = *pages_[i];
      const std::size_t first = i * kPageSize;
      for (std::size_t j = 0; j < page.size(); ++j) {
        if (!(page[j] == items[first + j])) write(first + j, page[j]);
      }
    }
  }

  void CopyTo(std::span<T> items) const {
    for (std::size_t i = 0; i < pages_.size(); ++i) {
      std::copy(pages_[i]->begin(), pages_[i]->end(), items.begin() + static_cast<std::ptrdiff_t>(i * kPageSize));
    }
  }

  // Whether every page is the one of `other` (saved with it as `before`).
  bool SharesAll(const PagedCopy& other) const { return pages_ == other.pages_; }

  std::size_t PointerBytes() const { return pages_.capacity() * sizeof(std::shared_ptr<const Page>); }

 private:
  std::vector<std::shared_ptr<const Page>> pages_;
  std::size_t size_ = 0;
};

constexpr std::size_t kWordPage = 256;   // 1 KiB of a memory
constexpr std::size_t kEntryPage = 64;   // 2 KiB of the assignment series

// The machine's registers and counters: all of its state but the records,
// the memories, the assignment series and the run statistics. One list, so
// that declaring, saving, restoring and comparing cannot drift apart.
#define PRAM_MACHINE_REGISTERS(X)                                                                 \
  X(p) X(t) X(seq_time) X(par_time) X(max_processor) X(accounting) X(run_mode) X(stop_address)    \
  X(control_stack_size) X(control_stack_low) X(control_stack_high) X(elemental_area)             \
  X(elemental_stack_size) X(active_pattern) X(active_list) X(active_last) X(instruction_address) \
  X(current_processor) X(reads_past_end)

struct Registers {
  std::array<ProcessorRecord, kElementalCount + 1> records{};
#define PRAM_DECLARE(field) decltype(Machine::field) field{};
  PRAM_MACHINE_REGISTERS(PRAM_DECLARE)
#undef PRAM_DECLARE

  bool operator==(const Registers&) const = default;

  void Save(const Machine& m) {
    for (int k = kControl; k < kElementalCount; ++k) records[static_cast<std::size_t>(k + 1)] = m.Proc(k);
#define PRAM_SAVE(field) field = m.field;
    PRAM_MACHINE_REGISTERS(PRAM_SAVE)
#undef PRAM_SAVE
  }

  void RestoreTo(Machine& m) const {
    for (int k = kControl; k < kElementalCount; ++k) m.Proc(k) = records[static_cast<std::size_t>(k + 1)];
#define PRAM_RESTORE(field) m.field = field;
    PRAM_MACHINE_REGISTERS(PRAM_RESTORE)
#undef PRAM_RESTORE
  }
};
#undef PRAM_MACHINE_REGISTERS

}  // namespace

// The whole machine but for what the console chooses (the processor shown),
// with where the input record stood and the state kept above the machine.
struct History::Checkpoint {
  uint64_t step = 0;
  // The pages the steps from here to the next checkpoint (or the present)
  // wrote, where a search's replay recorded them.
  bool pages_known = false;
  uint32_t pages = 0;
  uint64_t code_version = 0;
  PagedCopy<Word, kWordPage> code;
  PagedCopy<Word, kWordPage> data;
  Registers registers;
  AssignmentLog::Counts log_counts;
  PagedCopy<AssignmentLog::Entry, kEntryPage> log_entries;
  RunStatistics run_statistics;
  std::size_t input_cursor = 0;
  std::shared_ptr<const HistoryState> above;
  // The bytes counted for the checkpoint itself (its pages count their own).
  std::shared_ptr<std::size_t> counted;
  std::size_t own_bytes = 0;

  Checkpoint() = default;
  Checkpoint(const Checkpoint&) = delete;
  Checkpoint& operator=(const Checkpoint&) = delete;
  ~Checkpoint() {
    if (counted != nullptr) *counted -= own_bytes;
  }
  void Count(const std::shared_ptr<std::size_t>& bytes) {
    own_bytes = Bytes();
    counted = bytes;
    *counted += own_bytes;
  }

  void Save(const Machine& m, const Checkpoint* before, const std::shared_ptr<std::size_t>& bytes) {
    // What cannot have changed since `before` is not compared: the code
    // while its version stands, the series' entries up to the count it had
    // while the log was neither reset nor merged (a merge doubles the stride).
    code_version = m.code_version();
    const bool same_code = before != nullptr && before->code_version == code_version;
    code.Save(m.code, before != nullptr ? &before->code : nullptr, bytes, same_code ? m.code.size() : 0);
    data.Save(m.data, before != nullptr ? &before->data : nullptr, bytes);
    registers.Save(m);
    log_counts = m.assignment_log.SavedCounts();
    const bool appended = before != nullptr && before->log_counts.resets == log_counts.resets &&
                          before->log_counts.stride == log_counts.stride &&
                          before->log_counts.count <= log_counts.count;
    log_entries.Save(m.assignment_log.EntriesInUse(), before != nullptr ? &before->log_entries : nullptr, bytes,
                     appended ? before->log_counts.count : 0);
    run_statistics = m.run_statistics;
  }

  void RestoreTo(Machine& m) const {
    // Only the code words that differ are written, so that code decoded for
    // the fast loop stays valid when the code is as it was.
    code.ForDifferences(m.code, [&m](std::size_t i, Word word) { m.WriteCode(static_cast<Word>(i), word); });
    data.CopyTo(m.data);
    registers.RestoreTo(m);
    log_entries.CopyTo(m.assignment_log.RestoreCounts(log_counts));
    m.run_statistics = run_statistics;
  }

  // Whether what a console edit can change is as in `other`, saved just
  // before with `other` as its `before`.
  bool SameMachineAs(const Checkpoint& other) const {
    return code.SharesAll(other.code) && data.SharesAll(other.data) && registers == other.registers;
  }

  std::size_t Bytes() const {
    return sizeof(Checkpoint) + code.PointerBytes() + data.PointerBytes() + log_entries.PointerBytes() +
           (above != nullptr ? above->Bytes() : 0);
  }
};

void InputRecord::DropUsed() {
  entries_.erase(entries_.begin(), entries_.begin() + static_cast<std::ptrdiff_t>(cursor_));
  cursor_ = 0;
}

void InputRecord::Clear() {
  entries_.clear();
  cursor_ = 0;
}

History::History(Machine& m) : m_(m), page_bytes_(std::make_shared<std::size_t>(0)) {}

History::~History() = default;

void History::SetBudget(std::size_t bytes) {
  budget_ = bytes;
  Restart(start_what_);
}

std::size_t History::DefaultBudget(std::optional<uint64_t> limit) {
  if (!limit || *limit / 4 >= kDefaultBudget) return kDefaultBudget;
  return static_cast<std::size_t>(*limit / 4);
}

void History::RecordInput(const InputRecord::Entry& entry) {
  if (!On()) return;
  try {
    input.Add(entry);
  } catch (const std::bad_alloc&) {
    TurnOffShort();
  }
}

std::string History::TakeNote() { return std::exchange(note_, std::string()); }

bool History::MemoryRanShort() {
  const std::size_t held = Bytes();
  if (checkpoints_.size() > 1 && held / 2 > 0) {
    budget_ = held / 2;
    Thin();
    note_ = "Memory ran short: the history keeps " + std::to_string((budget_ + (1u << 20) - 1) >> 20) + " MiB now.";
    return true;
  }
  // Nothing left to drop: no more recording. The steps still to run go
  // on without the history.
  TurnOffShort();
  return false;
}

void History::TurnOffShort() {
  budget_ = 0;
  Restart(start_what_);
  note_ = "Memory ran short: the history is off now.";
}

void History::Restart(std::string what) {
  checkpoints_.clear();
  segments_.clear();
  now_ = 0;
  start_what_ = std::move(what);
  input.DropUsed();
  if (!On()) {
    input.Clear();
    return;
  }
  TakeCheckpoint();
}

uint64_t History::First() const { return checkpoints_.empty() ? now_ : checkpoints_.front()->step; }

uint64_t History::FirstT() const { return checkpoints_.empty() ? m_.t : checkpoints_.front()->registers.t; }

const std::string& History::FirstWhat() const {
  static const std::string kNone;
  return First() == 0 ? start_what_ : kNone;
}

void History::BeforeEdit() {
  if (!On()) return;
  // Without memory for the probe, the edit counts as one that changed the
  // machine: the history begins anew after it.
  try {
    probe_ = std::make_unique<Checkpoint>();
    probe_->Save(m_, nullptr, page_bytes_);
  } catch (const std::bad_alloc&) {
    probe_.reset();
  }
}

void History::AfterEdit(std::string what) {
  if (!On()) return;
  bool same = false;
  try {
    Checkpoint after;
    after.Save(m_, probe_.get(), page_bytes_);
    same = probe_ != nullptr && after.SameMachineAs(*probe_);
  } catch (const std::bad_alloc&) {
    same = false;
  }
  probe_.reset();
  if (!same) Restart(std::move(what));
}

void History::BeginSegment(bool observed, bool single) {
  // The last span grows: what its replay recorded no longer holds.
  if (On() && !checkpoints_.empty()) checkpoints_.back()->pages_known = false;
  for (bool again = true; On() && again;) {
    again = false;
    try {
      Segment segment;
      segment.first = now_;
      segment.run_mode = m_.run_mode;
      segment.stop_address = m_.stop_address;
      segment.observed = observed;
      segment.single = single;
      if (hook_ != nullptr) segment.above = hook_->Save();
      segments_.push_back(std::move(segment));
    } catch (const std::bad_alloc&) {
      again = MemoryRanShort();
    }
  }
}

void History::EndSegment() {
  if (!On()) return;
  if (segments_.back().first == now_) {
    segments_.pop_back();
    return;
  }
  if (now_ >= NextCheckpointAt()) TakeCheckpoint();
}

uint64_t History::NextCheckpointAt() const {
  const uint64_t last = checkpoints_.empty() ? 0 : checkpoints_.back()->step;
  return last + std::max(nearest_, (now_ - First()) / kDensity);
}

RunOutcome History::Run(const RunLimits& limits) {
  if (!On()) return RunCounted(m_, limits);
  BeginSegment(limits.observer != nullptr, false);
  RunOutcome total;
  RunLimits part = limits;
  for (;;) {
    // The run goes in parts that end where a checkpoint is due. A part that
    // ends at its own step limit has met no other end (the run loop tests
    // those first), so the next part goes on exactly as one run would.
    // With the history turned off on the way, the rest is one part.
    const uint64_t left = limits.max_steps - total.steps;
    part.max_steps = On() ? std::min(left, NextCheckpointAt() - now_) : left;
    const RunOutcome outcome = RunCounted(m_, part);
    total.steps += outcome.steps;
    total.end = outcome.end;
    if (On()) now_ += outcome.steps;
    if (outcome.end != RunEnd::StepLimit || part.max_steps == left) break;
    TakeCheckpoint();
  }
  EndSegment();
  return total;
}

void History::TakeCheckpoint() {
  // A checkpoint that cannot be had for want of memory is given up (its
  // pages freed as it goes) and the history made smaller, then tried
  // again; the run goes on either way.
  for (bool again = true; On() && again;) {
    again = false;
    try {
      auto checkpoint = std::make_unique<Checkpoint>();
      checkpoint->step = now_;
      checkpoint->Save(m_, checkpoints_.empty() ? nullptr : checkpoints_.back().get(), page_bytes_);
      checkpoint->input_cursor = input.Cursor();
      if (hook_ != nullptr) checkpoint->above = hook_->Save();
      checkpoint->Count(page_bytes_);
      checkpoints_.reserve(checkpoints_.size() + 1);
      if (!checkpoints_.empty() && checkpoints_.back()->step == now_) checkpoints_.pop_back();
      checkpoints_.push_back(std::move(checkpoint));
    } catch (const std::bad_alloc&) {
      again = MemoryRanShort();
      continue;
    }
    Thin();
  }
}

void History::Thin() {
  while (Bytes() > budget_ && checkpoints_.size() > 1) {
    std::size_t drop = 0;
    if (checkpoints_.size() > 2) {
      // The one whose gap, once it is gone, is smallest for its distance
      // from the present: replays stay short near the present.
      double best = 0;
      for (std::size_t j = 1; j + 1 < checkpoints_.size(); ++j) {
        const double gap = static_cast<double>(checkpoints_[j + 1]->step - checkpoints_[j - 1]->step);
        const double cost = gap / static_cast<double>(now_ - checkpoints_[j]->step + 1);
        if (drop == 0 || cost < best) {
          best = cost;
          drop = j;
        }
      }
    }
    if (drop > 0) {
      // Its span joins the one before.
      Checkpoint& before = *checkpoints_[drop - 1];
      const Checkpoint& gone = *checkpoints_[drop];
      before.pages_known = before.pages_known && gone.pages_known;
      before.pages |= gone.pages;
    }
    checkpoints_.erase(checkpoints_.begin() + static_cast<std::ptrdiff_t>(drop));
    if (drop == 0) {
      // The start moved on: the segments before it go too.
      const uint64_t first = First();
      std::size_t keep = SegmentAt(first);
      segments_.erase(segments_.begin(), segments_.begin() + static_cast<std::ptrdiff_t>(keep));
    }
  }
}

std::size_t History::Bytes() const {
  std::size_t total = *page_bytes_ + input.Bytes() + segments_.capacity() * sizeof(Segment) +
                      checkpoints_.capacity() * sizeof(checkpoints_[0]);
  for (const Segment& segment : segments_) total += segment.above != nullptr ? segment.above->Bytes() : 0;
  return total;
}

std::size_t History::SegmentAt(uint64_t step) const {
  const auto after = std::upper_bound(segments_.begin(), segments_.end(), step,
                                      [](uint64_t s, const Segment& segment) { return s < segment.first; });
  return after == segments_.begin() ? 0 : static_cast<std::size_t>(after - segments_.begin() - 1);
}

void History::Restore(const Checkpoint& checkpoint) {
  checkpoint.RestoreTo(m_);
  input.SetCursor(checkpoint.input_cursor);
  if (hook_ != nullptr && checkpoint.above != nullptr) hook_->Restore(*checkpoint.above);
}

void History::ReplaySteps(const Segment& segment, uint64_t steps, ReplayObservers observers) {
  AccessObserver* const live = m_.access_observer;
  m_.access_observer = observers.access;
  if (segment.single) {
    if (observers.step != nullptr) observers.step->BeforeStep(m_);
    Step(m_);
    if (observers.step != nullptr) observers.step->AfterStep(m_);
  } else {
    RunLimits limits;
    limits.observer = observers.step;
    limits.breakpoints = observers.breakpoints;
    limits.breakpoint_addresses = observers.breakpoint_addresses;
    uint64_t done = 0;
    while (done < steps) {
      limits.max_steps = steps - done;
      const RunOutcome outcome = RunCounted(m_, limits);
      done += outcome.steps;
      // A replay must end where it was sent: Ctrl-C waits for its end (a
      // search then stops), and a check that would stop the run only looks.
      if (outcome.end == RunEnd::Interrupted) {
        ClearInterrupt();
        interrupted_ = true;
      }
      if (outcome.end == RunEnd::Stopped) break;
    }
  }
  m_.access_observer = live;
}

const History::Checkpoint& History::CheckpointAtOrBefore(uint64_t step) const {
  const auto after = std::upper_bound(checkpoints_.begin(), checkpoints_.end(), step,
                                      [](uint64_t s, const auto& checkpoint) { return s < checkpoint->step; });
  return **(after - 1);
}

namespace {

// A search's observers after the recorded checks (whose changes to the
// machine, ARBITRARY's draws, the search must see as the run made them).
class SearchAfterChecks final : public StepObserver, public AccessObserver {
 public:
  SearchAfterChecks(ReplayObservers checks, ReplayObservers search) : checks_(checks), search_(search) {}
  void BeforeStep(Machine& m) override {
    checks_.step->BeforeStep(m);
    search_.step->BeforeStep(m);
  }
  bool AfterStep(Machine& m) override {
    checks_.step->AfterStep(m);
    search_.step->AfterStep(m);
    return false;
  }
  bool FastTermsFor(const Machine& m, FastTerms& terms) override {
    if (!checks_.step->FastTermsFor(m, terms)) return false;
    const uint8_t* const watched = terms.watched;
    return search_.step->FastTermsFor(m, terms) && (watched == nullptr || terms.watched == watched);
  }
  bool AccessesClear(const RegionAccesses& accesses) override {
    return checks_.step->AccessesClear(accesses) && search_.step->AccessesClear(accesses);
  }
  void FastStepsRun(Machine& m, const FastSteps& steps) override {
    checks_.step->FastStepsRun(m, steps);
    search_.step->FastStepsRun(m, steps);
  }
  void Read(int processor, Word address) override {
    if (checks_.access != nullptr) checks_.access->Read(processor, address);
    if (search_.access != nullptr) search_.access->Read(processor, address);
  }
  void Write(int processor, Word address, Word old_value, Word new_value) override {
    if (checks_.access != nullptr) checks_.access->Write(processor, address, old_value, new_value);
    if (search_.access != nullptr) search_.access->Write(processor, address, old_value, new_value);
  }

 private:
  ReplayObservers checks_, search_;
};

}  // namespace

// The recorded checks go with every replay of the segments they observed;
// a search's observers (search.step set) see each step after them.
void History::ReplayFrom(const Checkpoint& checkpoint, uint64_t step, ReplayObservers search) {
  const bool searching = search.step != nullptr;
  Restore(checkpoint);
  uint64_t position = checkpoint.step;
  while (position < step) {
    const std::size_t index = SegmentAt(position);
    const Segment& segment = segments_[index];
    if (segment.first == position) {
      m_.run_mode = segment.run_mode;
      m_.stop_address = segment.stop_address;
      if (hook_ != nullptr && segment.above != nullptr) hook_->Restore(*segment.above);
    }
    const uint64_t end = index + 1 < segments_.size() ? segments_[index + 1].first : now_;
    const uint64_t steps = std::min(step, end) - position;
    ReplayObservers observers = search;
    const ReplayObservers checks =
        segment.observed && hook_ != nullptr ? hook_->Observers() : ReplayObservers{};
    std::optional<SearchAfterChecks> both;
    if (checks.step != nullptr && searching) {
      both.emplace(checks, search);
      observers = {&*both, &*both, search.breakpoints, search.breakpoint_addresses};
    } else if (checks.step != nullptr) {
      observers = checks;
    }
    ReplaySteps(segment, steps, observers);
    position += steps;
  }
  if (hook_ != nullptr) hook_->ReplayDone();
  if (interrupted_) RequestInterrupt();
  interrupted_ = false;
}

void History::GoTo(uint64_t step) {
  if (!On() || step < First() || step > now_) return;
  ReplayFrom(CheckpointAtOrBefore(step), step, {});
  while (!checkpoints_.empty() && checkpoints_.back()->step > step) checkpoints_.pop_back();
  while (!segments_.empty() && segments_.back().first >= step) segments_.pop_back();
  now_ = step;
  m_.Stop();
}

void History::GoToPresent(Word stop_address) {
  GoTo(now_);
  m_.stop_address = stop_address;
}

std::vector<History::Span> History::SpansBack() const {
  std::vector<Span> spans;
  uint64_t to = now_;
  for (auto it = checkpoints_.rbegin(); it != checkpoints_.rend(); ++it) {
    if ((*it)->step < to) spans.push_back({(*it)->step, to});
    to = (*it)->step;
  }
  return spans;
}

History::Checkpoint* History::SpanStart(const Span& span) const {
  const auto at = std::lower_bound(checkpoints_.begin(), checkpoints_.end(), span.from,
                                   [](const auto& checkpoint, uint64_t s) { return checkpoint->step < s; });
  if (at == checkpoints_.end() || (*at)->step != span.from) return nullptr;
  const uint64_t to = at + 1 == checkpoints_.end() ? now_ : (*(at + 1))->step;
  return to == span.to ? at->get() : nullptr;
}

std::optional<uint32_t> History::SpanPages(const Span& span) const {
  const Checkpoint* const start = SpanStart(span);
  if (start == nullptr || !start->pages_known) return std::nullopt;
  return start->pages;
}

void History::SetSpanPages(const Span& span, uint32_t pages) {
  if (Checkpoint* const start = SpanStart(span)) {
    start->pages_known = true;
    start->pages = pages;
  }
}

void History::ReplaySpan(const Span& span, StepObserver& observer, AccessObserver* access,
                         const std::vector<uint8_t>* breakpoints, const std::vector<Word>* breakpoint_addresses) {
  ReplayFrom(CheckpointAtOrBefore(span.from), span.to, {&observer, access, breakpoints, breakpoint_addresses});
}

}  // namespace pram
