// Fuzz target: the debug adapter (pram --dap). Byte 0 chooses the mode:
//   even: the rest is the client's byte stream after an initialize and a
//         launch of an example stopped on entry: messages in the base
//         protocol, any JSON in any order;
//   odd:  the rest is a sequence of requests, two bytes each (which
//         request, and its argument), on a PAL program with a forall, a
//         call and private variables, launched under a model or strict
//         checks as byte 1 says: runs, steps and steps back in any order,
//         the panes read with any references, breakpoints set anywhere.
// Every run is bounded by the launch's stepLimit. The messages reach the
// adapter through a file, as a client's bytes reach it through a pipe.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "dap/debug_adapter.h"
#include "format/base_protocol.h"
#include "format/json.h"

namespace {

using pram::Json;

const std::string kExamples = std::string(PRAM_SOURCE_DIR) + "/examples/";

// A program that has a bit of everything the panes show.
const char kProgram[] =
    "program fuzz;\n"
    "var a: array [0..7] of integer; s: set of 0..40; total: integer;\n"
    "procedure bump(var t: integer; v: integer);\n"
    "begin\n"
    "  t := t + v\n"
    "end;\n"
    "begin\n"
    "  total := 0; s := [1, 3];\n"
    "  forall i := 0 to 7 do\n"
    "  declare var p: integer;\n"
    "  begin\n"
    "    p := i * i;\n"
    "    a[i] := p\n"
    "  end;\n"
    "  bump(total, a[3]);\n"
    "  forall j := 0 to 3 do total := j;\n"
    "  writeln(total)\n"
    "end.\n";

std::string Frame(int& seq, const std::string& command, Json arguments) {
  return pram::FrameOf(pram::DumpJson(
      {{"seq", seq++}, {"type", "request"}, {"command", command}, {"arguments", std::move(arguments)}}));
}

const std::string& ProgramFile() {
  static const std::string path = [] {
    char name[] = "/tmp/pram-dap-fuzz-XXXXXX.pal";
    const int fd = mkstemps(name, 4);
    if (fd < 0) return std::string();
    if (write(fd, kProgram, sizeof kProgram - 1) < 0) {}
    close(fd);
    return std::string(name);
  }();
  return path;
}

std::string Requests(std::string_view bytes) {
  int seq = 1;
  const std::string program = ProgramFile();
  std::string stream = Frame(seq, "initialize", {{"adapterID", "pram"}});
  static const char* const kModels[] = {"", "CREW", "EREW", "COMMON", "ARBITRARY"};
  const unsigned setup = bytes.empty() ? 0 : static_cast<unsigned char>(bytes[0]);
  Json launch = {{"program", program}, {"stopOnEntry", true}, {"stepLimit", 20000}};
  if (setup % 5 != 0) launch["model"] = kModels[setup % 5];
  if ((setup & 8) != 0) launch["strict"] = true;
  stream += Frame(seq, "launch", launch);
  stream += Frame(seq, "configurationDone", Json::object());
  static const char* const kExpressions[] = {"a", "a[3]", "p", "p @ 2", "i @ 7", "s", "total", "t", "a[i]",
                                             "nothing", "a[99]", "", "@", "COMPLEX", "BACK", "TRACE", "MEM 0, 9",
                                             "GO", "INI", "WATCH total", "BREAK :12", "HISTORY 3"};
  static const char* const kContexts[] = {"watch", "hover", "repl"};
  for (std::size_t k = 1; k + 1 < bytes.size(); k += 2) {
    const unsigned which = static_cast<unsigned char>(bytes[k]) % 16;
    const unsigned value = static_cast<unsigned char>(bytes[k + 1]);
    const Json thread = {{"threadId", 1}};
    switch (which) {
      case 0: stream += Frame(seq, "next", thread); break;
      case 1: stream += Frame(seq, "stepIn", thread); break;
      case 2: stream += Frame(seq, "stepOut", thread); break;
      case 3: stream += Frame(seq, "stepBack", thread); break;
      case 4: stream += Frame(seq, "continue", thread); break;
      case 5: stream += Frame(seq, "reverseContinue", thread); break;
      case 6: stream += Frame(seq, "stackTrace", {{"threadId", 1}, {"startFrame", value % 3}, {"levels", value / 64}}); break;
      case 7: stream += Frame(seq, "scopes", {{"frameId", value % 4}}); break;
      case 8:
        stream += Frame(seq, "variables", {{"variablesReference", value % 24}, {"start", value / 128}, {"count", value % 3}});
        break;
      case 9: {
        const std::size_t e = value % (sizeof kExpressions / sizeof *kExpressions);
        stream += Frame(seq, "evaluate", {{"expression", kExpressions[e]}, {"context", kContexts[value % 3]}, {"frameId", 0}});
        break;
      }
      case 10:
        stream += Frame(seq, "setBreakpoints",
                        {{"source", {{"path", program}}}, {"breakpoints", {{{"line", value % 20}}, {{"line", value / 12}}}}});
        break;
      case 11: {
        const std::size_t e = value % (sizeof kExpressions / sizeof *kExpressions);
        stream += Frame(seq, "dataBreakpointInfo", {{"name", kExpressions[e]}, {"variablesReference", value % 5}});
        stream += Frame(seq, "setDataBreakpoints",
                        {{"breakpoints", value % 2 == 0 ? Json::array() : Json{{{"dataId", kExpressions[e]}}}}});
        break;
      }
      case 12: stream += Frame(seq, "exceptionInfo", thread); break;
      case 13: stream += Frame(seq, "pause", thread); break;
      case 14: stream += Frame(seq, "threads", Json::object()); break;
      default: stream += Frame(seq, value % 8 == 0 ? "terminate" : "source", Json::object()); break;
    }
  }
  stream += Frame(seq, "disconnect", Json::object());
  return stream;
}

std::string Stream(std::string_view bytes) {
  int seq = 1;
  std::string stream = Frame(seq, "initialize", {{"adapterID", "pram"}});
  stream += Frame(seq, "launch", {{"program", kExamples + "sum.pasm"}, {"input", kExamples + "sum.txt"},
                                  {"stopOnEntry", true}, {"stepLimit", 20000}});
  stream += Frame(seq, "configurationDone", Json::object());
  stream.append(bytes);
  return stream;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size == 0 || size > 4096) return 0;
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::string input = data[0] % 2 == 0 ? Stream(bytes) : Requests(bytes);
  // The client's bytes in a file the adapter reads to its end.
  std::FILE* file = std::tmpfile();
  if (file == nullptr) return 0;
  std::fwrite(input.data(), 1, input.size(), file);
  std::fflush(file);
  std::rewind(file);
  const int out = open("/dev/null", O_WRONLY);
  {
    pram::dap::MessageChannel channel(fileno(file), out);
    pram::dap::DebugAdapter adapter(channel, std::size_t{16} << 20, 20000);
    adapter.Serve();
  }
  close(out);
  std::fclose(file);
  return 0;
}
