// The debug adapter's messages, its loop, the requests' dispatch and what
// it offers.
#include "dap/debug_adapter.h"

#include <signal.h>
#include <unistd.h>

#include "console/commands.h"
#include "dap/adapter_arguments.h"
#include "platform/interrupt.h"

namespace pram::dap {

namespace {

// The line without the text the console writes first: the prompt and the
// echo of the line typed, up to the first line end.
std::string WithoutPrompt(std::string text) {
  const std::size_t end = text.find('\n');
  // Text without a line end is prompt and echo alone, so nothing remains; "> x\n7\n" gives "7".
  text.erase(0, end == std::string::npos ? text.size() : end + 1);
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

}  // namespace

DebugAdapter::DebugAdapter(MessageChannel& channel, std::size_t history_bytes, uint64_t step_limit)
    : channel_(channel), history_bytes_(history_bytes), step_limit_(step_limit) {}

// ---- messages

void DebugAdapter::Respond(const Json& request, Json body) {
  // Respond, Refuse and Event draw on one counter, so the numbers run on through all messages
  // sent, whatever their type.
  channel_.Send({{"seq", sequence_++},
                 {"type", "response"},
                 {"request_seq", Integer(request, "seq").value_or(0)},
                 {"success", true},
                 {"command", Text(request, "command")},
                 {"body", std::move(body)}});
}

// The message goes out twice, as the response's short message and as the format of the structured
// error in its body.
void DebugAdapter::Refuse(const Json& request, const std::string& message) {
  channel_.Send({{"seq", sequence_++},
                 {"type", "response"},
                 {"request_seq", Integer(request, "seq").value_or(0)},
                 {"success", false},
                 {"command", Text(request, "command")},
                 {"message", message},
                 {"body", {{"error", {{"id", 1}, {"format", message}, {"showUser", false}}}}}});
}

void DebugAdapter::Event(const std::string& event, Json body) {
  channel_.Send({{"seq", sequence_++}, {"type", "event"}, {"event", event}, {"body", std::move(body)}});
}

// Sends what the terminal has gathered, one event for each piece, and returns the console's part
// so that a stop can show it as its text.
std::string DebugAdapter::SendOutput() {
  std::string notes;
  for (AdapterTerminal::Piece& piece : terminal_.TakeOutput()) {
    // The text has to be copied before the next statement moves it out of the piece.
    if (!piece.program) notes += piece.text;
    Event("output", {{"category", piece.program ? "stdout" : "console"}, {"output", std::move(piece.text)}});
  }
  return notes;
}

void DebugAdapter::Note(const std::string& text) {
  if (text.empty()) return;
  Event("output", {{"category", "console"}, {"output", text + "\n"}});
}

// Runs one console command through the terminal's input queue and returns what it wrote, instead
// of sending that as output events.
std::string DebugAdapter::Command(const std::string& line) {
  // One line: a line end would leave the rest for whatever reads next.
  if (line.find_first_of("\r\n") != std::string::npos) return "Error. A command is one line.";
  SendOutput();  // what came before is not this command's
  terminal_.QueueLine(line);
  ExecuteCommand(*session_);
  // Input the command did not read would otherwise be taken by the next one.
  terminal_.DropInput();
  std::string text;
  for (const AdapterTerminal::Piece& piece : terminal_.TakeOutput()) text += piece.text;
  return WithoutPrompt(std::move(text));
}

// Runs several console lines in order and returns their joined output. All lines are queued before
// the first command runs, so a command that reads more input takes it from the lines after it.
std::string DebugAdapter::ConsoleInput(const std::string& text, bool& left_out) {
  SendOutput();
  std::size_t from = 0;
  while (from < text.size()) {
    std::size_t end = text.find_first_of("\r\n", from);
    if (end == std::string::npos) end = text.size();
    terminal_.QueueLine(std::string_view(text).substr(from, end - from));
    // CR LF counts as one line end: in "a\r\nb" the next line begins at 3, in "a\nb" at 2. After
    // the last line this passes the end of the text, which ends the loop.
    from = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
  }
  // At the prompt the console reads on past an empty line, and the end of
  // input there is QUIT: empty lines between the commands are passed over.
  Session& session = *session_;
  std::string said;
  // Goes on only while the machine is stopped: a command that sets it running leaves the remaining
  // lines unexecuted.
  while (terminal_.SkipEmptyLines() && !session.quit && session.machine.run_mode == RunMode::Stop) {
    ExecuteCommand(session);
    std::string piece;
    for (const AdapterTerminal::Piece& p : terminal_.TakeOutput()) piece += p.text;
    if (!said.empty()) said += '\n';
    said += WithoutPrompt(std::move(piece));
  }
  // Tells the caller whether lines with content were left, before they are dropped.
  left_out = terminal_.SkipEmptyLines();
  terminal_.DropInput();
  return said;
}

// ---- the loop

int DebugAdapter::Serve() {
  // Handles one message at a time. A run blocks inside Handle, and until it ends PollDuringRun
  // does the reading.
  while (!disconnected_) {
    const Frame frame = channel_.Next();
    if (frame.status == Frame::Status::End) break;
    if (frame.status == Frame::Status::Broken) {
      Note("pram: a message could not be read (" + frame.error + "); reading on at the next one");
      // A broken message costs only itself; the loop ends at the end of the input or after a
      // disconnect.
      continue;
    }
    const auto message = ParseJson(frame.body);
    if (!message || !message->is_object()) {
      Note("pram: a message that is no JSON object was ignored");
      continue;
    }
    Handle(*message);
  }
  return 0;
}

// Called from inside a run, so it must not move the machine or handle requests that look into it.
// It sends the output so far, answers what needs no machine state and leaves the rest to Move.
void DebugAdapter::PollDuringRun() {
  SendOutput();
  // Takes just the messages that have arrived, then lets the run go on.
  while (const auto frame = channel_.Arrived()) {
    if (frame->status == Frame::Status::End) {
      disconnected_ = true;  // the client is gone: the run ends with it
      RequestInterrupt();
      return;
    }
    if (frame->status == Frame::Status::Broken) {
      Note("pram: a message could not be read (" + frame->error + "); reading on at the next one");
      continue;
    }
    const auto message = ParseJson(frame->body);
    if (!message || !message->is_object()) continue;
    const std::string command = Text(*message, "command");
    // Answered at once, as the one thread is the same whether the machine runs or not.
    if (command == "threads") {
      Respond(*message, {{"threads", {{{"id", kThread}, {"name", "PRAM"}}}}});
      continue;
    }
    if (command == "pause" || command == "terminate" || command == "disconnect") {
      // Stays set once it is: a pause that comes after a terminate does not turn the end of the
      // session back into a mere stop.
      end_asked_ = end_asked_ || command != "pause";
      RequestInterrupt();
    }
    // The interrupting requests are kept as well, since their responses are sent by Move once the
    // run is over.
    deferred_.push_back(*message);
  }
}

// Dispatches a request through tests whose order matters: first what works without a program, then
// what needs a session, then what still works after the program's end, and last what needs it
// unfinished.
void DebugAdapter::Handle(const Json& request) {
  if (Text(request, "type") != "request") return;
  const std::string command = Text(request, "command");
  // Static, so that the reference to the arguments has a lasting object behind it when the request
  // brings none.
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
      // Comes after the launch response, when the session exists: the client takes this event as
      // its cue to send breakpoints and the end of its configuration.
      Event("initialized");
    }
    return;
  }
  if (command == "disconnect") {
    Respond(request);
    // Serve tests this once Handle has returned, so the response is out before the loop ends.
    disconnected_ = true;
    return;
  }
  if (command == "threads") {
    Respond(request, {{"threads", {{{"id", kThread}, {"name", "PRAM"}}}}});
    return;
  }
  if (session_ == nullptr) {
    // Configuration that comes before a launch gets an empty success. It does not set configured_,
    // so a later configurationDone can still start the program.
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
    // The program starts once: a second one (or one after the end) moves nothing.
    if (configured_) return;
    configured_ = true;
    if (stop_on_entry_) {
      Stopped(StopReason::Entry);
    } else if (BreakpointAtP()) {
      // A run leaves P before it looks at breakpoints; one on the first
      // instruction stops the program before it starts.
      Stopped(StopReason::Breakpoint);
    } else {
      Move(Motion::Continue);
    }
  } else if (command == "terminate") {
    Respond(request);
    // A program that has already ended sent its closing events then; they are not sent twice.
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
    // Null means an unknown reference; a known one without children gives an empty array and a
    // normal response.
    if (list.is_null()) {
      Refuse(request, "no such variables (the machine has moved since)");
    } else {
      Respond(request, {{"variables", std::move(list)}});
    }
  } else if (command == "evaluate") {
    Evaluate(request, arguments);
  } else if (command == "continue") {
    // The response goes first because Move returns only after the run, and its stopped event would
    // otherwise overtake it.
    Respond(request, {{"allThreadsContinued", true}});
    Move(Motion::Continue);
  } else if (command == "next" || command == "stepIn" || command == "stepOut") {
    Respond(request);
    Move(command == "next" ? Motion::Next : command == "stepIn" ? Motion::StepIn : Motion::StepOut);
  } else if (command == "stepBack" || command == "reverseContinue") {
    // Both ways back replay the recorded history, so this is tested before the request is
    // accepted.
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
    // A pause sent during a run is caught by the poll; one that arrives here finds the machine at
    // rest and just reports that.
    Respond(request);
    Stopped(StopReason::Pause);
  } else if (command == "dataBreakpointInfo") {
    Respond(request, DataBreakpointInfo(arguments));
  } else if (command == "setDataBreakpoints") {
    Respond(request, SetDataBreakpoints(arguments));
  } else if (command == "exceptionInfo") {
    // Holds only for the current stop, since ForgetStop clears it before each move.
    if (!exception_) {
      Refuse(request, "the machine did not stop at an exception");
    } else {
      Respond(request, ExceptionInfo());
    }
  } else {
    Refuse(request, "pram does not know the request '" + command + "'");
  }
}

// Tells the client which requests it may send. The configurationDone entry matters most, as that
// request is what starts the program. Stepping back is offered even with the history off, and
// Handle refuses it then.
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

int ServeDebugAdapter(std::size_t history_bytes, uint64_t step_limit) {
  // A client that goes away leaves writes that fail, not a signal that ends us.
  ::signal(SIGPIPE, SIG_IGN);
  // Standard input and output carry the protocol, so anything else printed there would land among
  // its messages.
  MessageChannel channel(STDIN_FILENO, STDOUT_FILENO);
  DebugAdapter adapter(channel, history_bytes, step_limit);
  return adapter.Serve();
}

}  // namespace pram::dap
