// The compiler's stages in order, the error format, the listing and the
// pramc command line.
#include "compiler/compiler.h"

#include <ostream>

#include "asm/source_map_of.h"
#include "compiler/parser.h"
#include "format/code_text.h"
#include "format/text_lines.h"
#include "machine/machine.h"
#include "platform/host_files.h"
#include "tools/text.h"
#include "platform/scripted_terminal.h"
#include "tools/listing.h"
#include "tools/tool_command_line.h"

namespace pram::pal {

// Parse and Generate report into the same Diagnostics, and Generate runs even when Parse has found
// errors, so result.errors can hold what both stages found. The errors must therefore be read only
// after Generate returns.
CompiledProgram CompileSource(std::string_view source, SymbolIndex* index) {
  Diagnostics diagnostics;
  const Program program = Parse(source, diagnostics);
  CodeBuilder builder;
  CompiledProgram result;
  MapNames names;
  result.layout = Generate(program, diagnostics, builder, &names, index);
  result.errors = diagnostics.Sorted();
  // Remarks, code and map are filled only when there is no error, while the layout, instructions
  // and labels are copied either way. A caller has to check ok() before using the code.
  if (result.errors.empty()) result.remarks = diagnostics.Remarks();
  if (result.errors.empty()) result.code = builder.code();
  result.instructions = builder.instructions();
  for (const auto& label : builder.labels()) {
    // Labels with an empty name are jump targets the compiler made for itself.
    if (!label.name.empty()) result.labels.push_back(label);
  }
  if (result.errors.empty()) {
    // The source path is unknown here, so it stays empty. The names are moved in after
    // SourceMapOf, which sees only the builder.
    result.map = SourceMapOf(builder, "");
    result.map.names = std::move(names);
  }
  return result;
}

namespace {

// The text of line number line (from 1), without its line end.
std::string_view SourceLine(std::string_view source, int line) {
  // The whole source is split again for each call. The result is a view, so the source text must
  // outlive it; a line number outside the source gives an empty view.
  const std::vector<std::string_view> lines = TextLines(source);
  return line >= 1 && static_cast<std::size_t>(line) <= lines.size() ? lines[static_cast<std::size_t>(line - 1)]
                                                                       : std::string_view();
}

}  // namespace

std::string FormatDiagnostic(std::string_view file_name, std::string_view source,
                             const Diagnostic& diagnostic) {
  const std::string_view line = SourceLine(source, diagnostic.at.line);
  // The column in characters, as the caret and an editor count it: the
  // continuation bytes of UTF-8 characters before it are left out. The
  // caret's indent has a blank for each character of the line before it,
  // tabs kept, so that it lines up.
  int column = 1;
  std::string indent;
  // For a line "éab" and byte column 4 (the b), the loop sees the two bytes of é and then a. The
  // second byte of é is skipped, so column becomes 3 and the indent two blanks.
  for (int k = 1; k < diagnostic.at.column; ++k) {
    const auto i = static_cast<std::size_t>(k - 1);
    // Past the end of the line the column still counts on, but the indent stops growing, so the
    // caret stands just after the last character.
    if (i >= line.size()) {
      ++column;
      continue;
    }
    const auto byte = static_cast<unsigned char>(line[i]);
    if ((byte & 0xC0) == 0x80) continue;
    ++column;
    indent.push_back(byte == '\t' ? '\t' : ' ');
  }
  std::string text = std::string(file_name) + ":" + std::to_string(diagnostic.at.line) + ":" +
                     std::to_string(column) +
                     (diagnostic.severity == Diagnostic::Severity::Error     ? ": error: "
                      : diagnostic.severity == Diagnostic::Severity::Warning ? ": warning: "
                                                                              : ": note: ") +
                     diagnostic.message +
                     "\n";
  text.append(line);
  text += "\n";
  text += indent + "^\n";
  return text;
}

std::string ListingText(std::string_view source, const CompiledProgram& program) {
  const std::vector<std::string_view> lines = TextLines(source);
  // One bucket per source line, plus bucket 0 for instructions without a line. A line number past
  // the end goes into the last bucket, so the indexing stays in range.
  std::vector<std::vector<const CodeBuilder::EmittedInstruction*>> by_line(lines.size() + 1);
  for (const auto& instruction : program.instructions) {
    const std::size_t line = static_cast<std::size_t>(std::max(instruction.line, 0));
    by_line[std::min(line, lines.size())].push_back(&instruction);
  }
  // ListProgram reads instructions out of a memory, so the code is laid out from address 0 in a
  // full-sized one. Code longer than that memory is cut off.
  std::vector<Word> memory(static_cast<std::size_t>(kMemoryWords), 0);
  std::copy(program.code.begin(),
            program.code.begin() + static_cast<std::ptrdiff_t>(
                                       std::min<std::size_t>(program.code.size(), memory.size())),
            memory.begin());
  std::string text;
  auto list = [&](std::size_t line) {
    for (const auto* instruction : by_line[line]) {
      // A new terminal for each instruction keeps its output apart from that of the one before.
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

// The limit of 50 errors is written out in this text, so it has to change together with
// kMaxErrors.
constexpr std::string_view kUsage =
    "usage: pramc [-l] [-o OUTPUT.eje] [--] SOURCE.pal\n"
    "Compiles a PAL program into a code file that pram loads at address 0.\n"
    "A SOURCE without a point in its name gets .pal: pramc listrank compiles\n"
    "listrank.pal.\n"
    "\n"
    "  -o, --output FILE  write the code to FILE (default: the source name with .eje)\n"
    "  -l, --list         also print each source line and the instructions made for it\n"
    "      --lsp          serve an editor: the Language Server Protocol on standard\n"
    "                     input and output\n"
    "  -h, --help         show this help\n"
    "      --version      show the version\n"
    "\n"
    "On an error pramc writes every error found (at most 50), exits with status 1\n"
    "and leaves the output file as it was. A program that compiles may get notes\n"
    "and warnings on its stacks: how deep a recursion may go, and a {$E n} too\n"
    "small for the deepest stack.\n";

std::string Quoted(const std::string& text) { return "'" + text + "'"; }

}  // namespace

std::string_view CompilerUsage() { return kUsage; }

int RunCompiler(const std::vector<std::string>& arguments, std::ostream& out,
                std::ostream& err) {
  int status = 0;
  const auto command = ParseToolCommandLine("pramc", kUsage, arguments, out, err, status, ".pal");
  if (!command) return status;
  const std::string& input = command->input;
  const bool list = command->list;
  std::string source;
  // This status is a ReadStatus that hides the exit status declared above, and it lives only as
  // long as the if statement.
  if (const ReadStatus status = ReadWholeFile(input, source); status != ReadStatus::Ok) {
    err << "pramc: error: cannot read " << Quoted(input) << ReadFailureSuffix(status, input) << "\n";
    return 1;
  }
  const CompiledProgram program = CompileSource(source);
  // Returning here, before WriteCodeAndMap, is what leaves an existing output file untouched after
  // an error.
  if (!program.ok()) {
    for (const Diagnostic& d : program.errors) err << CutLongTokens(FormatDiagnostic(input, source, d));
    err << program.errors.size() << (program.errors.size() == 1 ? " error" : " errors");
    if (program.errors.size() >= kMaxErrors) err << " (stopped after " << kMaxErrors << ")";
    err << "; no code written\n";
    return 1;
  }
  if (!WriteCodeAndMap("pramc", *command, program.code, program.map, err)) return 1;
  // Remarks go to err and the listing to out, so the listing can be redirected alone. Neither
  // appears when writing the files failed.
  for (const Diagnostic& d : program.remarks) err << FormatDiagnostic(input, source, d);
  if (list) out << ListingText(source, program);
  return 0;
}

}  // namespace pram::pal
