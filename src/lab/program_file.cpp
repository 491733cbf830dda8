// Reading the program by its extension.
#include "lab/program_file.h"

#include <filesystem>

#include "compiler/compiler.h"
#include "format/code_text.h"
#include "format/source_map_file.h"
#include "platform/host_files.h"
#include "tools/source_assembler.h"
#include "tools/text.h"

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

// The map placed over the program's words, its source named as given.
std::shared_ptr<const SourceMap> PlacedMap(const SourceMapFile& map, const std::string& source, std::size_t words) {
  auto placed = std::make_shared<SourceMap>();
  placed->Place(0, static_cast<Word>(words), &map, source);
  return placed;
}

// The map beside a code file, NAME.map for NAME.eje, when there is one that
// reads; its source is named from the map's folder, as the console does.
std::shared_ptr<const SourceMap> MapBeside(const std::string& path, std::size_t words) {
  std::string text;
  const std::string map_path = SourceMapName(path);
  if (ReadWholeFile(map_path, text) != ReadStatus::Ok) return nullptr;
  const auto map = ParseSourceMap(text);
  if (!map) return nullptr;
  std::string source = map->source;
  const std::size_t slash = map_path.find_last_of('/');
  if (!source.empty() && source.front() != '/' && slash != std::string::npos) {
    source = map_path.substr(0, slash + 1) + source;
  }
  return PlacedMap(*map, source, words);
}

}  // namespace

LabProgram LoadLabProgram(const std::string& path) {
  LabProgram program;
  const std::string extension = Extension(path);
  if (extension != ".eje" && extension != ".pasm" && extension != ".pal") {
    program.errors.push_back("the program " + path + " is not a .eje, .pasm or .pal file");
    return program;
  }
  std::string bytes;
  const ReadStatus status = ReadWholeFile(path, bytes);
  if (status != ReadStatus::Ok) {
    program.errors.push_back("cannot read the program " + path + ReadFailureSuffix(status, path));
    return program;
  }
  if (extension == ".eje") {
    program = ReadCodeFile(path, bytes);
    if (program.errors.empty()) program.source_map = MapBeside(path, program.code.size());
    return program;
  }
  if (extension == ".pal") {
    pal::CompiledProgram compiled = pal::CompileSource(bytes);
    for (const pal::Diagnostic& diagnostic : compiled.errors) {
      // A long token (a 2 MB number) is cut, in the message and the source line.
      std::string text = CutLongTokens(pal::FormatDiagnostic(path, bytes, diagnostic));
      if (!text.empty() && text.back() == '\n') text.pop_back();
      program.errors.push_back(std::move(text));
    }
    if (compiled.ok()) {
      program.code = std::move(compiled.code);
      program.source_map = PlacedMap(compiled.map, path, program.code.size());
    }
    return program;
  }
  AssembledProgram assembled = AssembleSource(bytes);
  program.errors = FormatErrors(path, assembled);
  if (assembled.errors.empty()) {
    program.code = std::move(assembled.code);
    program.source_map = PlacedMap(assembled.map, path, program.code.size());
  }
  return program;
}

}  // namespace pram
