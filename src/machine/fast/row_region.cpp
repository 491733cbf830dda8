// Compiling a region program (see rows.h): the blocks from a slot on, each
// compiled once for the state of the set it is reached with, laid out so
// that a block's fall-through successor follows it; the instructions that
// end the blocks become the program's transfers and set operations, and
// whatever rows cannot carry out becomes an exit.
#include <algorithm>
#include <map>
#include <optional>

#include "machine/fast/decode.h"
#include "machine/fast/ops.h"
#include "machine/fast/row_compiler.h"

namespace pram::fast {

namespace {

// Blocks and operations a program may hold.
constexpr uint32_t kMostBlocks = 160;
constexpr std::size_t kMostOps = 6000;

// The set and the stacks at a block's start, as the compiler knows them.
struct SetState {
  int64_t depth = 0;    // the active places' S less their S at the entry
  int64_t frozen = 0;   // the inactive places' (narrowed)
  int64_t control = 0;  // the control processor's S less its S at the entry
  bool narrowed = false;  // some places may be inactive
  enum Set : uint8_t { Some, Maybe, None } set = Some;  // the set: not empty, perhaps empty, empty
  // In a block the program opened (NEWBLOCK): every B is S at the entry + base.
  bool shifted = false;
  int64_t base = 0;
  bool operator==(const SetState&) const = default;
};

// A transfer to a block: from the operation `from` (to be given its
// target), or laid out next (kNext); backward ones look at the poll.
struct Edge {
  static constexpr uint32_t kNext = UINT32_MAX;
  uint32_t from = kNext;
  Word to = 0;
  SetState state;
  bool backward = false;
};

class RegionCompiler {
 public:
  RegionCompiler(const Machine& m, DecodedCode& decoded, RegionProgram& program)
      : m_(m), decoded_(decoded), program_(program), slots_(decoded.slots.data()) {}

  bool Compile(Word address);

 private:
  struct Compiled {
    SetState state;
    uint32_t enter;  // its Enter's index
  };
  std::optional<Edge> CompileBlock(Word address, SetState state);
  uint32_t ExitAt(const Slot* at, RegionExit::Kind kind, const SetState& state) {
    RegionBlock block = Block(state);
    return RegionExitAt(block, at, kind, state.depth);
  }
  // The operation a transfer goes to where it leaves the program: a stub.
  uint32_t OutStub(uint32_t exit) {
    stubs_.push_back(RowOp{RowKind::Out, 0, 0, 0, exit});
    return kStubMark | static_cast<uint32_t>(stubs_.size() - 1);
  }
  RegionBlock Block(const SetState& state) {
    RegionBlock block{&program_, &stubs_, &decoded_, state.narrowed, state.frozen};
    block.shifted = state.shifted;
    block.base = state.base;
    return block;
  }
  void Emit(RowKind kind, int a, Word imm, Word imm2 = 0, uint32_t target = 0) {
    program_.ops.push_back(RowOp{kind, 0, static_cast<uint8_t>(a), 0, imm, imm2, target});
  }
  void TouchControl(int64_t o) {
    control_lo_ = std::min(control_lo_, o);
    control_hi_ = std::max(control_hi_, o);
  }
  Word Address(const Slot* slot) const { return static_cast<Word>(slot - slots_); }

  const Machine& m_;
  DecodedCode& decoded_;
  RegionProgram& program_;
  const Slot* const slots_;
  Homes homes_;
  std::map<Word, Compiled> compiled_;
  std::vector<Edge> pending_;
  std::vector<RowOp> stubs_;
  int64_t control_lo_ = BlockSpan::kNone, control_hi_ = -BlockSpan::kNone;
};

// Compiles the block at address for the state and its last instruction;
// the transfer to lay out next, if any (the others wait in pending_).
std::optional<Edge> RegionCompiler::CompileBlock(Word address, SetState state) {
  if (slots_[address].op == F_DECODE) DecodeBlock(m_, decoded_, address);
  const Slot* at = &slots_[address];
  compiled_[address] = {state, static_cast<uint32_t>(program_.ops.size())};
  program_.blocks += 1;
  // Its entry: the budget, and where the set may be empty and the block
  // has data steps (which the control processor would carry out), the set.
  const bool data = at->steps > 1;
  Emit(RowKind::Enter, 0, data && state.set != SetState::Some ? 1 : 0, address,
       ExitAt(at, RegionExit::Enter, state));
  RowProgram block;
  homes_.NextBlock();
  RegionBlock region = Block(state);
  Compiler compiler(block, &homes_, state.depth, &region);
  for (; at->steps > 1; at = at->next_slot) {
    if (!compiler.Add(*at, Address(at))) break;
  }
  compiler.Finish();
  program_.ops.insert(program_.ops.end(), block.ops.begin(), block.ops.end());
  program_.globals.insert(program_.globals.end(), block.globals.begin(), block.globals.end());
  state.depth = compiler.depth();
  const auto leave = [&] {
    Emit(RowKind::Out, 0, ExitAt(at, RegionExit::Dispatch, state));
    return std::nullopt;
  };
  if (at->steps > 1) return leave();  // a data step rows do not carry out
  // The places that a change of the set activates or leaves must all lie
  // where the inactive ones do.
  const auto parts_kept = [&](int64_t depth) { return !state.narrowed || state.frozen == depth; };
  const Slot* const next = at->next_slot;
  const Edge on{Edge::kNext, Address(next), state, false};
  switch (at->plain_op) {
    case F_PUSHPATTERN: {
      Emit(RowKind::SetPush, 0, 0, 0, ExitAt(at, RegionExit::Dispatch, state));
      Edge after = on;
      after.state.control += 1;
      TouchControl(after.state.control);
      return after;
    }
    case F_POPPATTERN:
    case F_COMPLEMENT: {
      if (!parts_kept(state.depth)) return leave();
      const bool pop = at->plain_op == F_POPPATTERN;
      TouchControl(state.control);
      Emit(pop ? RowKind::SetPop : RowKind::SetComplement, 0, 0, 0, ExitAt(at, RegionExit::Dispatch, state));
      Edge after = on;
      if (pop) after.state.control -= 1;
      after.state.narrowed = true;
      after.state.frozen = state.depth;
      after.state.set = SetState::Maybe;
      return after;
    }
    case F_COPYTOPS: {
      if (!parts_kept(state.depth - 1)) return leave();
      const int tops = homes_.Stack(state.depth);
      Emit(RowKind::SetCopyTops, tops, 0, 0, ExitAt(at, RegionExit::Dispatch, state));
      Edge after = on;
      after.state.depth -= 1;
      after.state.narrowed = true;
      after.state.frozen = after.state.depth;
      after.state.set = SetState::Maybe;
      return after;
    }
    case F_GOIFZERO:
    case F_GOIFNOZERO: {
      // The jump on an empty set (GOIFZERO) or a set not empty.
      const bool on_empty = at->plain_op == F_GOIFZERO;
      Edge jump{Edge::kNext, Address(at->jump_slot), state, at->jump_slot <= at};
      jump.state.set = on_empty ? SetState::None : SetState::Some;
      Edge stay = on;
      stay.state.set = on_empty ? SetState::Some : SetState::None;
      if (state.set == SetState::Maybe) {
        jump.from = static_cast<uint32_t>(program_.ops.size());
        Emit(on_empty ? RowKind::JumpIfEmpty : RowKind::JumpIfNotEmpty, 0, kNoExit);
        pending_.push_back(jump);
        return stay;
      }
      const bool jumps = (state.set == SetState::None) == on_empty;
      if (!jumps) return stay;
      jump.state.set = state.set;
      return jump;
    }
    case F_GOTO: {
      Edge jump{Edge::kNext, Address(at->jump_slot), state, at->jump_slot <= at};
      return jump;
    }
    case F_ACTIVE: Emit(RowKind::Toggle, 0, 0); return on;
    case F_NEWBLOCK: {
      // Every place opens its block frame at its S (all of them active, at
      // the same depth): its links are B at the entry, its words stack words.
      if (state.shifted || !parts_kept(state.depth)) return leave();
      if (state.narrowed) Emit(RowKind::Whole, 0, 0, 0, ExitAt(at, RegionExit::Dispatch, state));
      program_.ops.push_back(RowOp{RowKind::Address, static_cast<uint8_t>(homes_.Stack(state.depth + 1)), 0, 0, 0});
      program_.ops.push_back(RowOp{RowKind::Address, static_cast<uint8_t>(homes_.Stack(state.depth + 2)), 0, 0, 0});
      Edge after = on;
      after.state = SetState{};
      after.state.control = state.control;
      after.state.shifted = true;
      after.state.base = state.depth + 1;
      after.state.depth = state.depth + 3 + Signed(at->a);
      return after;
    }
    case F_ENDBLOCK: {
      // Back to the entry's frames where every place's dynamic link is its
      // B at the entry (and every place is active).
      if (!state.shifted) return leave();
      Emit(RowKind::LinkCheck, homes_.Stack(state.base + 1), 0, 0, ExitAt(at, RegionExit::Dispatch, state));
      Edge after = on;
      after.state = SetState{};
      after.state.control = state.control;
      after.state.depth = state.base - 1;
      return after;
    }
    default: return leave();
  }
}

bool RegionCompiler::Compile(Word address) {
  std::optional<Edge> edge = Edge{Edge::kNext, address, SetState{}, false};
  for (;;) {
    while (edge) {
      const Edge e = *edge;
      edge.reset();
      // A backward transfer looks at the poll (and Ctrl-C) before it goes on.
      const Word poll = e.backward ? ExitAt(&slots_[e.to], RegionExit::Backward, e.state) : kNoExit;
      const auto it = compiled_.find(e.to);
      const bool known = it != compiled_.end();
      if ((known && it->second.state != e.state) ||
          (!known && (program_.blocks >= kMostBlocks || program_.ops.size() >= kMostOps))) {
        // Another state, or no room: out at the block's start.
        const uint32_t exit = ExitAt(&slots_[e.to], e.backward ? RegionExit::Backward : RegionExit::Enter, e.state);
        if (e.from == Edge::kNext) {
          Emit(RowKind::Out, 0, exit);
        } else {
          program_.ops[e.from].target = OutStub(exit);
        }
        continue;
      }
      if (known) {
        if (e.from == Edge::kNext) {
          Emit(RowKind::Jump, 0, poll, 0, it->second.enter);
        } else {
          program_.ops[e.from].target = it->second.enter;
          program_.ops[e.from].imm = poll;
        }
        continue;
      }
      if (e.from == Edge::kNext) {
        if (e.backward) Emit(RowKind::Jump, 0, poll, 0, static_cast<uint32_t>(program_.ops.size() + 1));
      } else {
        program_.ops[e.from].target = static_cast<uint32_t>(program_.ops.size());
        program_.ops[e.from].imm = poll;
      }
      edge = CompileBlock(e.to, e.state);
    }
    if (pending_.empty()) break;
    edge = pending_.back();
    pending_.pop_back();
  }
  if (!homes_.Fit() || (homes_.frame_link_written && !program_.globals.empty())) return false;
  // Nothing carried out: the first block left at its first step.
  if (program_.ops.size() >= 2 && program_.ops[1].kind == RowKind::Out &&
      program_.exits[program_.ops[1].imm].slot == &slots_[address]) {
    return false;
  }
  // The stubs follow the blocks.
  const auto base = static_cast<uint32_t>(program_.ops.size());
  program_.ops.insert(program_.ops.end(), stubs_.begin(), stubs_.end());
  for (RowOp& op : program_.ops) {
    if (op.kind == RowKind::Out || op.kind == RowKind::Enter || op.kind == RowKind::SetPush ||
        op.kind == RowKind::SetPop || op.kind == RowKind::SetComplement || op.kind == RowKind::SetCopyTops) {
      continue;  // their target is an exit
    }
    if ((op.target & kStubMark) != 0) op.target = base + (op.target & ~kStubMark);
  }
  for (const auto& [o, row] : homes_.StackHomes()) {
    program_.homes.push_back({static_cast<uint8_t>(row), false, static_cast<Word>(o)});
  }
  if (!homes_.StackHomes().empty()) {
    program_.touch_lo = homes_.StackHomes().begin()->first;
    program_.touch_hi = homes_.StackHomes().rbegin()->first;
    // Each group from the lowest home its predecessors leave out.
    const auto& homes = homes_.StackHomes();
    for (auto it = homes.begin(); it != homes.end();) {
      RegionProgram::HomeGroup group;
      const int64_t o = it->first;
      group.offset = static_cast<Word>(o);
      for (; it != homes.end() && it->first < o + 8; ++it) {
        group.rows[it->first - o] = static_cast<uint8_t>(it->second);
        group.homes |= static_cast<uint8_t>(1u << (it->first - o));
      }
      for (int k = 0; k < 8; ++k) {
        if (((group.homes >> k) & 1) == 0) group.rows[k] = group.rows[0];
      }
      program_.home_groups.push_back(group);
    }
  }
  int64_t frame_lo = BlockSpan::kNone, frame_hi = -BlockSpan::kNone;
  for (const auto& [d, row] : homes_.FrameHomes()) {
    program_.homes.push_back({static_cast<uint8_t>(row), true, d});
    frame_lo = std::min<int64_t>(frame_lo, Signed(d));
    frame_hi = std::max<int64_t>(frame_hi, Signed(d));
  }
  if (frame_lo <= frame_hi) {
    program_.frame_lo = frame_lo;
    program_.frame_hi = frame_hi;
  }
  program_.names = homes_.NamesRow();
  if (control_lo_ <= control_hi_) {
    program_.control_lo = control_lo_;
    program_.control_hi = control_hi_;
  }
  return true;
}

}  // namespace

std::shared_ptr<const RegionProgram> CompileRegion(const Machine& m, DecodedCode& decoded, Word address) {
  auto program = std::make_shared<RegionProgram>();
  RegionCompiler compiler(m, decoded, *program);
  if (!compiler.Compile(address)) return nullptr;
  return program;
}

const BoundRegionOp* RegionProgram::Bound(Row* rows) const {
  if (bound_rows_ != rows) {
    bound_.clear();
    for (const RowOp& op : ops) {
      bound_.push_back({op.kind, op.imm, op.imm2, op.target, rows[op.dst].data(), rows[op.a].data(),
                        rows[op.b].data()});
    }
    bound_rows_ = rows;
  }
  return bound_.data();
}

}  // namespace pram::fast
