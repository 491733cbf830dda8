// The machine view's snapshot: read from the machine and the debugger,
// written as JSON with the numbers as the machine holds them (words as
// signed integers, as the console prints them), keys in a fixed order.
#include "debug/machine_view.h"

#include <algorithm>
#include <cmath>

#include "debug/failure_source.h"
#include "format/json.h"

namespace pram {

// The index holds positions, not pointers, since uses_ may move as it grows; the returned
// reference is good only until a call adds another word. try_emplace leaves a known word's
// position alone, so a word read and then written in one step keeps one entry with both sets.
StepAccesses::Use& StepAccesses::UseOf(Word address) {
  const auto [at, added] = index_.try_emplace(address, uses_.size());
  if (added) uses_.push_back(Use{address, 0, 0});
  return uses_[at->second];
}

namespace {

ProcessorView ViewOf(const Machine& m, int k) {
  const ProcessorRecord& r = m.Proc(k);
  ProcessorView view;
  view.number = k;
  // The control processor must be tested first: its number is -1, and a shift by a negative amount
  // is undefined. Processor 3 is active when bit 3 of the pattern is set, whereas the access sets
  // use bit 4 for it.
  view.active = k == kControl || (m.active_pattern >> k & 1u) != 0;
  view.n = r.n;
  view.b = r.b;
  view.s = r.s;
  view.stack_base = r.stack_base;
  // An elemental stack begins above its region's first word; the control
  // stack's words lie from the frame base up.
  const int64_t floor = k == kControl ? int64_t{r.b} : int64_t{r.stack_base} + 1;
  // Signed 64-bit arithmetic lets the lower limit fall below zero without wrapping, as with S = 2,
  // where it is -2. With S = 50 and a floor of 48 this takes words 50, 49 and 48; with a floor of
  // 40 it ends after 47. An S below the floor gives no words.
  for (int64_t a = r.s; a >= floor && a > int64_t{r.s} - MachineSnapshot::kTopWords; --a) {
    if (!Machine::InData(static_cast<Word>(a))) break;
    view.top.push_back(m.data[static_cast<std::size_t>(a)]);
  }
  return view;
}

// The variables in scope at P: each copy to its processor's view, and the
// names of their words.
void AddNames(const Machine& m, const Debugger& debugger, MachineSnapshot& snapshot) {
  const Designators names = debugger.Names();
  if (!names.Known(m.p)) return;
  for (const Designated& d : names.InScope(m.p)) {
    for (const Designated::Copy& copy : d.copies) {
      // The views lie as TakeSnapshot pushed them, the control processor at 0 and processor k at k
      // + 1, so they must all be there before this runs. A copy with another number has no view
      // and is passed over.
      if (copy.processor < kControl || copy.processor >= kElementalCount) continue;
      snapshot.processors[static_cast<std::size_t>(copy.processor + 1)].variables.push_back(
          {d.name, names.ValueText(d, copy)});
    }
    for (NamedWord& word : d.Words()) {
      // This leaves only the current variable's words; later variables still get their values into
      // the processor views. The limit applies in scope order, before the sort, so the words kept
      // need not be those with the lowest addresses.
      if (snapshot.word_names.size() == MachineSnapshot::kNamedWords) break;
      snapshot.word_names.push_back(std::move(word));
    }
  }
  std::stable_sort(snapshot.word_names.begin(), snapshot.word_names.end(),
                   [](const NamedWord& a, const NamedWord& b) { return a.address < b.address; });
}

SourceView SourceOf(const Machine& m, const Debugger& debugger) {
  const SourceMap& map = debugger.source_map;
  SourceView view;
  const auto at_p = map.LineAt(m.p);
  // With P on no line, the picture still shows a file, the last in the map's list, and line_of_p
  // stays 0. With no files at all the view stays empty.
  const std::string* path = at_p ? at_p->file : map.Files().empty() ? nullptr : &map.Files().back();
  if (path == nullptr) return view;
  view.file = SourceMap::ShortName(*path);
  if (at_p) view.line_of_p = at_p->line;
  for (const auto& [line, address] : map.LineStarts(*path)) view.lines.push_back({line, address});
  for (const Word address : debugger.breakpoints.Addresses()) {
    const auto line = map.LineAt(address);
    if (line && *line->file == *path) view.breakpoints.push_back(line->line);
  }
  // Several breakpoints can share a line, and unique merges only neighbours, so the sort comes
  // first: 14, 9, 14 becomes 9, 14.
  std::sort(view.breakpoints.begin(), view.breakpoints.end());
  view.breakpoints.erase(std::unique(view.breakpoints.begin(), view.breakpoints.end()), view.breakpoints.end());
  return view;
}

// A check's stop first; else a run-time error of the latest step.
std::optional<StopView> StopOf(const Machine& m, const Debugger& debugger, const AccessModelChecker& checker) {
  const auto stop = debugger.LastStop();
  StopView view;
  if (stop) {
    view.check = stop->check;
    view.at = stop->address;
  } else if (m.failure && m.failure->t == m.t) {
    // A failure counts only while T is still the one it was recorded at. check keeps its default
    // here, so readers must look at error first.
    view.error = m.failure->kind;
    view.at = m.failure->address;
    view.explanation = LatestFailureSourceLine(m, debugger.source_map);
    // Drops the indent. For a text that is empty or all spaces the search gives npos, and the
    // erase leaves an empty string.
    view.explanation.erase(0, view.explanation.find_first_not_of(' '));
  } else {
    return std::nullopt;
  }
  if (const auto line = debugger.source_map.LineAt(view.at)) {
    view.file = SourceMap::ShortName(*line->file);
    view.line = line->line;
  }
  if (stop && stop->check == StopCheck::Model) {
    // Only breaches whose p is the stop's address are kept; for the other checks and for errors
    // the list stays empty.
    for (const Breach& b : checker.StepBreaches()) {
      if (b.p == stop->address) view.breaches.push_back(b);
    }
  }
  return view;
}

// What a run-time error is, in the page's words.
std::string_view ErrorName(FailureKind kind) {
  switch (kind) {
    case FailureKind::Index: return "index out of range";
    case FailureKind::Division: return "division by zero";
    case FailureKind::Address: return "address out of memory";
    case FailureKind::BadInteger: return "no integer to read";
    case FailureKind::PushName: return "PUSHNAME on the control processor";
    case FailureKind::ControlStack: return "control stack overflow";
    case FailureKind::ProcessorOverflow: return "more than 32 processors";
    case FailureKind::StackLeft: return "stack left its region";
    case FailureKind::ReadPastEnd: return "read past the end of the data";
    case FailureKind::Breach: return "breach of the access model";
    case FailureKind::EmptyRegion: return "nobody active inside a region";
  }
  return "run-time error";
}

std::string_view CheckName(StopCheck check) {
  switch (check) {
    case StopCheck::Model: return "model";
    case StopCheck::Strict: return "strict";
    case StopCheck::Watch: return "watch";
  }
  return "";
}

// ---- JSON

// Processor sets as lists of numbers (-1 the control processor).
Json ProcessorList(uint64_t set) {
  Json list = Json::array();
  // Bit 0 stands for -1 and bit k + 1 for k, so the set 5, with bits 0 and 2, becomes [-1, 1].
  for (int k = kControl; k < kElementalCount; ++k) {
    if ((set & ProcessorBit(k)) != 0) list.push_back(k);
  }
  return list;
}

Json BreachList(const std::vector<Breach>& breaches) {
  Json list = Json::array();
  for (const Breach& b : breaches) {
    list.push_back({{"p", Signed(b.p)},
                    {"address", Signed(b.word)},
                    {"first", b.first},
                    {"second", b.second},
                    {"kind", BreachKindName(b.kind)}});
  }
  return list;
}

Json WordList(const std::vector<Word>& words) {
  Json::array_t list;
  list.reserve(words.size());
  for (const Word w : words) list.emplace_back(Signed(w));
  return Json(std::move(list));
}

}  // namespace

MachineSnapshot TakeSnapshot(const Machine& m, const Debugger& debugger, const StepAccesses* accesses,
                             const AccessModelChecker& checker, Word memory_first, Word memory_count,
                             std::size_t profile_columns) {
  MachineSnapshot snapshot;
  snapshot.p = m.p;
  snapshot.t = m.t;
  snapshot.seq_time = m.seq_time;
  snapshot.par_time = m.par_time;
  snapshot.max_processor = m.max_processor;
  snapshot.accounting = m.accounting;
  for (int k = kControl; k < kElementalCount; ++k) snapshot.processors.push_back(ViewOf(m, k));

  // Clipping the start first keeps the subtraction for the count from going below zero, where it
  // would wrap. A window of 10 words that begins 3 before the end gives 3 words; one that begins
  // at or past the end gives none.
  snapshot.memory_first = std::min<Word>(memory_first, kMemoryWords);
  const Word count = std::min<Word>(memory_count, kMemoryWords - snapshot.memory_first);
  snapshot.memory.assign(m.data.begin() + snapshot.memory_first, m.data.begin() + snapshot.memory_first + count);

  snapshot.model = checker.Model();
  // With a null pointer or after Clear, the accesses and conflicts stay empty even if the checker
  // still has breaches; those of a stop are taken separately in StopOf.
  if (accesses != nullptr && accesses->Recorded()) {
    snapshot.step_recorded = true;
    snapshot.accesses = accesses->Uses();
    std::sort(snapshot.accesses.begin(), snapshot.accesses.end(),
              [](const StepAccesses::Use& a, const StepAccesses::Use& b) { return a.address < b.address; });
    if (snapshot.model != AccessModel::Off) snapshot.conflicts = checker.StepBreaches();
  }
  AddNames(m, debugger, snapshot);
  snapshot.source = SourceOf(m, debugger);
  snapshot.stop = StopOf(m, debugger, checker);
  // The flags may be null, and a P outside code cannot index them; in both cases breakpoint_at_p
  // stays false.
  if (const auto* flags = debugger.breakpoints.Flags(); flags != nullptr && Machine::InCode(m.p)) {
    snapshot.breakpoint_at_p = (*flags)[m.p] != 0;
  }
  snapshot.profile = ProfileColumns(m.assignment_log, profile_columns);
  return snapshot;
}

std::string SnapshotJson(const MachineSnapshot& s) {
  Json out = Json::object();
  out["p"] = Signed(s.p);
  out["t"] = s.t;
  out["seqTime"] = s.seq_time;
  out["parTime"] = s.par_time;
  out["maxProcessor"] = Signed(s.max_processor);
  out["accounting"] = s.accounting;
  // The reference must be filled before out gets its next key, since an object that keeps its
  // members in a growing array may move them. The word names, accesses and profile below keep to
  // the same order.
  Json& processors = out["processors"] = Json::array();
  for (const ProcessorView& v : s.processors) {
    Json variables = Json::array();
    for (const ProcessorView::Variable& variable : v.variables) {
      variables.push_back({{"name", variable.name}, {"value", variable.value}});
    }
    processors.push_back({{"number", v.number},
                          {"active", v.active},
                          {"n", Signed(v.n)},
                          {"b", Signed(v.b)},
                          {"s", Signed(v.s)},
                          {"stackBase", Signed(v.stack_base)},
                          {"top", WordList(v.top)},
                          {"variables", std::move(variables)}});
  }
  out["memoryFirst"] = Signed(s.memory_first);
  out["memory"] = WordList(s.memory);
  Json& names = out["wordNames"] = Json::array();
  for (const NamedWord& w : s.word_names) {
    names.push_back({{"address", Signed(w.address)}, {"processor", w.processor}, {"name", w.name}});
  }
  out["stepRecorded"] = s.step_recorded;
  Json& accesses = out["accesses"] = Json::array();
  for (const StepAccesses::Use& u : s.accesses) {
    accesses.push_back(
        {{"address", Signed(u.address)}, {"readers", ProcessorList(u.readers)}, {"writers", ProcessorList(u.writers)}});
  }
  out["model"] = ModelName(s.model);
  out["conflicts"] = BreachList(s.conflicts);
  Json lines = Json::array();
  for (const SourceView::Line& l : s.source.lines) lines.push_back(Json::array({l.line, Signed(l.address)}));
  out["source"] = {{"file", s.source.file},
                   {"lineOfP", s.source.line_of_p},
                   {"lines", std::move(lines)},
                   {"breakpoints", s.source.breakpoints}};
  Json& profile = out["profile"] = Json::array();
  // A mean of 8 / 3 is scaled to 266.67, rounded to 267 and written as 2.67.
  for (const ProfileColumn& c : s.profile) {
    // The mean to two decimals, as the page shows it.
    profile.push_back({{"firstStep", c.first_step},
                       {"steps", c.steps},
                       {"p", c.first_p},
                       {"mean", std::round(c.mean * 100) / 100},
                       {"min", c.min},
                       {"max", c.max}});
  }
  if (s.stop) {
    // The error is asked first, since check still says Model when an error stopped the run and
    // would be reported as a breach. For a check, the error field is an empty string.
    out["stop"] = {{"check", s.stop->error ? std::string_view("error") : CheckName(s.stop->check)},
                   {"at", Signed(s.stop->at)},
                   {"file", s.stop->file},
                   {"line", s.stop->line},
                   {"breaches", BreachList(s.stop->breaches)},
                   {"error", s.stop->error ? ErrorName(*s.stop->error) : std::string_view()},
                   {"explanation", s.stop->explanation}};
  } else {
    out["stop"] = nullptr;
  }
  out["breakpointAtP"] = s.breakpoint_at_p;
  return DumpJson(out);
}

}  // namespace pram
