// Launch (the program loaded as the console loads it, compiled or
// assembled first when it is source), breakpoints and data breakpoints.
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "compiler/compiler.h"
#include "console/code_file.h"
#include "dap/adapter_arguments.h"
#include "dap/debug_adapter.h"
#include "format/code_text.h"
#include "platform/host_files.h"
#include "tools/source_assembler.h"
#include "tools/text.h"

namespace pram::dap {

namespace {

namespace fs = std::filesystem;

// "PAL" for "sum.pal"; "" without a point.
std::string Extension(const std::string& path) {
  const std::string name = fs::path(path).filename().string();
  const std::size_t point = name.rfind('.');
  return point == std::string::npos ? "" : UpperCase(name.substr(point + 1));
}

}  // namespace

// ---- launch

bool DebugAdapter::Launch(const Json& request, const Json& arguments) {
  // The checks down to the step limit run before the session is made, so a refusal there leaves
  // session_ null and the client may launch again. Each false return has already sent its refusal.
  if (session_ != nullptr) {
    Refuse(request, "a program is launched already");
    return false;
  }
  // The folder is changed first because relative program and input paths are resolved against it.
  // The change holds for the whole process, and a later refusal does not undo it.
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
  // The adapter's own limit stands unless the request has one. Zero and negative values are
  // refused before the cast, since -1 as uint64_t would be the largest limit there is.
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
  // The editor shows the state: no trace pages after the reports of the checks.
  session.debugger.SetReportPages(false);
  session.access_model.report_page = false;
  // Output goes out before the refusal, whose text sends the user to the debug console. Dropping
  // the session lets the check at the top accept another launch.
  if (!LoadProgram(program)) {
    SendOutput();
    session_.reset();
    Refuse(request, "the program '" + program + "' could not be loaded (see the debug console)");
    return false;
  }
  starts_ = std::make_unique<LineStarts>(session.debugger.source_map);
  const std::string input = Text(arguments, "input");
  if (!input.empty()) {
    // INPUT is silent when it succeeds, so any reply is taken as the reason it failed.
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

// Chooses by extension: .eje is loaded as it stands, while .pal and .pasm both yield words, a map
// and error text, then share one path through the code-file format. Needs session_ set; on false
// the caller discards the session.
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
    Event("output", {{"category", "stderr"}, {"output", "pram: cannot read '" + path + "'" + ReadFailureSuffix(status, path) + "\n"}});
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
  // One error refuses the program even if words were produced. Refusing empty code also keeps the
  // last address below from becoming -1.
  if (!errors.empty() || code.empty()) {
    Event("output", {{"category", "stderr"}, {"output", errors.empty() ? "pram: no code in " + path + "\n" : errors}});
    return false;
  }
  // Loaded as LOAD loads a code file, with the map placed on the words.
  Word stored = 0;
  const std::string text = CodeFileText(code, 0, static_cast<int32_t>(code.size()) - 1);
  if (!LoadCodeText(session, 0, path, text, &stored)) return false;
  // The map is placed only after the words are in, and with an absolute path, the form
  // SetBreakpoints compares, so a program named relative to cwd can match the editor's full path.
  session.debugger.source_map.Place(0, stored, &map, Absolute(path));
  session.history.Restart("LOAD");
  return true;
}

// ---- breakpoints

Json DebugAdapter::SetBreakpoints(const Json& arguments) {
  // The request carries the whole list for one source, so the addresses kept from its last request
  // are removed before new ones are added; other sources keep theirs. The answer has one entry per
  // asked line.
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
  // Takes effect only when no path matched, and the first equal file name wins, so a source opened
  // from another folder still takes breakpoints.
  for (const std::string& known : map.Files()) {
    if (file == nullptr && fs::path(known).filename() == fs::path(path).filename()) file = &known;
  }
  std::vector<int64_t> lines;
  // Lines come as objects or as plain numbers. An unreadable one becomes 0 rather than being
  // dropped, which keeps the answer's entries in step with the request.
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

// Checks that a name can be watched and hands back the text that SetDataBreakpoints later gives to
// WATCH; a null dataId tells the editor that it cannot be.
Json DebugAdapter::DataBreakpointInfo(const Json& arguments) {
  std::string name = Text(arguments, "name");
  // A name picked inside an expanded variable belongs to that container, so it is first widened to
  // a designator that stands on its own.
  if (const auto container = Integer(arguments, "variablesReference"); container && *container > 0) {
    const Designators names = session_->debugger.Names();
    if (const auto full = variables_.EvaluateName(static_cast<int>(*container), name, names)) {
      name = *full;
    }
  }
  // WATCH takes "t @ 3" (one processor's copy) as PRINT does, "t" on every processor.
  const std::size_t at = name.rfind('@');
  // "t @ 3" is resolved as "t", while dataId keeps the whole text. Without an @, at is npos and
  // substr takes the full name.
  const Resolution r = session_->debugger.Names().Resolve(TrimBlanks(name.substr(0, at)), session_->machine.p);
  if (!r.designated) return {{"dataId", nullptr}, {"description", r.error}};
  return {{"dataId", name},
          {"description", name + (r.designated->per_processor && at == std::string::npos ? " on every processor" : "")},
          {"accessTypes", {"write"}},
          {"canPersist", false}};
}

// Replaces the whole set of watches. Only names that WATCH accepted are kept, so UNWATCH is sent
// for those alone.
Json DebugAdapter::SetDataBreakpoints(const Json& arguments) {
  for (const std::string& name : data_breakpoints_) Command("UNWATCH " + name);
  data_breakpoints_.clear();
  Json result = Json::array();
  if (const Json* asked = Member(arguments, "breakpoints"); asked != nullptr && asked->is_array()) {
    for (const Json& b : *asked) {
      const std::string name = Text(b, "dataId");
      const std::string said = Command("WATCH " + name);
      // The reply's first word is the only sign of success used here, so a change to WATCH's
      // wording would turn every entry unverified.
      const bool watching = said.starts_with("Watching");
      if (watching) data_breakpoints_.push_back(name);
      result.push_back({{"id", next_breakpoint_id_++}, {"verified", watching}, {"message", said}});
    }
  }
  return {{"breakpoints", std::move(result)}};
}
}  // namespace pram::dap
