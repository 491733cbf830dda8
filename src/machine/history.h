// The history of a machine's runs: checkpoints of the whole state taken as
// the runs go, and replay from them, so that any step since the history
// began can be reached again exactly. Beside Run: the console, the lab and
// the page all go back through it.
//
// Steps are numbered from the history's start (0) to the present, Now().
// Every run or single step recorded is a segment: its first step, the run
// mode and stop address it ran with, and the state kept above the machine
// as it began. A checkpoint copies the machine (memories in pages shared
// with the checkpoint before while they are equal) and that state above.
// Going to step s restores the last checkpoint at or before s and replays
// the segments from there with the fast loop under a step budget; segments
// that ran under checks that keep state of their own replay through Step
// with those checks. Checkpoints lie densely near the present and sparser
// further back: when they outgrow the budget, one is dropped where the gap
// it leaves is smallest for its distance from the present.
//
// What the machine read (READINT's integers, READLN's lines) is recorded,
// so that a replay, and a run after going back, reads the same again
// without asking twice; what was read but undone is read again first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "machine/machine.h"
#include "machine/run.h"

namespace pram {

// State kept above the machine that goes back with it.
class HistoryState {
 public:
  virtual ~HistoryState() = default;
  virtual std::size_t Bytes() const = 0;
};

// The observers a replayed step goes through (null: none), and for a
// search the breakpoints its replays stop at (so that its observer sees P
// there after the fast loop's steps; RunLimits).
struct ReplayObservers {
  StepObserver* step = nullptr;
  AccessObserver* access = nullptr;
  const std::vector<uint8_t>* breakpoints = nullptr;
  const std::vector<Word>* breakpoint_addresses = nullptr;
};

// How the layers above the machine keep their own per-run state (the
// checks of a debugger) with the history, without the machine knowing them.
class HistoryHook {
 public:
  virtual ~HistoryHook() = default;
  // The state as it is now, with which checks are in force.
  virtual std::shared_ptr<const HistoryState> Save() = 0;
  // Puts saved state back, the checks in force then included (for a replay).
  virtual void Restore(const HistoryState& saved) = 0;
  // The checks that keep state of their own, as Restore put them in force:
  // replayed steps go through them, with their reports and stops ignored.
  virtual ReplayObservers Observers() = 0;
  // After a replay: the checks in force as they are set now, the state as
  // the replay left it.
  virtual void ReplayDone() = 0;
};

// The machine's reads in order, from the history's start.
class InputRecord {
 public:
  struct Entry {
    DataRead read;      // READINT's result
    bool line = false;  // a READLN line (read unused)
  };
  // The entry the machine reads next, or null when it is to read anew
  // (and Add what it read).
  const Entry* Next() { return cursor_ < entries_.size() ? &entries_[cursor_++] : nullptr; }
  void Add(const Entry& entry) {
    entries_.push_back(entry);
    ++cursor_;
  }
  std::size_t Cursor() const { return cursor_; }
  void SetCursor(std::size_t cursor) { cursor_ = cursor; }
  // Keeps only the reads not yet used (the history starts anew).
  void DropUsed();
  // Forgets everything (new input).
  void Clear();
  std::size_t Bytes() const { return entries_.capacity() * sizeof(Entry); }

 private:
  std::vector<Entry> entries_;
  std::size_t cursor_ = 0;
};

class History {
 public:
  static constexpr std::size_t kDefaultBudget = std::size_t{256} << 20;
  // Near the present, checkpoints lie about Now() / kDensity steps apart,
  // and never closer than kNearest (a replay of that many takes a
  // millisecond at most, through Step for a search).
  static constexpr uint64_t kDensity = 1024;
  static constexpr uint64_t kNearest = uint64_t{1} << 18;

  explicit History(Machine& m);
  ~History();
  History(const History&) = delete;
  History& operator=(const History&) = delete;

  // Bytes the history may hold; 0 turns it off (and forgets it).
  void SetBudget(std::size_t bytes);
  // The default budget for a process that may use `limit` bytes (none
  // known: no limit): kDefaultBudget, or a quarter of the limit if less.
  static std::size_t DefaultBudget(std::optional<uint64_t> limit);
  std::size_t Budget() const { return budget_; }
  bool On() const { return budget_ != 0; }
  void SetHook(HistoryHook* hook) { hook_ = hook; }
  // The fewest steps between two checkpoints (tests set it low, so that
  // short runs take many).
  void SetNearest(uint64_t steps) { nearest_ = steps; }

  InputRecord input;
  // Records what the machine read, with the history on. Memory running out
  // turns the history off (with a note) rather than fail the read.
  void RecordInput(const InputRecord::Entry& entry);

  // When memory ran out for the history, what was done about it ("Memory
  // ran short: the history keeps 24 MiB now."); empty when nothing. Taken
  // once: the note is cleared.
  std::string TakeNote();

  // Begins anew at the machine's state as it is (after an edit, a load);
  // `what` names what began it ("FILL"), "" for nothing in particular.
  void Restart(std::string what);

  // Around a console edit: the history begins anew (Restart(what)) when
  // the edit changed the machine.
  void BeforeEdit();
  void AfterEdit(std::string what);

  uint64_t Now() const { return now_; }
  // The earliest step that can be reached (0 unless the budget dropped the start).
  uint64_t First() const;
  // T at First(), and what began the history when First() is its start ("" otherwise).
  uint64_t FirstT() const;
  const std::string& FirstWhat() const;

  // A run as RunCounted makes it, recorded.
  RunOutcome Run(const RunLimits& limits);
  // One step made by `step` (Step with the caller's checks around it),
  // recorded; observed: the checks were on.
  template <typename StepFunction>
  void SingleStep(bool observed, StepFunction&& step) {
    BeginSegment(observed, true);
    step();
    if (On()) ++now_;
    EndSegment();
  }

  // Back to the state after step `step` (First() <= step <= Now()); the
  // steps after it are forgotten and the machine is stopped. A replay is
  // not broken off by Ctrl-C: the request stands when it ends.
  void GoTo(uint64_t step);
  // Back to the present after a search that began there: as GoTo(Now()),
  // with the stop address it had (a run of no steps, not recorded, may
  // have set it).
  void GoToPresent(Word stop_address);
  const Machine& machine() const { return m_; }

  // Steps between two checkpoints, (from, to].
  struct Span {
    uint64_t from = 0;
    uint64_t to = 0;
  };
  // The spans from the present back to First(), newest first.
  std::vector<Span> SpansBack() const;
  // Puts the machine at span.from and replays to span.to, `observer` told
  // of each step after the checks recorded with it (its answer ignored;
  // the fast loop runs the steps it gives terms for) and `access` of the
  // accesses of the steps through Step. For searches: GoTo afterwards
  // puts everything, the checks' state included, at one step.
  void ReplaySpan(const Span& span, StepObserver& observer, AccessObserver* access,
                  const std::vector<uint8_t>* breakpoints = nullptr,
                  const std::vector<Word>* breakpoint_addresses = nullptr);

  // Which pages of data memory (kPageWords words each: bit p for the words
  // p * kPageWords on) the steps of a span wrote, where a search's replay
  // of it recorded them (a search then passes over a span that wrote no
  // page it looks at). A span that grows, or joins another not recorded,
  // is known no more.
  static constexpr int kPageWords = 1024;
  std::optional<uint32_t> SpanPages(const Span& span) const;
  void SetSpanPages(const Span& span, uint32_t pages);

  std::size_t Bytes() const;
  std::size_t Checkpoints() const { return checkpoints_.size(); }

 private:
  struct Checkpoint;
  struct Segment {
    uint64_t first = 0;  // steps before it
    RunMode run_mode = RunMode::Stop;
    Word stop_address = 0;
    bool observed = false;
    bool single = false;
    std::shared_ptr<const HistoryState> above;
  };

  void BeginSegment(bool observed, bool single);
  void EndSegment();
  uint64_t NextCheckpointAt() const;
  void TakeCheckpoint();
  void Thin();
  void Restore(const Checkpoint& checkpoint);
  // Memory ran out while the history grew: checkpoints are dropped down to
  // half what it holds, or, with nothing left to drop, it is turned off.
  // True when it is still on.
  bool MemoryRanShort();
  // No memory for the history at all: it is turned off and forgotten (with a note).
  void TurnOffShort();
  const Checkpoint& CheckpointAtOrBefore(uint64_t step) const;
  // From the checkpoint to `step`; with a search's observers (search.step
  // set) in place of the recorded checks, which keep their state.
  void ReplayFrom(const Checkpoint& checkpoint, uint64_t step, ReplayObservers search);
  void ReplaySteps(const Segment& segment, uint64_t steps, ReplayObservers observers);
  std::size_t SegmentAt(uint64_t step) const;  // the segment whose steps include step + 1
  Checkpoint* SpanStart(const Span& span) const;  // the checkpoint a span of SpansBack() begins at

  Machine& m_;
  HistoryHook* hook_ = nullptr;
  std::size_t budget_ = kDefaultBudget;
  uint64_t now_ = 0;
  uint64_t nearest_ = kNearest;
  bool interrupted_ = false;  // Ctrl-C came during a replay
  std::string start_what_;
  std::string note_;
  std::vector<std::unique_ptr<Checkpoint>> checkpoints_;  // by step, ascending
  std::unique_ptr<Checkpoint> probe_;                     // the machine before an edit
  std::vector<Segment> segments_;                         // by first step, ascending
  // Bytes the checkpoints and their pages hold (told by each as it goes).
  std::shared_ptr<std::size_t> page_bytes_;
};

}  // namespace pram
