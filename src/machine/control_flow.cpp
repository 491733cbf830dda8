// Jumps, procedure calls and returns, blocks, and the start and end of a program.
#include "machine/families.h"

namespace pram {

void ExecDO(Machine& m, const Word*) { m.p += 2; }  // TODO

void ExecNOTDO(Machine& m, const Word*) { m.p += 2; }  // TODO

void ExecGOTO(Machine& m, const Word*) { m.p += 2; }  // TODO

void ExecPROCCALL(Machine&, int, const Word*) {}  // TODO

void ExecGLOBALCALL(Machine&, int, const Word*) {}  // TODO

void ExecPROCEDURE(Machine&, int, const Word*) {}  // TODO

void ExecENDPROC(Machine&, int, const Word*) {}  // TODO

void ExecNEWBLOCK(Machine&, int, const Word*) {}  // TODO

void ExecENDBLOCK(Machine&, int, const Word*) {}  // TODO

void ExecPROGRAM(Machine& m, const Word*) { m.p += 5; }  // TODO

void ExecENDPROG(Machine& m, const Word*) { m.p += 1; }  // TODO

}  // namespace pram
