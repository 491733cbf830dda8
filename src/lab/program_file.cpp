// Reading the program by its extension.
#include "lab/program_file.h"

#include <filesystem>

#include "compiler/compiler.h"
#include "format/code_text.h"
#include "platform/host_files.h"
#include "tools/source_assembler.h"

namespace pram {

namespace {

// Turns a program path into code words or into errors, in memory. LoadLabProgram chooses the route
// by extension, reads the whole file once, and gives the bytes to ReadCodeFile, the PAL compiler
// or the assembler. Code is moved into the result only when the chosen route succeeded, so callers
// look at errors first and then use code.
std::string Extension(const std::string& path) {
  return std::filesystem::path(path).extension().string();
}

// A code file as LOAD 0 reads it, with LOAD's messages as the errors.
LabProgram ReadCodeFile(const std::string& path, const std::string& bytes) {
  LabProgram program;
  CodeWords words = ReadCodeWords(bytes);
  if (!words.complete) {
    // A cut-off file is reported before the size is looked at, so one file gives one message.
    program.errors.push_back(path + ": Error reading file " + path + ".");
  } else if (words.words.size() > static_cast<std::size_t>(kHighestP)) {
    program.errors.push_back(path + ": Error. Program Code Overflow Memory.");
  } else {
    program.code = std::move(words.words);
  }
  return program;
}

}  // namespace

LabProgram LoadLabProgram(const std::string& path) {
  LabProgram program;
  const std::string extension = Extension(path);
  // The extension is compared exactly, dot and case included: prog.eje passes, prog.EJE is refused
  // before the file is opened.
  if (extension != ".eje" && extension != ".pasm" && extension != ".pal") {
    program.errors.push_back("the program " + path + " is not a .eje, .pasm or .pal file");
    return program;
  }
  std::string bytes;
  const ReadStatus status = ReadWholeFile(path, bytes);
  if (status != ReadStatus::Ok) {
    program.errors.push_back("cannot read the program " + path + ReadFailureSuffix(status));
    return program;
  }
  if (extension == ".eje") return ReadCodeFile(path, bytes);
  if (extension == ".pal") {
    pal::CompiledProgram compiled = pal::CompileSource(bytes);
    for (const pal::Diagnostic& diagnostic : compiled.errors) {
      std::string text = pal::FormatDiagnostic(path, bytes, diagnostic);
      // Errors are stored without a line end, so one trailing newline is dropped; the empty check
      // comes first because back() needs a character.
      if (!text.empty() && text.back() == '\n') text.pop_back();
      program.errors.push_back(std::move(text));
    }
    if (compiled.ok()) program.code = std::move(compiled.code);
    return program;
  }
  AssembledProgram assembled = AssembleSource(bytes);
  for (const SourceError& error : assembled.errors) program.errors.push_back(FormatError(path, error));
  if (assembled.errors.empty()) program.code = std::move(assembled.code);
  return program;
}

}  // namespace pram
