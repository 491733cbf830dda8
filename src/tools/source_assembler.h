// The source assembler behind pram-asm: a text file of instructions in the
// mnemonic form that the listing prints, with labels and comments, becomes
// the code words of an .eje file.
//
// Source lines:   [label:]... [MNEMONIC [operand [, operand]...]] [; comment]
//   - a label is a letter or "_" followed by letters, digits and "_"
//     (case matters); it names the address of the next instruction;
//   - mnemonics are accepted in any case;
//   - operands are separated by blanks, or by one comma with blanks around
//     it if wanted; each is
//       a number in the console's syntax (optional sign, decimal digits or
//       "$" and hexadecimal digits; -2147483648 accepted),
//       a label, only where the instruction takes a jump distance: it stands
//       for the label's address minus the address of this instruction,
//       '...' one to four characters packed into a word, the first one in
//       the lowest byte, as WRITESTR reads them (escapes \n \r \t \0 \\ \'),
//       @, the number of this source line (for INDEX and PUSHNAME, whose
//       line operand the run-time error report prints).
#pragma once

#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "format/source_map_file.h"
#include "machine/machine.h"
#include "tools/tool_command_line.h"

namespace pram {

struct SourceError {
  int line = 0;    // from 1
  int column = 0;  // from 1, in bytes
  std::string message;
};

// The errors kept of one source; past them only a count ("N more errors").
constexpr std::size_t kMostErrors = 100;

struct AssembledProgram {
  std::vector<Word> code;  // the words from address 0 on
  int instruction_count = 0;
  // The source's first errors in line order, at most kMostErrors; the
  // count of the others (each one still makes the program fail).
  std::vector<SourceError> errors;
  std::size_t more_errors = 0;
  std::size_t ErrorCount() const { return errors.size() + more_errors; }
  SourceMapFile map;  // lines and labels; its source is left to the caller
};

AssembledProgram AssembleSource(std::string_view source);

// "file:line:column: error: message"
std::string FormatError(std::string_view file_name, const SourceError& error);
// Every line of the program's errors as a tool writes them: each error,
// then "N more errors" when there were more than kMostErrors.
std::vector<std::string> FormatErrors(std::string_view file_name, const AssembledProgram& program);

// The pram-asm command line (arguments without the program name). The
// listing and the help go to out, messages to err; returns the exit status.
int RunSourceAssembler(const std::vector<std::string>& arguments, std::ostream& out,
                       std::ostream& err);

// What pram-asm --help writes.
std::string_view AssemblerUsage();

}  // namespace pram
