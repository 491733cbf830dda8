// The fast run loop (see fast_run.h): the loop and the handlers of the
// instructions it carries out itself. Decoding and blocks are in
// fast/decode.cpp, rows in fast/rows.h and its files.
//
// Stops. The run's stop address and breakpoints are patched into their
// slots for the run. Ctrl-C and the interrupt poll are looked at on
// backward transfers of control (every endless run takes them).
//
// Traces (fast/traces.h). Backward transfers of the control processor
// alone count at their targets; a hot target's trace runs turn by turn
// through the handlers below, from its own copies of the slots.
//
// Region steps. With processors active, a data instruction runs on each
// of them in ascending order exactly as Step's walk does; a processor whose
// operation cannot be shown in-bounds in advance (an address taken from
// memory, a zero divisor, an index out of range) runs that operation
// through its instruction's own function, which writes the report. The
// active S all move together between changes of the set, so the loop keeps
// them as fixed parts plus one common shift: a step that moves every S
// alike and cannot fail moves the shift once; a walk that can part them
// first folds the shift into each S (at the failing processor, if the
// walk began in lock step), and every write-back adds it.
#include "machine/fast_run.h"

#include <algorithm>
#include <optional>

#include "machine/families.h"
#include "machine/fast/control_run.h"
#include "machine/fast/control_steps.h"
#include "machine/fast/decode.h"
#include "machine/fast/ops.h"
#include "machine/fast/rows.h"
#include "machine/fast/traces.h"
#include "machine/instruction_table.h"
#include "platform/interrupt.h"

#if !PRAM_THREADED_DISPATCH
// Every handler keeps its label for the jumps between handlers; the switch
// reaches most of them by their case alone.
#if defined(__GNUC__) || defined(__clang__)
#pragma GCC diagnostic ignored "-Wunused-label"
#endif
#endif

// The lock-step walks unrolled (GCC; clang warns where it cannot oblige).
#if defined(__GNUC__) && !defined(__clang__)
#define PRAM_UNROLL _Pragma("GCC unroll 4")
#else
#define PRAM_UNROLL
#endif

namespace pram {

namespace {

using namespace fast;

constexpr Word kWords = kMemoryWords;

// A block's row program pays where at least this many processors are
// active; a loop resident in rows pays from one on (its runner computes
// only the vectors that hold active places, and one active processor runs
// its turns in about a quarter of the lock-step walk's host instructions).
constexpr int kRowsFrom = 8;

// The row program of the data steps from a slot and the loop it heads,
// compiled when processors first enter it.
void CompileRowsAt(const Machine& m, DecodedCode& decoded, Word address, bool everywhere) {
  RowProgram program;
  program.in_block = CompileRows(decoded.slots.data(), decoded.slots[address], program, everywhere);
  program.loop = CompileRowLoop(m, decoded, address);
  // A region program where it goes further than the block's own rows.
  program.region = CompileRegion(m, decoded, address);
  if (program.region && program.region->blocks == 1 && program.in_block) program.region.reset();
  Slot& slot = decoded.slots[address];
  if (!program.in_block && !program.loop && !program.region) {
    slot.rows = 0;
    return;
  }
  if (decoded.rows.empty()) decoded.rows.assign(kRows, {});
  const bool loop = program.loop != nullptr || program.region != nullptr;
  decoded.row_programs.push_back(std::move(program));
  slot.rows = static_cast<uint32_t>(2 * decoded.row_programs.size()) + (loop ? 1 : 0);
}

// Adds the steps of the blocks entered since the last time to the steps
// per opcode: each entry runs its slot's chain to the block's end, each
// early leave takes the rest of the chain off again. (An entry only counts
// itself in its slot: the decoded slots are looked through here.)
void CountEnteredSteps(Machine& m, DecodedCode& decoded) {
  for (const uint16_t at : decoded.decoded) {
    const Slot* slot = &decoded.slots[at];
    const int64_t times = slot->entries;
    if (times == 0) continue;
    slot->entries = 0;
    for (uint32_t n = slot->steps; n > 0; --n, slot = slot->next_slot) {
      if (slot->code_op < RunStatistics::kOpcodes) {
        m.run_statistics.executed[slot->code_op] += static_cast<uint64_t>(times);
      }
    }
  }
  CountTraceSteps(m, decoded);
}

void NoteEntries(DecodedCode& decoded, uint32_t at, int64_t times) { decoded.slots[at].entries += times; }

// The active processors' S and B by place (list, count > 0), how far the S
// spread around the first one's and where the B lie, and whether every
// place's S (and B) lie the same distance from the one before.
struct Places {
  int64_t spread_lo = 0, spread_hi = 0, base_lo = 0, base_hi = 0;
  int64_t stride = kMemoryWords;
  bool stack_regular = true, regular = true;
  bool ascending = true;  // every S above the one before
  Word pattern = 0;  // the processors the list names
};
Places LoadPlaces(const ProcessorRecord* records, const int8_t* list, int count, Word* stack, Word* base) {
  Places p;
  const int64_t s0 = Signed(records[list[0]].s);
  const int64_t b0 = Signed(records[list[0]].b);
  if (count > 1) p.stride = int64_t{Signed(records[list[1]].s)} - s0;
  p.base_lo = p.base_hi = b0;
  bool stack_regular = true, regular = true;
  int64_t at = 0;
  for (int i = 0; i < count; ++i, at += p.stride) {
    const ProcessorRecord& r = records[list[i]];
    stack[i] = r.s;
    base[i] = r.b;
    const int64_t ds = int64_t{Signed(r.s)} - s0;
    const int64_t b = Signed(r.b);
    p.spread_lo = std::min(p.spread_lo, ds);
    p.spread_hi = std::max(p.spread_hi, ds);
    p.base_lo = std::min(p.base_lo, b);
    p.base_hi = std::max(p.base_hi, b);
    stack_regular &= ds == at;
    regular &= b - b0 == at;
    p.pattern |= Word{1} << list[i];
  }
  p.stack_regular = stack_regular;
  p.regular = regular;
  // (Regular places ascend where the stride is positive.)
  p.ascending = stack_regular ? p.stride > 0 || count == 1 : true;
  for (int i = 1; !stack_regular && i < count; ++i) p.ascending &= Signed(stack[i]) > Signed(stack[i - 1]);
  return p;
}

// PATTERN's hand-out: processors 0 to last (their stack words checked in
// the memory) push their N and B on their S and take the names from lower
// on and the B given; their S and B by place go into stack and base, and
// the places' figures (but the pattern) are those LoadPlaces would find.
// A function of its own (not inlined), so that the loop has registers enough.
[[gnu::noinline]] Places HandOut(ProcessorRecord* records, Word* M, int last, Word lower, Word frame, Word* stack, Word* base) {
  // (Each record's words are read into locals first: the stores into the
  // memory could reach them as far as the compiler knows.)
  Places places;
  const int64_t s0 = Signed(records[0].s + 2);
  const int64_t stride = last > 0 ? int64_t{Signed(records[1].s + 2)} - s0 : places.stride;
  for (int i = 0; i <= last; ++i) {
    ProcessorRecord& r = records[i];
    const Word s = r.s, n = r.n, b = r.b;
    M[s + 1] = n;
    M[s + 2] = b;
    r.s = s + 2;
    r.n = lower + static_cast<Word>(i);
    r.b = frame;
    stack[i] = s + 2;
    base[i] = frame;
  }
  // The figures in a loop of their own, over the S alone.
  int64_t s_lo = s0, s_hi = s0;
  bool stack_regular = true, ascending = true;
  for (int i = 1; i <= last; ++i) {
    const int64_t si = Signed(stack[i]);
    const int64_t step = si - Signed(stack[i - 1]);
    s_lo = std::min(s_lo, si);
    s_hi = std::max(s_hi, si);
    stack_regular &= step == stride;
    ascending &= step > 0;
  }
  places.stride = stride;
  places.spread_lo = s_lo - s0;
  places.spread_hi = s_hi - s0;
  places.base_lo = places.base_hi = Signed(frame);
  places.stack_regular = stack_regular;
  places.regular = last == 0 || stride == 0;
  places.ascending = stack_regular ? stride > 0 || last == 0 : ascending;
  return places;
}

// OLDPATTERN's take-back: each place's processor takes its N and B from
// below its S (stack + shift) and drops them; false, with nothing changed,
// where one of those words lies outside the memory. Not inlined, as HandOut.
[[gnu::noinline]] bool TakeBack(ProcessorRecord* records, const Word* M, const int8_t* list, int count,
                                const Word* stack, Word shift) {
  int32_t lo = INT32_MAX, hi = INT32_MIN;
  for (int i = 0; i < count; ++i) {
    lo = std::min(lo, Signed(stack[i] + shift));
    hi = std::max(hi, Signed(stack[i] + shift));
  }
  if (int64_t{lo} - 1 < 0 || hi >= int64_t{kWords}) return false;
  for (int i = 0; i < count; ++i) {
    ProcessorRecord& r = records[list[i]];
    const Word s = stack[i] + shift;
    const Word b = M[s], n = M[s - 1];
    r.b = b;
    r.n = n;
    r.s = s - 2;
  }
  return true;
}

// Patches the run's stops into their slots and takes them out again.
class StopPatches {
 public:
  StopPatches(const Machine& m, DecodedCode& decoded, const RunLimits& limits)
      : m_(m), decoded_(decoded) {
    if (limits.breakpoints != nullptr && limits.breakpoint_addresses != nullptr) {
      for (const Word a : *limits.breakpoint_addresses) {
        if (a < decoded_.slots.size() && (*limits.breakpoints)[a] != 0) Patch(a, F_BREAKPOINT);
      }
    } else if (limits.breakpoints != nullptr) {
      for (std::size_t a = 0; a < decoded_.slots.size(); ++a) {
        if ((*limits.breakpoints)[a] != 0) Patch(a, F_BREAKPOINT);
      }
    }
    // The stop address comes first where both are set.
    if (limits.stop_address && InP(Signed(*limits.stop_address))) {
      Patch(*limits.stop_address, F_STOPADDRESS);
    }
  }
  // After the ranges were set anew: the patched slots admit everything again.
  void Reapply() {
    for (const std::size_t address : stops_) {
      Slot& slot = decoded_.slots[address];
      slot.control_s_min = slot.elemental_s_min = slot.b_min = INT64_MIN;
      slot.control_s_max = slot.elemental_s_max = slot.b_max = INT64_MAX;
      SetControlTest(slot);
    }
  }
  // The operations go back as they were; the stop slots' ranges are set
  // for the bounds in force now, which a PROGRAM of the run may have
  // changed since the patch.
  ~StopPatches() {
    for (auto it = saved_ops_.rbegin(); it != saved_ops_.rend(); ++it) decoded_.slots[it->first].op = it->second;
    for (const std::size_t address : stops_) {
      SetEntryRanges(decoded_.slots[address], decoded_.spans[address], decoded_.control_stack_low,
                     decoded_.control_stack_high);
    }
  }
  bool Any() const { return !stops_.empty(); }
  StopPatches(const StopPatches&) = delete;
  StopPatches& operator=(const StopPatches&) = delete;

 private:
  // The patched slot admits any S and B at its entry: the stop comes first.
  // A fused operation that runs over the address runs as its first
  // instruction for the run.
  void Patch(std::size_t address, uint16_t op) {
    constexpr std::size_t kLongestFusion = 16;
    // The stop's slot keeps its block's counts, and a fused operation over
    // it is undone, so both are decoded first.
    for (std::size_t a = address > kLongestFusion ? address - kLongestFusion : 0; a <= address; ++a) {
      DecodeBlock(m_, decoded_, static_cast<Word>(a));
    }
    std::vector<Slot>& slots = decoded_.slots;
    for (std::size_t a = address > kLongestFusion ? address - kLongestFusion : 0; a < address; ++a) {
      Slot& slot = slots[a];
      // (A stop patched already is no fused operation: it stays.)
      if (slot.fused_words != 0 && a + slot.fused_words > address && slot.op != slot.plain_op &&
          slot.op != F_STOPADDRESS && slot.op != F_BREAKPOINT) {
        saved_ops_.emplace_back(a, slot.op);
        slot.op = slot.plain_op;
      }
    }
    saved_ops_.emplace_back(address, slots[address].op);
    slots[address].op = op;
    stops_.push_back(address);
    Reapply();
  }
  const Machine& m_;
  DecodedCode& decoded_;
  std::vector<std::pair<std::size_t, uint16_t>> saved_ops_;
  std::vector<std::size_t> stops_;
};

}  // namespace


namespace {

using DataOperation = void (*)(Machine&, int, const Word*);

// Each data instruction's own operation, by opcode, for a processor whose
// step the loop hands back to it.
constexpr DataOperation DataOperationOf(Opcode opcode) {
  switch (opcode) {
#define PRAM_OP_Data(name) \
  case Opcode::name:       \
    return &Exec##name;
#define PRAM_OP_CallReturn(name)
#define PRAM_OP_Machine(name)
#define PRAM_OP_NoEffect(name)
#define INSTRUCTION(name, length, kind, step) PRAM_OP_##kind(name)
#include "machine/instructions.def"
#undef INSTRUCTION
#undef PRAM_OP_Data
#undef PRAM_OP_CallReturn
#undef PRAM_OP_Machine
#undef PRAM_OP_NoEffect
    default: return nullptr;
  }
}

constexpr uint64_t kPollInterval = 4096;

// Checks in force (run.h's FastTerms). Their variants of the handlers
// (K below) and the checked entry tests use these.
constexpr uint8_t kNoneWatched[kMemoryWords] = {};
constexpr uint32_t kNoneBelow[kMemoryWords + 1] = {};

// What the loop keeps for the checks while it runs.
struct CheckState {
  FastTerms terms;
  const uint8_t* watched = kNoneWatched;
  const uint32_t* below = kNoneBelow;
  // The budget when the loop's own steps were last told to the checks
  // (FastStepsRun: before each step through Step, so that a PROGRAM's
  // new statistics do not take the peaks of the steps before it).
  uint64_t budget_told = 0;
  // For the active set, made at each change of it: every region step to
  // Step (the terms say so, or two stacks meet where a model looks); the
  // range of place 0's S for which every place's S lies in its stack
  // (elemental_stacks); the highest S - StackBase less place 0's S.
  bool region_by_step = false;
  int64_t stack_lo = 0, stack_hi = -1;
  int64_t depth_off = 0;
  // Peaks (stack_peaks): the highest control S and elemental depth after
  // the loop's own steps. A block entered adds the highest its steps reach
  // (its span's after_hi, and the state it is entered in once a step has
  // run); one left early takes that back and adds the steps it ran.
  int64_t peak_s = INT64_MIN, peak_d = INT64_MIN;
  int64_t peak_s_before = INT64_MIN, peak_d_before = INT64_MIN;
  bool stepped = false, stepped_before = false;
  const Slot* block_at = nullptr;
  int64_t block_s = 0;  // the control processor's S, or place 0's, at the block's entry
  // Rows for the region variants: each place's addresses, the words they
  // held and the values written.
  std::array<Word, kElementalCount> addresses{}, olds{}, values{}, reads{};
};

// The region part of the check state for the active set (places 0..count-1).
void CheckSet(CheckState& c, const Machine& m, const std::array<int8_t, kElementalCount>& list,
              const std::array<Word, kElementalCount>& stack, int count) {
  c.region_by_step = c.terms.region_by_step;
  if (count == 0 || c.region_by_step) return;
  const int64_t s0 = Signed(stack[0]);
  if (c.terms.region_writes || c.terms.region_reads) {
    // A step reaches at most two neighbouring words of each processor's
    // stack: those of two processors are apart while their S lie two or
    // more apart.
    const auto apart = [&](int i, int j) {
      const int64_t d = int64_t{Signed(stack[i])} - Signed(stack[j]);
      return d >= 2 || d <= -2;
    };
    bool rising = true;
    for (int i = 1; i < count && rising; ++i) rising = Signed(stack[i]) - int64_t{Signed(stack[i - 1])} >= 2;
    for (int i = 0; i < count && !rising && !c.region_by_step; ++i) {
      for (int j = i + 1; j < count; ++j) c.region_by_step = c.region_by_step || !apart(i, j);
    }
  }
  if (!c.terms.elemental_stacks && !c.terms.stack_peaks) return;
  c.stack_lo = INT64_MIN;
  c.stack_hi = INT64_MAX;
  c.depth_off = INT64_MIN;
  const int64_t size = m.elemental_stack_size;
  for (int i = 0; i < count; ++i) {
    const int64_t off = int64_t{Signed(stack[i])} - s0;
    const int64_t stack_base = Signed(m.Proc(list[i]).stack_base);
    c.stack_lo = std::max(c.stack_lo, stack_base - off);
    c.stack_hi = std::min(c.stack_hi, stack_base + size - 1 - off);
    c.depth_off = std::max(c.depth_off, off - stack_base);
  }
}

// The highest S after the steps from one slot up to (not including)
// another on its block's chain, less S at the first; INT64_MIN for none.
int64_t HighestAfter(const DecodedCode& decoded, const Slot* from, const Slot* to) {
  int64_t s = 0, highest = INT64_MIN;
  const Slot* const slots = decoded.slots.data();
  for (uint32_t n = from->steps; from != to && n > 0; --n, from = from->next_slot) {
    s += decoded.spans[static_cast<std::size_t>(from - slots)].step_after;
    highest = std::max(highest, s);
  }
  return highest;
}

// Whether each operation runs in a region (fast/ops.h: 0 no, 1 yes, 2 as
// its first instruction).
#define PRAM_K_IN_REGION(name, in_region) in_region,
constexpr uint8_t kInRegion[] = {PRAM_FAST_OPS(PRAM_K_IN_REGION)};
#undef PRAM_K_IN_REGION

// A dispatch table under checks (see FastRun): every operation goes to
// fallback but those listed in same (their entry in plain) and those with
// a variant of their own; in a region (plain_first set), an operation run
// as its first instruction goes to plain_first.
template <typename Entry>
std::array<Entry, kFastOpCount> CheckedTable(const Entry* plain, std::initializer_list<int> same,
                                             std::initializer_list<std::pair<int, Entry>> own, Entry fallback,
                                             std::optional<Entry> plain_first) {
  std::array<Entry, kFastOpCount> table;
  table.fill(fallback);
  for (int op = 0; op < kFastOpCount; ++op) {
    if (plain_first && kInRegion[op] == 2) table[static_cast<std::size_t>(op)] = *plain_first;
  }
  for (const int op : same) table[static_cast<std::size_t>(op)] = plain[op];
  for (const auto& [op, entry] : own) table[static_cast<std::size_t>(op)] = entry;
  return table;
}

}  // namespace

FastEnd FastRun(Machine& m, const RunLimits& limits, uint64_t& budget_left, const FastTerms* terms) {
  DecodedCode& decoded = Decoded(m);
  StopPatches patches(m, decoded, limits);
  Slot* const slots = decoded.slots.data();
  Word* const M = m.data.data();
  ProcessorRecord& control = m.Proc(kControl);
  ProcessorRecord* const records = &m.Proc(0);
  void (*const poll)() = InterruptPoll();
  uint64_t budget = budget_left;
  uint64_t counted = budget;
  uint64_t assigned = 0;
  uint64_t poll_mark = poll != nullptr && budget > kPollInterval ? budget - kPollInterval : 0;

  // The machine's state the loop keeps at hand: the control processor's S
  // and B while it runs alone (written back whenever the machine is looked
  // at from outside), and the active set while processors run.
  Word S = 0;
  Word B = 0;
  bool region = false;
  bool accounting = false;
  int count = 0;
  Word width = 1;
  std::array<int8_t, kElementalCount> list{};
  // While processors are active: their S and B by place in the list, and
  // how far the S spread around the first one's (all move together) and
  // where the B lie, for the block entry test.
  // The S of place i is stack[i] + shift: the steps that move every S by
  // the same amount and cannot fail move shift alone (lock step).
  std::array<Word, kElementalCount> stack{};
  std::array<Word, kElementalCount> base{};
  Word shift = 0;
  int64_t spread_lo = 0, spread_hi = 0, base_lo = 0, base_hi = 0;
  // Rows (fast/rows.h): not in a run with stops, whose slots the row
  // programs do not know.
  const RowSettings rows_settings = RowSettingsInForce();
  const RowRunner run_rows = patches.Any() ? nullptr : RowRunnerFor(rows_settings.form);
  const LoopRunner run_loop = LoopRunnerFor(rows_settings.form);
  const RegionRunner run_region = RegionRunnerFor(rows_settings.form);
  const int rows_from = rows_settings.everywhere ? 1 : kRowsFrom;
  RowLanes lanes;
  lanes.b = base.data();
  // The slots' rows (Slot::rows) worth a look for the set: none where the
  // layout is not regular, those with a loop (or not yet compiled) where a
  // block's row program does not pay, else all.
  uint32_t rows_mask = 0;
  // The list names exactly the processors of the pattern (as it always does
  // but after NESTEDPATTERN's overflow, which leaves the list as it was):
  // an instruction that leaves the pattern as it is may leave the list too.
  bool listed = true;
  PendingAssignments pending;
  // Traces: in force unless turned off, not entered where a stop of the
  // run lies on them (nor built over one).
  const TraceMode trace_mode = TraceModeInForce();
  // Checks in force: steps through Step with the observer where the
  // checks need a look; the control processor's own loop and the traces
  // (whose variants look at watched words only) not where the stacks'
  // peaks are kept, nor while the control processor's steps go to Step.
  StepObserver* const observer = limits.observer;
  const bool checked = terms != nullptr;
  CheckState check;
  if (checked) {
    check.terms = *terms;
    if (terms->watched != nullptr) {
      check.watched = terms->watched;
      check.below = terms->watched_below;
    }
  }
  bool peaks = checked && check.terms.stack_peaks;
  check.budget_told = budget;
  // Tells the checks of the loop's own steps since they were told last.
  auto tell_checks = [&] {
    FastSteps done;
    done.steps = check.budget_told - budget;
    done.peak_control_s = check.peak_s;
    done.peak_elemental_depth = check.peak_d;
    if (done.steps != 0) observer->FastStepsRun(m, done);
    check.peak_s = check.peak_d = INT64_MIN;
    check.block_at = nullptr;
    check.budget_told = budget;
  };
  const bool tracing = trace_mode != TraceMode::Off && !peaks;
  const uint32_t hot = trace_mode == TraceMode::Eager ? 1 : kHotTurns;
  BlockTracesAtStops(decoded, limits.breakpoints,
                     limits.stop_address ? int64_t{*limits.stop_address} : int64_t{-1});
  Trace* tr = nullptr;  // the trace entered last
  const bool control_loop = ControlLoopInForce() && !peaks;
  const uint8_t* const watching = checked && terms->watched != nullptr ? check.watched : nullptr;
  const Slot* sl = slots + m.p;
  FastEnd end = FastEnd::Fallback;

// Under checks every operation runs one of three handlers: its checked
// variant (CK, RK below), where it writes a word outside its block's span
// or one it computes, or may fail after some processors ran; its plain
// one, where the checks need no look (listed here); or Step with the
// checks, for every operation not listed (new ones included).
#define PRAM_K_SAME_C(X)                                                                         \
  X(DECODE) X(STOPADDRESS) X(BREAKPOINT) X(FALLBACK) X(CONSTANT) X(LOCALVAR) X(LOCALVALUE)        \
  X(GLOBALVAR) X(GLOBALVALUE) X(SIMPLEVALUE) X(ADD) X(SUBTRACT) X(MULTIPLY) X(MINUS) X(FIELD)     \
  X(FREE) X(EQUAL1) X(NOTEQUAL1) X(LESS1) X(GREATER1) X(NOTLESS1) X(NOTGREATER1) X(AND1) X(OR1)   \
  X(XOR1) X(SHL1) X(SHR1) X(NOT1) X(DIVIDE) X(MODULO) X(INDEX) X(DO) X(NOTDO) X(GOTO) X(GOIFZERO) \
  X(GOIFNOZERO) X(ACTIVE) X(PROCEDURE) X(ENDPROC) X(ENDBLOCK) X(COPYTOPS) X(PUSH_ADD) X(PUSH_SUB) \
  X(TEST_C) X(TEST_L) X(WRITEINT) X(WRITESTR) X(PROCEDURE_ON) X(PROCCALL_ON) X(GLOBALCALL_ON)     \
  X(GOTO_ON) X(VARIABLE) X(VARPARAM) X(PUSH_ADD_CALL) X(PUSH_SUB_CALL)
#define PRAM_K_OWN_C(X)                                                                          \
  X(SIMPLEASSIGN) X(SETCONST) X(INCR_ADD) X(INCR_SUB) X(ADDVARS) X(PROCCALL) X(GLOBALCALL)        \
  X(NEWBLOCK) X(PUSHPATTERN) X(POPPATTERN) X(COMPLEMENT) X(PATTERN) X(OLDPATTERN) X(GLOBAL_ADD)   \
  X(GLOBAL_SUB)
#define PRAM_K_SAME_R(X)                                                                         \
  X(DECODE) X(STOPADDRESS) X(BREAKPOINT) X(FALLBACK) X(CONSTANT) X(LOCALVAR) X(ADD) X(SUBTRACT)   \
  X(MULTIPLY) X(MINUS) X(FIELD) X(FREE) X(EQUAL1) X(NOTEQUAL1) X(LESS1) X(GREATER1) X(NOTLESS1)   \
  X(NOTGREATER1) X(AND1) X(OR1) X(XOR1) X(SHL1) X(SHR1) X(NOT1) X(DO) X(NOTDO) X(GOTO)            \
  X(GOIFZERO) X(GOIFNOZERO) X(ACTIVE) X(PUSHNAME) X(GOTO_ON)
#define PRAM_K_OWN_R(X)                                                                          \
  X(LOCALVALUE) X(GLOBALVAR) X(GLOBALVALUE) X(SIMPLEVALUE) X(SIMPLEASSIGN) X(DIVIDE) X(MODULO)    \
  X(INDEX) X(PUSHPATTERN) X(POPPATTERN) X(COPYTOPS) X(COMPLEMENT) X(PATTERN) X(OLDPATTERN)        \
  X(NEWBLOCK) X(ENDBLOCK)

#if PRAM_THREADED_DISPATCH
#define PRAM_CONTROL_LABEL(name, in_region) &&C_##name,
#define PRAM_REGION_LABEL_1(name) &&R_##name,
#define PRAM_REGION_LABEL_0(name) &&R_FALLBACK,
#define PRAM_REGION_LABEL_2(name) &&R_PLAIN,
#define PRAM_REGION_LABEL(name, in_region) PRAM_REGION_LABEL_##in_region(name)
  static const void* const control_table[] = {PRAM_FAST_OPS(PRAM_CONTROL_LABEL)};
  static const void* const region_table[] = {PRAM_FAST_OPS(PRAM_REGION_LABEL)};
#define PRAM_K_OP(name) F_##name,
#define PRAM_K_CONTROL_OWN(name) {F_##name, &&CK_##name},
#define PRAM_K_REGION_OWN(name) {F_##name, &&RK_##name},
  static const auto k_control_table =
      CheckedTable<const void*>(control_table, {PRAM_K_SAME_C(PRAM_K_OP)}, {PRAM_K_OWN_C(PRAM_K_CONTROL_OWN)},
                                &&C_FALLBACK, std::nullopt);
  static const auto k_region_table =
      CheckedTable<const void*>(region_table, {PRAM_K_SAME_R(PRAM_K_OP)}, {PRAM_K_OWN_R(PRAM_K_REGION_OWN)},
                                &&R_FALLBACK, &&RK_PLAIN);
  const void* const* table = control_table;
#define SET_TABLE()                                                                                    \
  table = region ? (checked ? k_region_table.data() : region_table) : (checked ? k_control_table.data() \
                                                                              : control_table)
#define DISPATCH() goto* table[sl->op]
#define HANDLER(mode, name) mode##_##name:
#else
#define DISPATCH() goto dispatch
#define HANDLER(mode, name) \
  case mode##_BASE + F_##name: \
  mode##_##name:
  // The switch's cases: plain handlers, checked variants, and a fused
  // operation run as its first instruction under checks.
  constexpr int C_BASE = 0;
  constexpr int R_BASE = kFastOpCount;
  constexpr int CK_BASE = 2 * kFastOpCount;
  constexpr int RK_BASE = 3 * kFastOpCount;
  constexpr int K_PLAIN = 4 * kFastOpCount;
  static const auto selectors_from = [](int from) {
    std::array<int, kFastOpCount> t{};
    for (int op = 0; op < kFastOpCount; ++op) t[static_cast<std::size_t>(op)] = from + op;
    return t;
  };
  static const auto control_selectors = selectors_from(C_BASE);
  static const auto region_selectors = selectors_from(R_BASE);
#define PRAM_K_OP(name) F_##name,
#define PRAM_K_CONTROL_OWN(name) {F_##name, CK_BASE + F_##name},
#define PRAM_K_REGION_OWN(name) {F_##name, RK_BASE + F_##name},
  static const auto k_control_selectors =
      CheckedTable<int>(control_selectors.data(), {PRAM_K_SAME_C(PRAM_K_OP)}, {PRAM_K_OWN_C(PRAM_K_CONTROL_OWN)},
                        C_BASE + F_FALLBACK, std::nullopt);
  static const auto k_region_selectors =
      CheckedTable<int>(region_selectors.data(), {PRAM_K_SAME_R(PRAM_K_OP)}, {PRAM_K_OWN_R(PRAM_K_REGION_OWN)},
                        R_BASE + F_FALLBACK, K_PLAIN);
  const int* selectors = control_selectors.data();
#define SET_TABLE()                                                                               \
  selectors = region ? (checked ? k_region_selectors : region_selectors).data()                  \
                     : (checked ? k_control_selectors : control_selectors).data()
  int selector = 0;
#endif
#undef PRAM_K_OP
#undef PRAM_K_CONTROL_OWN
#undef PRAM_K_REGION_OWN

#define HERE() static_cast<Word>(sl - slots)
#define WRITE_BACK_STACKS()                                                \
  do {                                                                     \
    for (int i_ = 0; i_ < count; ++i_) records[list[i_]].s = stack[i_] + shift; \
  } while (false)
// T, SeqTime and ParTime are kept by the loop as the budget taken since
// they were last brought up to date (counted - budget) and the counted
// assignments at the present width (assigned), and brought up to date
// whenever the machine is looked at from outside or the width changes.
#define FOLD_COUNTS()                                     \
  do {                                                    \
    m.t += counted - budget;                              \
    counted = budget;                                     \
    m.par_time += assigned;                               \
    m.seq_time += assigned * width;                       \
    assigned = 0;                                         \
  } while (false)
#define SYNC()                                    \
  do {                                            \
    FOLD_COUNTS();                                \
    if (!region) {                                \
      control.s = S;                              \
      control.b = B;                              \
    } else {                                      \
      WRITE_BACK_STACKS();                        \
    }                                             \
    if (pending.count != 0) HandOver(m.assignment_log, pending); \
    m.p = HERE();                                 \
  } while (false)
#define RELOAD() RELOAD_PLACES(LoadPlaces(records, list.data(), count, stack.data(), base.data()))
// The same with the places' figures made by the caller (places_of, with
// stack and base filled, after count and list are taken from the machine).
#define RELOAD_PLACES(places_of)                                        \
  do {                                                                  \
    FOLD_COUNTS();                                                      \
    region = !m.PatternEmpty();                                         \
    accounting = m.accounting;                                          \
    shift = 0;                                                          \
    if (region) {                                                       \
      count = m.ActiveCount();                                          \
      list = m.active_list;                                             \
      width = static_cast<Word>(count);                                 \
      const Places places_ = places_of;                                 \
      spread_lo = places_.spread_lo;                                    \
      spread_hi = places_.spread_hi;                                    \
      base_lo = places_.base_lo;                                        \
      base_hi = places_.base_hi;                                        \
      lanes.count = count;                                              \
      lanes.stride = places_.stride;                                    \
      /* (The list names the set but after NESTEDPATTERN's overflow.) */ \
      listed = places_.pattern == m.active_pattern;                     \
      lanes.stack_regular = run_rows != nullptr && places_.stack_regular && listed; \
      lanes.ascending = run_rows != nullptr && places_.ascending && listed; \
      lanes.regular = lanes.stack_regular && places_.regular;           \
      lanes.b_lo = base_lo;                                             \
      lanes.b_hi = base_hi;                                             \
      /* Places that only ascend: region programs alone (those with loops). */ \
      rows_mask = lanes.stack_regular ? (count >= rows_from ? ~0u : 1u) : lanes.ascending ? 1u : 0u; \
      if (checked) CheckSet(check, m, list, stack, count);              \
    } else {                                                            \
      S = control.s;                                                    \
      B = control.b;                                                    \
      width = 1;                                                        \
    }                                                                   \
    SET_TABLE();                                                        \
  } while (false)
#define RECORD(at_, processors_)                                             \
  do {                                                                       \
    pending.p[pending.count] = (at_);                                        \
    pending.active[pending.count] = static_cast<uint8_t>(processors_);       \
    if (++pending.count == PendingAssignments::kCapacity) HandOver(m.assignment_log, pending); \
  } while (false)
// Gives back the counts of this slot's step and the rest of its block.
#define UNDO()                                                         \
  do {                                                                 \
    budget += sl->steps;                                               \
    if (accounting) assigned -= sl->assigns;                           \
    NoteEntries(decoded, HERE(), -1);                                  \
    if (peaks) PEAKS_UNDO();                                           \
  } while (false)
// The peaks (CheckState): a block entered, a block left early at sl, and
// the state as the loop's steps have left it.
#define PEAKS_ENTER()                                                                      \
  do {                                                                                     \
    if (!peaks) break;                                                                     \
    check.peak_s_before = check.peak_s;                                                    \
    check.peak_d_before = check.peak_d;                                                    \
    check.stepped_before = check.stepped;                                                  \
    check.block_at = sl;                                                                   \
    const int64_t high_ = decoded.spans[HERE()].after_hi;                                   \
    const int64_t reach_ = check.stepped ? std::max<int64_t>(high_, 0) : high_;            \
    if (!region) {                                                                         \
      check.block_s = Signed(S);                                                           \
      if (reach_ > -BlockSpan::kNone) check.peak_s = std::max(check.peak_s, check.block_s + reach_); \
    } else {                                                                               \
      check.block_s = Signed(stack[0] + shift);                                            \
      /* The control processor's S stands while the block's steps run. */                 \
      if (reach_ > -BlockSpan::kNone) {                                                    \
        check.peak_d = std::max(check.peak_d, check.block_s + check.depth_off + reach_);   \
        check.peak_s = std::max<int64_t>(check.peak_s, Signed(control.s));                 \
      }                                                                                    \
    }                                                                                      \
    check.stepped = check.stepped || sl->steps > 0;                                        \
  } while (false)
#define PEAKS_UNDO()                                                                       \
  do {                                                                                     \
    if (check.block_at == nullptr) break;                                                  \
    check.peak_s = check.peak_s_before;                                                    \
    check.peak_d = check.peak_d_before;                                                    \
    check.stepped = check.stepped_before;                                                  \
    int64_t reach_ = HighestAfter(decoded, check.block_at, sl);                            \
    if (reach_ != INT64_MIN) check.stepped = true;                                         \
    if (check.stepped_before) reach_ = std::max<int64_t>(reach_, 0);                       \
    if (reach_ != INT64_MIN) {                                                             \
      if (!region) {                                                                       \
        check.peak_s = std::max(check.peak_s, check.block_s + reach_);                     \
      } else {                                                                             \
        check.peak_d = std::max(check.peak_d, check.block_s + check.depth_off + reach_);   \
        check.peak_s = std::max<int64_t>(check.peak_s, Signed(control.s));                 \
      }                                                                                    \
    }                                                                                      \
    check.block_at = nullptr;                                                              \
  } while (false)
#define PEAKS_HERE()                                                                       \
  do {                                                                                     \
    if (!peaks || !check.stepped) break;                                                   \
    if (!region) {                                                                         \
      check.peak_s = std::max<int64_t>(check.peak_s, Signed(S));                           \
      break;                                                                               \
    }                                                                                      \
    check.peak_s = std::max<int64_t>(check.peak_s, Signed(control.s));                     \
    for (int i_ = 0; i_ < count; ++i_) {                                                   \
      const Word s_ = stack[static_cast<std::size_t>(i_)] + shift;                         \
      check.peak_d = std::max<int64_t>(check.peak_d, Signed(s_ - records[list[i_]].stack_base)); \
    }                                                                                      \
  } while (false)
#define NEXT()              \
  do {                      \
    sl = sl->next_slot;     \
    DISPATCH();             \
  } while (false)
#define ENTER_NEXT()        \
  do {                      \
    sl = sl->next_slot;     \
    goto enter;             \
  } while (false)
// A transfer of control; backward ones look at Ctrl-C and the poll.
#define JUMP_TO(slot)                        \
  do {                                       \
    const Slot* const to_ = (slot);          \
    const bool back_ = to_ <= sl;            \
    sl = to_;                                \
    if (back_) goto backward;                \
    goto enter;                              \
  } while (false)
#define JUMP(address) JUMP_TO(slots + (address))
// A call's or a return's: its target heads no trace (a procedure's entry,
// the word after a call), so a backward one only polls.
#define CALL_TO(slot)                        \
  do {                                       \
    const Slot* const to_ = (slot);          \
    const bool back_ = to_ <= sl;            \
    sl = to_;                                \
    if (back_) goto backward_call;           \
    goto enter;                              \
  } while (false)
#define CONTROL_FITS(s, lo, hi, after) ControlFits(m, s, lo, hi, after)
#define POLL()                                                                           \
  do {                                                                                   \
    if (budget <= poll_mark) {                                                           \
      if (poll != nullptr) poll();                                                       \
      poll_mark = poll != nullptr && budget > kPollInterval ? budget - kPollInterval : 0; \
    }                                                                                    \
  } while (false)

  auto ControlFits = [](const Machine& mm, Word s, int64_t lo, int64_t hi, int64_t after) {
    const int64_t v = Signed(s);
    return v + lo >= 0 && v + hi < kWords && v + after >= mm.control_stack_low &&
           v + after <= mm.control_stack_high;
  };

  // Rows under checks: no watched word among a program's words (its
  // stack words for every S, its frame words for every B) and, where
  // reads are checked, no global read by more than one processor (the
  // proof keeps every other word of a processor apart from the others').
  // A resident loop besides runs only where neither peaks nor stacks are
  // followed, with no watched word among the control stack words it takes.
  auto rows_free = [&](int64_t touch_lo, int64_t touch_hi, int64_t frame_lo, int64_t frame_hi, bool globals) {
    if (check.terms.region_reads && globals && count > 1) return false;
    if (touch_lo <= touch_hi && !WatchFree(check.below, lanes.s_lo + touch_lo, lanes.s_hi + touch_hi)) return false;
    return frame_lo > frame_hi || WatchFree(check.below, lanes.b_lo + frame_lo, lanes.b_hi + frame_hi);
  };
  auto RowsUnderChecks = [&](const RowProgram& program) {
    return rows_free(program.touch_lo, program.touch_hi, program.frame_lo, program.frame_hi, !program.globals.empty());
  };
  auto LoopUnderChecks = [&](const RowLoop& loop) {
    if (peaks || check.terms.elemental_stacks) return false;
    const int64_t cs = Signed(control.s);
    return rows_free(loop.touch_lo, loop.touch_hi, loop.frame_lo, loop.frame_hi, !loop.globals.empty()) &&
           (loop.control_lo > loop.control_hi || WatchFree(check.below, cs + loop.control_lo, cs + loop.control_hi));
  };

  RELOAD();
  // Every step the loop runs leaves the control processor's S inside its
  // bounds, and the instructions that keep S rely on that: a run that
  // begins outside them begins with Step.
  if (Signed(control.s) < m.control_stack_low || Signed(control.s) > m.control_stack_high) {
    return FastEnd::Fallback;
  }

// A stop of the run patched in here, or a slot not decoded yet: it runs
// no step, and comes before any check.
#define AT_STOP() (sl->op == F_STOPADDRESS || sl->op == F_BREAKPOINT || sl->op == F_DECODE)
// A block entered: its steps and counted assignments taken at once.
#define TAKE_BLOCK()                                                 \
  do {                                                               \
    budget -= sl->steps;                                             \
    if (accounting) assigned += sl->assigns;                         \
    sl->entries += 1;                                                \
  } while (false)
enter:
  if (sl->steps > budget) goto leave;
  if (region) goto enter_region;
  if (control_loop && !(checked && check.terms.control_by_step)) {
    // The control processor's blocks in their own loop (fast/control_run.h).
    ControlRun run;
    run.machine = &m;
    run.slots = slots;
    run.memory = M;
    run.stack_low = m.control_stack_low;
    run.stack_high = m.control_stack_high;
    run.poll_mark = poll_mark;
    run.tracing = tracing;
    run.s = S;
    run.b = B;
    run.budget = budget;
    run.sl = sl;
    run.accounting = accounting;
    run.assigned = assigned;
    run.pending = &pending;
    run.log = &m.assignment_log;
    if (watching != nullptr) {
      run.watched = watching;
      run.watched_below = check.below;
      run.spans = decoded.spans.data();
    }
    RunControl(run);
    S = run.s;
    B = run.b;
    budget = run.budget;
    assigned = run.assigned;
    sl = run.sl;
    switch (run.end) {
      case ControlRun::End::Enter: break;
      case ControlRun::End::Dispatch: DISPATCH();
      case ControlRun::End::Backward: goto backward;
      case ControlRun::End::BackwardCall: goto backward_call;
      case ControlRun::End::Stopped: end = FastEnd::Stopped; goto leave;
    }
    if (sl->steps > budget) goto leave;
  }
  {
    const int64_t s = Signed(S);
    const int64_t b = Signed(B);
    if (static_cast<uint64_t>(s) - sl->control_s_from > sl->control_s_width ||
        static_cast<uint64_t>(b) - sl->b_from > sl->b_width) {
      goto single_step;
    }
  }
  if (checked) {
    // Under checks: the block's stack words hold no watched word, and the
    // control processor runs alone outside a region the checks follow.
    const BlockSpan& span = decoded.spans[HERE()];
    if (!AT_STOP() && (check.terms.control_by_step || !WatchFree(check.below, int64_t{Signed(S)} + span.touch_lo,
                                                                    int64_t{Signed(S)} + span.touch_hi))) {
      goto single_step;
    }
    TAKE_BLOCK();
    PEAKS_ENTER();
    DISPATCH();
  }
  TAKE_BLOCK();
  DISPATCH();

enter_region:
  {
    // All active S move together between changes of the set.
    const int64_t s = Signed(stack[0] + shift);
    if (s + spread_lo < sl->elemental_s_min || s + spread_hi > sl->elemental_s_max ||
        base_lo < sl->b_min || base_hi > sl->b_max) {
      goto single_step;
    }
    if (checked && !AT_STOP()) {
      // Under checks: no watched word among the block's stack words, every
      // S after its steps in its stack (elemental_stacks) and, for the
      // peaks, in the memory; the S it is entered with too (the block's
      // last instruction, outside its span, leaves every S as its steps
      // before left it).
      const BlockSpan& span = decoded.spans[HERE()];
      if (check.region_by_step ||
          !WatchFree(check.below, s + spread_lo + span.touch_lo, s + spread_hi + span.touch_hi)) {
        goto single_step;
      }
      const int64_t after_lo = std::min<int64_t>(span.after_lo, 0);
      const int64_t after_hi = std::max<int64_t>(span.after_hi, 0);
      if ((check.terms.elemental_stacks && (s + after_lo < check.stack_lo || s + after_hi > check.stack_hi)) ||
          (peaks && (s + spread_lo + after_lo < 0 || s + spread_hi + after_hi >= kWords))) {
        goto single_step;
      }
    }
  }
  TAKE_BLOCK();
  if (checked) PEAKS_ENTER();
  // The data steps from here in rows, where proven (once the block is
  // decoded: its entry has taken its steps).
  if ((sl->rows & rows_mask) != 0 && sl->op != F_DECODE) {
    if (sl->rows == 1) CompileRowsAt(m, decoded, HERE(), rows_settings.everywhere);
    if ((sl->rows & rows_mask) != 0) {
      const RowProgram& program = decoded.row_programs[sl->rows / 2 - 1];
      // A block's row program only for as many processors as it pays for.
      const bool in_block = program.in_block && count >= rows_from;
      for (int i = 0; i < count; ++i) lanes.s[i] = stack[static_cast<std::size_t>(i)] + shift;
      lanes.s_lo = Signed(lanes.s[0]) + spread_lo;
      lanes.s_hi = Signed(lanes.s[0]) + spread_hi;
      if (program.loop && (!checked || LoopUnderChecks(*program.loop))) {
        // The loop's turns with the rows resident (fast/rows.h).
        if (pending.count != 0) HandOver(m.assignment_log, pending);
        LoopRun run;
        run.budget = budget;
        run.assigned = assigned;
        run.poll_mark = poll_mark;
        run.accounting = accounting;
        run_loop(*program.loop, lanes, m, decoded.rows.data(), run);
        if (run.end != LoopRun::Declined) {
          budget = run.budget;
          assigned = run.assigned;
          shift += run.moved;
          sl = run.resume;
          if (run.end == LoopRun::Backward) goto backward;
          DISPATCH();
        }
      }
      // (Not where stacks are followed: the program does not test them.)
      if (program.region && !(checked && check.terms.elemental_stacks)) {
        // The region program (fast/rows.h): it counts into the machine itself.
        FOLD_COUNTS();
        RegionRun run;
        run.budget = budget;
        run.poll_mark = poll_mark;
        run.slots = slots;
        run.list = list.data();
        run.pending = &pending;
        RegionChecks region_checks;
        if (checked) {
          region_checks.observer = observer;
          region_checks.watched = check.watched;
          region_checks.watched_below = check.below;
          region_checks.writes = check.terms.region_writes;
          region_checks.reads = check.terms.region_reads;
          region_checks.peaks = peaks;
          region_checks.spans = decoded.spans.data();
          region_checks.peak_s = check.peak_s;
          region_checks.peak_d = check.peak_d;
          run.checks = &region_checks;
        }
        run_region(*program.region, lanes, m, decoded.rows.data(), run);
        if (run.end != RegionRun::Declined) {
          budget = run.budget;
          if (run.kept) {
            shift += run.moved;
            accounting = m.accounting;
          } else {
            RELOAD();
          }
          if (checked && peaks) {
            // The last block it entered is the one the loop goes on in.
            check.peak_s = region_checks.peak_s;
            check.peak_d = region_checks.peak_d;
            if (region_checks.block_at != nullptr) {
              check.block_at = region_checks.block_at;
              check.peak_s_before = region_checks.peak_s_before;
              check.peak_d_before = region_checks.peak_d_before;
              check.stepped_before = true;
              // (With nobody active the block has run no step yet: its
              // S is the control processor's.)
              check.block_s = !region ? int64_t{Signed(S)}
                                      : int64_t{Signed(stack[0] + shift)} - Signed(region_checks.exit_depth) +
                                            Signed(region_checks.block_depth);
            }
          }
          sl = run.resume;
          if (run.end == RegionRun::Enter) goto enter;
          if (run.end == RegionRun::Backward) goto backward;
          DISPATCH();
        }
      }
      if (in_block && RowsProven(program, lanes, M) && (!checked || RowsUnderChecks(program))) {
        run_rows(program, lanes, M, decoded.rows.data());
        if (accounting) {
          for (const uint32_t at : program.assigns) RECORD(at, count);
        }
        shift += program.s_moved;
        sl = slots + program.after;
        DISPATCH();
      }
    }
  }
#if PRAM_THREADED_DISPATCH
  DISPATCH();
  {
#else
dispatch:
  selector = selectors[sl->op];
select:
  switch (selector) {
    default:
      // With processors active a fused operation runs as its first instruction.
      if (region && sl->op != sl->plain_op) {
        selector = R_BASE + sl->plain_op;
        goto select;
      }
      goto R_FALLBACK;
#endif

    // A block entered for the first time: decoded, then entered again (its
    // entry counted nothing).
    HANDLER(C, DECODE)
    HANDLER(R, DECODE) {
      DecodeBlock(m, decoded, HERE());
      goto enter;
    }

    // Stops and Step.
    HANDLER(C, STOPADDRESS)
    HANDLER(R, STOPADDRESS) {
      UNDO();
      end = FastEnd::StopAddress;
      goto leave;
    }
    HANDLER(C, BREAKPOINT)
    HANDLER(R, BREAKPOINT) {
      UNDO();
      end = FastEnd::Breakpoint;
      goto leave;
    }
    HANDLER(C, FALLBACK)
    HANDLER(R, FALLBACK) {
      UNDO();
      goto single_step;
    }

    // The control processor alone. The block's entry test has placed every
    // stack and frame word of these in the memory.
#define TOP(k) M[S + (k)]
#define MOVE(n) S += static_cast<Word>(n)
#define FAIL() goto C_FALLBACK
// The plain handlers: the checks' variants (CK below) look first.
#define WATCHED(a) false
#define ASSIGNED(p) \
  if (accounting) RECORD(p, 1)
#define PRAM_CONTROL_STEP(name, statement) \
  HANDLER(C, name) {                       \
    statement                              \
    NEXT();                                \
  }
#define PRAM_CONTROL_BINARY(name, expression) PRAM_CONTROL_STEP(name, PRAM_CONTROL_BINARY_STEP(expression))
    PRAM_CONTROL_STEPS(PRAM_CONTROL_STEP)
    PRAM_CHAIN_STEPS(PRAM_CONTROL_STEP)
    PRAM_BINARY_OPS(PRAM_CONTROL_BINARY)

    // Instructions that end a block check their own stack words.
#define FITS(s, lo, hi, after) CONTROL_FITS(s, lo, hi, after)
#define PRAM_CONTROL_TRANSFER(name, statement) \
  HANDLER(C, name) {                           \
    statement                                  \
  }
    PRAM_CONTROL_TRANSFERS(PRAM_CONTROL_TRANSFER)
    // Joined with the block they lead to: its entry test covered them.
#define GO_ON(slot)  \
  do {               \
    sl = (slot);     \
    DISPATCH();      \
  } while (false)
#define CALL_ON(slot)                                                    \
  do {                                                                   \
    const Slot* const to_ = (slot);                                      \
    const bool back_ = to_ <= sl;                                        \
    sl = to_;                                                            \
    if (back_ && (budget <= poll_mark || InterruptRequested())) {        \
      UNDO();                                                            \
      goto backward_call;                                                \
    }                                                                    \
    DISPATCH();                                                          \
  } while (false)
    PRAM_JOINED_TRANSFERS(PRAM_CONTROL_TRANSFER)
#undef GO_ON
#undef CALL_ON

    HANDLER(C, GOTO)
    HANDLER(R, GOTO) {
      JUMP_TO(sl->jump_slot);
    }
    // Joined with the block ahead (its C form is a joined transfer's).
    HANDLER(R, GOTO_ON) {
      sl = sl->jump_slot;
      DISPATCH();
    }
    HANDLER(C, GOIFZERO)
    HANDLER(R, GOIFNOZERO) {
      JUMP_TO(sl->jump_slot);
    }
    HANDLER(C, GOIFNOZERO)
    HANDLER(R, GOIFZERO) {
      ENTER_NEXT();
    }
    HANDLER(C, ACTIVE)
    HANDLER(R, ACTIVE) {
      m.accounting = !m.accounting;
      accounting = m.accounting;
      ENTER_NEXT();
    }
    HANDLER(C, PUSHPATTERN) {
      if (!CONTROL_FITS(S, 1, 1, 1)) goto C_FALLBACK;
      M[++S] = m.active_pattern;
      ENTER_NEXT();
    }
    HANDLER(C, POPPATTERN) {
      if (!CONTROL_FITS(S, 0, 0, -1)) goto C_FALLBACK;
      m.active_pattern = M[S--];
      control.s = S;
      control.b = B;
      m.RebuildActiveList();
      RELOAD();
      ENTER_NEXT();
    }
    HANDLER(C, COPYTOPS) {
      // No processor is active: the new set is empty too.
      m.active_pattern = 0;
      m.RebuildActiveList();
      ENTER_NEXT();
    }
    HANDLER(C, COMPLEMENT) {
      if (!CONTROL_FITS(S, 0, 0, 0)) goto C_FALLBACK;
      m.active_pattern = M[S];
      if (m.active_pattern == 0) ENTER_NEXT();
      control.s = S;
      control.b = B;
      m.RebuildActiveList();
      RELOAD();
      ENTER_NEXT();
    }
    // No processor is active: NESTEDPATTERN hands out none and jumps.
    HANDLER(C, NESTEDPATTERN) {
      JUMP_TO(sl->jump_slot);
    }
    // No processor is active: OLDPATTERN is POPPATTERN; PUSHNAME reports.
    HANDLER(C, OLDPATTERN) {
      goto C_POPPATTERN;
    }
    HANDLER(C, PUSHNAME) {
      goto C_FALLBACK;
    }
    // The bounds popped from the control stack; processors 0 to their
    // width push their N and B and take their names and the control
    // processor's B. A range of more than 32 processors, and stack words
    // outside the memory, go to Step (which reports them).
    HANDLER(C, PATTERN)
    HANDLER(R, PATTERN) {
      if (region) {
        WRITE_BACK_STACKS();
      } else {
        control.s = S;
        control.b = B;
      }
      const Word cs = control.s;
      if (!CONTROL_FITS(cs, -1, 0, -2)) goto C_FALLBACK;
      const Word upper = M[cs];
      const Word lower = M[cs - 1];
      const int32_t last = Signed(upper - lower);
      if (last >= kElementalCount) goto C_FALLBACK;
      for (int i = 0; i <= last; ++i) {
        const int64_t s = Signed(records[i].s);
        if (s + 1 < 0 || s + 2 >= kWords) goto C_FALLBACK;
      }
      control.s = cs - 2;
      if (last < 0) {
        if (!region) S = control.s;
        if (m.ActiveCount() > Signed(m.max_processor)) m.max_processor = static_cast<Word>(m.ActiveCount());
        JUMP_TO(sl->jump_slot);
      }
      Places places = HandOut(records, M, last, lower, control.b, stack.data(), base.data());
      m.active_pattern = last == kElementalCount - 1 ? ~Word{0} : (Word{1} << (last + 1)) - 1;
      places.pattern = m.active_pattern;
      m.RebuildActiveList();
      if (m.ActiveCount() > Signed(m.max_processor)) m.max_processor = static_cast<Word>(m.ActiveCount());
      RELOAD_PLACES(places);
      ENTER_NEXT();
    }
    // Output: the instructions' own operations, on words shown in memory
    // and a stack that stays in its bounds, so that nothing is reported.
    // The machine's output may stop the run (a headless run's output
    // limit): the step is over and the run ends, as after Step.
#define WRITTEN()                         \
  do {                                    \
    if (m.run_mode == RunMode::Stop) {    \
      sl = sl->next_slot;                 \
      end = FastEnd::Stopped;             \
      goto leave;                         \
    }                                     \
    ENTER_NEXT();                         \
  } while (false)
    HANDLER(C, WRITEINT) {
      if (!CONTROL_FITS(S, 0, 0, -1)) goto C_FALLBACK;
      control.s = S;
      m.p = m.instruction_address = HERE();
      m.current_processor = kControl;
      ExecWRITEINT(m, &m.code[HERE() + 1]);
      S = control.s;
      WRITTEN();
    }
    HANDLER(C, WRITESTR) {
      const int64_t words = Signed(sl->a);
      const int64_t s = Signed(S);
      // S - w at 0 or above keeps the first word in memory too.
      if (words < 1 || words > 64 || s >= kWords || !CONTROL_FITS(S - sl->a, 0, 0, 0)) {
        goto C_FALLBACK;
      }
      control.s = S;
      m.p = m.instruction_address = HERE();
      m.current_processor = kControl;
      ExecWRITESTR(m, &m.code[HERE() + 1]);
      S = control.s;
      WRITTEN();
    }

    // Fused operations (see Fuse): every word their steps write, in order.
#define PRAM_FUSED_STEP(name, statement) \
  HANDLER(C, name) {                     \
    statement                            \
    sl = sl->fused_next;                 \
    DISPATCH();                          \
  }
    PRAM_FUSED_STEPS(PRAM_FUSED_STEP)
#define PRAM_FUSED_TEST(name, second)                        \
  HANDLER(C, name) {                                         \
    PRAM_FUSED_TEST_STEP(second)                             \
    JUMP_TO(t == sl->d ? sl->fused_jump : sl->fused_next);   \
  }
    PRAM_FUSED_TEST(TEST_C, sl->c)
    PRAM_FUSED_TEST(TEST_L, M[B + sl->c])
#if PRAM_THREADED_DISPATCH
    // With processors active a fused operation runs as its first instruction.
  R_PLAIN:
    goto* region_table[sl->plain_op];
#endif

    // Processors active: each executes the instruction in ascending order.
    // A processor whose operation the entry test cannot vouch for runs the
    // instruction's own operation, which writes its report; the walk goes
    // on, and the run ends after the step.
#define EACH_ACTIVE(body) EACH_ACTIVE_FROM(0, body)
#define EACH_ACTIVE_FROM(from, body)              \
  for (int i_ = (from); i_ < count; ++i_) {       \
    Word& s_ = stack[static_cast<std::size_t>(i_)]; \
    [[maybe_unused]] const Word b_ = base[static_cast<std::size_t>(i_)]; \
    body                                          \
  }
#define BY_STEP(assign)                                                                \
  do {                                                                                 \
    if (!failed) {                                                                     \
      failed = true;                                                                   \
      UNDO();                                                                          \
      if ((assign) && accounting) {                                                    \
        m.par_time += 1;                                                               \
        m.seq_time += width;                                                           \
      }                                                                                \
      m.instruction_address = HERE();                                                  \
      FOLD_COUNTS();                                                                   \
    }                                                                                  \
    const int k = list[static_cast<std::size_t>(i_)];                                  \
    WRITE_BACK_STACKS();                                                               \
    m.current_processor = k;                                                           \
    DataOperationOf(static_cast<Opcode>(m.code[HERE()]))(m, k, &m.code[HERE() + 1]);   \
    m.CheckAddressFault(k);                                                            \
    s_ = records[k].s;                                                                 \
  } while (false)
// Lock step: every place's S is stack[i_] + shift, read-only in body;
// the handler moves shift once afterwards.
#define LOCK_STEP(body)                                                  \
  PRAM_UNROLL                                                            \
  for (int i_ = 0; i_ < count; ++i_) {                                   \
    const Word s_ = stack[static_cast<std::size_t>(i_)] + shift;         \
    [[maybe_unused]] const Word b_ = base[static_cast<std::size_t>(i_)]; \
    body                                                                 \
  }
// Gives every place its own S again (shift 0) before a walk that may
// move one processor's S apart from the others'.
#define FLUSH_SHIFT()                                                      \
  do {                                                                     \
    for (int i_ = 0; i_ < count; ++i_) stack[static_cast<std::size_t>(i_)] += shift; \
    shift = 0;                                                             \
  } while (false)
// A lock-step walk stopped at place stop_ (which has not run): the places
// before it have moved by moved_, the rest not; each gets its own S again.
#define FLUSH_SPLIT(stop_, moved_)                                         \
  do {                                                                     \
    for (int i_ = 0; i_ < count; ++i_) {                                   \
      stack[static_cast<std::size_t>(i_)] += shift + (i_ < (stop_) ? (moved_) : Word{0}); \
    }                                                                      \
    shift = 0;                                                             \
  } while (false)
#define AFTER_WALK()                 \
  do {                               \
    if (failed) goto step_reported;  \
    NEXT();                          \
  } while (false)

    HANDLER(R, CONSTANT) {
      const Word v = sl->a;
      LOCK_STEP(M[s_ + 1] = v;)
      shift += 1;
      NEXT();
    }
    HANDLER(R, LOCALVAR) {
      const Word d = sl->a;
      LOCK_STEP(M[s_ + 1] = b_ + d;)
      shift += 1;
      NEXT();
    }
    HANDLER(R, LOCALVALUE) {
      const Word d = sl->a;
      LOCK_STEP(const Word v = M[b_ + d]; M[s_ + 1] = v;)
      shift += 1;
      NEXT();
    }
    HANDLER(R, GLOBALVAR) {
      const Word d = sl->a;
      LOCK_STEP(const Word v = M[b_] + d; M[s_ + 1] = v;)
      shift += 1;
      NEXT();
    }
    HANDLER(R, GLOBALVALUE) {
      const Word d = sl->a;
      int stop = 0;
      for (; stop < count; ++stop) {
        const Word s_ = stack[static_cast<std::size_t>(stop)] + shift;
        const Word a = M[base[static_cast<std::size_t>(stop)]] + d;
        if (a >= kWords) break;
        const Word v = M[a];
        M[s_ + 1] = v;
      }
      if (stop == count) {
        shift += 1;
        NEXT();
      }
      FLUSH_SPLIT(stop, Word{1});
      bool failed = false;
      EACH_ACTIVE_FROM(stop, const Word a = M[b_] + d; if (a < kWords) {
        const Word v = M[a];
        M[++s_] = v;
      } else BY_STEP(false);)
      AFTER_WALK();
    }
    // A static chain of more than one link: each link tested (a link out of
    // the memory: the processor's own operation, which reports).
    HANDLER(R, VARIABLE)
    HANDLER(R, VARPARAM) {
      bool failed = false;
      FLUSH_SHIFT();
      const bool value = sl->plain_op == F_VARPARAM;
      const Word levels = sl->b;
      const Word d = sl->a;
      EACH_ACTIVE(Word f = M[b_]; bool inside = true;
                  for (Word k = 1; k < levels && inside; ++k) {
                    inside = f < kWords;
                    if (inside) f = M[f];
                  }
                  Word v = f + d;
                  if (inside && value) {
                    inside = v < kWords;
                    if (inside) v = M[v];
                  }
                  if (inside) M[++s_] = v; else BY_STEP(false);)
      AFTER_WALK();
    }
    HANDLER(R, SIMPLEVALUE) {
      bool failed = false;
      FLUSH_SHIFT();
      EACH_ACTIVE(const Word a = M[s_]; if (a < kWords) M[s_] = M[a]; else BY_STEP(false);)
      AFTER_WALK();
    }
    HANDLER(R, SIMPLEASSIGN) {
      if (accounting) RECORD(HERE(), count);
      int stop = 0;
      for (; stop < count; ++stop) {
        const Word s_ = stack[static_cast<std::size_t>(stop)] + shift;
        const Word a = M[s_ - 1];
        if (a >= kWords) break;
        M[a] = M[s_];
      }
      if (stop == count) {
        shift -= 2;
        NEXT();
      }
      FLUSH_SPLIT(stop, Word{0} - 2);
      bool failed = false;
      EACH_ACTIVE_FROM(stop, const Word a = M[s_ - 1]; if (a < kWords) {
        M[a] = M[s_];
        s_ -= 2;
      } else BY_STEP(true);)
      AFTER_WALK();
    }
#define PRAM_REGION_BINARY(name, expression)      \
  HANDLER(R, name) {                              \
    LOCK_STEP(const Word s = s_ - 1;              \
              const Word x = M[s];                \
              const Word y = M[s + 1];            \
              M[s] = (expression);)               \
    shift -= 1;                                   \
    NEXT();                                       \
  }
    PRAM_BINARY_OPS(PRAM_REGION_BINARY)
    HANDLER(R, MINUS) {
      LOCK_STEP(M[s_] = Word{0} - M[s_];)
      NEXT();
    }
    HANDLER(R, FIELD) {
      const Word d = sl->a;
      LOCK_STEP(M[s_] += d;)
      NEXT();
    }
    HANDLER(R, NOT1) {
      LOCK_STEP(M[s_] = M[s_] == 0 ? 1 : 0;)
      NEXT();
    }
    HANDLER(R, FREE) {
      shift -= sl->a;
      NEXT();
    }
    HANDLER(R, DIVIDE) {
      bool failed = false;
      FLUSH_SHIFT();
      EACH_ACTIVE(const Word y = M[s_]; if (y != 0) {
        s_ -= 1;
        M[s_] = Quotient(M[s_], y);
      } else BY_STEP(false);)
      AFTER_WALK();
    }
    HANDLER(R, MODULO) {
      bool failed = false;
      FLUSH_SHIFT();
      EACH_ACTIVE(const Word y = M[s_]; if (y != 0) {
        s_ -= 1;
        M[s_] = Remainder(M[s_], y);
      } else BY_STEP(false);)
      AFTER_WALK();
    }
    HANDLER(R, INDEX) {
      bool failed = false;
      FLUSH_SHIFT();
      const Word lower = sl->a;
      const Word upper = sl->b;
      const Word length = sl->c;
      EACH_ACTIVE(const Word i = M[s_];
                  if (Signed(i) >= Signed(lower) && Signed(i) <= Signed(upper)) {
                    s_ -= 1;
                    M[s_] += (i - lower) * length;
                  } else BY_STEP(false);)
      AFTER_WALK();
    }
    HANDLER(R, DO)
    HANDLER(R, NOTDO) {
      const Word s = control.s;
      if (!CONTROL_FITS(s, 0, 0, -1)) goto R_FALLBACK;
      const Word v = M[s];
      control.s = s - 1;
      JUMP_TO((v == 0) == (sl->op == F_DO) ? sl->jump_slot : sl->next_slot);
    }
    HANDLER(R, PUSHPATTERN) {
      const Word s = control.s;
      if (!CONTROL_FITS(s, 1, 1, 1)) goto R_FALLBACK;
      M[s + 1] = m.active_pattern;
      control.s = s + 1;
      ENTER_NEXT();
    }
    HANDLER(R, POPPATTERN) {
      const Word s = control.s;
      if (!CONTROL_FITS(s, 0, 0, -1)) goto R_FALLBACK;
      control.s = s - 1;
      // The same set again (a loop's usual case): list and stacks stand.
      if (M[s] == m.active_pattern && listed) ENTER_NEXT();
      m.active_pattern = M[s];
      WRITE_BACK_STACKS();
      m.RebuildActiveList();
      RELOAD();
      ENTER_NEXT();
    }
    HANDLER(R, COPYTOPS) {
      Word pattern = 0;
      FLUSH_SHIFT();
      for (int i = 0; i < count; ++i) {
        if (stack[static_cast<std::size_t>(i)] >= kWords) goto R_FALLBACK;
      }
      for (int i = 0; i < count; ++i) {
        pattern |= M[stack[static_cast<std::size_t>(i)]] << list[static_cast<std::size_t>(i)];
        stack[static_cast<std::size_t>(i)] -= 1;
      }
      // Every top 1 (a loop's usual case): list and stacks stand, all one lower.
      if (pattern == m.active_pattern && listed) ENTER_NEXT();
      WRITE_BACK_STACKS();
      m.active_pattern = pattern;
      m.RebuildActiveList();
      RELOAD();
      ENTER_NEXT();
    }
    HANDLER(R, COMPLEMENT) {
      const Word cs = control.s;
      if (!CONTROL_FITS(cs, 0, 0, 0)) goto R_FALLBACK;
      const Word pattern = m.active_pattern ^ M[cs];
      if (pattern == m.active_pattern && listed) ENTER_NEXT();
      WRITE_BACK_STACKS();
      m.active_pattern = pattern;
      m.RebuildActiveList();
      RELOAD();
      ENTER_NEXT();
    }
    // The ranges on the active processors' stacks laid out on processors 0
    // on. Their bounds are all read first (the pops write nothing); more
    // than 32 processors, or a word outside the memory, go to Step, which
    // reports. Then every processor handed out pushes its former N and B on
    // its S as the pops left it.
    HANDLER(R, NESTEDPATTERN) {
      FLUSH_SHIFT();
      std::array<Word, kElementalCount> lowers{};
      std::array<int32_t, kElementalCount> widths{};
      int64_t next = 0;
      for (int i = 0; i < count; ++i) {
        const int64_t s = Signed(stack[static_cast<std::size_t>(i)]);
        if (s - 1 < 0 || s >= kWords) goto R_FALLBACK;
        const Word lower = M[s - 1];
        lowers[static_cast<std::size_t>(i)] = lower;
        widths[static_cast<std::size_t>(i)] = Signed(M[s] - lower);
        if (widths[static_cast<std::size_t>(i)] >= 0) next += int64_t{widths[static_cast<std::size_t>(i)]} + 1;
        if (next > kElementalCount) goto R_FALLBACK;
      }
      std::array<Word, kElementalCount> after{};
      for (int j = 0; j < kElementalCount; ++j) after[static_cast<std::size_t>(j)] = records[j].s;
      for (int i = 0; i < count; ++i) after[static_cast<std::size_t>(list[static_cast<std::size_t>(i)])] = stack[static_cast<std::size_t>(i)] - 2;
      for (int j = 0; j < next; ++j) {
        const int64_t s = Signed(after[static_cast<std::size_t>(j)]);
        if (s + 1 < 0 || s + 2 >= kWords) goto R_FALLBACK;
      }
      std::array<Word, kElementalCount> old_n{}, old_b{};
      for (int j = 0; j < next; ++j) {
        old_n[static_cast<std::size_t>(j)] = records[j].n;
        old_b[static_cast<std::size_t>(j)] = records[j].b;
      }
      for (int j = 0; j < kElementalCount; ++j) records[j].s = after[static_cast<std::size_t>(j)];
      int64_t at = 0;
      for (int i = 0; i < count; ++i) {
        const int32_t w = widths[static_cast<std::size_t>(i)];
        if (w < 0) continue;
        for (int64_t j = at; j <= at + w; ++j) {
          records[j].n = lowers[static_cast<std::size_t>(i)] + static_cast<Word>(j - at);
          records[j].b = base[static_cast<std::size_t>(i)];
        }
        at += int64_t{w} + 1;
      }
      m.active_pattern = next == kElementalCount ? ~Word{0} : (Word{1} << next) - 1;
      m.RebuildActiveList();
      for (int j = 0; j < next; ++j) {
        ProcessorRecord& r = records[j];
        M[r.s + 1] = old_n[static_cast<std::size_t>(j)];
        M[r.s + 2] = old_b[static_cast<std::size_t>(j)];
        r.s += 2;
      }
      if (m.ActiveCount() > Signed(m.max_processor)) m.max_processor = static_cast<Word>(m.ActiveCount());
      RELOAD();
      if (next == 0) JUMP_TO(sl->jump_slot);
      ENTER_NEXT();
    }
    // Every active processor takes back the N and B saved on its stack,
    // then the set saved on the control stack comes back.
    HANDLER(R, OLDPATTERN) {
      const Word cs = control.s;
      if (!CONTROL_FITS(cs, 0, 0, -1)) goto R_FALLBACK;
      if (!TakeBack(records, M, list.data(), count, stack.data(), shift)) goto R_FALLBACK;
      control.s = cs - 1;
      m.active_pattern = M[cs];
      m.RebuildActiveList();
      RELOAD();
      ENTER_NEXT();
    }
    // A processor whose N is the control processor's goes to Step, which
    // reports it (before anything is pushed).
    HANDLER(R, PUSHNAME) {
      for (int i = 0; i < count; ++i) {
        if (records[list[static_cast<std::size_t>(i)]].n == ~Word{0}) goto R_FALLBACK;
      }
      LOCK_STEP(M[s_ + 1] = records[list[static_cast<std::size_t>(i_)]].n;)
      shift += 1;
      NEXT();
    }
    // Frames of every active processor, made or dropped in their order.
    HANDLER(R, NEWBLOCK) {
      FLUSH_SHIFT();
      for (int i = 0; i < count; ++i) {
        const int64_t s = Signed(stack[static_cast<std::size_t>(i)]);
        if (s + 1 < 0 || s + 2 >= kWords) goto R_FALLBACK;
      }
      for (int i = 0; i < count; ++i) {
        ProcessorRecord& r = records[list[static_cast<std::size_t>(i)]];
        const Word s = stack[static_cast<std::size_t>(i)];
        const Word b = base[static_cast<std::size_t>(i)];
        M[s + 1] = b;
        M[s + 2] = b;
        r.b = s + 1;
        r.s = s + 3 + sl->a;
      }
      RELOAD();
      ENTER_NEXT();
    }
    HANDLER(R, ENDBLOCK) {
      for (int i = 0; i < count; ++i) {
        const int64_t b = Signed(base[static_cast<std::size_t>(i)]);
        if (b + 1 < 0 || b + 1 >= kWords) goto R_FALLBACK;
      }
      for (int i = 0; i < count; ++i) {
        ProcessorRecord& r = records[list[static_cast<std::size_t>(i)]];
        const Word b = base[static_cast<std::size_t>(i)];
        r.s = b - 1;
        r.b = M[b + 1];
      }
      RELOAD();
      ENTER_NEXT();
    }

    // The checks' variants (PRAM_K_OWN_C, PRAM_K_OWN_R). The control
    // processor's look at the words they are to write first; the regions'
    // run each processor in Step's order and, where one cannot go on or
    // the checks want the step, put back every word the step wrote and
    // give the step to Step.
#if PRAM_THREADED_DISPATCH
  RK_PLAIN:
    goto* k_region_table[sl->plain_op];
#else
    case K_PLAIN:
      selector = k_region_selectors[sl->plain_op];
      goto select;
#endif
#undef WATCHED
#define WATCHED(a) ((a) < kWords && check.watched[(a)] != 0)
#define WATCH_FREE(lo, hi) WatchFree(check.below, (lo), (hi))
#define ACCESSES(read0, read1, writes_, values_)                          \
  [&] {                                                                   \
    RegionAccesses a_;                                                    \
    a_.count = count;                                                     \
    a_.processors = list.data();                                          \
    a_.reads[0] = (read0);                                                \
    a_.reads[1] = (read1);                                                \
    a_.read_rows = (a_.reads[0] != nullptr ? 1 : 0) + (a_.reads[1] != nullptr ? 1 : 0); \
    a_.writes = (writes_);                                                \
    a_.values = (values_);                                                \
    return a_;                                                            \
  }()
    HANDLER(CK, SIMPLEASSIGN) {
      if (WATCHED(TOP(-1))) goto C_FALLBACK;
      goto C_SIMPLEASSIGN;
    }
#define PRAM_K_FRAME_ASSIGN(name)          \
  HANDLER(CK, name) {                      \
    if (WATCHED(B + sl->a)) goto C_FALLBACK; \
    goto C_##name;                         \
  }
    PRAM_K_FRAME_ASSIGN(SETCONST)
    PRAM_K_FRAME_ASSIGN(INCR_ADD)
    PRAM_K_FRAME_ASSIGN(INCR_SUB)
    PRAM_K_FRAME_ASSIGN(ADDVARS)
#undef PRAM_K_FRAME_ASSIGN
    // A global updated: its address through the static link.
#define PRAM_K_GLOBAL_ASSIGN(name)                                   \
  HANDLER(CK, name) {                                                \
    if (B < kWords && WATCHED(M[B] + sl->a)) goto C_FALLBACK;        \
    goto C_##name;                                                   \
  }
    PRAM_K_GLOBAL_ASSIGN(GLOBAL_ADD)
    PRAM_K_GLOBAL_ASSIGN(GLOBAL_SUB)
#undef PRAM_K_GLOBAL_ASSIGN
    // The words above S that a call's frame, a block's header or a saved
    // set take.
#define PRAM_K_PUSHES(name, words)                                              \
  HANDLER(CK, name) {                                                           \
    if (!WATCH_FREE(int64_t{Signed(S)} + 1, int64_t{Signed(S)} + (words))) goto C_FALLBACK; \
    goto C_##name;                                                              \
  }
    PRAM_K_PUSHES(PROCCALL, 3)
    PRAM_K_PUSHES(GLOBALCALL, 3)
    PRAM_K_PUSHES(NEWBLOCK, 2)
    PRAM_K_PUSHES(PUSHPATTERN, 1)
#undef PRAM_K_PUSHES
    // Processors that become active go through Step where stacks are followed.
    HANDLER(CK, POPPATTERN) {
      if (check.terms.elemental_stacks) goto C_FALLBACK;
      goto C_POPPATTERN;
    }
    HANDLER(CK, COMPLEMENT) {
      if (check.terms.elemental_stacks) goto C_FALLBACK;
      goto C_COMPLEMENT;
    }

    // Reads of words that another processor may read too (EREW).
    HANDLER(RK, LOCALVALUE) {
      if (check.terms.region_reads) {
        const Word d = sl->a;
        for (int i = 0; i < count; ++i) check.reads[static_cast<std::size_t>(i)] = base[static_cast<std::size_t>(i)] + d;
        if (!observer->AccessesClear(ACCESSES(check.reads.data(), nullptr, nullptr, nullptr))) goto R_FALLBACK;
      }
      goto R_LOCALVALUE;
    }
    HANDLER(RK, GLOBALVAR) {
      if (check.terms.region_reads &&
          !observer->AccessesClear(ACCESSES(base.data(), nullptr, nullptr, nullptr))) {
        goto R_FALLBACK;
      }
      goto R_GLOBALVAR;
    }
    HANDLER(RK, GLOBALVALUE) {
      const Word d = sl->a;
      int i = 0;
      for (; i < count; ++i) {
        const std::size_t at = static_cast<std::size_t>(i);
        const Word s = stack[at] + shift;
        const Word a = M[base[at]] + d;
        if (a >= kWords) break;
        check.addresses[at] = a;
        check.olds[at] = M[s + 1];
        M[s + 1] = M[a];
      }
      if (i == count && (!check.terms.region_reads ||
                         observer->AccessesClear(ACCESSES(base.data(), check.addresses.data(), nullptr, nullptr)))) {
        shift += 1;
        NEXT();
      }
      while (i-- > 0) M[stack[static_cast<std::size_t>(i)] + shift + 1] = check.olds[static_cast<std::size_t>(i)];
      goto R_FALLBACK;
    }
    HANDLER(RK, SIMPLEVALUE) {
      int i = 0;
      for (; i < count; ++i) {
        const std::size_t at = static_cast<std::size_t>(i);
        const Word s = stack[at] + shift;
        const Word a = M[s];
        if (a >= kWords) break;
        check.reads[at] = s;
        check.addresses[at] = a;
        M[s] = M[a];
      }
      if (i == count && (!check.terms.region_reads ||
                         observer->AccessesClear(ACCESSES(check.reads.data(), check.addresses.data(), nullptr, nullptr)))) {
        NEXT();
      }
      // Each top held its address.
      while (i-- > 0) M[stack[static_cast<std::size_t>(i)] + shift] = check.addresses[static_cast<std::size_t>(i)];
      goto R_FALLBACK;
    }
    HANDLER(RK, SIMPLEASSIGN) {
      int i = 0;
      for (; i < count; ++i) {
        const std::size_t at = static_cast<std::size_t>(i);
        const Word s = stack[at] + shift;
        const Word a = M[s - 1];
        if (a >= kWords || check.watched[a] != 0) break;
        const Word v = M[s];
        check.addresses[at] = a;
        check.values[at] = v;
        check.olds[at] = M[a];
        M[a] = v;
      }
      if (i == count && (!check.terms.region_writes ||
                         observer->AccessesClear(ACCESSES(nullptr, nullptr, check.addresses.data(), check.values.data())))) {
        if (accounting) RECORD(HERE(), count);
        shift -= 2;
        NEXT();
      }
      while (i-- > 0) M[check.addresses[static_cast<std::size_t>(i)]] = check.olds[static_cast<std::size_t>(i)];
      goto R_FALLBACK;
    }
    // Steps that may fail on a later processor than the first.
#define PRAM_K_TOP_STEP(name, test, combine)                                             \
  HANDLER(RK, name) {                                                                    \
    int i = 0;                                                                           \
    for (; i < count; ++i) {                                                             \
      const Word s = stack[static_cast<std::size_t>(i)] + shift;                         \
      const Word y = M[s];                                                               \
      if (!(test)) break;                                                                \
      const Word x = M[s - 1];                                                           \
      check.olds[static_cast<std::size_t>(i)] = x;                                       \
      M[s - 1] = (combine);                                                              \
    }                                                                                    \
    if (i == count) {                                                                    \
      shift -= 1;                                                                        \
      NEXT();                                                                            \
    }                                                                                    \
    while (i-- > 0) M[stack[static_cast<std::size_t>(i)] + shift - 1] = check.olds[static_cast<std::size_t>(i)]; \
    goto R_FALLBACK;                                                                     \
  }
    PRAM_K_TOP_STEP(DIVIDE, y != 0, Quotient(x, y))
    PRAM_K_TOP_STEP(MODULO, y != 0, Remainder(x, y))
    PRAM_K_TOP_STEP(INDEX, Signed(y) >= Signed(sl->a) && Signed(y) <= Signed(sl->b), x + (y - sl->a) * sl->c)
#undef PRAM_K_TOP_STEP
    HANDLER(RK, PUSHPATTERN) {
      const int64_t cs = Signed(control.s);
      if (!WATCH_FREE(cs + 1, cs + 1)) goto R_FALLBACK;
      goto R_PUSHPATTERN;
    }
    // Where stacks are followed: the same set again, and a COPYTOPS that
    // leaves every S in its stack, run here; a set that gains processors
    // goes through Step.
    HANDLER(RK, POPPATTERN) {
      if (check.terms.elemental_stacks) {
        const Word cs = control.s;
        if (!CONTROL_FITS(cs, 0, 0, -1) || M[cs] != m.active_pattern) goto R_FALLBACK;
      }
      goto R_POPPATTERN;
    }
    HANDLER(RK, COPYTOPS) {
      if (check.terms.elemental_stacks) {
        // A top's other bits make other processors active (k shifted by
        // place q): their S did not move but the checks look at them now.
        const int64_t size = m.elemental_stack_size;
        Word pattern = 0;
        for (int i = 0; i < count; ++i) {
          const Word top = stack[static_cast<std::size_t>(i)] + shift;
          if (top >= kWords) goto R_FALLBACK;
          pattern |= M[top] << list[static_cast<std::size_t>(i)];
          const int64_t s = int64_t{Signed(top)} - 1;
          const int64_t low = Signed(records[list[static_cast<std::size_t>(i)]].stack_base);
          if (s < low || s > low + size - 1) goto R_FALLBACK;
        }
        if ((pattern & ~m.active_pattern) != 0) goto R_FALLBACK;
      }
      goto R_COPYTOPS;
    }
    HANDLER(RK, COMPLEMENT) {
      if (check.terms.elemental_stacks) goto R_FALLBACK;
      goto R_COMPLEMENT;
    }
    // PATTERN, where regions are not followed: the words it pushes for
    // processors 0 to its width hold no watched word and, where a model
    // looks, no two of them are one word (their S rise by two or more).
    HANDLER(CK, PATTERN)
    HANDLER(RK, PATTERN) {
      if (check.terms.regions_by_step) goto C_FALLBACK;
      if (region) WRITE_BACK_STACKS();
      const Word cs = region ? control.s : S;
      if (CONTROL_FITS(cs, -1, 0, -2)) {
        const int32_t last = std::min<int32_t>(Signed(M[cs] - M[cs - 1]), kElementalCount - 1);
        const bool apart = check.terms.region_writes || check.terms.region_reads;
        for (int i = 0; i <= last; ++i) {
          const int64_t s = Signed(records[i].s);
          if (!WATCH_FREE(s + 1, s + 2) || (apart && i > 0 && s - Signed(records[i - 1].s) < 2)) goto C_FALLBACK;
        }
      }
      goto C_PATTERN;
    }
    // OLDPATTERN, where regions are not followed (with nobody active it is
    // POPPATTERN, which may make processors active).
    HANDLER(RK, OLDPATTERN) {
      if (check.terms.regions_by_step) goto R_FALLBACK;
      goto R_OLDPATTERN;
    }
    HANDLER(CK, OLDPATTERN) {
      if (check.terms.regions_by_step || check.terms.elemental_stacks) goto C_FALLBACK;
      goto C_OLDPATTERN;
    }
    // A block's frame on every active stack: its two words hold no watched
    // word; where stacks are followed, to Step. Its end reads each frame's
    // link, which two processors may share (EREW).
    HANDLER(RK, NEWBLOCK) {
      if (check.terms.elemental_stacks) goto R_FALLBACK;
      const int64_t s = Signed(stack[0] + shift);
      if (!WATCH_FREE(s + spread_lo + 1, s + spread_hi + 2)) goto R_FALLBACK;
      goto R_NEWBLOCK;
    }
    HANDLER(RK, ENDBLOCK) {
      if (check.terms.elemental_stacks) goto R_FALLBACK;
      if (check.terms.region_reads) {
        for (int i = 0; i < count; ++i) check.reads[static_cast<std::size_t>(i)] = base[static_cast<std::size_t>(i)] + 1;
        if (!observer->AccessesClear(ACCESSES(check.reads.data(), nullptr, nullptr, nullptr))) goto R_FALLBACK;
      }
      goto R_ENDBLOCK;
    }
#undef WATCHED
#undef WATCH_FREE
#undef ACCESSES
  }

backward_call:
  POLL();
  if (InterruptRequested()) goto leave;
  goto enter;

backward:
  POLL();
  if (InterruptRequested()) goto leave;
  if (tracing && !region && !(checked && (peaks || check.terms.control_by_step))) {
    if (sl->trace != 0) {
      if (sl->trace != Slot::kUntraceable && !decoded.traces[sl->trace - 1].blocked) goto trace_enter;
    } else if (++sl->heat >= hot && BuildTrace(m, decoded, HERE())) {
      goto trace_enter;
    }
  }
  goto enter;

// A trace entered at its head (fast/traces.h): RunTurns runs its turns;
// here the whole turns are counted (their steps taken from the budget
// already), and a turn left mid-way gives back the steps that did not
// run. A turn refused runs block by block from the head.
trace_enter:
  tr = &decoded.traces[sl->trace - 1];
trace_again : {
  TraceRun run;
  run.s = S;
  run.b = B;
  run.budget = budget;
  if (watching != nullptr) {
    run.watched = watching;
    run.watched_below = check.below;
  }
  RunTurns(*tr, M, poll_mark, run);
  S = run.s;
  budget = run.budget;
  tr->entries += run.turns;
  if (accounting && run.turns != 0) {
    assigned += run.turns * tr->assigns;
    if (pending.count != 0) HandOver(m.assignment_log, pending);
    m.assignment_log.RecordRepeat(tr->assignment_ps.data(), tr->assigns, 1, run.turns);
  }
  using End = TraceRun::End;
  if (run.end == End::Side || run.end == End::Failed) {
    // The turn left after `done` of its steps.
    const uint32_t done = run.end == End::Side ? tr->steps_through[run.at] : tr->steps_before[run.at];
    const uint32_t done_assigns = tr->assigns_before[run.at];
    tr->entries += 1;
    budget += tr->steps - done;
    if (done < tr->steps) tr->left_after[done] += 1;
    if (accounting) {
      assigned += done_assigns;
      for (uint32_t k = 0; k < done_assigns; ++k) RECORD(tr->assignment_ps[k], 1);
    }
    sl = slots + tr->origins[run.at];
    if (run.end == End::Failed) goto single_step;
    JUMP_TO(tr->slots[run.at].fused_jump);
  }
  sl = slots + tr->head;
  if (run.end == End::Refused) goto enter;
  if (run.end == End::Poll) POLL();
  if (InterruptRequested()) goto leave;
  goto trace_again;
}

// One step through Step, with every check of its own; nothing of it has
// been counted.
single_step:
  SYNC();
  // The blocks entered so far join the steps per opcode when the run ends
  // and before a PROGRAM starts the record afresh (nothing else looks at
  // them during a run).
  if (sl->code_op == static_cast<uint8_t>(Opcode::PROGRAM)) {
    CountEnteredSteps(m, decoded);
  }
  if (checked) {
    // With the checks around it; they may stop the run, and their terms
    // may change with the step.
    PEAKS_HERE();
    tell_checks();
    observer->BeforeStep(m);
    Step(m);
    budget -= 1;
    counted = budget;
    check.budget_told = budget;
    check.stepped = true;
    if (observer->AfterStep(m)) {
      end = FastEnd::Observer;
      goto out;
    }
    if (m.run_mode != RunMode::Stop) {
      FastTerms again;
      if (!observer->FastTermsFor(m, again)) goto out;
      check.terms = again;
      check.watched = again.watched != nullptr ? again.watched : kNoneWatched;
      check.below = again.watched != nullptr ? again.watched_below : kNoneBelow;
      peaks = again.stack_peaks;
    }
  } else {
    Step(m);
    budget -= 1;
    counted = budget;
  }
  if (m.run_mode == RunMode::Stop) {
    end = FastEnd::Stopped;
    goto out;
  }
  if (decoded.control_stack_low != m.control_stack_low ||
      decoded.control_stack_high != m.control_stack_high) {
    // PROGRAM laid the stacks out anew; the stop slots keep their ranges.
    SetAllEntryRanges(m, decoded);
    patches.Reapply();
  }
  RELOAD();
  sl = slots + m.p;
  goto backward;

// A processor's operation reported a failure during the walk: the step is
// over, counted as Step counts it, and the run ends.
step_reported:
  budget -= 1;
  if (sl->code_op < RunStatistics::kOpcodes) ++m.run_statistics.executed[sl->code_op];
  sl = sl->next_slot;
  end = m.run_mode == RunMode::Stop ? FastEnd::Stopped : FastEnd::Fallback;
  goto leave;

leave:
  PEAKS_HERE();
  SYNC();
out:
  CountEnteredSteps(m, decoded);
  budget_left = budget;
  if (checked) tell_checks();
  return end;

#undef PRAM_CONTROL_LABEL
#undef PRAM_REGION_LABEL_1
#undef PRAM_REGION_LABEL_0
#undef PRAM_REGION_LABEL_2
#undef PRAM_REGION_LABEL
#undef SET_TABLE
#undef DISPATCH
#undef HANDLER
#undef HERE
#undef SYNC
#undef TAKE_BLOCK
#undef FOLD_COUNTS
#undef RELOAD
#undef RECORD
#undef WRITE_BACK_STACKS
#undef UNDO
#undef NEXT
#undef ENTER_NEXT
#undef WRITTEN
#undef JUMP
#undef CONTROL_FITS
#undef FITS
#undef PRAM_CONTROL_TRANSFER
#undef EACH_ACTIVE
#undef EACH_ACTIVE_FROM
#undef PRAM_UNROLL
#undef LOCK_STEP
#undef FLUSH_SHIFT
#undef FLUSH_SPLIT
#undef BY_STEP
#undef AFTER_WALK
#undef PRAM_CONTROL_BINARY
#undef PRAM_REGION_BINARY
#undef PRAM_FUSED_TEST
#undef PRAM_FUSED_STEP
#undef PRAM_CONTROL_STEP
#undef TOP
#undef MOVE
#undef FAIL
#undef ASSIGNED
#undef POLL
#undef JUMP_TO
#undef CALL_TO
}

}  // namespace pram
