#include "dap/adapter_stepping.h"

#include "debug/call_chain.h"
#include "machine/instruction_table.h"

namespace pram::dap {

LineStarts::LineStarts(const SourceMap& map) : flags_(kMemoryWords, 0) {
  for (const std::string& file : map.Files()) {
    for (const auto& [line, address] : map.LineStarts(file)) {
      if (address < flags_.size()) flags_[address] = 1;
    }
  }
}

StepPlace PlaceOf(const Machine& m, const SourceMap& map, const LineStarts& starts) {
  StepPlace place;
  if (const auto line = map.LineAt(m.p)) {
    place.line = line->line;
    place.file = line->file;
  }
  place.depth = CallDepth(m, map);
  place.line_start = starts.At(m.p);
  const auto word = m.CodeAt(m.p);
  place.heading = word && *word == static_cast<Word>(Opcode::PROCEDURE);
  return place;
}

namespace {

bool SameLine(const StepPlace& a, const StepPlace& b) { return a.line == b.line && a.file == b.file; }

}  // namespace

bool LineStepper::AfterStep(Machine& m) {
  if (!map_.LineAt(m.p)) return false;  // between lines, or outside the program's code
  // A call stands first on its procedure's heading; its body is where it
  // begins to do something.
  const StepPlace now = PlaceOf(m, map_, starts_);
  if (now.heading) return false;
  switch (mode_) {
    case Mode::Out:
      reached_ = now.depth < from_.depth;
      break;
    case Mode::In:
      reached_ = now.depth != from_.depth || !SameLine(now, from_) || now.line_start;
      break;
    case Mode::Over:
      reached_ = now.depth < from_.depth ||
                 (now.depth == from_.depth && (!SameLine(now, from_) || now.line_start));
      break;
  }
  return reached_;
}

namespace {

// Records the place of every state a replayed span passes through.
class PlaceRecorder final : public StepObserver {
 public:
  PlaceRecorder(const SourceMap& map, const LineStarts& starts) : map_(map), starts_(starts) {}
  void BeforeStep(Machine& m) override { places.push_back(PlaceOf(m, map_, starts_)); }
  bool AfterStep(Machine& m) override {
    last = PlaceOf(m, map_, starts_);
    return false;
  }
  std::vector<StepPlace> places;  // the state before each step, from the span's start
  StepPlace last;                 // the state after the span's last step

 private:
  const SourceMap& map_;
  const LineStarts& starts_;
};

// Whether the state was a line's entry: P on a line, and either its first
// instruction or a line other than the step before's at the same depth or
// deeper (a return to the middle of a line enters nothing). A procedure's
// heading is no stop going back either, as stepping in passes it.
bool Entry(const StepPlace& before, const StepPlace& now) {
  if (now.line == 0 || now.heading) return false;
  if (now.line_start) return true;
  return before.depth <= now.depth && !SameLine(before, now);
}

}  // namespace

uint64_t StepBackTarget(History& history, const SourceMap& map, const LineStarts& starts) {
  const uint64_t present = history.Now();
  if (present == history.First()) return present;
  int depth = 0;  // the present's, from the newest span's last state
  bool first_span = true;
  for (const History::Span& span : history.SpansBack()) {
    PlaceRecorder recorder(map, starts);
    history.ReplaySpan(span, recorder, nullptr);
    std::vector<StepPlace> places = std::move(recorder.places);
    if (span.to > span.from) places.push_back(recorder.last);  // state span.to
    if (places.empty()) continue;
    if (first_span) {
      depth = places.back().depth;
      first_span = false;
    }
    // places[i] is the state after step span.from + i; look from the
    // newest before the present down, each state with the one before it.
    for (std::size_t i = places.size(); i-- > 1;) {
      const uint64_t step = span.from + i;
      if (step >= present) continue;
      if (places[i].depth <= depth && Entry(places[i - 1], places[i])) return step;
    }
    if (span.from == history.First() && span.from < present && places.front().line != 0 &&
        places.front().depth <= depth) {
      return span.from;
    }
  }
  return history.First();
}

}  // namespace pram::dap
