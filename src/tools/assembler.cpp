// The line assembler: one instruction a line, a mnemonic and its operands
// as signed decimal numbers, stored from the start address until an empty
// line. An error puts a caret under the last character read, says what is
// wrong and offers the same address again; the words stored for the bad
// line stay until they are overwritten. Nothing is stored past the end of
// code memory: the assembler stops there instead.
#include "tools/assembler.h"

#include <algorithm>

#include <string>

#include "machine/instruction_table.h"
#include "tools/text.h"

namespace pram {

namespace {

constexpr int kPromptWidth = 8;  // the address in 6 columns and ": "

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsLetter(char c) { return c >= 'A' && c <= 'Z'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsSign(char c) { return c == '+' || c == '-'; }
bool IsArgumentStart(char c) { return IsSign(c) || IsDigit(c); }

// Reading position in one typed line, counted from 1 as the caret is placed.
class LineReader {
 public:
  explicit LineReader(std::string_view line) : line_(line) {}

  bool AtEnd() const { return next_ >= line_.size(); }
  char Current() const { return line_[next_]; }
  void Advance() { ++next_; }
  void SkipBlanks() {
    while (!AtEnd() && IsBlank(Current())) Advance();
  }
  std::size_t Position() const { return next_ + 1; }

 private:
  std::string_view line_;
  std::size_t next_ = 0;
};

// The caret in a field of pos + 7 columns: under the character before pos
// once the 8-column prompt is counted.
void WriteCaret(Terminal& out, const LineReader& reader) {
  out.Write(std::string(reader.Position() + kPromptWidth - 2, ' '));
  out.Write("^");
}

void WriteOutOfMemory(Terminal& out) {
  out.Write("Error. Address out of Memory.");
  out.LineEnd();
}

enum class LineResult { Accepted, Rejected, OutOfMemory };

class LineAssembler {
 public:
  // With a machine, words are stored through its code write funnel.
  LineAssembler(Terminal& out, std::vector<Word>& code, Machine* machine, Word address)
      : out_(out), code_(code), machine_(machine), address_(address) {}

  Word address() const { return address_; }

  LineResult Assemble(std::string_view line) {
    LineReader reader(line);
    reader.SkipBlanks();
    std::string mnemonic;
    while (!reader.AtEnd() && IsLetter(reader.Current())) {
      mnemonic += reader.Current();
      reader.Advance();
    }
    const auto opcode = FindMnemonic(mnemonic);
    if (!opcode) {
      WriteCaret(out_, reader);
      out_.Write(" Unknow Code.");
      out_.LineEnd();
      return LineResult::Rejected;
    }
    if (!Store(static_cast<Word>(*opcode))) return LineResult::OutOfMemory;
    reader.SkipBlanks();

    int count = 0;
    while (!reader.AtEnd() && IsArgumentStart(reader.Current())) {
      bool negative = false;
      if (IsSign(reader.Current())) {
        negative = reader.Current() == '-';
        reader.Advance();
        if (reader.AtEnd() || !IsDigit(reader.Current())) {
          WriteCaret(out_, reader);
          out_.Write(" Sign Error.");
          out_.LineEnd();
          return LineResult::Rejected;
        }
      }
      // Digits accumulate modulo 2^32, as a word does.
      Word value = 0;
      while (!reader.AtEnd() && IsDigit(reader.Current())) {
        value = value * 10 + static_cast<Word>(reader.Current() - '0');
        reader.Advance();
      }
      ++count;
      if (!Store(negative ? 0u - value : value)) return LineResult::OutOfMemory;
      reader.SkipBlanks();
    }

    const InstructionInfo& info = Info(*opcode);
    const int expected = info.length - 1;
    if (count == expected) return LineResult::Accepted;
    WriteCaret(out_, reader);
    out_.Write(" Error Numbers Arguments. ");
    out_.LineEnd();
    out_.Write("La instrucci\xA2n ");
    out_.Write(info.mnemonic);
    out_.Write(" debe tener ");
    out_.WriteNumber(expected, 0);
    out_.Write(" Argument(s). ");
    out_.LineEnd();
    return LineResult::Rejected;
  }

  void Restart(Word address) { address_ = address; }
  // One past the highest word stored so far (the start while none is).
  Word end() const { return end_; }

 private:
  bool Store(Word word) {
    if (address_ >= code_.size()) {
      WriteOutOfMemory(out_);
      return false;
    }
    if (machine_ != nullptr) {
      machine_->WriteCode(address_, word);
    } else {
      code_[address_] = word;
    }
    address_ += 1;
    end_ = std::max(end_, address_);
    return true;
  }

  Terminal& out_;
  std::vector<Word>& code_;
  Machine* machine_;
  Word address_;
  Word end_ = address_;
};

Word AssembleInto(Terminal& terminal, std::vector<Word>& code, Machine* machine, Word start) {
  LineAssembler assembler(terminal, code, machine, start);
  for (;;) {
    const Word line_address = assembler.address();
    if (line_address >= code.size()) {
      WriteOutOfMemory(terminal);
      return assembler.end();
    }
    terminal.WriteNumber(Signed(line_address), 6);
    terminal.Write(": ");
    const std::string line = ReadUpperLine(terminal);
    if (line.empty()) return assembler.end();
    switch (assembler.Assemble(line)) {
      case LineResult::Accepted: break;
      case LineResult::Rejected: assembler.Restart(line_address); break;
      case LineResult::OutOfMemory: return assembler.end();
    }
  }
}

}  // namespace

void Assemble(Terminal& terminal, std::vector<Word>& code, Word start) {
  AssembleInto(terminal, code, nullptr, start);
}

Word Assemble(Terminal& terminal, Machine& machine, Word start) {
  return AssembleInto(terminal, machine.code, &machine, start);
}

}  // namespace pram
