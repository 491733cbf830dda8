// The displays of processor state: one processor's line, the control
// display and the trace page with its pause.
#pragma once

#include "machine/machine.h"
#include "platform/terminal.h"

namespace pram {

void ShowProcessor(Terminal& out, const Machine& m, int k);
void ShowControl(Terminal& out, const Machine& m);
void TracePage(Terminal& out, const Machine& m);

// Writes the instruction at address as the displays and the listing show
// it after its raw words: the mnemonic, then each operand after a blank.
// False (nothing written) when no whole instruction lies there.
bool WriteInstruction(Terminal& out, const std::vector<Word>& code, Word address);

}  // namespace pram
