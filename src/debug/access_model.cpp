// The access-model checker: a table of the words each processor used in
// the step, cleared by a generation counter, and the rules applied to it
// after the step.
#include "debug/access_model.h"

#include <algorithm>
#include <bit>

#include "debug/designators.h"


namespace pram {

namespace {

// In the order of AccessModel's values: ModelName indexes this by the enum, and ModelNamed casts
// the index back.
constexpr std::string_view kModelNames[] = {"OFF", "EREW", "CREW", "COMMON", "ARBITRARY"};

// The two lowest processors of a set of at least two.
std::pair<int, int> LowestTwo(uint32_t set) {
  const int first = std::countr_zero(set);
  // set & (set - 1) drops the lowest bit, so processors 3, 5 and 9 give {3, 5}. With a single bit
  // the second count would be 32, which is no processor.
  return {first, std::countr_zero(set & (set - 1))};
}

// Orders breaches by word, then by processors.
bool Before(const Breach& a, const Breach& b) {
  if (a.word != b.word) return a.word < b.word;
  if (a.first != b.first) return a.first < b.first;
  return a.second < b.second;
}

}  // namespace

std::string_view ModelName(AccessModel model) { return kModelNames[static_cast<int>(model)]; }

std::optional<AccessModel> ModelNamed(std::string_view name) {
  for (int i = 0; i < static_cast<int>(std::size(kModelNames)); ++i) {
    if (name == kModelNames[i]) return static_cast<AccessModel>(i);
  }
  return std::nullopt;
}

std::string_view BreachKindName(BreachKind kind) {
  switch (kind) {
    case BreachKind::Read: return "concurrent reads";
    case BreachKind::Write: return "concurrent writes";
    case BreachKind::Value: return "different values written";
  }
  return "";
}

AccessModelChecker::AccessModelChecker(Terminal& out) : out_(out) {}

// An entry left from an earlier step is reset at its first use in this one, and only then is the
// address listed, so touched_ holds each word once. The table must have been sized by SetModel,
// which is why Read and Write test the model first.
AccessModelChecker::WordUse& AccessModelChecker::Use(Word address) {
  WordUse& use = uses_[address];
  if (use.generation != generation_) {
    use = WordUse{generation_, 0, 0, -1, -1, 0};
    touched_.push_back(address);
  }
  return use;
}

void AccessModelChecker::Read(int processor, Word address) {
  if (processor < 0 || model_ != AccessModel::Erew) return;  // only EREW limits reads
  Use(address).readers |= Word{1} << processor;
}

void AccessModelChecker::Write(int processor, Word address, Word, Word new_value) {
  if (processor < 0 || model_ == AccessModel::Off) return;
  WordUse& use = Use(address);
  use.writers |= Word{1} << processor;
  // The first writer may write again, and its latest value is the one compared. If processor 2
  // writes 5 and then 6, processor 4 writing 6 agrees, and processor 7 writing 9 becomes
  // other_value_writer.
  if (use.first_writer < 0 || use.first_writer == processor) {
    use.first_writer = static_cast<int8_t>(processor);
    use.first_value = new_value;
  } else if (new_value != use.first_value && use.other_value_writer < 0) {
    use.other_value_writer = static_cast<int8_t>(processor);
  }
  if (model_ == AccessModel::Arbitrary) writes_.push_back({address, processor, new_value});
}

void AccessModelChecker::BeforeStep(Machine&) {
  touched_.clear();
  writes_.clear();
  breaches_.clear();
  // Raising the number makes every entry stale without touching the table.
  if (++generation_ == 0) {  // once in 2^32 steps: forget every word for real
    for (WordUse& use : uses_) use.generation = 0;
    generation_ = 1;
  }
}

// Asks for the same accesses that Read and Write record: writes under any model, reads under EREW
// alone.
bool AccessModelChecker::FastTermsFor(const Machine&, FastTerms& terms) {
  terms.stack_peaks = true;
  if (model_ != AccessModel::Off) terms.region_writes = true;
  if (model_ == AccessModel::Erew) terms.region_reads = true;
  return true;
}

// Each call starts an empty set of marked words. AccessesClear takes a new number for its writes
// and another for its reads, so a word written and then read is not mistaken for one used twice.
uint32_t AccessModelChecker::NextClearGeneration() {
  if (clear_marks_.empty()) {
    clear_marks_.assign(kMemoryWords, 0);
    clear_first_.assign(kMemoryWords, 0);
  }
  if (++clear_generation_ == 0) {
    std::fill(clear_marks_.begin(), clear_marks_.end(), 0);
    clear_generation_ = 1;
  }
  return clear_generation_;
}

// The rules of AfterStep on one step's writes (two writers of a word, or
// two of different values) and, under EREW, its reads (two processors).
bool AccessModelChecker::AccessesClear(const RegionAccesses& accesses) {
  if (model_ == AccessModel::Off) return true;
  if (accesses.writes != nullptr) {
    const uint32_t mark = NextClearGeneration();
    // Here clear_first_ holds the first value written. Two writes of 7 to word 50 pass under
    // COMMON and ARBITRARY, but under EREW and CREW the second write fails whatever its value.
    const bool values_only = model_ == AccessModel::Common || model_ == AccessModel::Arbitrary;
    for (int i = 0; i < accesses.count; ++i) {
      const Word word = accesses.writes[i];
      // Tested before the word is used as an index into the marks.
      if (!Machine::InData(word)) continue;
      if (clear_marks_[word] != mark) {
        clear_marks_[word] = mark;
        clear_first_[word] = accesses.values[i];
      } else if (!values_only || clear_first_[word] != accesses.values[i]) {
        return false;
      }
    }
  }
  if (model_ == AccessModel::Erew && accesses.read_rows > 0) {
    const uint32_t mark = NextClearGeneration();
    for (int r = 0; r < accesses.read_rows; ++r) {
      for (int i = 0; i < accesses.count; ++i) {
        const Word word = accesses.reads[r][i];
        if (!Machine::InData(word)) continue;
        const Word processor = static_cast<Word>(accesses.processors[i]);
        if (clear_marks_[word] != mark) {
          clear_marks_[word] = mark;
          // In this pass clear_first_ holds a processor, not a value, so one processor may read
          // the same word in several rows.
          clear_first_[word] = processor;
        } else if (clear_first_[word] != processor) {
          return false;
        }
      }
    }
  }
  return true;
}

// As AfterStep does after each of them, at once.
void AccessModelChecker::FastStepsRun(Machine& m, const FastSteps& steps) {
  if (steps.steps == 0) return;
  RunStatistics& stats = m.run_statistics;
  // A negative peak means none was recorded yet and counts as 0.
  int64_t peak = stats.peak_elemental_depth < 0 ? 0 : stats.peak_elemental_depth;
  peak = std::max(peak, steps.peak_elemental_depth);
  stats.peak_elemental_depth = static_cast<int32_t>(peak);
  stats.peak_control_s = static_cast<int32_t>(std::max<int64_t>(stats.peak_control_s, steps.peak_control_s));
  stats.stacks_observed = true;
  touched_.clear();
  writes_.clear();
  // Otherwise StepBreaches would still return those of an earlier step.
  breaches_.clear();
  if (model_ == AccessModel::Off) return;
  stats.checked_steps += steps.steps;
}

// Every breach of the step, first by word, then by processor.
void AccessModelChecker::CollectBreaches(Word p) {
  breaches_.clear();
  for (const Word address : touched_) {
    const WordUse& use = uses_[address];
    auto add = [&](int a, int b, BreachKind kind) {
      breaches_.push_back(Breach{p, address, static_cast<int8_t>(a), static_cast<int8_t>(b), kind});
    };
    // COMMON allows shared reads and equal writes, so differing values are its only breach.
    if (model_ == AccessModel::Common) {
      if (use.other_value_writer >= 0) add(use.first_writer, use.other_value_writer, BreachKind::Value);
      continue;
    }
    // One breach stands for the word however many processors wrote it: writers 3, 7 and 9 are
    // reported as 3 and 7.
    if (std::popcount(use.writers) >= 2) {
      const auto [a, b] = LowestTwo(use.writers);
      add(a, b, BreachKind::Write);
    }
    // Readers are recorded only under EREW, so this never fires under CREW.
    if (std::popcount(use.readers) >= 2) {
      const auto [a, b] = LowestTwo(use.readers);
      add(a, b, BreachKind::Read);
    }
  }
  // touched_ is in order of first access; AfterStep relies on the sort when it reports the front
  // breach.
  std::sort(breaches_.begin(), breaches_.end(), Before);
}

// Returns true to stop the run. The stack peaks are taken before the model is looked at, so they
// are kept even when it is OFF.
bool AccessModelChecker::AfterStep(Machine& m) {
  RunStatistics& stats = m.run_statistics;
  int32_t peak = stats.peak_elemental_depth < 0 ? 0 : stats.peak_elemental_depth;
  for (int i = 0; i < m.ActiveCount(); ++i) {
    const ProcessorRecord& r = m.Proc(m.Active(i));
    const int32_t depth = Signed(r.s - r.stack_base);
    if (depth > peak) peak = depth;
  }
  stats.peak_elemental_depth = peak;
  const int32_t control_s = Signed(m.Proc(kControl).s);
  if (control_s > stats.peak_control_s) stats.peak_control_s = control_s;
  stats.stacks_observed = true;

  if (model_ == AccessModel::Off) return false;
  // Counts steps that touched no recorded word too.
  ++stats.checked_steps;
  if (touched_.empty()) return false;
  if (model_ == AccessModel::Arbitrary) {
    // Must come before the next BeforeStep, which empties writes_.
    ChooseWinners(m);
    return false;
  }
  CollectBreaches(m.instruction_address);
  // All breaches of the step are counted, even when the run stops and only the first is reported.
  for (const Breach& breach : breaches_) stats.CountBreach(breach);
  if (breaches_.empty() || count_only_) return false;
  WriteMessage(breaches_.front());
  if (explain) {
    const Breach& breach = breaches_.front();
    Failure failure;
    failure.kind = FailureKind::Breach;
    failure.processor = breach.first;
    failure.other = breach.second;
    failure.address = breach.p;
    failure.word = breach.word;
    failure.breach = breach.kind;
    failure.t = m.t;
    if (const std::string line = explain(failure); !line.empty()) {
      out_.Write(line);
      out_.LineEnd();
    }
  }
  if (stopped) stopped(m.instruction_address);
  // A run shows where it stopped; a single step (TRACE, MAKE) shows its own
  // trace page after this.
  if (m.run_mode != RunMode::Stop && report_page) m.io.ShowTracePage();
  return true;
}

namespace {

// SplitMix64: small, and the same numbers on every machine.
uint64_t NextRandom(uint64_t& state) {
  uint64_t z = (state += 0x9e3779b97f4a7c15u);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9u;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebu;
  return z ^ (z >> 31);
}

}  // namespace

// Each word written with different values gets the value of a writer drawn
// among its writers (ascending processors, each with its last value).
void AccessModelChecker::ChooseWinners(Machine& m) {
  std::vector<Word> contested;
  for (const Word address : touched_) {
    if (uses_[address].other_value_writer >= 0) contested.push_back(address);
  }
  if (contested.empty()) return;
  // Each word takes the next draw, so the order of the words decides which draw each one gets.
  std::sort(contested.begin(), contested.end());
  // Built from the seed and T alone, so a step run again at the same T draws the same winners.
  uint64_t state = (uint64_t{seed_} << 32) ^ m.t;
  NextRandom(state);
  for (const Word address : contested) {
    const uint32_t writers = uses_[address].writers;
    const uint64_t draw = NextRandom(state) >> 32;
    // Scales a 32-bit draw to 0 up to the number of writers less one: with three writers, a draw
    // of 0x80000000 gives 1.
    int pick = static_cast<int>((draw * static_cast<uint64_t>(std::popcount(writers))) >> 32);
    // Dropping the lowest bit pick times leaves the winner lowest: for writers 2, 5 and 9, a pick
    // of 1 leaves 5.
    uint32_t rest = writers;
    while (pick-- > 0) rest &= rest - 1;
    const int winner = std::countr_zero(rest);
    // Runs to the end without a break, so if the winner wrote the word more than once, its last
    // value stays.
    for (const Written& w : writes_) {
      if (w.address == address && w.processor == winner) m.data[address] = w.value;
    }
  }
}

// "CREW conflict at P 45: processors 3 and 7 write word 120."
void AccessModelChecker::WriteMessage(const Breach& breach) {
  if (!out_.AtLineStart()) out_.LineEnd();
  out_.Write(ModelName(model_));
  out_.Write(" conflict at ");
  // Calling an unset std::function would throw, so an empty name stands in for it.
  WriteNamed(out_, line_of ? line_of(breach.p) : std::string(), "P", breach.p, "P ");
  out_.Write(": processors ");
  out_.WriteNumber(breach.first, 0);
  out_.Write(" and ");
  out_.WriteNumber(breach.second, 0);
  switch (breach.kind) {
    case BreachKind::Read: out_.Write(" read "); break;
    case BreachKind::Write: out_.Write(" write "); break;
    case BreachKind::Value: out_.Write(" write different values to "); break;
  }
  // The breach's P goes along because the name of a word is looked up as seen from an address.
  WriteNamed(out_, name_of ? name_of(breach.word, breach.p) : std::string(), "word", breach.word, "word ");
  out_.Write(".");
  out_.LineEnd();
}

}  // namespace pram
