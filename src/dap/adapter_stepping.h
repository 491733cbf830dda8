// Stepping by source lines, for next, step in, step out and step back: a
// check that stops a run at the first step that reaches a new line (at
// the depth of calls asked for), and the search of the history for the
// line a step back returns to. Lines and calls come from the loaded maps.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "debug/source_map.h"
#include "machine/history.h"
#include "machine/machine.h"
#include "machine/run.h"

namespace pram::dap {

// Where lines begin, for a quick test at every step.
class LineStarts {
 public:
  explicit LineStarts(const SourceMap& map);
  bool At(Word address) const { return address < flags_.size() && flags_[address] != 0; }

 private:
  std::vector<uint8_t> flags_;
};

// What a step reached: P's line (0: none known) and the calls active.
struct StepPlace {
  int32_t line = 0;
  const std::string* file = nullptr;
  int depth = 0;
  bool line_start = false;  // P is the first instruction of its line
  bool heading = false;     // P is a procedure's heading (PROCEDURE), where a call stands first
};
StepPlace PlaceOf(const Machine& m, const SourceMap& map, const LineStarts& starts);

class LineStepper final : public StepObserver {
 public:
  enum class Mode { Over, In, Out };
  LineStepper(const SourceMap& map, const LineStarts& starts, Mode mode, const StepPlace& from)
      : map_(map), starts_(starts), mode_(mode), from_(from) {}

  bool AfterStep(Machine& m) override;
  bool Reached() const { return reached_; }

 private:
  const SourceMap& map_;
  const LineStarts& starts_;
  Mode mode_;
  StepPlace from_;
  bool reached_ = false;
};

// The step of the history a step back goes to: the latest before the
// present at which a line was entered at the present's depth of calls or
// above (the line a next was taken from, or the start of the line P is
// in); the history's first step when there is none.
uint64_t StepBackTarget(History& history, const SourceMap& map, const LineStarts& starts);

}  // namespace pram::dap
