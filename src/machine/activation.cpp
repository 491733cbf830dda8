// The instructions that choose which elemental processors take part in a step.
#include "machine/families.h"

namespace pram {

void ExecCOMPLEMENT(Machine& m, const Word*) { m.p += 1; }  // TODO

void ExecCOPYTOPS(Machine& m, const Word*) { m.p += 1; }  // TODO

void ExecGOIFNOZERO(Machine& m, const Word*) { m.p += 2; }  // TODO

void ExecGOIFZERO(Machine& m, const Word*) { m.p += 2; }  // TODO

void ExecNESTEDPATTERN(Machine& m, const Word*) { m.p += 2; }  // TODO

void ExecOLDPATTERN(Machine& m, const Word*) { m.p += 1; }  // TODO

void ExecPATTERN(Machine& m, const Word*) { m.p += 2; }  // TODO

void ExecPOPPATTERN(Machine& m, const Word*) { m.p += 1; }  // TODO

void ExecPUSHNAME(Machine& m, const Word*) { m.p += 2; }  // TODO

void ExecPUSHPATTERN(Machine& m, const Word*) { m.p += 1; }  // TODO

}  // namespace pram
