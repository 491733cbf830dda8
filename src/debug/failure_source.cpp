// The failure's line: the place from the map's lines, the function from
// its procedure records, what was accessed from its access records, and
// for a stack overflow the frames of the calls, walked from P outwards as
// the returns would unwind them.
#include "debug/failure_source.h"

#include <algorithm>
#include <vector>

#include "debug/designators.h"
#include "machine/instruction_table.h"

namespace pram {

namespace {

std::string Number(int64_t value) { return std::to_string(value); }

// The procedure (or the program's "main") whose body holds address.
const MapProcedure* ProcedureAt(const SourceMap& map, Word address) {
  const PlacedNames* placed = NamesAt(map, address);
  if (placed == nullptr) return nullptr;
  for (const uint32_t id : ScopesAt(placed->names, address - placed->first)) {
    if (const MapProcedure* p = ProcedureOfScope(placed->names, id)) return p;
  }
  return nullptr;
}

const MapAccess* AccessAt(const SourceMap& map, Word address) {
  const PlacedNames* placed = NamesAt(map, address);
  if (placed == nullptr) return nullptr;
  const Word offset = address - placed->first;
  const auto& accesses = placed->names.accesses;
  const auto found = std::lower_bound(accesses.begin(), accesses.end(), offset,
                                      [](const MapAccess& a, Word o) { return a.address < o; });
  return found != accesses.end() && found->address == offset ? &*found : nullptr;
}

// "oob.pal:14 in main", "sum.pasm:41 (round+3)", or "" without a line.
std::string Place(const SourceMap& map, Word address) {
  const auto line = map.LineAt(address);
  if (!line) return "";
  std::string text = std::string(SourceMap::ShortName(*line->file)) + ":" + Number(line->line);
  if (const MapProcedure* p = ProcedureAt(map, address)) {
    text += " in " + p->name;
  } else if (const auto label = map.LabelBefore(address)) {
    text += " (" + std::string(label->name);
    if (label->offset != 0) {
      text += '+';
      text += Number(label->offset);
    }
    text += ")";
  }
  return text;
}

std::string OnProcessor(int k) { return k == kControl ? "" : " on processor " + Number(k); }

// An operand word of the instruction at address (0 outside the code).
Word Operand(const Machine& m, Word address, Word j) { return m.CodeAt(address + j).value_or(0); }

// "i - d" for "(i - d)": the outer parentheses a divisor was written with.
std::string_view Unwrapped(std::string_view text) {
  if (text.size() < 2 || text.front() != '(' || text.back() != ')') return text;
  int depth = 0;
  for (std::size_t j = 0; j < text.size(); ++j) {
    if (text[j] == '(') ++depth;
    if (text[j] == ')' && --depth == 0 && j + 1 != text.size()) return text;  // "(a) + (b)"
  }
  return text.substr(1, text.size() - 2);
}

// --- stack overflows -----------------------------------------------------------

struct CallFrame {
  const MapProcedure* procedure;
  Word b;      // the frame's B on the stack measured
  bool known;  // b could be followed there
};

// The calls active at P, innermost first. The control processor's frames
// hold every call's return address (an elemental call's too); the frames
// of blocks and regions lie on the stacks of the processors that run them.
// measured: the stack whose frame bases are kept (kControl or an elemental
// processor's).
std::vector<CallFrame> ActiveCalls(const Machine& m, const SourceMap& map, int measured) {
  std::vector<CallFrame> calls;
  Word at = m.p;
  Word control_b = m.Proc(kControl).b;
  Word own_b = m.Proc(measured).b;
  bool own_known = true;
  auto follow = [&](Word& b, bool& known) {
    if (known && Machine::InData(b + 1)) {
      b = m.data[b + 1];
    } else {
      known = false;
    }
  };
  for (int guard = 0; guard < kMemoryWords; ++guard) {
    const PlacedNames* placed = NamesAt(map, at);
    if (placed == nullptr) break;
    bool called = false;
    for (const uint32_t id : ScopesAt(placed->names, at - placed->first)) {
      const MapScope& scope = placed->names.scopes[id];
      if (scope.level == 0) return calls;
      if (const MapProcedure* p = ProcedureOfScope(placed->names, id)) {
        calls.push_back({p, measured == kControl ? control_b : own_b, measured == kControl || own_known});
        if (scope.elemental && measured != kControl) follow(own_b, own_known);
        if (!Machine::InData(control_b + 2)) return calls;
        at = m.data[control_b + 2];
        control_b = m.data[control_b + 1];
        if (measured == kControl) own_b = control_b;
        called = true;
        break;
      }
      if (scope.elemental) {
        if (measured != kControl) follow(own_b, own_known);
      } else {
        if (!Machine::InData(control_b + 1)) return calls;
        control_b = m.data[control_b + 1];
        if (measured == kControl) own_b = control_b;
      }
    }
    if (!called) break;
  }
  return calls;
}

// "stack overflow in f at rec.pal:5 (40 calls deep; the stack holds 12: {$E N} sets it)"
std::string StackOverflow(const Machine& m, const SourceMap& map, const Failure& failure, int k) {
  const MapProcedure* f = ProcedureAt(map, failure.address);
  const auto line = map.LineAt(failure.address);
  std::string text = "  stack overflow";
  if (f != nullptr) text += " in " + f->name;
  if (line) text += " at " + std::string(SourceMap::ShortName(*line->file)) + ":" + Number(line->line);
  text += OnProcessor(k) + " (";
  const bool control = k == kControl;
  if (!control && m.elemental_stack_size > 0 && Signed(m.Proc(k).s) < Signed(m.Proc(k).stack_base)) {
    // Below its own stack: no call of its own took it there. A stack below
    // it grew into it and overwrote its frames, so what they say of the
    // calls is not to be trusted.
    const PlacedNames* placed = NamesAt(map, failure.address);
    const bool pal = placed != nullptr && !placed->names.procedures.empty();
    return text + "its frames were overwritten by a stack below it that overflowed: STRICT ON stops at that one" +
           (pal ? "; {$E N} sets the stacks' size)" : ")");
  }
  // The words of the stack and its last word.
  int64_t words = 0, top = 0;
  if (control) {
    words = m.control_stack_size;
    top = m.control_stack_high;
  } else {
    words = m.elemental_stack_size;
    top = int64_t{Signed(m.Proc(k).stack_base)} + words - 1;
  }
  std::vector<CallFrame> frames;
  if (f != nullptr && f->name != "main") {
    for (const CallFrame& frame : ActiveCalls(m, map, k)) {
      if (frame.procedure == f) frames.push_back(frame);
    }
  }
  auto depth = static_cast<int64_t>(frames.size());
  // How many calls of f fit: from the step between two frames whose bases
  // are known, the first frame is placed as the calls placed it.
  std::optional<int64_t> holds;
  // A call whose elemental part left the memory moved the processor's B to
  // a frame it could not finish: the calls before it are what the stack
  // holds. Asked during the step, the control processor's part has not yet
  // put this call on the control stack; after it, P is in the callee and
  // the call is among those counted.
  const auto word = m.CodeAt(failure.address);
  const bool calling = !control && failure.kind == FailureKind::Address && word &&
                       (*word == static_cast<Word>(Opcode::PROCCALL) || *word == static_cast<Word>(Opcode::GLOBALCALL));
  if (calling && depth > 0) {
    if (m.p != failure.address && ProcedureAt(map, m.p) == f) {
      holds = depth - 1;
    } else {
      holds = depth;
      ++depth;
    }
  }
  for (std::size_t i = 0; !holds && i + 1 < frames.size(); ++i) {
    if (!frames[i].known || !frames[i + 1].known) continue;
    const int64_t step = int64_t{Signed(frames[i].b)} - Signed(frames[i + 1].b);
    if (step <= 0) break;
    // A call fits when the words it adds (its frame and what the call
    // after it pushes first) all lie in the stack.
    const int64_t first = Signed(frames[i].b) - static_cast<int64_t>(frames.size() - 1 - i) * step;
    holds = first + step - 1 > top ? 0 : std::min(depth, (top + 1 - step - first) / step + 1);
    break;
  }
  const std::string stack = control ? "the control stack" : "the stack";
  if (depth > 0) text += Number(depth) + (depth == 1 ? " call deep" : " calls deep");
  if (holds && *holds >= depth) {
    // The stack held every call, but not the words the deepest one pushed next.
    text += ", as many as " + stack + " holds";
  } else if (holds) {
    text += "; " + stack + " holds " + Number(*holds);
  } else {
    if (depth > 0) text += "; ";
    text += stack + " holds " + Number(words) + " words";
  }
  // PAL's directive sets the stacks where the code came from pramc.
  const PlacedNames* placed = NamesAt(map, failure.address);
  if (placed == nullptr || placed->names.procedures.empty()) return text + ")";
  text += control ? ": a smaller {$E N} leaves it more)" : ": {$E N} sets it)";
  return text;
}

// Whether processor k's S lies outside its stack.
bool StackLeft(const Machine& m, int k) {
  const int32_t s = Signed(m.Proc(k).s);
  if (k == kControl) return s < m.control_stack_low || s > m.control_stack_high;
  if (m.elemental_stack_size <= 0) return false;
  const int64_t low = Signed(m.Proc(k).stack_base);
  return s < low || s > low + m.elemental_stack_size - 1 || !Machine::InData(m.Proc(k).s);
}

// --- what was accessed ------------------------------------------------------------

std::string IndexText(const Machine& m, const MapAccess* access, const Failure& f) {
  const int32_t lower = Signed(Operand(m, f.address, 1));
  const int32_t upper = Signed(Operand(m, f.address, 2));
  const std::string value = Number(Signed(f.value));
  const std::string range = Number(lower) + ".." + Number(upper);
  if (access == nullptr) return "index " + value + " outside " + range + OnProcessor(f.processor);
  switch (access->kind) {
    case MapAccess::Index:
      return access->text + " with index " + value + OnProcessor(f.processor) + " (" +
             access->text.substr(0, access->split) + " is " + range + ")";
    case MapAccess::Element:
      return "set element " + access->text + " is " + value + OnProcessor(f.processor) + " (the set's range is " +
             range + ")";
    case MapAccess::Width:
      return "forall " + access->text + " gives " + Number(int64_t{Signed(f.value)} + 1) +
             " values (at most 32)";
    default:
      return "index " + value + " outside " + range + OnProcessor(f.processor);
  }
}

// "the static link in processor 0's outer frame" when the word is a link of
// a frame on an elemental processor's stack: the processors laid out from
// one outer processor follow its frame's link to the variables outside it,
// and a nested forall under EREW reads it on all of them. The frames are
// walked down the dynamic links from the processor's B ("processor 0's
// frame"); those below it are its outer frames. "" for other words.
std::string FrameLinkText(const Machine& m, Word word) {
  const int64_t size = m.elemental_stack_size;
  if (size <= 0) return "";
  for (int k = 0; k < kElementalCount; ++k) {
    const int64_t low = Signed(m.Proc(k).stack_base);
    if (int64_t{word} < low || int64_t{word} >= low + size) continue;
    Word b = m.Proc(k).b;
    for (int64_t guard = 0; guard < size; ++guard) {
      if (int64_t{b} < low || int64_t{b} + 1 >= low + size || !Machine::InData(b + 1)) break;
      const std::string frame = "processor " + Number(k) + (guard == 0 ? "'s frame" : "'s outer frame");
      if (word == b) return "the static link in " + frame;
      if (word == b + 1) return "the dynamic link in " + frame;
      // Each frame's dynamic link lies below it: the walk ends at the
      // stack's first frame, or at a link that does not go down.
      const Word below = m.data[b + 1];
      if (below >= b) break;
      b = below;
    }
    return "";
  }
  return "";
}

std::string BreachText(const Machine& m, const SourceMap& map, const MapAccess* access, const Failure& f) {
  const std::string name = Designators(map, m).NameOf(f.word, f.address);
  const std::string link = name.empty() ? FrameLinkText(m, f.word) : "";
  const std::string word =
      !name.empty() ? name : "word " + Number(f.word) + (link.empty() ? "" : ", " + link);
  const std::string who = " on processors " + Number(f.processor) + " and " + Number(f.other);
  const std::string writer = access != nullptr && access->kind == MapAccess::Assign ? access->text + " writes " : "";
  switch (f.breach) {
    case BreachKind::Read: return "processors " + Number(f.processor) + " and " + Number(f.other) + " both read " + word;
    case BreachKind::Write:
      if (!writer.empty()) return writer + word + who;
      return "processors " + Number(f.processor) + " and " + Number(f.other) + " both write " + word;
    case BreachKind::Value:
      if (!writer.empty()) return access->text + " writes different values to " + word + who;
      return "processors " + Number(f.processor) + " and " + Number(f.other) + " write different values to " + word;
  }
  return "";
}

}  // namespace

std::string FailureSourceLine(const Machine& m, const SourceMap& map, const Failure& f) {
  const std::string place = Place(map, f.address);
  if (place.empty()) return "";
  const MapAccess* access = AccessAt(map, f.address);
  auto with_text = [&](MapAccess::Kind kind) { return access != nullptr && access->kind == kind; };
  std::string what;
  switch (f.kind) {
    case FailureKind::Index: what = IndexText(m, access, f); break;
    case FailureKind::Division:
      if (with_text(MapAccess::Divide)) {
        what = access->text + " with " + std::string(Unwrapped(std::string_view(access->text).substr(access->split))) +
               " = 0" + OnProcessor(f.processor);
      } else {
        what = "division by zero" + OnProcessor(f.processor);
      }
      break;
    case FailureKind::Address:
      if (StackLeft(m, f.processor)) return StackOverflow(m, map, f, f.processor);
      what = "an address outside the data memory" + OnProcessor(f.processor);
      break;
    case FailureKind::BadInteger:
      what = with_text(MapAccess::Read) ? "read(" + access->text + ") met a word of the data that is no integer"
                                        : "the data holds a word that is no integer";
      break;
    case FailureKind::PushName: what = "processor " + Number(f.processor) + " has no name"; break;
    case FailureKind::ControlStack:
    case FailureKind::StackLeft: return StackOverflow(m, map, f, f.kind == FailureKind::ControlStack ? kControl : f.processor);
    case FailureKind::ProcessorOverflow:
      what = (with_text(MapAccess::Forall) ? "forall " + access->text : std::string("the forall")) + " asks for " +
             Number(Signed(f.value)) + " processors (at most 32)";
      break;
    case FailureKind::ReadPastEnd:
      what = (with_text(MapAccess::Read) ? "read(" + access->text + ")" : std::string("READINT")) +
             " read past the end of the data and stored 0";
      break;
    case FailureKind::Breach: what = BreachText(m, map, access, f); break;
    case FailureKind::EmptyRegion: {
      const std::string opened = Place(map, f.value);
      what = "nobody is active inside the region opened at " + (opened.empty() ? "P " + Number(f.value) : opened);
      break;
    }
  }
  return "  at " + place + ": " + what;
}

std::string LatestFailureSourceLine(const Machine& m, const SourceMap& map) {
  if (!m.failure || m.failure->t != m.t) return "";
  return FailureSourceLine(m, map, *m.failure);
}

}  // namespace pram
