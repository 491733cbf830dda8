// Access-model checks: whether each step keeps the rules of an exclusive or
// concurrent PRAM. The machine itself is priority CRCW (processors run in
// ascending order, the highest writer's value stays); a model set here
// checks, for every step in which elemental processors run, the data words
// each of them read or wrote in it, own stack words included:
//   EREW    no word read by two processors, none written by two;
//   CREW    no word written by two;
//   COMMON  two processors that write one word write the same value.
// ARBITRARY is no check but a change of the machine: a word that two or
// more processors wrote in one step with different values ends the step
// with the value of one of its writers, drawn by a generator seeded from
// the model's seed and the step's T, word by word in ascending address,
// so a seed makes the same choices on every machine.
// A breach stops the run after the step with one line naming the first
// breach (by word, then by processor) and the trace page, or, when
// counting, is only counted. Observed runs also keep the elemental
// stacks' peak depth. Results go to the machine's RunStatistics, which
// PROGRAM resets.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <optional>
#include <string_view>
#include <vector>

#include "machine/machine.h"
#include "machine/run.h"
#include "platform/terminal.h"

namespace pram {

enum class AccessModel : uint8_t { Off, Erew, Crew, Common, Arbitrary };

std::string_view ModelName(AccessModel model);  // "EREW", ..., "OFF", "ARBITRARY"
std::optional<AccessModel> ModelNamed(std::string_view name);
// "concurrent reads", "concurrent writes", "different values written"
std::string_view BreachKindName(BreachKind kind);

class AccessModelChecker final : public AccessObserver, public StepObserver {
 public:
  explicit AccessModelChecker(Terminal& out);

  // The table of words is made when a model is first set, so a session
  // that never checks does not pay for it.
  void SetModel(AccessModel model, bool count_only) {
    model_ = model;
    count_only_ = count_only;
    if (model != AccessModel::Off && uses_.empty()) uses_.resize(kMemoryWords);
  }
  AccessModel Model() const { return model_; }
  // ARBITRARY's seed (kept while other models are set).
  void SetSeed(uint32_t seed) { seed_ = seed; }
  uint32_t Seed() const { return seed_; }
  bool CountOnly() const { return count_only_; }
  // Whether runs must be observed by this checker: a model is on, or
  // stack depths are wanted.
  bool Wanted() const { return model_ != AccessModel::Off || record_stacks_; }
  void SetRecordStacks(bool on) { record_stacks_ = on; }
  bool RecordStacks() const { return record_stacks_; }

  // The breaches of the last step checked (none before the first).
  const std::vector<Breach>& StepBreaches() const { return breaches_; }
  // Set while a map names the program's variables: the source line of an
  // address ("" when unknown) and the variable a word belongs to, seen from
  // an address. The message then reads "CREW conflict at merge.pal:24
  // (P 214): processors 15 and 16 write c[15] (word 50)."
  std::function<std::string(Word at)> line_of;
  std::function<std::string(Word word, Word at)> name_of;
  // Told the step's address when a breach stops the run.
  std::function<void(Word at)> stopped;
  // The line in the source's terms that follows the message ("" for none).
  std::function<std::string(const Failure&)> explain;
  // Whether a breach that stops a run is followed by the trace page.
  bool report_page = true;

  // AccessObserver: the accesses of the step, elemental processors only.
  void Read(int processor, Word address) override;
  void Write(int processor, Word address, Word old_value, Word new_value) override;

  // StepObserver
  void BeforeStep(Machine&) override;
  bool AfterStep(Machine& m) override;
  // The fast loop keeps the stacks' peaks of its own steps, and hands a
  // region step to Step where its processors' accesses would breach the
  // model (or, under ARBITRARY, leave a word to draw).
  bool FastTermsFor(const Machine&, FastTerms& terms) override;
  bool AccessesClear(const RegionAccesses& accesses) override;
  void FastStepsRun(Machine& m, const FastSteps& steps) override;

 private:
  // What one word saw in this step; valid while generation matches.
  struct WordUse {
    uint32_t generation = 0;
    uint32_t readers = 0;  // bit k: processor k read it
    uint32_t writers = 0;
    int8_t first_writer = -1;
    int8_t other_value_writer = -1;  // lowest writer of a value other than the first writer's
    Word first_value = 0;
  };
  WordUse& Use(Word address);
  void CollectBreaches(Word p);
  void ChooseWinners(Machine& m);
  void WriteMessage(const Breach& breach);

  Terminal& out_;
  AccessModel model_ = AccessModel::Off;
  bool count_only_ = false;
  bool record_stacks_ = false;
  uint32_t generation_ = 1;
  std::vector<WordUse> uses_;   // one per data word once a model is set, cleared by generation
  std::vector<Word> touched_;   // the words used in this step
  std::vector<Breach> breaches_;  // this step's, ordered
  uint32_t seed_ = 1;
  struct Written {
    Word address;
    int processor;
    Word value;
  };
  std::vector<Written> writes_;  // this step's, under ARBITRARY, in order
  // For AccessesClear: the words of one region step's accesses (valid
  // while their mark is the generation), with their first processor or
  // value.
  std::vector<uint32_t> clear_marks_;
  std::vector<Word> clear_first_;
  uint32_t clear_generation_ = 0;
  uint32_t NextClearGeneration();
};

}  // namespace pram
