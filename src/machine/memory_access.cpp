// Constants, variable addresses, fetches, assignments and discarding words.
#include "machine/families.h"

namespace pram {

void ExecCONSTANT(Machine&, int, const Word*) {}  // TODO

void ExecLOCALVAR(Machine&, int, const Word*) {}  // TODO

void ExecLOCALVALUE(Machine&, int, const Word*) {}  // TODO

void ExecGLOBALVAR(Machine&, int, const Word*) {}  // TODO

void ExecGLOBALVALUE(Machine&, int, const Word*) {}  // TODO

void ExecVARIABLE(Machine&, int, const Word*) {}  // TODO

void ExecVARPARAM(Machine&, int, const Word*) {}  // TODO

void ExecFIELD(Machine&, int, const Word*) {}  // TODO

void ExecINDEX(Machine&, int, const Word*) {}  // TODO

void ExecVALUE(Machine&, int, const Word*) {}  // TODO

void ExecSIMPLEVALUE(Machine&, int, const Word*) {}  // TODO

void ExecASSIGN(Machine&, int, const Word*) {}  // TODO

void ExecSIMPLEASSIGN(Machine&, int, const Word*) {}  // TODO

void ExecFREE(Machine&, int, const Word*) {}  // TODO

}  // namespace pram
