// The fast loop's decoding: code memory into one slot per address.
//
// Decoding. Every address 0..kHighestP gets a slot, decoded as if an
// instruction began there, so a jump into an operand word or into the
// middle of a block finds a slot too. An instruction becomes FALLBACK (run
// by Step) when its words leave code memory, when it would leave P outside
// 0..kHighestP by falling through or jumping, for GOTO 0, and for every
// instruction or operand form this loop does not carry out itself.
//
// Blocks. An instruction that jumps, changes the active set, a frame, the
// counting or goes to Step ends a block. Every slot knows the steps and
// counted assignments from itself to its block's end and the range of S
// and B for which none of those steps (the last excepted, which checks
// itself) leaves the memory or the control stack's bounds. A block is
// entered at any slot: after the one range test the run takes its steps
// from the budget and its assignments into the count at the present width
// at once (T, SeqTime and ParTime follow from those when the loop is
// left); leaving early gives back what did not run.
//
// Code memory is decoded block by block as runs first enter the blocks
// (a slot not decoded runs DECODE, which admits every S and B), so a
// short run on a fresh machine decodes only what it runs.
#pragma once

#include <cstdint>

#include "machine/fast_run.h"

namespace pram::fast {

inline bool InP(int64_t address) { return address >= 0 && address <= kHighestP; }

// Brings the decoded code up to date with code memory (a change forgets
// every decoded slot) and the control stack's bounds.
DecodedCode& Decoded(Machine& m);
// Decodes the block that begins at address, if its slot is not decoded.
void DecodeBlock(const Machine& m, DecodedCode& decoded, Word address);
// A slot's entry ranges for the control stack's bounds low..high.
void SetEntryRanges(Slot& slot, const BlockSpan& span, int16_t low, int16_t high);
// The control processor's test from a slot's ranges.
void SetControlTest(Slot& slot);
// Every decoded slot's ranges for the machine's present bounds.
void SetAllEntryRanges(const Machine& m, DecodedCode& decoded);

}  // namespace pram::fast
