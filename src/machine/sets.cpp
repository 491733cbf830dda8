// Sets of small integers as bit sets of n words.
#include "machine/families.h"

namespace pram {

void ExecFILL(Machine&, int, const Word*) {}  // TODO

void ExecMARKED(Machine&, int, const Word*) {}  // TODO

void ExecIN(Machine&, int, const Word*) {}  // TODO

}  // namespace pram
