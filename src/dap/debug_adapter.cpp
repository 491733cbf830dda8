#include "dap/debug_adapter.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "compiler/compiler.h"
#include "console/code_file.h"
#include "console/commands.h"
#include "dap/adapter_stepping.h"
#include "debug/history_search.h"
#include "format/code_text.h"
#include "format/number_syntax.h"
#include "platform/host_files.h"
#include "platform/interrupt.h"
#include "tools/source_assembler.h"
#include "tools/text.h"

namespace pram::dap {

namespace {

namespace fs = std::filesystem;

constexpr int kThread = 1;  // the machine is the one thread

// The adapter whose run is polled (the interrupt poll is a plain function).
DebugAdapter* polled = nullptr;
void PollAdapter() {
  if (polled != nullptr) polled->PollDuringRun();
}

const Json* Member(const Json& object, const char* key) {
  if (!object.is_object()) return nullptr;
  const auto found = object.find(key);
  return found == object.end() || found->is_null() ? nullptr : &*found;
}

std::string Text(const Json& object, const char* key) {
  const Json* value = Member(object, key);
  return value != nullptr && value->is_string() ? value->get<std::string>() : std::string();
}

bool Flag(const Json& object, const char* key) {
  const Json* value = Member(object, key);
  return value != nullptr && value->is_boolean() && value->get<bool>();
}

std::optional<int64_t> Integer(const Json& object, const char* key) {
  const Json* value = Member(object, key);
  if (value == nullptr || !value->is_number_integer()) return std::nullopt;
  return value->get<int64_t>();
}

std::string Extension(const std::string& path) {
  const std::string name = fs::path(path).filename().string();
  const std::size_t point = name.rfind('.');
  return point == std::string::npos ? "" : UpperCase(name.substr(point + 1));
}

std::string Absolute(const std::string& path) {
  std::error_code error;
  const fs::path absolute = fs::weakly_canonical(fs::absolute(path, error), error);
  return error ? path : absolute.string();
}

// The line without the text the console writes first: the prompt and the
// echo of the line typed, up to the first line end.
std::string WithoutPrompt(std::string text) {
  const std::size_t end = text.find('\n');
  text.erase(0, end == std::string::npos ? text.size() : end + 1);
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

bool IsCommandLine(std::string_view line) {
  const std::string upper = UpperCase(TrimBlanks(line));
  if (ParseNumber(upper)) return true;
  for (const Command& command : CommandTable()) {
    if (upper.starts_with(command.keyword)) return true;
  }
  return false;
}

// While variables of an outer frame are read: the control processor's B
// as that frame's code sees it, put back afterwards.
class FrameBase {
 public:
  FrameBase(Machine& m, Word b) : record_(m.Proc(kControl)), saved_(record_.b) { record_.b = b; }
  ~FrameBase() { record_.b = saved_; }
  FrameBase(const FrameBase&) = delete;
  FrameBase& operator=(const FrameBase&) = delete;

 private:
  ProcessorRecord& record_;
  Word saved_;
};

}  // namespace

DebugAdapter::DebugAdapter(MessageChannel& channel, std::size_t history_bytes, uint64_t step_limit)
    : channel_(channel), history_bytes_(history_bytes), step_limit_(step_limit) {}

DebugAdapter::~DebugAdapter() {
  if (polled == this) {
    polled = nullptr;
    SetInterruptPoll(nullptr);
  }
}

// ---- messages

void DebugAdapter::Respond(const Json& request, Json body) {
  channel_.Send({{"seq", sequence_++},
                 {"type", "response"},
                 {"request_seq", request.value("seq", 0)},
                 {"success", true},
                 {"command", Text(request, "command")},
                 {"body", std::move(body)}});
}

void DebugAdapter::Refuse(const Json& request, const std::string& message) {
  channel_.Send({{"seq", sequence_++},
                 {"type", "response"},
                 {"request_seq", request.value("seq", 0)},
                 {"success", false},
                 {"command", Text(request, "command")},
                 {"message", message},
                 {"body", {{"error", {{"id", 1}, {"format", message}, {"showUser", false}}}}}});
}

void DebugAdapter::Event(const std::string& event, Json body) {
  channel_.Send({{"seq", sequence_++}, {"type", "event"}, {"event", event}, {"body", std::move(body)}});
}

std::string DebugAdapter::SendOutput() {
  std::string notes;
  for (AdapterTerminal::Piece& piece : terminal_.TakeOutput()) {
    if (!piece.program) notes += piece.text;
    Event("output", {{"category", piece.program ? "stdout" : "console"}, {"output", std::move(piece.text)}});
  }
  return notes;
}

void DebugAdapter::Note(const std::string& text) {
  Event("output", {{"category", "console"}, {"output", text + "\n"}});
}

std::string DebugAdapter::Command(const std::string& line) {
  SendOutput();  // what came before is not this command's
  terminal_.QueueLine(line);
  ExecuteCommand(*session_);
  std::string text;
  for (const AdapterTerminal::Piece& piece : terminal_.TakeOutput()) text += piece.text;
  return WithoutPrompt(std::move(text));
}

// ---- the loop

int DebugAdapter::Serve() {
  while (!disconnected_) {
    const Frame frame = channel_.Next();
    if (frame.status != Frame::Status::Message) break;
    const auto message = ParseJson(frame.body);
    if (!message || !message->is_object()) {
      Note("pram: a message that is no JSON object was ignored");
      continue;
    }
    Handle(*message);
  }
  return 0;
}

void DebugAdapter::PollDuringRun() {
  SendOutput();
  while (const auto frame = channel_.Arrived()) {
    if (frame->status != Frame::Status::Message) {
      disconnected_ = true;  // the client is gone: the run ends with it
      RequestInterrupt();
      return;
    }
    const auto message = ParseJson(frame->body);
    if (!message || !message->is_object()) continue;
    const std::string command = Text(*message, "command");
    if (command == "threads") {
      Respond(*message, {{"threads", {{{"id", kThread}, {"name", "PRAM"}}}}});
      continue;
    }
    if (command == "pause" || command == "terminate" || command == "disconnect") {
      interrupt_asked_ = true;
      RequestInterrupt();
    }
    deferred_.push_back(*message);
  }
}

void DebugAdapter::Handle(const Json& request) {
  if (Text(request, "type") != "request") return;
  const std::string command = Text(request, "command");
  static const Json kNone = Json::object();
  const Json* given = Member(request, "arguments");
  const Json& arguments = given != nullptr ? *given : kNone;

  if (command == "initialize") {
    Respond(request, Initialize(arguments));
    return;
  }
  if (command == "launch") {
    if (Launch(request, arguments)) {
      Respond(request);
      Event("initialized");
    }
    return;
  }
  if (command == "disconnect") {
    Respond(request);
    disconnected_ = true;
    return;
  }
  if (command == "threads") {
    Respond(request, {{"threads", {{{"id", kThread}, {"name", "PRAM"}}}}});
    return;
  }
  if (session_ == nullptr) {
    if (command == "setBreakpoints" || command == "setExceptionBreakpoints" || command == "configurationDone") {
      Respond(request, command == "setBreakpoints" ? Json{{"breakpoints", Json::array()}} : Json::object());
    } else {
      Refuse(request, "no program is launched");
    }
    return;
  }
  if (command == "setBreakpoints") {
    Respond(request, SetBreakpoints(arguments));
  } else if (command == "setExceptionBreakpoints") {
    Respond(request, {{"breakpoints", Json::array()}});
  } else if (command == "configurationDone") {
    Respond(request);
    configured_ = true;
    if (stop_on_entry_) {
      Stopped(StopReason::Entry);
    } else {
      Move(Motion::Continue);
    }
  } else if (command == "terminate") {
    Respond(request);
    if (!ended_) Ended();
  } else if (ended_) {
    Refuse(request, "the program has ended");
  } else if (command == "stackTrace") {
    Respond(request, StackTrace(arguments));
  } else if (command == "scopes") {
    Respond(request, Scopes(arguments));
  } else if (command == "variables") {
    const Designators names = session_->debugger.Names();
    Json list = variables_.Children(static_cast<int>(Integer(arguments, "variablesReference").value_or(0)), names,
                                    static_cast<int>(Integer(arguments, "start").value_or(0)),
                                    static_cast<int>(Integer(arguments, "count").value_or(0)));
    if (list.is_null()) {
      Refuse(request, "no such variables (the machine has moved since)");
    } else {
      Respond(request, {{"variables", std::move(list)}});
    }
  } else if (command == "evaluate") {
    Evaluate(request, arguments);
  } else if (command == "continue") {
    Respond(request, {{"allThreadsContinued", true}});
    Move(Motion::Continue);
  } else if (command == "next" || command == "stepIn" || command == "stepOut") {
    Respond(request);
    Move(command == "next" ? Motion::Next : command == "stepIn" ? Motion::StepIn : Motion::StepOut);
  } else if (command == "stepBack" || command == "reverseContinue") {
    if (!session_->history.On()) {
      Refuse(request, "the history is off (pram --history-mb 0), so no step can be taken back");
      return;
    }
    Respond(request);
    if (command == "stepBack") {
      StepBack();
    } else {
      ReverseContinue();
    }
  } else if (command == "pause") {
    Respond(request);
    Stopped(StopReason::Pause);
  } else if (command == "dataBreakpointInfo") {
    Respond(request, DataBreakpointInfo(arguments));
  } else if (command == "setDataBreakpoints") {
    Respond(request, SetDataBreakpoints(arguments));
  } else if (command == "exceptionInfo") {
    if (!exception_) {
      Refuse(request, "the machine did not stop at an exception");
    } else {
      Respond(request, ExceptionInfo());
    }
  } else {
    Refuse(request, "pram does not know the request '" + command + "'");
  }
}

Json DebugAdapter::Initialize(const Json&) {
  return {
      {"supportsConfigurationDoneRequest", true},
      {"supportsStepBack", true},
      {"supportsDataBreakpoints", true},
      {"supportsEvaluateForHovers", true},
      {"supportsTerminateRequest", true},
      {"supportsExceptionInfoRequest", true},
      {"supportsDelayedStackTraceLoading", false},
      {"supportsRestartRequest", false},
  };
}

// ---- launch

bool DebugAdapter::Launch(const Json& request, const Json& arguments) {
  if (session_ != nullptr) {
    Refuse(request, "a program is launched already");
    return false;
  }
  const std::string cwd = Text(arguments, "cwd");
  if (!cwd.empty() && ::chdir(cwd.c_str()) != 0) {
    Refuse(request, "cannot change to the folder '" + cwd + "'");
    return false;
  }
  const std::string program = Text(arguments, "program");
  if (program.empty()) {
    Refuse(request, "the launch names no program (\"program\": a .pal, .pasm or .eje file)");
    return false;
  }
  std::string model = UpperCase(Text(arguments, "model"));
  if (!model.empty() && model != "EREW" && model != "CREW" && model != "COMMON" && model != "ARBITRARY" &&
      model != "OFF") {
    Refuse(request, "the model must be EREW, CREW, COMMON or ARBITRARY, not '" + Text(arguments, "model") + "'");
    return false;
  }
  uint64_t step_limit = step_limit_;
  if (const Json* limit = Member(arguments, "stepLimit")) {
    if (!limit->is_number_integer() || limit->get<int64_t>() <= 0) {
      Refuse(request, "stepLimit must be a positive number of steps");
      return false;
    }
    step_limit = static_cast<uint64_t>(limit->get<int64_t>());
  }

  session_ = std::make_unique<Session>(terminal_);
  Session& session = *session_;
  session.history.SetBudget(history_bytes_);
  session.step_limit = step_limit;
  session.ResetMachine();
  session.debugger.SetReportPages(false);  // the editor shows the state; no trace pages
  if (!LoadProgram(program)) {
    SendOutput();
    session_.reset();
    Refuse(request, "the program '" + program + "' could not be loaded (see the debug console)");
    return false;
  }
  starts_ = std::make_unique<LineStarts>(session.debugger.source_map);
  const std::string input = Text(arguments, "input");
  if (!input.empty()) {
    const std::string said = Command("INPUT " + input);
    if (!said.empty()) {
      Note(said);
      session_.reset();
      Refuse(request, "the input file '" + input + "' could not be read: " + said);
      return false;
    }
  }
  if (!model.empty()) Note(Command("MODEL " + model));
  if (Flag(arguments, "strict")) Note(Command("STRICT ON"));
  stop_on_entry_ = Flag(arguments, "stopOnEntry");
  SendOutput();
  return true;
}

bool DebugAdapter::LoadProgram(const std::string& path) {
  Session& session = *session_;
  const std::string extension = Extension(path);
  if (extension == "EJE") {
    const bool loaded = LoadCodeFile(session, 0, path, HostPathFor(path));
    if (loaded) session.history.Restart("LOAD");
    return loaded;
  }
  if (extension != "PAL" && extension != "PASM") {
    Event("output", {{"category", "stderr"}, {"output", "pram: the program must be a .pal, .pasm or .eje file: " + path + "\n"}});
    return false;
  }
  std::string source;
  if (const ReadStatus status = ReadWholeFile(path, source); status != ReadStatus::Ok) {
    Event("output", {{"category", "stderr"}, {"output", "pram: cannot read '" + path + "'" + ReadFailureSuffix(status) + "\n"}});
    return false;
  }
  std::vector<Word> code;
  SourceMapFile map;
  std::string errors;
  if (extension == "PAL") {
    pal::CompiledProgram compiled = pal::CompileSource(source);
    for (const pal::Diagnostic& d : compiled.errors) errors += pal::FormatDiagnostic(path, source, d);
    code = std::move(compiled.code);
    map = std::move(compiled.map);
  } else {
    AssembledProgram assembled = AssembleSource(source);
    for (const SourceError& e : assembled.errors) errors += FormatError(path, e) + "\n";
    code = std::move(assembled.code);
    map = std::move(assembled.map);
  }
  if (!errors.empty() || code.empty()) {
    Event("output", {{"category", "stderr"}, {"output", errors.empty() ? "pram: no code in " + path + "\n" : errors}});
    return false;
  }
  // Loaded as LOAD loads a code file, with the map placed on the words.
  Word stored = 0;
  const std::string text = CodeFileText(code, 0, static_cast<int32_t>(code.size()) - 1);
  if (!LoadCodeText(session, 0, path, text, &stored)) return false;
  session.debugger.source_map.Place(0, stored, &map, Absolute(path));
  session.history.Restart("LOAD");
  return true;
}

// ---- breakpoints

Json DebugAdapter::SetBreakpoints(const Json& arguments) {
  Debugger& debugger = session_->debugger;
  const Json* source = Member(arguments, "source");
  const std::string path = source != nullptr ? Text(*source, "path") : "";
  const std::string key = Absolute(path);
  for (const Word address : source_breakpoints_[key]) debugger.breakpoints.Remove(address);
  source_breakpoints_[key].clear();
  // The map's file that is this source: the same path, else the same name.
  const SourceMap& map = debugger.source_map;
  const std::string* file = nullptr;
  for (const std::string& known : map.Files()) {
    if (Absolute(known) == key) file = &known;
  }
  for (const std::string& known : map.Files()) {
    if (file == nullptr && fs::path(known).filename() == fs::path(path).filename()) file = &known;
  }
  std::vector<int64_t> lines;
  if (const Json* asked = Member(arguments, "breakpoints"); asked != nullptr && asked->is_array()) {
    for (const Json& b : *asked) lines.push_back(Integer(b, "line").value_or(0));
  } else if (const Json* old = Member(arguments, "lines"); old != nullptr && old->is_array()) {
    for (const Json& line : *old) lines.push_back(line.is_number_integer() ? line.get<int64_t>() : 0);
  }
  const auto starts = file != nullptr ? map.LineStarts(*file) : std::vector<std::pair<int32_t, Word>>();
  Json result = Json::array();
  for (const int64_t line : lines) {
    // The first line from this one on that holds code.
    const auto bound = std::find_if(starts.begin(), starts.end(), [&](const auto& s) { return s.first >= line; });
    if (bound == starts.end()) {
      result.push_back({{"verified", false},
                        {"line", line},
                        {"message", file == nullptr ? "this source is not the program's" : "no code on this line or after it"}});
      continue;
    }
    debugger.breakpoints.Add(bound->second);
    source_breakpoints_[key].push_back(bound->second);
    result.push_back({{"id", next_breakpoint_id_++}, {"verified", true}, {"line", bound->first}, {"source", SourceOf(bound->second)}});
  }
  return {{"breakpoints", std::move(result)}};
}

Json DebugAdapter::DataBreakpointInfo(const Json& arguments) {
  std::string name = Text(arguments, "name");
  if (const auto container = Integer(arguments, "variablesReference"); container && *container > 0) {
    const Designators names = session_->debugger.Names();
    if (const auto full = variables_.EvaluateName(static_cast<int>(*container), name, names)) name = *full;
  }
  // WATCH takes a private variable on every processor.
  if (const std::size_t at = name.rfind(" @ "); at != std::string::npos) name.erase(at);
  const Resolution r = session_->debugger.Names().Resolve(name, session_->machine.p);
  if (!r.designated) return {{"dataId", nullptr}, {"description", r.error}};
  return {{"dataId", name},
          {"description", name + (r.designated->per_processor ? " on every processor" : "")},
          {"accessTypes", {"write"}},
          {"canPersist", false}};
}

Json DebugAdapter::SetDataBreakpoints(const Json& arguments) {
  for (const std::string& name : data_breakpoints_) Command("UNWATCH " + name);
  data_breakpoints_.clear();
  Json result = Json::array();
  if (const Json* asked = Member(arguments, "breakpoints"); asked != nullptr && asked->is_array()) {
    for (const Json& b : *asked) {
      const std::string name = Text(b, "dataId");
      const std::string said = Command("WATCH " + name);
      const bool watching = said.starts_with("Watching");
      if (watching) data_breakpoints_.push_back(name);
      result.push_back({{"id", next_breakpoint_id_++}, {"verified", watching}, {"message", said}});
    }
  }
  return {{"breakpoints", std::move(result)}};
}

// ---- where the machine stands

Json DebugAdapter::SourceOf(Word at) const {
  const auto line = session_->debugger.source_map.LineAt(at);
  if (!line) return nullptr;
  return {{"name", std::string(SourceMap::ShortName(*line->file))}, {"path", Absolute(*line->file)}};
}

Word DebugAdapter::ShownAt() const { return stopped_by_.value_or(session_->machine.p); }

Json DebugAdapter::StackTrace(const Json& arguments) {
  const Machine& m = session_->machine;
  const SourceMap& map = session_->debugger.source_map;
  frames_ = CallChain(m, map);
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
  {
    const FrameBase base(session.machine, id == 0 ? session.machine.Proc(kControl).b : frame.control_b);
    all = session.debugger.Names().InScope(id == 0 ? session.machine.p : frame.at);
  }
  // The globals are the program's scope's variables where they lie (an
  // inner one of the same name lies elsewhere).
  auto global = [&](const Designated& d) {
    if (d.per_processor || d.copies.empty() || d.names == nullptr) return false;
    for (const PlacedNames& placed : session.debugger.source_map.Names()) {
      if (&placed.names != d.names) continue;
      for (const MapVariable& v : placed.names.variables) {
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
  Session& session = *session_;
  const std::string expression = Text(arguments, "expression");
  const std::string context = Text(arguments, "context");
  const bool is_command = context == "repl" && (IsCommandLine(expression) ||
                          !session.debugger.Names().Resolve(TrimBlanks(expression.substr(0, expression.rfind('@'))),
                                                            session.machine.p).designated);
  if (is_command) {
    const uint64_t t = session.machine.t;
    const Word p = session.machine.p;
    const uint64_t code = session.machine.code_version();
    const std::string said = Command(expression);
    Respond(request, {{"result", said}, {"variablesReference", 0}});
    if (session.quit) {
      Ended();
    } else if (session.machine.run_mode != RunMode::Stop) {
      Move(Motion::Continue);  // GO, UNTIL, MAKE over a call: run as the console would
    } else if (session.machine.t != t || session.machine.p != p || session.machine.code_version() != code) {
      if (session.machine.code_version() != code) starts_ = std::make_unique<LineStarts>(session.debugger.source_map);
      Stopped(StopReason::Step);  // a step or an edit: the panes are read again
    }
    return true;
  }
  // PRINT's syntax, x @ 3 and index expressions included, at P.
  std::string said = Command("PRINT " + expression);
  const std::size_t end = said.find('\n');
  if (end != std::string::npos) said.erase(end);
  const std::string plain = std::string(TrimBlanks(expression.substr(0, expression.rfind('@'))));
  const Resolution r = session.debugger.Names().Resolve(plain, session.machine.p);
  if (said.starts_with("Error") || !r.designated) {
    Refuse(request, said.empty() ? r.error : said);
    return false;
  }
  std::string value = said;
  int reference = 0;
  if (r.designated) {
    // "name = value", "name: 0-7 = 0, 8 = 3": the value after the name.
    const std::string& name = r.designated->name;
    if (value.starts_with(name + " = ")) {
      value.erase(0, name.size() + 3);
    } else if (value.starts_with(name + ": ")) {
      value.erase(0, name.size() + 2);
    }
    // One processor's copy: "3 = 30" is 30.
    if (const std::size_t at = expression.rfind('@'); at != std::string::npos) {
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

Json DebugAdapter::ExceptionInfo() {
  return {{"exceptionId", exception_->id},
          {"description", exception_->text},
          {"breakMode", "always"},
          {"details", {{"message", exception_->text}, {"typeName", exception_->id}}}};
}

// ---- runs

void DebugAdapter::Move(Motion motion) {
  Session& session = *session_;
  Machine& m = session.machine;
  Debugger& debugger = session.debugger;
  variables_.Reset();
  frames_.clear();
  exception_.reset();
  stopped_by_.reset();
  interrupt_asked_ = false;

  std::optional<LineStepper> stepper;
  if (motion != Motion::Continue) {
    const LineStepper::Mode mode = motion == Motion::Next     ? LineStepper::Mode::Over
                                   : motion == Motion::StepIn ? LineStepper::Mode::In
                                                              : LineStepper::Mode::Out;
    stepper.emplace(debugger.source_map, *starts_, mode, PlaceOf(m, debugger.source_map, *starts_));
    debugger.step_observers.Add(&*stepper);
  }
  if (m.run_mode == RunMode::Stop) m.run_mode = RunMode::Go;  // as GO sets it
  RunLimits limits;
  if (m.run_mode == RunMode::Until) limits.stop_address = m.stop_address;
  limits.max_steps = session.step_limit;
  limits.breakpoints = debugger.breakpoints.Flags();
  limits.observer = debugger.RunObserver();
  running_ = true;
  ClearInterrupt();
  polled = this;
  SetInterruptPoll(&PollAdapter);
  const RunOutcome outcome = session.history.Run(limits);
  SetInterruptPoll(nullptr);
  polled = nullptr;
  running_ = false;
  if (stepper) debugger.step_observers.Remove(&*stepper);
  ClearInterrupt();
  if (outcome.end != RunEnd::Stopped) m.Stop();
  const std::string notes = SendOutput();

  const auto check = debugger.LastStop();
  switch (outcome.end) {
    case RunEnd::Breakpoint:
      Stopped(StopReason::Breakpoint);
      break;
    case RunEnd::StopAddress:
      Stopped(StopReason::Step);
      break;
    case RunEnd::StepLimit:
      Note("The run has taken its " + std::to_string(session.step_limit) + " steps (stepLimit) and stops.");
      Stopped(StopReason::Pause, "step limit");
      break;
    case RunEnd::Interrupted:
      Stopped(StopReason::Pause);
      break;
    case RunEnd::Observer:
      if (check && check->check == StopCheck::Watch) {
        stopped_by_ = check->address;
        Stopped(StopReason::DataBreakpoint, notes);
      } else if (check) {
        stopped_by_ = check->address;
        exception_ = Exception{check->check == StopCheck::Model ? "model breach" : "strict fault", notes};
        Stopped(StopReason::Exception, notes);
      } else {
        Stopped(StopReason::Step);
      }
      break;
    case RunEnd::Stopped: {
      const auto ended = m.CodeAt(m.p - 1);
      if (m.failure && m.failure->t == m.t) {
        stopped_by_ = m.failure->address;
        exception_ = Exception{"run-time error", notes};
        Stopped(StopReason::Exception, notes);
      } else if (m.p > 0 && ended && *ended == static_cast<Word>(Opcode::ENDPROG)) {
        Ended();
      } else {
        exception_ = Exception{"machine stop", notes};
        Stopped(StopReason::Exception, notes);
      }
      break;
    }
  }
  // What came while the run went on.
  std::vector<Json> deferred;
  deferred.swap(deferred_);
  for (const Json& request : deferred) {
    if (Text(request, "command") == "pause") {
      Respond(request);
    } else {
      Handle(request);
    }
  }
}

void DebugAdapter::StepBack() {
  Session& session = *session_;
  variables_.Reset();
  frames_.clear();
  exception_.reset();
  stopped_by_.reset();
  SendOutput();
  // Replays write nothing: what the program wrote the first time stands.
  session.terminal.SetMuted(true);
  const uint64_t target = StepBackTarget(session.history, session.debugger.source_map, *starts_);
  session.history.GoTo(target);
  session.terminal.SetMuted(false);
  ClearInterrupt();
  Stopped(StopReason::Step);
}

void DebugAdapter::ReverseContinue() {
  Session& session = *session_;
  variables_.Reset();
  frames_.clear();
  exception_.reset();
  stopped_by_.reset();
  SendOutput();
  session.terminal.SetMuted(true);
  const auto found = LastStop(session.history, session.debugger.breakpoints.Flags(), session.debugger.watchpoints);
  session.history.GoTo(found.value_or(session.history.First()));
  session.terminal.SetMuted(false);
  ClearInterrupt();
  const auto& flags = session.debugger.breakpoints.Flags();
  const bool at_breakpoint = flags != nullptr && session.machine.p < flags->size() && (*flags)[session.machine.p] != 0;
  Stopped(!found ? StopReason::Entry : at_breakpoint ? StopReason::Breakpoint : StopReason::DataBreakpoint);
}

void DebugAdapter::Stopped(StopReason reason, const std::string& text) {
  static constexpr const char* kReasons[] = {"",      "entry", "breakpoint", "step", "data breakpoint",
                                             "pause", "exception", ""};
  Json body = {{"reason", kReasons[static_cast<int>(reason)]}, {"threadId", kThread}, {"allThreadsStopped", true}};
  if (reason == StopReason::Exception) {
    body["description"] = exception_ ? "Paused on " + exception_->id : "Paused on an exception";
  }
  std::string shown = text;
  while (!shown.empty() && shown.back() == '\n') shown.pop_back();
  if (!shown.empty()) body["text"] = shown;
  Event("stopped", std::move(body));
}

void DebugAdapter::Ended() {
  ended_ = true;
  SendOutput();
  Event("exited", {{"exitCode", 0}});
  Event("terminated");
}

int ServeDebugAdapter(std::size_t history_bytes, uint64_t step_limit) {
  // A client that goes away leaves writes that fail, not a signal that ends us.
  ::signal(SIGPIPE, SIG_IGN);
  MessageChannel channel(STDIN_FILENO, STDOUT_FILENO);
  DebugAdapter adapter(channel, history_bytes, step_limit);
  return adapter.Serve();
}

}  // namespace pram::dap
