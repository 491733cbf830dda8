// The program listing (being written).
#include "tools/listing.h"

namespace pram {

void ListProgram(Terminal& out, const std::vector<Word>&, Word, Word) { out.LineEnd(); }

}  // namespace pram
