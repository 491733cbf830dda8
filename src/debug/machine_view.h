// The machine view: one plain snapshot of what a picture of the machine
// draws after a command or a single step: the registers, the 33 processor
// records with the active set and the top words of their stacks, a window
// of data memory, the words the last single step read and wrote (and by
// whom), the breaches of the access model in force, where P stands in the
// source with the lines that hold code and those with a breakpoint, the
// activity profile, and the check or run-time error that stopped the last
// run (where its step stands in the source, the words a breach concerns).
// The page draws
// it; a test reads the same fields.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "debug/access_model.h"
#include "debug/debugger.h"
#include "debug/designators.h"
#include "debug/profile.h"
#include "machine/machine.h"
#include "machine/run.h"

namespace pram {

// A processor's bit in the access sets: bit 0 the control processor, bit
// k + 1 elemental processor k.
constexpr uint64_t ProcessorBit(int processor) { return uint64_t{1} << (processor + 1); }

// The data words one step read and wrote, through the machine's access
// funnel. It observes only the steps it is put around (single steps), so
// free runs keep their fastest path.
class StepAccesses final : public AccessObserver, public StepObserver {
 public:
  struct Use {
    Word address = 0;
    uint64_t readers = 0;  // ProcessorBit of each processor that read the word
    uint64_t writers = 0;
  };

  // AccessObserver
  void Read(int processor, Word address) override { UseOf(address).readers |= ProcessorBit(processor); }
  void Write(int processor, Word address, Word, Word) override { UseOf(address).writers |= ProcessorBit(processor); }
  // StepObserver: each step starts a new record.
  void BeforeStep(Machine&) override {
    Clear();
    recorded_ = true;
  }
  bool AfterStep(Machine&) override { return false; }

  // Forgets the step (the machine changed by other means since).
  void Clear() {
    uses_.clear();
    index_.clear();
    recorded_ = false;
  }
  // Whether the record is of the last step (set by BeforeStep until Clear).
  bool Recorded() const { return recorded_; }
  // The words in the order the step first used them.
  const std::vector<Use>& Uses() const { return uses_; }

 private:
  Use& UseOf(Word address);

  std::vector<Use> uses_;
  std::unordered_map<Word, std::size_t> index_;
  bool recorded_ = false;
};

struct ProcessorView {
  int number = kControl;  // kControl or 0..31
  bool active = false;    // the control processor always is
  Word n = 0;
  Word b = 0;
  Word s = 0;
  Word stack_base = 0;
  std::vector<Word> top;  // M[S], M[S-1], ... down to the stack's first word, at most kTopWords
  // With a map: the variables in scope at P that this processor sees (its
  // own copies of the private ones; the control processor's the shared).
  struct Variable {
    std::string name;
    std::string value;  // in the program's terms: 735, true, 3 1 4
  };
  std::vector<Variable> variables;
};

// Where P stands in the source a map gave, and what a picture of that
// source marks: the first instruction of each line, the breakpoints.
struct SourceView {
  std::string file;       // its display name, the last part of the path ("" without a map)
  int32_t line_of_p = 0;  // 0: P is on no line of it
  struct Line {
    int32_t line;
    Word address;  // its first instruction
  };
  std::vector<Line> lines;          // ascending
  std::vector<int32_t> breakpoints;  // lines with a breakpoint, ascending
};

// The check or the run-time error that stopped the last run or step, while
// no step has followed it: where the step's instruction stands in the
// source and, for a breach of the access model, the step's breaches (the
// words to show).
struct StopView {
  StopCheck check = StopCheck::Model;
  std::optional<FailureKind> error;  // set: a run-time error of the machine stopped it, not a check
  Word at = 0;            // the step's instruction
  std::string file;       // its source file's display name ("" when no map tells)
  int32_t line = 0;       // its line there (0: unknown)
  std::vector<Breach> breaches;
  // For a run-time error, the line that tells it in the program's terms
  // ("at oob.pal:14 in main: x[i - d] with index -1 on processor 0 ..."), or "".
  std::string explanation;
};

struct MachineSnapshot {
  static constexpr int kTopWords = 4;

  Word p = 0;
  uint64_t t = 0;
  uint64_t seq_time = 0;
  uint64_t par_time = 0;
  Word max_processor = 0;
  bool accounting = false;
  std::vector<ProcessorView> processors;  // the control processor, then 0..31

  Word memory_first = 0;
  std::vector<Word> memory;  // the window's words from memory_first on

  bool step_recorded = false;             // the accesses are the last single step's
  std::vector<StepAccesses::Use> accesses;  // ascending addresses
  AccessModel model = AccessModel::Off;
  std::vector<Breach> conflicts;            // that step's breaches of the model

  // With a map: the name of each word of the variables in scope at P
  // ("c[15]"), ascending addresses, at most kNamedWords of them.
  static constexpr std::size_t kNamedWords = 4096;
  std::vector<NamedWord> word_names;

  SourceView source;
  std::vector<ProfileColumn> profile;

  std::optional<StopView> stop;
  bool breakpoint_at_p = false;  // P stands on a breakpoint
};

// The snapshot of the machine and its debugger now. accesses: the last
// single step's record (null: none kept); breaches: the checker's for that
// step. The memory window is clipped to data memory.
MachineSnapshot TakeSnapshot(const Machine& m, const Debugger& debugger, const StepAccesses* accesses,
                             const AccessModelChecker& checker, Word memory_first, Word memory_count,
                             std::size_t profile_columns = 240);

// The snapshot as one JSON object, for the page.
std::string SnapshotJson(const MachineSnapshot& snapshot);

}  // namespace pram
