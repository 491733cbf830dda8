#include "debug/call_chain.h"

#include <algorithm>

#include "machine/instruction_table.h"

namespace pram {

namespace {

const PlacedNames* NamesAt(const SourceMap& map, Word address) {
  for (const PlacedNames& placed : map.Names()) {
    if (address >= placed.first && address - placed.first < placed.count) return &placed;
  }
  return nullptr;
}

const MapProcedure* ProcedureOfScope(const MapNames& names, uint32_t scope) {
  for (const MapProcedure& p : names.procedures) {
    if (p.scope == scope) return &p;
  }
  return nullptr;
}

// The scopes that hold offset, innermost (deepest level) first.
std::vector<uint32_t> ScopesAt(const MapNames& names, Word offset) {
  std::vector<uint32_t> ids;
  for (uint32_t id = 0; id < names.scopes.size(); ++id) {
    const MapScope& s = names.scopes[id];
    if (s.from <= offset && offset < s.to) ids.push_back(id);
  }
  std::stable_sort(ids.begin(), ids.end(),
                   [&](uint32_t a, uint32_t b) { return names.scopes[a].level > names.scopes[b].level; });
  return ids;
}

// The instruction that made a call returning to address: the one before it.
Word CallBefore(const SourceMap& map, Word return_address) {
  if (return_address == 0) return 0;
  return map.InstructionStartBefore(return_address - 1).value_or(return_address - 1);
}

// Walks the calls; visit(frame) for each, innermost first; false stops.
template <typename Visit>
void WalkCalls(const Machine& m, const SourceMap& map, Visit visit) {
  Word at = m.p;
  Word b = m.Proc(kControl).b;
  for (std::size_t frames = 0; frames < kMostCallFrames; ++frames) {
    const PlacedNames* placed = NamesAt(map, at);
    if (placed == nullptr) {
      visit(CallFrame{"", at, b});
      return;
    }
    const MapProcedure* procedure = nullptr;
    bool broken = false;
    Word frame_b = b;
    for (const uint32_t id : ScopesAt(placed->names, at - placed->first)) {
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
      visit(CallFrame{broken ? "" : "main", at, frame_b});
      return;
    }
    if (!visit(CallFrame{procedure->name, at, frame_b})) return;
    if (!Machine::InData(b + 2)) return;
    at = CallBefore(map, m.data[b + 2]);
    b = m.data[b + 1];
  }
}

}  // namespace

std::vector<CallFrame> CallChain(const Machine& m, const SourceMap& map) {
  std::vector<CallFrame> frames;
  WalkCalls(m, map, [&](const CallFrame& frame) {
    frames.push_back(frame);
    return true;
  });
  return frames;
}

int CallDepth(const Machine& m, const SourceMap& map) {
  int depth = -1;
  WalkCalls(m, map, [&](const CallFrame&) {
    ++depth;
    return true;
  });
  return std::max(depth, 0);
}

}  // namespace pram
