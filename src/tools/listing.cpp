// The program listing: for each item its address, its raw words, and the
// instruction in the form the line assembler reads, the mnemonic in column
// 36 (one blank after the raw words when they reach that far). A word that
// is no opcode is one item with the marker "¿?".
#include "tools/listing.h"

#include <algorithm>
#include <string>

#include "machine/instruction_table.h"
#include "tools/display.h"

namespace pram {

namespace {

constexpr std::size_t kMnemonicColumn = 36;
constexpr std::string_view kNoOpcodeMarker = "\xA8?";
constexpr int kNoteColumn = 24;  // after the mnemonic's column

std::string Decimal(Word word) { return std::to_string(Signed(word)); }

// The address right-aligned in 6 columns, then ": ".
std::string AddressField(Word address) {
  std::string field = Decimal(address);
  if (field.size() < 6) field.insert(0, 6 - field.size(), ' ');
  return field + ": ";
}

}  // namespace

void ListProgram(Terminal& out, const std::vector<Word>& code, Word start, Word count,
                 const ListingNotes* notes) {
  Word address = start;
  for (int64_t item = 0; item < Signed(count); ++item) {
    // The listing ends before an item that would run past the memory.
    if (address >= code.size()) break;
    const Word word = code[address];
    if (notes != nullptr) {
      if (const std::string label = notes->label(address); !label.empty()) {
        out.Write(label);
        out.Write(":");
        out.LineEnd();
      }
    }
    if (!ValidOpcodeWord(word)) {
      std::string line = AddressField(address);
      const std::string value = Decimal(word);
      if (value.size() < 6) line.append(6 - value.size(), ' ');
      line += value;
      line.append(21, ' ');
      out.Write(line);
      out.Write(kNoOpcodeMarker);
      out.LineEnd();
      address += 1;
      continue;
    }
    const int length = Info(static_cast<int>(word)).length;
    if (static_cast<std::size_t>(length) > code.size() - address) break;
    std::string line = AddressField(address);
    for (int k = 0; k < length; ++k) {
      line += Decimal(code[address + static_cast<Word>(k)]);
      line += ' ';
    }
    if (line.size() < kMnemonicColumn - 1) {
      line.append(kMnemonicColumn - 1 - line.size(), ' ');
    } else {
      line += ' ';
    }
    out.Write(line);
    // "MNEMONIC op1 op2", and the blank that follows the last operand here.
    const int column = out.Column();
    WriteInstruction(out, code, address);
    out.Write(" ");
    if (notes != nullptr) {
      if (const std::string note = notes->note(address); !note.empty()) {
        const int used = out.Column() - column;
        out.Write(std::string(static_cast<std::size_t>(std::max(1, kNoteColumn - used)), ' '));
        out.Write("; ");
        out.Write(note);
      }
    }
    out.LineEnd();
    address += static_cast<Word>(length);
  }
  out.LineEnd();
}

}  // namespace pram
