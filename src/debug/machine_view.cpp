// The machine view's snapshot: read from the machine and the debugger,
// written as JSON with the numbers as the machine holds them (words as
// signed integers, as the console prints them).
#include "debug/machine_view.h"

#include <algorithm>

namespace pram {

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
  view.active = k == kControl || (m.active_pattern >> k & 1u) != 0;
  view.n = r.n;
  view.b = r.b;
  view.s = r.s;
  view.stack_base = r.stack_base;
  // An elemental stack begins above its region's first word; the control
  // stack's words lie from the frame base up.
  const int64_t floor = k == kControl ? int64_t{r.b} : int64_t{r.stack_base} + 1;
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
      if (copy.processor < kControl || copy.processor >= kElementalCount) continue;
      snapshot.processors[static_cast<std::size_t>(copy.processor + 1)].variables.push_back(
          {d.name, names.ValueText(d, copy)});
    }
    for (NamedWord& word : d.Words()) {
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
  const std::string* path = at_p ? at_p->file : map.Files().empty() ? nullptr : &map.Files().back();
  if (path == nullptr) return view;
  view.file = SourceMap::ShortName(*path);
  if (at_p) view.line_of_p = at_p->line;
  for (const auto& [line, address] : map.LineStarts(*path)) view.lines.push_back({line, address});
  for (const Word address : debugger.breakpoints.Addresses()) {
    const auto line = map.LineAt(address);
    if (line && *line->file == *path) view.breakpoints.push_back(line->line);
  }
  std::sort(view.breakpoints.begin(), view.breakpoints.end());
  view.breakpoints.erase(std::unique(view.breakpoints.begin(), view.breakpoints.end()), view.breakpoints.end());
  return view;
}

std::optional<StopView> StopOf(const Debugger& debugger, const AccessModelChecker& checker) {
  const auto stop = debugger.LastStop();
  if (!stop) return std::nullopt;
  StopView view;
  view.check = stop->check;
  view.at = stop->address;
  if (const auto line = debugger.source_map.LineAt(stop->address)) {
    view.file = SourceMap::ShortName(*line->file);
    view.line = line->line;
  }
  if (stop->check == StopCheck::Model) {
    for (const Breach& b : checker.StepBreaches()) {
      if (b.p == stop->address) view.breaches.push_back(b);
    }
  }
  return view;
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

void Number(std::string& out, int64_t value) { out += std::to_string(value); }
void SignedWord(std::string& out, Word word) { Number(out, Signed(word)); }
void Count(std::string& out, uint64_t count) { out += std::to_string(count); }

void Key(std::string& out, const char* name) {
  if (out.back() != '{') out += ',';
  out += '"';
  out += name;
  out += "\":";
}

void Text(std::string& out, std::string_view text) {
  out += '"';
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 0x20) {
      static constexpr char kHex[] = "0123456789abcdef";
      out += "\\u00";
      out += kHex[byte >> 4];
      out += kHex[byte & 15];
    } else {
      out += c;
    }
  }
  out += '"';
}

template <typename Items, typename Write>
void List(std::string& out, const Items& items, Write write) {
  out += '[';
  bool first = true;
  for (const auto& item : items) {
    if (!first) out += ',';
    first = false;
    write(item);
  }
  out += ']';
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

  snapshot.memory_first = std::min<Word>(memory_first, kMemoryWords);
  const Word count = std::min<Word>(memory_count, kMemoryWords - snapshot.memory_first);
  snapshot.memory.assign(m.data.begin() + snapshot.memory_first, m.data.begin() + snapshot.memory_first + count);

  snapshot.model = checker.Model();
  if (accesses != nullptr && accesses->Recorded()) {
    snapshot.step_recorded = true;
    snapshot.accesses = accesses->Uses();
    std::sort(snapshot.accesses.begin(), snapshot.accesses.end(),
              [](const StepAccesses::Use& a, const StepAccesses::Use& b) { return a.address < b.address; });
    if (snapshot.model != AccessModel::Off) snapshot.conflicts = checker.StepBreaches();
  }
  AddNames(m, debugger, snapshot);
  snapshot.source = SourceOf(m, debugger);
  snapshot.stop = StopOf(debugger, checker);
  if (const auto* flags = debugger.breakpoints.Flags(); flags != nullptr && Machine::InCode(m.p)) {
    snapshot.breakpoint_at_p = (*flags)[m.p] != 0;
  }
  snapshot.profile = ProfileColumns(m.assignment_log, profile_columns);
  return snapshot;
}

std::string SnapshotJson(const MachineSnapshot& s) {
  std::string out = "{";
  Key(out, "p"), SignedWord(out, s.p);
  Key(out, "t"), Count(out, s.t);
  Key(out, "seqTime"), Count(out, s.seq_time);
  Key(out, "parTime"), Count(out, s.par_time);
  Key(out, "maxProcessor"), SignedWord(out, s.max_processor);
  Key(out, "accounting"), out += s.accounting ? "true" : "false";
  Key(out, "processors");
  List(out, s.processors, [&](const ProcessorView& v) {
    out += '{';
    Key(out, "number"), Number(out, v.number);
    Key(out, "active"), out += v.active ? "true" : "false";
    Key(out, "n"), SignedWord(out, v.n);
    Key(out, "b"), SignedWord(out, v.b);
    Key(out, "s"), SignedWord(out, v.s);
    Key(out, "stackBase"), SignedWord(out, v.stack_base);
    Key(out, "top"), List(out, v.top, [&](Word w) { SignedWord(out, w); });
    Key(out, "variables");
    List(out, v.variables, [&](const ProcessorView::Variable& variable) {
      out += '{';
      Key(out, "name"), Text(out, variable.name);
      Key(out, "value"), Text(out, variable.value);
      out += '}';
    });
    out += '}';
  });
  Key(out, "memoryFirst"), SignedWord(out, s.memory_first);
  Key(out, "memory"), List(out, s.memory, [&](Word w) { SignedWord(out, w); });
  Key(out, "wordNames");
  List(out, s.word_names, [&](const NamedWord& w) {
    out += '{';
    Key(out, "address"), SignedWord(out, w.address);
    Key(out, "processor"), Number(out, w.processor);
    Key(out, "name"), Text(out, w.name);
    out += '}';
  });
  Key(out, "stepRecorded"), out += s.step_recorded ? "true" : "false";
  // Processor sets as lists of numbers (-1 the control processor).
  auto processors = [&](uint64_t set) {
    out += '[';
    bool first = true;
    for (int k = kControl; k < kElementalCount; ++k) {
      if ((set & ProcessorBit(k)) == 0) continue;
      if (!first) out += ',';
      first = false;
      Number(out, k);
    }
    out += ']';
  };
  Key(out, "accesses");
  List(out, s.accesses, [&](const StepAccesses::Use& u) {
    out += '{';
    Key(out, "address"), SignedWord(out, u.address);
    Key(out, "readers"), processors(u.readers);
    Key(out, "writers"), processors(u.writers);
    out += '}';
  });
  Key(out, "model"), Text(out, ModelName(s.model));
  auto breach = [&](const Breach& b) {
    out += '{';
    Key(out, "p"), SignedWord(out, b.p);
    Key(out, "address"), SignedWord(out, b.word);
    Key(out, "first"), Number(out, b.first);
    Key(out, "second"), Number(out, b.second);
    Key(out, "kind"), Text(out, BreachKindName(b.kind));
    out += '}';
  };
  Key(out, "conflicts"), List(out, s.conflicts, breach);
  Key(out, "source");
  out += '{';
  Key(out, "file"), Text(out, s.source.file);
  Key(out, "lineOfP"), Number(out, s.source.line_of_p);
  Key(out, "lines");
  List(out, s.source.lines, [&](const SourceView::Line& l) {
    out += '[';
    Number(out, l.line);
    out += ',';
    SignedWord(out, l.address);
    out += ']';
  });
  Key(out, "breakpoints"), List(out, s.source.breakpoints, [&](int32_t line) { Number(out, line); });
  out += '}';
  Key(out, "profile");
  List(out, s.profile, [&](const ProfileColumn& c) {
    out += '{';
    Key(out, "firstStep"), Count(out, c.first_step);
    Key(out, "steps"), Count(out, c.steps);
    Key(out, "p"), Number(out, c.first_p);
    Key(out, "mean"), out += Fixed(c.mean, 2);
    Key(out, "min"), Number(out, c.min);
    Key(out, "max"), Number(out, c.max);
    out += '}';
  });
  Key(out, "stop");
  if (s.stop) {
    out += '{';
    Key(out, "check"), Text(out, CheckName(s.stop->check));
    Key(out, "at"), SignedWord(out, s.stop->at);
    Key(out, "file"), Text(out, s.stop->file);
    Key(out, "line"), Number(out, s.stop->line);
    Key(out, "breaches"), List(out, s.stop->breaches, breach);
    out += '}';
  } else {
    out += "null";
  }
  Key(out, "breakpointAtP"), out += s.breakpoint_at_p ? "true" : "false";
  out += '}';
  return out;
}

}  // namespace pram
