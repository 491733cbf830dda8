// The program's input and output, always on the control processor's stack.
#include "machine/families.h"

namespace pram {

void ExecREADINT(Machine& m, const Word*) { m.p += 1; }  // TODO

void ExecREADLN(Machine& m, const Word*) { m.p += 1; }  // TODO

void ExecWRITEINT(Machine& m, const Word*) { m.p += 1; }  // TODO

void ExecWRITESTR(Machine& m, const Word*) { m.p += 3; }  // TODO

}  // namespace pram
