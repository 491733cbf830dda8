// Where the machine stands and what it holds: the call chain, the scopes,
// evaluate, the exception.
#include <algorithm>
#include <array>
#include <optional>

#include "console/commands.h"
#include "dap/adapter_arguments.h"
#include "dap/debug_adapter.h"
#include "format/number_syntax.h"
#include "tools/text.h"

namespace pram::dap {

namespace {

// Whether a line the debug console sends is a console command (else it
// may be a designator to print).
bool IsCommandLine(std::string_view line) {
  // A bare number counts as a command. Keywords are compared with the start of the line only,
  // which lets arguments follow them.
  const std::string upper = UpperCase(TrimBlanks(line));
  if (ParseNumber(upper)) return true;
  for (const Command& command : CommandTable()) {
    if (upper.starts_with(command.keyword)) return true;
  }
  return false;
}

// While the variables of an outer frame are read: P at the frame's call
// and every processor's B as that frame's code sees them, put back
// afterwards. Nothing is carried out meanwhile.
class FrameView {
 public:
  // Every register is saved before it is changed: P and the control processor's B in the
  // initialisers, the elemental ones in the first loop.
  FrameView(Machine& m, const CallFrame& frame) : m_(m), p_(m.p), control_b_(m.Proc(kControl).b) {
    for (int k = 0; k < kElementalCount; ++k) elemental_b_[static_cast<std::size_t>(k)] = m.Proc(k).b;
    m.p = frame.at;
    m.Proc(kControl).b = frame.control_b;
    for (int k = 0; k < kElementalCount; ++k) m.Proc(k).b = frame.elemental_b[static_cast<std::size_t>(k)];
  }
  // Runs on each way out of the scope, so an early return cannot leave the machine with the
  // frame's P and B.
  ~FrameView() {
    m_.p = p_;
    m_.Proc(kControl).b = control_b_;
    for (int k = 0; k < kElementalCount; ++k) m_.Proc(k).b = elemental_b_[static_cast<std::size_t>(k)];
  }
  // A copy would put the registers back a second time, possibly after the machine has moved on.
  FrameView(const FrameView&) = delete;
  FrameView& operator=(const FrameView&) = delete;

 private:
  Machine& m_;
  Word p_;
  Word control_b_;
  std::array<Word, kElementalCount> elemental_b_{};
};

}  // namespace

// ---- where the machine stands

Json DebugAdapter::SourceOf(Word at) const {
  const auto line = session_->debugger.source_map.LineAt(at);
  if (!line) return nullptr;
  return {{"name", std::string(SourceMap::ShortName(*line->file))}, {"path", Absolute(*line->file)}};
}

// StackTrace uses this for the top frame's position; Scopes and Evaluate still resolve that
// frame's names at the machine's P.
Word DebugAdapter::ShownAt() const { return stopped_by_.value_or(session_->machine.p); }

// Rebuilds frames_, whose indexes are the frame ids that Scopes and Evaluate look up, so an id is
// good only for the chain it came from.
Json DebugAdapter::StackTrace(const Json& arguments) {
  const Machine& m = session_->machine;
  const SourceMap& map = session_->debugger.source_map;
  frames_ = CallChain(m, map);
  // A negative start becomes 0, since the cast below would make it a huge index. Missing or 0
  // levels means every frame from the start on; with start 2 and levels 3 the loop sends frames 2,
  // 3 and 4. totalFrames still counts the whole chain.
  const int64_t first = std::max<int64_t>(Integer(arguments, "startFrame").value_or(0), 0);
  const int64_t levels = Integer(arguments, "levels").value_or(0);
  Json list = Json::array();
  for (std::size_t k = static_cast<std::size_t>(first); k < frames_.size(); ++k) {
    if (levels > 0 && static_cast<int64_t>(k) >= first + levels) break;
    const CallFrame& frame = frames_[k];
    const Word at = k == 0 ? ShownAt() : frame.at;
    const auto line = map.LineAt(at);
    Json entry = {{"id", static_cast<int64_t>(k)},
                  {"name", frame.name.empty() ? "P " + std::to_string(Signed(at)) : frame.name},
                  {"line", line ? line->line : 0},
                  {"column", line ? 1 : 0}};
    if (line) {
      entry["source"] = SourceOf(at);
    } else {
      entry["presentationHint"] = "subtle";
    }
    entry["instructionPointerReference"] = std::to_string(Signed(at));
    list.push_back(std::move(entry));
  }
  return {{"stackFrames", std::move(list)}, {"totalFrames", frames_.size()}};
}

Json DebugAdapter::Scopes(const Json& arguments) {
  Session& session = *session_;
  if (frames_.empty()) frames_ = CallChain(session.machine, session.debugger.source_map);
  const auto id = static_cast<std::size_t>(std::max<int64_t>(Integer(arguments, "frameId").value_or(0), 0));
  if (frames_.empty() || id >= frames_.size()) return {{"scopes", Json::array()}};
  const CallFrame& frame = frames_[id];
  std::vector<Designated> all;
  // The top frame is read with the live registers. For an outer one the view ends with its braces,
  // so P and B are the machine's own again before anything is handed to variables_.
  if (id == 0) {
    all = session.debugger.Names().InScope(session.machine.p);
  } else {
    const FrameView view(session.machine, frame);
    all = session.debugger.Names().InScope(frame.at);
  }
  // The globals are the program's scope's variables where they lie (an
  // inner one of the same name lies elsewhere).
  auto global = [&](const Designated& d) {
    if (d.per_processor || d.copies.empty() || d.names == nullptr) return false;
    for (const PlacedNames& placed : session.debugger.source_map.Names()) {
      // Compared by address, not by content, because two placed maps may hold variables of the
      // same name.
      if (&placed.names != d.names) continue;
      for (const MapVariable& v : placed.names.variables) {
        // A global must match by name, belong to a level 0 scope and lie at its displacement plus
        // the copy's offset: displacement 12 and offset 0 need address 12. An inner variable of
        // the same name at 40 fails and is listed under Locals.
        if (v.name == d.variable && placed.names.scopes[v.scope].level == 0 && !v.by_reference &&
            d.copies.front().address == static_cast<Word>(v.displacement) + d.copies.front().offset) {
          return true;
        }
      }
    }
    return false;
  };
  std::vector<Designated> locals, globals, privates;
  for (Designated& d : all) {
    (d.per_processor ? privates : global(d) ? globals : locals).push_back(std::move(d));
  }
  Json scopes = Json::array();
  auto add = [&](const char* name, std::vector<Designated>& members, const char* hint) {
    if (members.empty()) return;
    // Counted before the move below takes the vector's contents.
    const std::size_t count = members.size();
    Json scope = {{"name", name}, {"variablesReference", variables_.AddScope(std::move(members))},
                  {"namedVariables", count}, {"expensive", false}};
    if (hint != nullptr) scope["presentationHint"] = hint;
    scopes.push_back(std::move(scope));
  };
  add("Private (each processor)", privates, nullptr);
  add("Locals", locals, "locals");
  add("Globals", globals, nullptr);
  return {{"scopes", std::move(scopes)}};
}

// ---- evaluate

bool DebugAdapter::Evaluate(const Json& request, const Json& arguments) {
  // Either runs console input or prints one variable. True means an answer was sent, false a
  // refusal.
  Session& session = *session_;
  const std::string expression = Text(arguments, "expression");
  const std::string context = Text(arguments, "context");
  const bool lines = expression.find_first_of("\r\n") != std::string::npos;
  // In the debug console, a line that is neither a command nor a known variable goes to the
  // console too, so the reply is the console's own.
  const bool is_command = context == "repl" && (lines || IsCommandLine(expression) ||
                          !session.debugger.Names().Resolve(TrimBlanks(expression.substr(0, expression.rfind('@'))),
                                                            session.machine.p).designated);
  if (is_command) {
    // Taken beforehand to show afterwards whether the input moved the machine or changed its code;
    // if it did neither and started no run, no stop is reported.
    const uint64_t t = session.machine.t;
    const Word p = session.machine.p;
    const uint64_t code = session.machine.code_version();
    bool left_out = false;
    std::string said = ConsoleInput(expression, left_out);
    if (left_out && !session.quit) {
      said += std::string(said.empty() ? "" : "\n") + "(The lines after the one that ran the program were not run.)";
    }
    // The answer precedes the calls below, so the client has the command's text before it hears of
    // a run, a stop or the end.
    Respond(request, {{"result", said}, {"variablesReference", 0}});
    if (session.quit) {
      Ended();
    } else if (session.machine.run_mode != RunMode::Stop) {
      Move(Motion::Continue);  // GO, UNTIL, MAKE over a call: run as the console would
    } else if (session.machine.t != t || session.machine.p != p || session.machine.code_version() != code) {
      // Changed code can make the line starts from Launch stale, so they are built again before
      // the stop is reported.
      if (session.machine.code_version() != code) starts_ = std::make_unique<LineStarts>(session.debugger.source_map);
      Stopped(StopReason::Step);  // a step or an edit: the panes are read again
    }
    return true;
  }
  if (lines) {
    Refuse(request, "A variable is written on one line.");
    return false;
  }
  // In an outer frame (a watch while the call stack shows a caller): the
  // names as that frame's code sees them.
  std::optional<FrameView> view;
  // Id 0, a missing id and one past the chain all read the live registers. The view lasts to the
  // end of the function, so PRINT, Resolve and Shown below work in the same frame.
  if (const auto id = Integer(arguments, "frameId"); id && *id > 0 && static_cast<std::size_t>(*id) < frames_.size()) {
    view.emplace(session.machine, frames_[static_cast<std::size_t>(*id)]);
  }
  // PRINT's syntax, x @ 3 and index expressions included, at P.
  std::string said = Command("PRINT " + expression);
  const std::size_t end = said.find('\n');
  if (end != std::string::npos) said.erase(end);
  const std::size_t at_sign = expression.rfind('@');
  const std::string plain = std::string(TrimBlanks(expression.substr(0, at_sign)));
  // "a[i] @ 3" is named as processor 3 sees it: "a[3] = 0".
  std::optional<int> processor;
  if (at_sign != std::string::npos) {
    if (const auto k = ParseDecimal<int>(TrimBlanks(expression.substr(at_sign + 1)))) processor = *k;
  }
  const Resolution r = session.debugger.Names().Resolve(plain, session.machine.p, processor);
  if (said.starts_with("Error") || !r.designated) {
    Refuse(request, said.empty() ? r.error : said);
    return false;
  }
  std::string value = said;
  int reference = 0;
  if (r.designated) {
    // "name = value", "name: 0-7 = 0, 8 = 3": the value after the name.
    const std::string& name = r.designated->name;
    // For the name "t", "t = 5" loses four characters and leaves "5"; "t: 0-7 = 0, 8 = 3" loses
    // three and leaves the ranges with their values.
    if (value.starts_with(name + " = ")) {
      value.erase(0, name.size() + 3);
    } else if (value.starts_with(name + ": ")) {
      value.erase(0, name.size() + 2);
    }
    // One processor's copy: "3 = 30" is 30.
    if (const std::size_t at = expression.rfind('@'); at != std::string::npos) {
      // For "t @ 3", a reply of "t: 3 = 30" is "3 = 30" by now, and dropping "3 = " leaves "30".
      // The reference stays 0 here, so the editor offers nothing to expand.
      const std::string processor = std::string(TrimBlanks(expression.substr(at + 1))) + " = ";
      if (value.starts_with(processor)) value.erase(0, processor.size());
    } else {
      reference = variables_.Shown(*r.designated, session.debugger.Names())["variablesReference"];
    }
  } else if (const std::size_t equals = value.find(" = "); equals != std::string::npos) {
    value.erase(0, equals + 3);
  }
  Respond(request, {{"result", value}, {"variablesReference", reference}});
  return true;
}

// Needs exception_ to be set, since the id and the text are read straight from it.
Json DebugAdapter::ExceptionInfo() {
  return {{"exceptionId", exception_->id},
          {"description", exception_->text},
          {"breakMode", "always"},
          {"details", {{"message", exception_->text}, {"typeName", exception_->id}}}};
}
}  // namespace pram::dap
