// The PAL compiler as a library: source text in, code words, errors and
// the source line of every instruction out, all in memory (pramc, the lab
// and the browser build call it); and the pramc command line.
#pragma once

#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "asm/code_builder.h"
#include "format/source_map_file.h"
#include "compiler/diagnostics.h"
#include "compiler/generator.h"

namespace pram::pal {

struct CompiledProgram {
  std::vector<Word> code;                 // from address 0; empty after an error
  std::vector<Diagnostic> errors;         // in source order, at most 50
  std::vector<Diagnostic> remarks;        // warnings and notes, when it compiled
  std::vector<CodeBuilder::EmittedInstruction> instructions;  // address, length, source line
  std::vector<CodeBuilder::LabelInfo> labels;  // "main" and each procedure's entry
  MemoryLayout layout;                    // PROGRAM's operands
  SourceMapFile map;                      // the same lines and labels, source not set
  bool ok() const { return errors.empty(); }
};

// index, when given, receives the program's names (symbol_index.h).
CompiledProgram CompileSource(std::string_view source, SymbolIndex* index = nullptr);

// "file:line:column: error: message", the source line and a caret under
// the column, each line ended by "\n".
std::string FormatDiagnostic(std::string_view file_name, std::string_view source,
                             const Diagnostic& diagnostic);

// Each source line, then the instructions made for it as the console's
// PROGRAM command lists them.
std::string ListingText(std::string_view source, const CompiledProgram& program);

// The pramc command line (arguments without the program name); returns the
// exit status.
int RunCompiler(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err);

// What pramc --help writes.
std::string_view CompilerUsage();

}  // namespace pram::pal
