// Arithmetic on single words, word-by-word logic and shifts, and block comparisons.
#include "machine/families.h"

namespace pram {

void ExecADD(Machine&, int, const Word*) {}  // TODO

void ExecSUBTRACT(Machine&, int, const Word*) {}  // TODO

void ExecMULTIPLY(Machine&, int, const Word*) {}  // TODO

void ExecDIVIDE(Machine&, int, const Word*) {}  // TODO

void ExecMODULO(Machine&, int, const Word*) {}  // TODO

void ExecMINUS(Machine&, int, const Word*) {}  // TODO

void ExecAND(Machine&, int, const Word*) {}  // TODO

void ExecOR(Machine&, int, const Word*) {}  // TODO

void ExecXOR(Machine&, int, const Word*) {}  // TODO

void ExecSHL(Machine&, int, const Word*) {}  // TODO

void ExecSHR(Machine&, int, const Word*) {}  // TODO

void ExecNOT(Machine&, int, const Word*) {}  // TODO

void ExecEQUAL(Machine&, int, const Word*) {}  // TODO

void ExecNOTEQUAL(Machine&, int, const Word*) {}  // TODO

void ExecGREATER(Machine&, int, const Word*) {}  // TODO

void ExecLESS(Machine&, int, const Word*) {}  // TODO

void ExecNOTGREATER(Machine&, int, const Word*) {}  // TODO

void ExecNOTLESS(Machine&, int, const Word*) {}  // TODO

}  // namespace pram
