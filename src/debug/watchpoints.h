// Watchpoints: data words whose change stops a run after the step that made
// it. The machine's accessors tell which processors wrote a watched word;
// after the step the word is compared with its value before the step, so a
// write of the same value is no change.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "machine/machine.h"
#include "machine/run.h"
#include "platform/terminal.h"

namespace pram {

class Watchpoints final : public AccessObserver, public StepObserver {
 public:
  explicit Watchpoints(Terminal& out) : out_(out), slot_(kMemoryWords, kNoSlot) {}

  // Watch or stop watching the words first..last (both inside the memory,
  // first <= last). Watch returns false when all were watched already,
  // Unwatch when none was.
  bool Watch(Word first, Word last);
  bool Unwatch(Word first, Word last);
  void Clear();
  bool Empty() const { return count_ == 0; }
  bool IsWatched(Word address) const { return Machine::InData(address) && watched_[address] != 0; }
  // The watched words as runs of consecutive addresses, ascending.
  std::vector<std::pair<Word, Word>> Ranges() const;

  // AccessObserver
  void Read(int, Word) override {}
  void Write(int processor, Word address, Word old_value, Word new_value) override;

  // StepObserver: after a step that changed a watched word, one line per
  // word, "Watch 120: 5 -> 31 by processors 3 7 31.", then the trace page.
  void BeforeStep(Machine&) override { ForgetStep(); }
  bool AfterStep(Machine& m) override;
  // The fast loop hands every step that may write a watched word to Step.
  bool FastTermsFor(const Machine&, FastTerms& terms) override;
  // The watched words as FastTerms takes them (none: nothing set).
  void WatchedTerms(FastTerms& terms) const;

  // Whether a report is followed by the trace page (not in a single step,
  // which shows its own).
  bool report_page = true;
  // Set while a map names the program's variables: the variable a word
  // belongs to, seen from the step's address, and that address's source
  // line; each "" when unknown. The report then reads "Watch c[15] (word
  // 50): 0 -> 100 by processors 15 16 at merge.pal:24."
  std::function<std::string(Word word, Word at)> name_of;
  std::function<std::string(Word at)> line_of;
  // Told the step's address when a report stops the run.
  std::function<void(Word at)> stopped;

 private:
  static constexpr int32_t kNoSlot = -1;
  struct Touched {
    Word address;
    Word before;      // the word's value before the step's first write
    uint64_t writers;  // bit k + 1 for processor k (bit 0: the control processor)
  };
  void ForgetStep();

  Terminal& out_;
  std::vector<uint8_t> watched_ = std::vector<uint8_t>(kMemoryWords, 0);
  std::size_t count_ = 0;
  // The watched words below each address, made again after a change.
  mutable std::vector<uint32_t> below_;
  mutable bool below_stale_ = true;
  std::vector<int32_t> slot_;  // index into touched_ for a word written in this step
  std::vector<Touched> touched_;
};

}  // namespace pram
