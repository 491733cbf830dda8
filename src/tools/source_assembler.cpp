// The source assembler: two passes over the lines. The first reads labels,
// mnemonics and operands, lays out the words and notes every label used as
// a jump; the second resolves those jumps. Every error of the file is
// collected, so one run reports them all.
#include "tools/source_assembler.h"

#include <algorithm>
#include <fstream>
#include <limits>
#include <map>
#include <optional>
#include <ostream>
#include <sstream>

#include "asm/code_builder.h"
#include "asm/source_map_of.h"
#include "tools/instruction_help.h"
#include "asm/jump_operands.h"
#include "format/code_text.h"
#include "format/number_syntax.h"
#include "format/text_lines.h"
#include "machine/instruction_table.h"
#include "platform/host_files.h"
#include "platform/scripted_terminal.h"
#include "tools/listing.h"
#include "tools/tool_command_line.h"
#include "tools/text.h"

namespace pram {

namespace {

// A program loads only if the address after its last word is at most this.
constexpr int64_t kLoadLimit = kHighestP;
// Line and column numbers stop growing here rather than overflow.
constexpr int kMaxCount = std::numeric_limits<int>::max();

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsLabelStart(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}
bool IsLabelChar(char c) { return IsLabelStart(c) || (c >= '0' && c <= '9'); }
bool IsNumberStart(char c) {
  return c == '+' || c == '-' || c == '$' || (c >= '0' && c <= '9');
}

std::string Quoted(std::string_view text) {
  std::string quoted(1, '\'');
  quoted.append(text);
  quoted.push_back('\'');
  return quoted;
}

// A token of the source in a message, cut after kMostTokenShown characters.
std::string QuotedToken(std::string_view text) {
  if (text.size() <= kMostTokenShown) return Quoted(text);
  return Quoted(std::string(text.substr(0, kMostTokenShown)) + "...");
}

std::string OperandCountText(int count) {
  if (count == 0) return "no operands";
  return std::to_string(count) + (count == 1 ? " operand" : " operands");
}

// One operand as read. A label operand keeps value 0, which is emitted as a placeholder until the
// jumps are resolved.
struct Operand {
  int column = 0;
  Word value = 0;
  std::string label;  // set when the operand names a label
};

// A label used as a jump distance, checked once every label is known.
struct LabelUse {
  int line = 0;
  int column = 0;
  std::string label;
};

// One entry per label name, made at its first mention, whether that is a use or the definition.
struct LabelDefinition {
  CodeBuilder::Label label = 0;
  int line = 0;  // 0 while only used
};

// Holds the state of one assembly. Run moves the result out at the end, so an object serves for
// one source; line_, text_ and pos_ describe the line being read and are reset by AssembleLine.
class Assembler {
 public:
  AssembledProgram Run(std::string_view source) {
    int line_number = 0;
    for (const std::string_view line : TextLines(source)) {
      if (line_number < kMaxCount) ++line_number;
      AssembleLine(line_number, line);
    }
    // Has to wait for the last line, since a jump may name a label defined further down, and has
    // to precede code(), which would otherwise be read with placeholders in the jump operands.
    ResolveJumps();
    result_.code = builder_.code();
    result_.map = SourceMapOf(builder_, "");
    // Undefined labels are reported after all lines were read, so their errors sit at the end of
    // the list until this sort puts them among the others. Errors at the same position keep the
    // order they were found in.
    std::stable_sort(result_.errors.begin(), result_.errors.end(),
                     [](const SourceError& a, const SourceError& b) {
                       return a.line != b.line ? a.line < b.line : a.column < b.column;
                     });
    // The errors found past the kept ones lie on later lines than the kept
    // (they come in line order), so the first kMostErrors are right.
    if (result_.errors.size() > kMostErrors) {
      // With kMostErrors kept from the lines and 3 undefined labels added, the 3 that sort last
      // are dropped and counted here.
      result_.more_errors += result_.errors.size() - kMostErrors;
      result_.errors.resize(kMostErrors);
    }
    return std::move(result_);
  }

 private:
  // Reports at line_, so it fits only errors of the line being read.
  void Error(int column, std::string message) {
    if (Full()) {
      ++result_.more_errors;
      return;
    }
    result_.errors.push_back({line_, column, std::move(message)});
  }
  // As many errors kept as are shown: the others are only counted (and
  // what a message would cost to make is not spent on them).
  bool Full() const { return result_.errors.size() >= kMostErrors; }

  void SkipBlanks() {
    while (pos_ < text_.size() && IsBlank(text_[pos_])) ++pos_;
  }
  bool AtEnd() const { return pos_ >= text_.size() || text_[pos_] == ';'; }
  // Counted from 1. The position is held to kMaxCount - 1 before the 1 is added, so the sum still
  // fits an int.
  int Column() const {
    return static_cast<int>(std::min(pos_, static_cast<std::size_t>(kMaxCount - 1))) + 1;
  }

  // The caller has checked the first character with IsLabelStart; a digit would be accepted here.
  // The result is a view into the source, not a copy.
  std::string_view ReadName() {
    const std::size_t first = pos_;
    while (pos_ < text_.size() && IsLabelChar(text_[pos_])) ++pos_;
    return text_.substr(first, pos_ - first);
  }

  // Each turn of the loop takes one label, so "a: b:" defines both at the same address. An
  // instruction ends the line, because its operands run to the end or the comment. A line with
  // labels alone places them where the next instruction will go.
  void AssembleLine(int line_number, std::string_view text) {
    line_ = line_number;
    text_ = text;
    pos_ = 0;
    for (;;) {
      SkipBlanks();
      if (AtEnd()) return;
      const int column = Column();
      if (!IsLabelStart(text_[pos_])) {
        Error(column, "expected a label or a mnemonic, found " + QuotedToken(text_.substr(pos_, 1)));
        return;
      }
      const std::string_view name = ReadName();
      SkipBlanks();
      // Only the colon tells a label from a mnemonic, so the name is read first and judged
      // afterwards. Blanks may stand before the colon, and a label may be spelled like a mnemonic.
      if (pos_ < text_.size() && text_[pos_] == ':') {
        ++pos_;
        DefineLabel(std::string(name), column);
        continue;
      }
      AssembleInstruction(name, column);
      return;
    }
  }

  // Finds the entry for a name or makes one not yet placed. The reference stays valid while
  // further labels are added, as a std::map does not move its elements. Names are compared
  // exactly, so letter case counts, unlike in mnemonics.
  LabelDefinition& Named(const std::string& name) {
    const auto found = labels_.find(name);
    if (found != labels_.end()) return found->second;
    return labels_.emplace(name, LabelDefinition{builder_.NewLabel(name), 0}).first->second;
  }

  void DefineLabel(const std::string& name, int column) {
    LabelDefinition& definition = Named(name);
    // A second definition leaves the first one's place and line as they were, and the message can
    // name that line.
    if (!builder_.Place(definition.label)) {
      Error(column, "duplicate label " + QuotedToken(name) + " (first defined on line " +
                        std::to_string(definition.line) + ")");
      return;
    }
    definition.line = line_;
  }

  void AssembleInstruction(std::string_view mnemonic, int column) {
    const auto opcode = FindMnemonic(UpperCase(mnemonic));
    if (!opcode) {
      // Error would count this one too; testing here saves the search for the nearest mnemonic.
      // Either way the line takes no words, as the length of an unknown instruction is not known,
      // and its operands are not read.
      if (Full()) {
        ++result_.more_errors;
        return;
      }
      const auto nearest = NearestMnemonic(mnemonic);
      Error(column, "unknown mnemonic " + QuotedToken(mnemonic) +
                        (nearest ? "; did you mean " + std::string(Info(*nearest).mnemonic) + "?" : ""));
      return;
    }
    const InstructionInfo& info = Info(*opcode);
    std::vector<Operand> operands;
    const bool readable = ReadOperands(operands);

    // A line with an error still takes its words, so that the addresses of
    // the labels after it, and the errors found there, stay right.
    const int expected = info.length - 1;
    const int given = static_cast<int>(operands.size());
    // After an unreadable operand the list is cut short, so a wrong count would only repeat the
    // same mistake as a second error.
    if (readable && given != expected) {
      // Too many operands are marked at the first surplus one: with 1 expected and 3 given, at
      // operands[1]. Too few are marked at the mnemonic.
      Error(given > expected ? operands[static_cast<std::size_t>(expected)].column : column,
            std::string(info.mnemonic) + " takes " + OperandCountText(expected) + ", " +
                std::to_string(given) + " given");
    }

    // Taken before Emit moves the address on; the length check and the jump below both need the
    // instruction's first word.
    const int64_t instruction = builder_.Address();
    // Ending exactly at kLoadLimit is allowed. The flag keeps this to one report, since the
    // instructions that follow would break the limit as well.
    if (!too_long_reported_ && instruction + info.length > kLoadLimit) {
      Error(column, "program too long: code must end by address " + std::to_string(kLoadLimit) +
                        " to load, this instruction ends at " +
                        std::to_string(instruction + info.length));
      too_long_reported_ = true;
    }

    const std::optional<int> jump = JumpOperandIndex(*opcode);
    std::vector<Word> words;
    for (const Operand& operand : operands) words.push_back(operand.value);
    // The line is set before Emit so that the words are noted under it for the source map.
    builder_.SetLine(line_);
    builder_.Emit(*opcode, words);
    // Surplus operands are skipped here, as the count error already covers them.
    for (int k = 0; k < std::min(expected, given); ++k) {
      const Operand& operand = operands[static_cast<std::size_t>(k)];
      if (operand.label.empty()) continue;
      if (jump == k) {
        // The opcode fills the first word, so operand k lies 1 + k words on: for an instruction at
        // 10, operand 1 is word 12. Where the opcode has no jump operand, jump is empty and equals
        // no k.
        builder_.JumpFrom(static_cast<std::size_t>(instruction + 1 + k), instruction,
                          Named(operand.label).label);
        uses_.push_back({line_, operand.column, operand.label});
      } else {
        Error(operand.column, "label " + QuotedToken(operand.label) + " given as operand " +
                                  std::to_string(k + 1) + " of " + std::string(info.mnemonic) +
                                  ", which is no jump distance");
      }
    }
    // Lines with bad operands count too, but the number is used for the listing only when there
    // were no errors.
    ++result_.instruction_count;
  }

  // Operands up to the end of the line or a comment. False after an error.
  bool ReadOperands(std::vector<Operand>& operands) {
    // Commas are optional between operands: "1 2" and "1, 2" both give two. The flag catches a
    // doubled or trailing comma, and the empty list a leading one.
    bool after_comma = false;
    for (;;) {
      SkipBlanks();
      if (AtEnd()) {
        if (after_comma) {
          Error(Column(), "missing operand after ','");
          return false;
        }
        return true;
      }
      if (text_[pos_] == ',') {
        if (operands.empty() || after_comma) {
          Error(Column(), "missing operand before ','");
          return false;
        }
        after_comma = true;
        ++pos_;
        continue;
      }
      after_comma = false;
      Operand operand;
      if (!ReadOperand(operand)) return false;
      operands.push_back(std::move(operand));
    }
  }

  // Called at a character that is no blank, comma or semicolon, so the token below has at least
  // one character and front() is valid.
  bool ReadOperand(Operand& operand) {
    operand.column = Column();
    if (text_[pos_] == '\'') return ReadCharacters(operand);
    const std::size_t first = pos_;
    while (pos_ < text_.size() && !IsBlank(text_[pos_]) && text_[pos_] != ',' &&
           text_[pos_] != ';') {
      ++pos_;
    }
    const std::string_view token = text_.substr(first, pos_ - first);
    if (token == "@") {
      operand.value = static_cast<Word>(line_);
      return true;
    }
    // The first character decides the kind: "+x" is a bad number, not a bad operand.
    if (IsNumberStart(token.front())) {
      const auto value = ParseToken(token);
      if (!value) {
        Error(operand.column, "bad number " + QuotedToken(token));
        return false;
      }
      operand.value = *value;
      return true;
    }
    if (IsLabelStart(token.front()) && std::all_of(token.begin(), token.end(), IsLabelChar)) {
      operand.label = std::string(token);
      return true;
    }
    Error(operand.column, "bad operand " + QuotedToken(token));
    return false;
  }

  // '...' with one to four characters; the first goes to the lowest byte.
  bool ReadCharacters(Operand& operand) {
    ++pos_;  // the opening quote
    std::string bytes;
    for (;;) {
      // The text is read up to the closing quote without AtEnd, so a semicolon or comma inside the
      // quotes is an ordinary character.
      if (pos_ >= text_.size()) {
        Error(operand.column, "missing ' at the end of the characters");
        return false;
      }
      char c = text_[pos_++];
      // Tested before escapes are decoded, so an escaped quote is stored and does not end the
      // characters.
      if (c == '\'') break;
      if (c == '\\') {
        if (pos_ >= text_.size()) continue;  // reported as the missing quote
        // pos_ is already past the backslash, hence the 1 taken off to point the error at it.
        const int escape_column = Column() - 1;
        switch (text_[pos_++]) {
          case 'n': c = '\n'; break;
          case 'r': c = '\r'; break;
          case 't': c = '\t'; break;
          case '0': c = '\0'; break;
          case '\\': c = '\\'; break;
          case '\'': c = '\''; break;
          default:
            Error(escape_column, "unknown escape " + QuotedToken(text_.substr(pos_ - 2, 2)));
            return false;
        }
      }
      bytes.push_back(c);
    }
    // Bytes are counted after decoding: an escape is one, while a character outside ASCII in UTF-8
    // is two or more.
    if (bytes.empty() || bytes.size() > 4) {
      Error(operand.column, "characters in quotes must be 1 to 4, not " +
                                std::to_string(bytes.size()));
      return false;
    }
    Word value = 0;
    for (std::size_t k = 0; k < bytes.size(); ++k) {
      // 'abcd' gives 0x64636261 and 'a' gives 0x61 with zeros above. Without the unsigned char
      // step, a byte from 0x80 up could be sign-extended and fill the higher bytes with ones.
      value |= static_cast<Word>(static_cast<unsigned char>(bytes[k])) << (8 * k);
    }
    operand.value = value;
    return true;
  }

  void ResolveJumps() {
    for (const LabelUse& use : uses_) {
      if (!builder_.IsPlaced(labels_.at(use.label).label)) {
        // Added directly rather than through Error, which would use the last line's number and
        // would only count the error once the list is full, although it may belong before the ones
        // kept. Each used label was entered by Named, so at() finds it.
        result_.errors.push_back({use.line, use.column, "undefined label " + QuotedToken(use.label)});
      }
    }
    builder_.ResolveJumps();
  }

  AssembledProgram result_;
  CodeBuilder builder_;
  std::map<std::string, LabelDefinition> labels_;
  std::vector<LabelUse> uses_;
  bool too_long_reported_ = false;

  int line_ = 0;
  // A view into the source given to Run, which must outlive the run.
  std::string_view text_;
  std::size_t pos_ = 0;
};

constexpr std::string_view kUsage =
    "usage: pram-asm [-l] [-o OUTPUT.eje] [--] SOURCE.pasm\n"
    "Assembles a PRAM source file into a code file that pram loads.\n"
    "\n"
    "  -o, --output FILE  write the code to FILE (default: the source name with .eje),\n"
    "                     and its source map (lines and labels) beside it as .map\n"
    "  -l, --list         also print the code as the simulator's PROGRAM command lists it\n"
    "  -h, --help         show this help\n"
    "      --version      show the version\n"
    "\n"
    "Source lines:  [label:] [MNEMONIC operand, operand ...] [; comment]\n"
    "Operands: numbers (12, -3, $1F), a label where a jump distance goes,\n"
    "'abcd' (up to four characters in one word), @ (this line's number).\n";

}  // namespace

AssembledProgram AssembleSource(std::string_view source) { return Assembler().Run(source); }

std::string_view AssemblerUsage() { return kUsage; }

// Gives FILE:LINE:COLUMN: error: MESSAGE, for example "a.pasm:3:7: error: bad number '1x'".
std::string FormatError(std::string_view file_name, const SourceError& error) {
  return std::string(file_name) + ":" + std::to_string(error.line) + ":" +
         std::to_string(error.column) + ": error: " + error.message;
}

// One line for each kept error, then, if others were only counted, a last line without a position,
// such as "4 more errors".
std::vector<std::string> FormatErrors(std::string_view file_name, const AssembledProgram& program) {
  std::vector<std::string> lines;
  for (const SourceError& error : program.errors) lines.push_back(FormatError(file_name, error));
  if (program.more_errors > 0) {
    lines.push_back(std::to_string(program.more_errors) + (program.more_errors == 1 ? " more error" : " more errors"));
  }
  return lines;
}

// Returns 0 on success and 1 when reading, assembling or writing fails; if the parser yields no
// command, the status it set is returned.
int RunSourceAssembler(const std::vector<std::string>& arguments, std::ostream& out,
                       std::ostream& err) {
  int status = 0;
  const auto command = ParseToolCommandLine("pram-asm", kUsage, arguments, out, err, status);
  if (!command) return status;
  const std::string& input = command->input;
  const bool list = command->list;

  std::string source;
  // This status is the read result and hides the exit status of the same name inside the if.
  if (const ReadStatus status = ReadWholeFile(input, source); status != ReadStatus::Ok) {
    err << "pram-asm: error: cannot read " << Quoted(input) << ReadFailureSuffix(status, input) << "\n";
    return 1;
  }
  const AssembledProgram program = AssembleSource(source);
  // Any error ends the run before WriteCodeAndMap, so neither the code nor the map is written from
  // a faulty source.
  if (program.ErrorCount() > 0) {
    for (const std::string& line : FormatErrors(input, program)) err << line << "\n";
    err << program.ErrorCount() << (program.ErrorCount() == 1 ? " error" : " errors") << "; no code written\n";
    return 1;
  }
  if (!WriteCodeAndMap("pram-asm", *command, program.code, program.map, err)) return 1;
  if (list) {
    // The listing reads code memory as the simulator holds it: the program
    // from address 0, the rest of the memory zero.
    std::vector<Word> memory(static_cast<std::size_t>(kMemoryWords), 0);
    std::copy(program.code.begin(), program.code.end(), memory.begin());
    ScriptedTerminal terminal("");
    // The count is in listing items, not words: each instruction is one item whatever its length.
    // ListProgram needs a Terminal, so its text is gathered in one and then copied to out.
    ListProgram(terminal, memory, 0, static_cast<Word>(program.instruction_count));
    out << terminal.Output();
  }
  return 0;
}

}  // namespace pram
