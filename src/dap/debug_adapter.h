// pram --dap: the Debug Adapter Protocol over the console's own session.
// One Session, the one the console would make, is driven by the requests:
// a launch loads the program (compiling PAL and assembling .pasm in
// memory, with their maps), breakpoints and data breakpoints are the
// console's BREAK and WATCH, runs go through the same history (so steps
// can be taken back), PRINT reads the variables and any console command
// can be typed in the debug console. What the session writes arrives as
// output events: the program's output as stdout, the console's notes as
// console.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "console/session.h"
#include "dap/adapter_stepping.h"
#include "dap/adapter_terminal.h"
#include "dap/adapter_variables.h"
#include "dap/message_channel.h"
#include "debug/call_chain.h"
#include "format/json.h"

namespace pram::dap {

class DebugAdapter {
 public:
  DebugAdapter(MessageChannel& channel, std::size_t history_bytes, uint64_t step_limit);
  ~DebugAdapter();

  // Serves requests until disconnect or the end of input; the exit status.
  int Serve();

  // While a run goes on: takes the messages that arrived; a pause (or a
  // terminate or disconnect) asks the run to stop, threads is answered at
  // once, the rest wait for the run's end.
  void PollDuringRun();

 private:
  enum class Motion { Continue, Next, StepIn, StepOut };
  enum class StopReason { None, Entry, Breakpoint, Step, DataBreakpoint, Pause, Exception, Ended };

  void Handle(const Json& request);
  void Respond(const Json& request, Json body = Json::object());
  void Refuse(const Json& request, const std::string& message);
  void Event(const std::string& event, Json body = Json::object());
  // Sends what the session wrote; returns the console's part of it.
  std::string SendOutput();
  void Note(const std::string& text);  // a console note of the adapter's own

  // Requests.
  Json Initialize(const Json& arguments);
  bool Launch(const Json& request, const Json& arguments);
  Json SetBreakpoints(const Json& arguments);
  Json StackTrace(const Json& arguments);
  Json Scopes(const Json& arguments);
  bool Evaluate(const Json& request, const Json& arguments);
  Json DataBreakpointInfo(const Json& arguments);
  Json SetDataBreakpoints(const Json& arguments);
  Json ExceptionInfo();

  // Loads the program named by the launch; false after the messages that say why.
  bool LoadProgram(const std::string& path);
  // One console command, as typed at the prompt; what it wrote, without
  // the prompt and its echo.
  std::string Command(const std::string& line);
  // What the debug console sends, as typed at the console's prompt: each
  // line a command, or the answer to the questions of the one before it.
  // The lines after one that starts a run (or leaves) are left out.
  std::string ConsoleInput(const std::string& text, bool& left_out);

  // Runs and steps, then the stopped (or terminated) event.
  void ForgetStop();
  void Move(Motion motion);
  void StepBack();
  void ReverseContinue();
  void Stopped(StopReason reason, const std::string& text = "");
  bool BreakpointAtP() const;
  void Ended();
  // The source line of an address, as the client knows the source.
  Json SourceOf(Word at) const;
  // Where the top frame is shown: the step that stopped the run, when a
  // check stopped it, else P.
  Word ShownAt() const;

  MessageChannel& channel_;
  std::size_t history_bytes_;
  uint64_t step_limit_;
  std::unique_ptr<LineStarts> starts_;
  int64_t next_breakpoint_id_ = 1;
  AdapterTerminal terminal_;
  std::unique_ptr<Session> session_;
  Variables variables_;
  int64_t sequence_ = 1;
  bool launched_ = false;
  bool configured_ = false;
  bool stop_on_entry_ = false;
  bool running_ = false;
  bool ended_ = false;
  bool disconnected_ = false;
  bool end_asked_ = false;  // a terminate or disconnect came during the run
  std::vector<Json> deferred_;  // requests that came during a run
  // The breakpoints each source set, by address, with the lines asked for.
  std::map<std::string, std::vector<Word>> source_breakpoints_;
  std::vector<std::string> data_breakpoints_;  // the names WATCH took
  struct Exception {
    std::string id;
    std::string text;
  };
  std::optional<Exception> exception_;
  std::optional<Word> stopped_by_;  // the step that stopped the run, for the top frame
  std::vector<CallFrame> frames_;   // of the last stackTrace, while stopped
};

// pram --dap on standard input and output: the exit status.
int ServeDebugAdapter(std::size_t history_bytes, uint64_t step_limit);

}  // namespace pram::dap
