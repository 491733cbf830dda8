// The line assembler (being written).
#include "tools/assembler.h"

namespace pram {

void Assemble(Terminal&, std::vector<Word>&, Word) {}

}  // namespace pram
