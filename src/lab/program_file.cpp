// Reading the program by its extension.
#include "lab/program_file.h"

#include <filesystem>

#include "console/code_file.h"
#include "console/session.h"
#include "platform/host_files.h"
#include "platform/scripted_terminal.h"
#include "tools/source_assembler.h"

namespace pram {

namespace {

std::string Extension(const std::string& path) {
  return std::filesystem::path(path).extension().string();
}

// A code file as LOAD 0 reads it; its messages are the errors.
LabProgram ReadCodeFile(const std::string& path, const std::string& bytes) {
  LabProgram program;
  ScriptedTerminal terminal("");
  Session session(terminal);
  if (!LoadCodeText(session, 0, path, bytes)) {
    std::string messages = terminal.Output();
    std::size_t at = 0;
    while (at < messages.size()) {
      std::size_t end = messages.find("\r\n", at);
      if (end == std::string::npos) end = messages.size();
      if (end > at) program.errors.push_back(path + ": " + messages.substr(at, end - at));
      at = end + 2;
    }
    return program;
  }
  program.code = session.machine.code;
  return program;
}

}  // namespace

LabProgram LoadLabProgram(const std::string& path) {
  LabProgram program;
  std::string bytes;
  if (ReadWholeFile(path, bytes) != ReadStatus::Ok) {
    program.errors.push_back("cannot read the program " + path);
    return program;
  }
  const std::string extension = Extension(path);
  if (extension == ".eje") return ReadCodeFile(path, bytes);
  if (extension == ".pasm") {
    AssembledProgram assembled = AssembleSource(bytes);
    for (const SourceError& error : assembled.errors) program.errors.push_back(FormatError(path, error));
    if (assembled.errors.empty()) program.code = std::move(assembled.code);
    return program;
  }
  program.errors.push_back("the program " + path + " is not a .eje, .pasm or .pal file");
  return program;
}

}  // namespace pram
