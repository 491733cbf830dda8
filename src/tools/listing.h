// The program listing: code words as instructions, with their raw words.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "machine/machine.h"
#include "platform/terminal.h"

namespace pram {

// What a listing may add about an address: a label to show on a line of
// its own before the item, and a note after it (each "" for none).
struct ListingNotes {
  std::function<std::string(Word)> label;
  std::function<std::string(Word)> note;
};

// Lists count items of code from start (an instruction, or one word that is
// no opcode), then an empty line. With notes, labels and notes are added.
void ListProgram(Terminal& out, const std::vector<Word>& code, Word start, Word count,
                 const ListingNotes* notes = nullptr);

}  // namespace pram
