// The compiler's stages in order, the error format, the listing and the
// pramc command line.
#include "compiler/compiler.h"

#include <fstream>
#include <optional>
#include <ostream>
#include <sstream>

#include "asm/source_map_of.h"
#include "compiler/parser.h"
#include "format/code_text.h"
#include "machine/machine.h"
#include "platform/host_files.h"
#include "platform/scripted_terminal.h"
#include "tools/listing.h"

namespace pram::pal {

CompiledProgram CompileSource(std::string_view source) {
  Diagnostics diagnostics;
  const Program program = Parse(source, diagnostics);
  CodeBuilder builder;
  CompiledProgram result;
  result.layout = Generate(program, diagnostics, builder);
  result.errors = diagnostics.Sorted();
  if (result.errors.empty()) result.code = builder.code();
  result.instructions = builder.instructions();
  for (const auto& label : builder.labels()) {
    if (!label.name.empty()) result.labels.push_back(label);
  }
  if (result.errors.empty()) result.map = SourceMapOf(builder, "");
  return result;
}

namespace {

// The text of line number line (from 1), without its line end.
std::string_view SourceLine(std::string_view source, int line) {
  std::size_t start = 0;
  for (int k = 1; k < line; ++k) {
    const std::size_t end = source.find('\n', start);
    if (end == std::string_view::npos) return {};
    start = end + 1;
  }
  std::size_t end = source.find('\n', start);
  if (end == std::string_view::npos) end = source.size();
  std::string_view text = source.substr(start, end - start);
  if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
  return text;
}

std::vector<std::string_view> SourceLines(std::string_view source) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start < source.size()) {
    std::size_t end = source.find('\n', start);
    if (end == std::string_view::npos) end = source.size();
    std::string_view text = source.substr(start, end - start);
    if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
    lines.push_back(text);
    start = end + 1;
  }
  return lines;
}

}  // namespace

std::string FormatDiagnostic(std::string_view file_name, std::string_view source,
                             const Diagnostic& diagnostic) {
  std::string text = std::string(file_name) + ":" + std::to_string(diagnostic.at.line) + ":" +
                     std::to_string(diagnostic.at.column) + ": error: " + diagnostic.message +
                     "\n";
  const std::string_view line = SourceLine(source, diagnostic.at.line);
  text.append(line);
  text += "\n";
  // the caret under the column; tabs kept, so that it lines up
  for (int k = 1; k < diagnostic.at.column && static_cast<std::size_t>(k - 1) < line.size(); ++k) {
    text.push_back(line[static_cast<std::size_t>(k - 1)] == '\t' ? '\t' : ' ');
  }
  text += "^\n";
  return text;
}

std::string ListingText(std::string_view source, const CompiledProgram& program) {
  const std::vector<std::string_view> lines = SourceLines(source);
  std::vector<std::vector<const CodeBuilder::EmittedInstruction*>> by_line(lines.size() + 1);
  for (const auto& instruction : program.instructions) {
    const std::size_t line = static_cast<std::size_t>(std::max(instruction.line, 0));
    by_line[std::min(line, lines.size())].push_back(&instruction);
  }
  std::vector<Word> memory(static_cast<std::size_t>(kMemoryWords), 0);
  std::copy(program.code.begin(),
            program.code.begin() + static_cast<std::ptrdiff_t>(
                                       std::min<std::size_t>(program.code.size(), memory.size())),
            memory.begin());
  std::string text;
  auto list = [&](std::size_t line) {
    for (const auto* instruction : by_line[line]) {
      ScriptedTerminal terminal("");
      ListProgram(terminal, memory, static_cast<Word>(instruction->address), 1);
      std::string listed = terminal.Output();
      // one line and ListProgram's closing empty line, in CR LF
      const std::size_t end = listed.find("\r\n");
      text.append(listed.substr(0, end));
      text += "\n";
    }
  };
  for (std::size_t k = 0; k < lines.size(); ++k) {
    std::string number = std::to_string(k + 1);
    if (number.size() < 5) number.insert(0, 5 - number.size(), ' ');
    text += number + "  " + std::string(lines[k]) + "\n";
    list(k + 1);
  }
  return text;
}

namespace {

constexpr std::string_view kUsage =
    "usage: pramc [-l] [-o OUTPUT.eje] SOURCE.pal\n"
    "Compiles a PAL program into a code file that pram loads at address 0.\n"
    "\n"
    "  -o, --output FILE  write the code to FILE (default: the source name with .eje)\n"
    "  -l, --list         also print each source line and the instructions made for it\n"
    "  -h, --help         show this help\n"
    "\n"
    "On an error pramc writes every error found (at most 50), exits with status 1\n"
    "and leaves the output file as it was.\n";

std::string Quoted(const std::string& text) { return "'" + text + "'"; }

std::string DefaultOutput(const std::string& input) {
  const std::size_t slash = input.rfind('/');
  const std::size_t base = slash == std::string::npos ? 0 : slash + 1;
  const std::size_t point = input.rfind('.');
  std::string name = input;
  if (point != std::string::npos && point > base) name.resize(point);
  return name + ".eje";
}

}  // namespace

int RunCompiler(const std::vector<std::string>& arguments, std::ostream& out,
                std::ostream& err) {
  std::optional<std::string> input, output;
  bool list = false;
  auto usage_error = [&](const std::string& message) {
    err << "pramc: error: " << message << "\n" << kUsage;
    return 2;
  };
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (argument == "-h" || argument == "--help") {
      out << kUsage;
      return 0;
    }
    if (argument == "-l" || argument == "--list") {
      list = true;
    } else if (argument == "-o" || argument == "--output") {
      if (i + 1 >= arguments.size()) return usage_error(argument + " needs a file name");
      output = arguments[++i];
    } else if (argument.size() > 1 && argument.front() == '-') {
      return usage_error("unknown option " + Quoted(argument));
    } else if (input) {
      return usage_error("one source file at a time");
    } else {
      input = argument;
    }
  }
  if (!input) return usage_error("no source file");
  if (!output) output = DefaultOutput(*input);
  if (*output == *input) return usage_error("the output would overwrite the source");
  std::string source;
  if (ReadWholeFile(*input, source) != ReadStatus::Ok) {
    err << "pramc: error: cannot read " << Quoted(*input) << "\n";
    return 1;
  }
  const CompiledProgram program = CompileSource(source);
  if (!program.ok()) {
    for (const Diagnostic& d : program.errors) err << FormatDiagnostic(*input, source, d);
    err << program.errors.size() << (program.errors.size() == 1 ? " error" : " errors");
    if (program.errors.size() >= kMaxErrors) err << " (stopped after " << kMaxErrors << ")";
    err << "; no code written\n";
    return 1;
  }
  const int32_t last = static_cast<int32_t>(program.code.size()) - 1;
  if (!ReplaceFile(*output, CodeFileText(program.code, 0, last))) {
    err << "pramc: error: cannot write " << Quoted(*output) << "\n";
    return 1;
  }
  // The map beside the code, for the console's BREAK, WHERE, LIST and SOURCE.
  SourceMapFile map = program.map;
  map.source = SourcePathForMap(*input, *output);
  const std::string map_name = SourceMapName(*output);
  if (!ReplaceFile(map_name, SourceMapText(map))) {
    err << "pramc: error: cannot write " << Quoted(map_name) << "\n";
    return 1;
  }
  if (list) out << ListingText(source, program);
  return 0;
}

}  // namespace pram::pal
