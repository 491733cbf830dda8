#include "debug/call_chain.h"

#include <algorithm>

#include "machine/instruction_table.h"

namespace pram {

namespace {

// The instruction that made a call returning to address: the one before it.
Word CallBefore(const SourceMap& map, Word return_address) {
  if (return_address == 0) return 0;
  return map.InstructionStartBefore(return_address - 1).value_or(return_address - 1);
}

// Each elemental processor's B in the caller of the elemental procedure
// whose scope is procedure_scope, seen from code at innermost_level: the
// static links lead to the callee's frame, whose dynamic link is the
// caller's B. A processor whose links leave the memory keeps its B (it
// made no such call).
void CallerBases(const Machine& m, int32_t innermost_level, int32_t procedure_level,
                 std::array<Word, kElementalCount>& bases) {
  for (Word& b : bases) {
    Word frame = b;
    bool inside = true;
    for (int32_t links = innermost_level - procedure_level; links > 0 && inside; --links) {
      inside = Machine::InData(frame);
      if (inside) frame = m.data[frame];
    }
    if (inside && Machine::InData(frame + 1)) b = m.data[frame + 1];
  }
}

// Walks the calls; visit(frame) for each, innermost first; false stops.
// with_bases: the elemental processors' B of each frame too (counting the
// calls needs none).
template <typename Visit>
void WalkCalls(const Machine& m, const SourceMap& map, bool with_bases, Visit visit) {
  Word at = m.p;
  Word b = m.Proc(kControl).b;
  std::array<Word, kElementalCount> elemental_b{};
  if (with_bases) {
    for (int k = 0; k < kElementalCount; ++k) elemental_b[static_cast<std::size_t>(k)] = m.Proc(k).b;
  }
  for (std::size_t frames = 0; frames < kMostCallFrames; ++frames) {
    const PlacedNames* placed = NamesAt(map, at);
    if (placed == nullptr) {
      visit(CallFrame{"", at, b, elemental_b});
      return;
    }
    const MapProcedure* procedure = nullptr;
    bool broken = false;
    Word frame_b = b;
    const std::vector<uint32_t> scopes = ScopesAt(placed->names, at - placed->first);
    for (const uint32_t id : scopes) {
      const MapScope& scope = placed->names.scopes[id];
      if (scope.level == 0) break;
      if ((procedure = ProcedureOfScope(placed->names, id)) != nullptr) break;
      if (scope.elemental) continue;
      // A block on the control stack: its frame lies above the procedure's.
      if (!Machine::InData(b + 1)) {
        broken = true;
        break;
      }
      b = m.data[b + 1];
    }
    if (procedure == nullptr || broken) {
      visit(CallFrame{broken ? "" : "main", at, frame_b, elemental_b});
      return;
    }
    if (!visit(CallFrame{procedure->name, at, frame_b, elemental_b})) return;
    if (!Machine::InData(b + 2)) return;
    const MapScope& own = placed->names.scopes[procedure->scope];
    if (with_bases && own.elemental) CallerBases(m, placed->names.scopes[scopes.front()].level, own.level, elemental_b);
    at = CallBefore(map, m.data[b + 2]);
    b = m.data[b + 1];
  }
}

}  // namespace

std::vector<CallFrame> CallChain(const Machine& m, const SourceMap& map) {
  std::vector<CallFrame> frames;
  WalkCalls(m, map, true, [&](const CallFrame& frame) {
    frames.push_back(frame);
    return true;
  });
  return frames;
}

int CallDepth(const Machine& m, const SourceMap& map) {
  int depth = -1;
  WalkCalls(m, map, false, [&](const CallFrame&) {
    ++depth;
    return true;
  });
  return std::max(depth, 0);
}

}  // namespace pram
