// The runners of row programs and resident loops in every SIMD form, and
// the choice of the form (see rows.h).
#include <algorithm>
#include <cstdlib>
#include <string>

#include "machine/fast/row_ops.h"
#include "machine/fast/rows.h"
#include "machine/fast_run.h"
#include "platform/interrupt.h"

namespace pram::fast {

namespace {

// Carries out compiled row operations for the active processors and picks which build of the
// runner does it. A row runner walks the program's operations once, moving words between memory
// and rows for the active places and computing on whole vectors in between. A loop runner first
// proves that its words lie apart, gathers them into home rows and jumps from operation to
// operation until an exit. Only there does it write back the homes, the control processor's S, the
// budget and the counts, so the home words in memory are stale during the turns. Both are reached
// through function pointers chosen by form.
constexpr int64_t kTop = kMemoryWords - 1;

// One runner's body: the gathers and stores for the active places only.
#define PRAM_ROW_RUNNER(name, attributes, computations, vector, signed_vector)                    \
  template <std::size_t kVectors>                                                                 \
  attributes void name##Over(const RowProgram& program, const RowLanes& lanes, Word* memory,      \
                             Row* rows) {                                                         \
    PRAM_ROWS_SPAN(vector, signed_vector)                                                         \
    const int n = lanes.count;                                                                    \
    const Word* const s = lanes.s;                                                                \
    const Word* const b = lanes.b;                                                                \
    Word* const m = memory;                                                                       \
    for (const RowOp& op : program.ops) {                                                         \
      Word* const d = rows[op.dst].data();                                                        \
      const Word* const x = rows[op.a].data();                                                    \
      const Word* const y = rows[op.b].data();                                                    \
      const Word v = op.imm;                                                                      \
      switch (op.kind) {                                                                          \
        case RowKind::GatherFrame: for (int i = 0; i < n; ++i) d[i] = m[b[i] + v]; break;         \
        case RowKind::GatherStack: for (int i = 0; i < n; ++i) d[i] = m[s[i] + v]; break;         \
        case RowKind::GatherAt: for (int i = 0; i < n; ++i) d[i] = m[x[i] + v]; break;            \
        case RowKind::StoreStack: for (int i = 0; i < n; ++i) m[s[i] + v] = x[i]; break;          \
        case RowKind::StoreFrame: for (int i = 0; i < n; ++i) m[b[i] + v] = x[i]; break;          \
        computations(PRAM_ROW_CASE, PRAM_ROW_BREAK)                                               \
        default: break;                                                                           \
      }                                                                                           \
    }                                                                                             \
  }                                                                                               \
  attributes void name(const RowProgram& program, const RowLanes& lanes, Word* memory, Row* rows) { \
    PRAM_ROWS_BY_VECTORS(name##Over, vector, (program, lanes, memory, rows))                      \
  }

// Expands to a bare label with no handler of its own. The dispatch names a label for each row
// kind, by address in the threaded form and by goto in the switch form, so each kind needs one in
// the function even if no loop holds it; a kind left without one does not compile. The labels made
// here fall through to the shared PRAM_LOOP_NEXT, which would simply step past such an operation.
#define PRAM_LOOP_NEVER(kind) L_##kind:
// A resident loop's runner (RowLoop): the homes gathered, turns while the
// budget, the poll and Ctrl-C let them and the set stays, the homes written
// back. A global is read once for all where every static link is the same.
#define PRAM_LOOP_RUNNER(name, attributes, computations, vector, signed_vector)                   \
  template <std::size_t kVectors>                                                                 \
  attributes void name##Over(const RowLoop& loop, const RowLanes& lanes, Machine& machine,        \
                             Row* rows, LoopRun& run) {                                           \
    PRAM_ROWS_SPAN(vector, signed_vector)                                                         \
    PRAM_LOOP_TABLE                                                                               \
    const int n = lanes.count;                                                                    \
    const Word* const s = lanes.s;                                                                \
    const Word* const b = lanes.b;                                                                \
    Word* const m = machine.data.data();                                                          \
    ProcessorRecord& control = machine.Proc(kControl);                                            \
    if (run.budget + loop.head->steps < loop.turn_steps || !LoopProven(loop, lanes, m, control.s)) { \
      return;                                                                                     \
    }                                                                                             \
    for (const RowLoop::Home& h : loop.homes) {                                                   \
      Word* const to = rows[h.row].data();                                                        \
      const Word at = h.offset;                                                                   \
      if (h.frame) {                                                                              \
        for (int i = 0; i < n; ++i) to[i] = m[b[i] + at];                                         \
      } else {                                                                                    \
        for (int i = 0; i < n; ++i) to[i] = m[s[i] + at];                                         \
      }                                                                                           \
    }                                                                                             \
    Word live[kSpan];                                                                             \
    for (int i = 0; i < kSpan; ++i) live[i] = i < n ? ~Word{0} : 0;                               \
    bool uniform = true;                                                                          \
    for (int i = 1; i < n; ++i) uniform = uniform && m[b[i]] == m[b[0]];                          \
    const Word pattern = machine.active_pattern;                                                  \
    /* The control processor's S while the loop runs, and the words PUSHPATTERN */               \
    /* may write (in the memory, S after it inside its bounds), POPPATTERN read. */              \
    int64_t control_s = Signed(control.s);                                                        \
    const int64_t push_lo = std::max<int64_t>(0, machine.control_stack_low);                      \
    const int64_t push_hi = std::min<int64_t>(kTop, machine.control_stack_high);                  \
    const int64_t pop_lo = std::max<int64_t>(0, int64_t{machine.control_stack_low} + 1);          \
    const int64_t pop_hi = std::min<int64_t>(kTop, int64_t{machine.control_stack_high} + 1);      \
    /* Each turn takes all its blocks' steps and assignments at its start (the */                \
    /* head's block of the first the fast loop took); the way out gives back */                 \
    /* those of the blocks its turn did not enter. */                                             \
    uint64_t budget = run.budget - (loop.turn_steps - loop.head->steps);                          \
    uint64_t assigned = run.assigned + (run.accounting ? loop.turn_assigns - loop.head->assigns : 0); \
    int64_t turns = 0;                                                                            \
    /* A next turn needs the budget for it, above the poll's mark. */                            \
    const uint64_t turn_steps = loop.turn_steps;                                                  \
    const uint64_t budget_floor = std::max(turn_steps, run.poll_mark + 1);                        \
    const uint64_t turn_assigned = run.accounting ? loop.turn_assigns : 0;                        \
    const BoundRowOp* const ops = loop.Bound(rows);                                               \
    const LoopExit* out = nullptr;                                                                \
    const BoundRowOp* op = ops;                                                                   \
    Word* d = nullptr;                                                                            \
    const Word* x = nullptr;                                                                      \
    const Word* y = nullptr;                                                                      \
    Word v = 0;                                                                                   \
    PRAM_LOOP_JUMP();                                                                             \
    PRAM_LOOP_SWITCH                                                                              \
    computations(PRAM_LOOP_HANDLER, PRAM_LOOP_END)                                                \
    PRAM_LOOP_HANDLER(GatherAt)                                                                   \
    if (uniform) {                                                                                \
      const Word g = m[x[0] + v];                                                                 \
      for (int i = 0; i < kSpan; ++i) d[i] = g;                                                   \
    } else {                                                                                      \
      for (int i = 0; i < n; ++i) d[i] = m[x[i] + v];                                             \
    }                                                                                             \
    PRAM_LOOP_NEXT();                                                                             \
    PRAM_LOOP_HANDLER(PushPattern) {                                                              \
      const int64_t c = control_s + 1;                                                            \
      if (c < push_lo || c > push_hi) PRAM_LOOP_OUT(&loop.exits[v]);                              \
      m[c] = pattern;                                                                             \
      control_s = c;                                                                              \
      PRAM_LOOP_NEXT();                                                                           \
    }                                                                                             \
    PRAM_LOOP_HANDLER(PopPattern) {                                                               \
      const int64_t c = control_s;                                                                \
      if (c < pop_lo || c > pop_hi || m[c] != pattern) PRAM_LOOP_OUT(&loop.exits[v]);             \
      control_s = c - 1;                                                                          \
      PRAM_LOOP_NEXT();                                                                           \
    }                                                                                             \
    PRAM_LOOP_HANDLER(CopyTops) {                                                                 \
      /* Whether an active place's word is not 1, over whole vectors. */                        \
      Vector other = Vector{};                                                                    \
      for (std::size_t j = 0; j < kVectors; ++j) {                                                \
        other |= (reinterpret_cast<const Vector*>(x)[j] ^ 1) & reinterpret_cast<const Vector*>(live)[j]; \
      }                                                                                           \
      const Pairs pairs = (Pairs)other;                                                           \
      uint64_t any = 0;                                                                           \
      for (std::size_t k = 0; k < sizeof(Pairs) / sizeof(uint64_t); ++k) any |= pairs[k];         \
      if (any != 0) PRAM_LOOP_OUT(&loop.exits[v]);                                                \
      PRAM_LOOP_NEXT();                                                                           \
    }                                                                                             \
    PRAM_LOOP_HANDLER(Back)                                                                       \
    if (budget < budget_floor || InterruptRequested()) PRAM_LOOP_OUT(&loop.at_head);              \
    budget -= turn_steps;                                                                         \
    assigned += turn_assigned;                                                                    \
    turns += 1;                                                                                   \
    op = ops;                                                                                     \
    PRAM_LOOP_JUMP();                                                                             \
    /* Never in a loop's turn. */                                                                 \
    L_GatherFrame:                                                                                \
    L_GatherStack:                                                                                \
    L_StoreStack:                                                                                 \
    L_StoreFrame:                                                                                 \
    PRAM_REGION_ROW_KINDS(PRAM_LOOP_NEVER)                                                        \
    PRAM_LOOP_NEXT();                                                                             \
  leave:                                                                                          \
    control.s = static_cast<Word>(control_s);                                                     \
    budget += out->steps_after;                                                                   \
    if (run.accounting) assigned -= out->assigns_after;                                           \
    loop.head->entries += turns;                                                                  \
    for (std::size_t j = 0; j < loop.blocks.size(); ++j) {                                        \
      loop.blocks[j]->entries += turns + (j < out->entered ? 1 : 0);                              \
    }                                                                                             \
    if (run.accounting) {                                                                         \
      /* The whole turns' counted assignments, then those of the turn left. */                    \
      const uint64_t whole = static_cast<uint64_t>(turns) + (out == &loop.at_head ? 1 : 0);       \
      const auto active = static_cast<uint8_t>(n);                                                \
      machine.assignment_log.RecordRepeat(loop.records.data(), loop.records.size(), active, whole); \
      machine.assignment_log.RecordRepeat(loop.records.data(), out->recorded, active, 1);         \
    }                                                                                             \
    for (const RowLoop::Home& h : loop.homes) {                                                   \
      const Word* const from = rows[h.row].data();                                                \
      const Word at = h.offset;                                                                   \
      if (h.frame) {                                                                              \
        for (int i = 0; i < n; ++i) m[b[i] + at] = from[i];                                       \
      } else {                                                                                    \
        for (int i = 0; i < n; ++i) m[s[i] + at] = from[i];                                       \
      }                                                                                           \
    }                                                                                             \
    run.budget = budget;                                                                          \
    run.assigned = assigned;                                                                      \
    run.end = out == &loop.at_head ? LoopRun::Backward : LoopRun::Dispatch;                       \
    run.moved = out->moved;                                                                       \
    run.resume = out->slot;                                                                       \
  }                                                                                               \
  attributes void name(const RowLoop& loop, const RowLanes& lanes, Machine& machine, Row* rows,   \
                       LoopRun& run) {                                                            \
    PRAM_ROWS_BY_VECTORS(name##Over, vector, (loop, lanes, machine, rows, run))                   \
  }

// The baseline: SSE2 on x86-64, SIMD128 in the browser build (which is
// compiled with it), whatever the target's compiler vectorizes to otherwise.
PRAM_ROW_RUNNER(RunBaseline, , PRAM_ROW_VECTOR_COMPUTATIONS, Vector4, SignedVector4)
PRAM_ROW_RUNNER(RunScalar, PRAM_ROWS_SCALAR, PRAM_ROW_COMPUTATIONS, Vector4, SignedVector4)
PRAM_LOOP_RUNNER(LoopBaseline, , PRAM_ROW_VECTOR_COMPUTATIONS, Vector4, SignedVector4)
PRAM_LOOP_RUNNER(LoopScalar, PRAM_ROWS_SCALAR, PRAM_ROW_COMPUTATIONS, Vector4, SignedVector4)
#if PRAM_ROWS_X86
PRAM_ROW_RUNNER(RunAvx2, __attribute__((target("avx2"))), PRAM_ROW_VECTOR_COMPUTATIONS, Vector8, SignedVector8)
PRAM_LOOP_RUNNER(LoopAvx2, __attribute__((target("avx2"))), PRAM_ROW_VECTOR_COMPUTATIONS, Vector8,
                 SignedVector8)
#endif
#undef PRAM_ROW_RUNNER
#undef PRAM_ROWS_BY_VECTORS
#undef PRAM_ROWS_SPAN
#undef PRAM_LOOP_RUNNER
#undef PRAM_LOOP_NEVER
#undef PRAM_ROW_COMPUTATIONS
#undef PRAM_ROW_VECTOR_COMPUTATIONS
#undef PRAM_ROW_VECTORS
#undef PRAM_ROWS_UNROLL
#undef PRAM_ROW_TRUTH
#undef PRAM_ROW_SIGNED
#undef PRAM_ROW_CASE
#undef PRAM_ROW_BREAK
#undef PRAM_LOOP_LABEL
#undef PRAM_LOOP_CASE_GOTO
#undef PRAM_LOOP_TABLE
#undef PRAM_LOOP_JUMP
#undef PRAM_LOOP_SWITCH
#undef PRAM_LOOP_NEXT
#undef PRAM_LOOP_HANDLER
#undef PRAM_LOOP_END
#undef PRAM_LOOP_OUT

#if !defined(__EMSCRIPTEN__)
bool HasAvx2() {
#if PRAM_ROWS_X86
  // Asked of the processor at run time, because the AVX2 runners are compiled through a target
  // attribute into a program that may also start on processors without those instructions. Running
  // them there would end in an illegal instruction.
  return __builtin_cpu_supports("avx2");
#else
  // In these builds RunAvx2 and LoopAvx2 are not compiled, so the answer has to be no:
  // AvailableRowForms then leaves Avx2 out, and the default choice falls on the baseline.
  return false;
#endif
}
#endif

}  // namespace

// Hands out a reference to one object shared by the whole program, so a form written through it is
// what later callers read. It changes only the setting: a runner pointer fetched earlier through
// RowRunnerFor or LoopRunnerFor stays as it was, and must be fetched again to follow the new form.
RowSettings& RowSettingsInForce() {
  // The initializer runs at the first call only, and the language makes threads that arrive
  // together wait for it. The environment is therefore read once, and changing the variable later
  // has no effect on the settings in force.
  static RowSettings settings = [] {
    RowSettings chosen;
#if defined(__EMSCRIPTEN__)
    // Nothing is asked at run time here, since the vector instructions are fixed when the
    // WebAssembly module is compiled. RunnerOfForm has no case for Simd128, so it takes the
    // baseline runner through the default.
    chosen.form = RowForm::Simd128;
#else
    // Sse2 stands for the baseline runner, also on targets that are not x86: HasAvx2 is false
    // there, and the four-word vectors become whatever the compiler has for that target.
    chosen.form = HasAvx2() ? RowForm::Avx2 : RowForm::Sse2;
#endif
    // getenv gives null when the variable is not set, and otherwise a pointer into the environment
    // that a later change to it may invalidate. The text is copied into a string on the next line,
    // before anything else runs.
    const char* forced = std::getenv("PRAM_FAST_ROWS");
    // A std::string must not be built from a null pointer, so the unset case needs a literal in
    // its place.
    const std::string name = forced != nullptr ? forced : "";
    // Only forms that this build and processor can run are compared, so asking for avx2 on an x86
    // machine without it leaves Sse2 in force instead of choosing a runner that would crash.
    // AvailableRowForms must not call RowSettingsInForce, as that would enter the initialization
    // of the static object again while it is still running, which is undefined.
    for (const RowForm form : AvailableRowForms()) {
      // The text must match exactly, case included: "scalar" selects Scalar, while "AVX2" matches
      // nothing and the form chosen above stands. The names differ from one another, so at most
      // one form matches and the loop needs no early end. "off" is accepted too, and then both
      // runner lookups give null.
      if (name == RowFormName(form)) chosen.form = form;
    }
    return chosen;
  }();
  return settings;
}

// Lists the forms that may be put in force here, Off first and the widest last, in a new vector at
// each call. Each form but Off has a runner in this build that this processor can execute. A form
// added to the enumeration must be added here as well, or PRAM_FAST_ROWS cannot select it.
std::vector<RowForm> AvailableRowForms() {
#if defined(__EMSCRIPTEN__)
  // Sse2 is left out because the baseline runner goes by the name Simd128 in this build; listing
  // both would offer the same runner twice.
  return {RowForm::Off, RowForm::Scalar, RowForm::Simd128};
#else
  // Sse2 stays in the list beside Avx2, so the narrower runner can still be forced on a processor
  // that has both.
  if (HasAvx2()) return {RowForm::Off, RowForm::Scalar, RowForm::Sse2, RowForm::Avx2};
  return {RowForm::Off, RowForm::Scalar, RowForm::Sse2};
#endif
}

// The spellings are also the values that PRAM_FAST_ROWS is compared with, so changing one changes
// what the variable accepts. The results are string literals: they last as long as the program,
// and the caller must not free them.
const char* RowFormName(RowForm form) {
  // There is no default case, so a compiler that warns about unhandled enumerators points here
  // when a form is added.
  switch (form) {
    case RowForm::Off: return "off";
    case RowForm::Scalar: return "scalar";
    case RowForm::Sse2: return "sse2";
    case RowForm::Avx2: return "avx2";
    case RowForm::Simd128: return "simd128";
  }
  // Reached only by a value that none of the cases names, such as an integer cast to the type.
  // Without it the function would run off its end, which is undefined for a function that returns
  // a value.
  return "off";
}

namespace {

// A form's runner among a kind's scalar, baseline and AVX2 runners.
template <typename Runner>
Runner RunnerOfForm(RowForm form, Runner scalar, Runner baseline, [[maybe_unused]] Runner avx2) {
  // The forms without a case of their own, Sse2 and Simd128, share the default, since both name
  // the same baseline runner in their own builds.
  switch (form) {
    // Off has no runner. Callers must test for null before they call through the result, and do
    // the work another way.
    case RowForm::Off: return nullptr;
    // The scalar runner computes place by place, but its span still comes from four-word vectors:
    // five active places round up to two vectors, so each computation covers eight words of a row.
    // Only GCC is told not to vectorize these loops; another compiler may still do so.
    case RowForm::Scalar: return scalar;
#if PRAM_ROWS_X86
    // Compiled only where the AVX2 runners exist. In other builds the avx2 argument is null, and
    // without this case Avx2 falls to the default and gets the baseline runner, not null. With
    // eight words a vector, twenty active places need three vectors, rounded up to four, so the
    // computations cover 32 words.
    case RowForm::Avx2: return avx2;
#endif
    default: return baseline;
  }
}

#if PRAM_ROWS_X86
// The runner's name can only be written where the function is declared, hence a macro and not a
// plain argument in the two lookups below.
#define PRAM_ROWS_AVX2(runner) &runner
#else
// Drops its argument before the compiler proper sees it, so the undeclared names RunAvx2 and
// LoopAvx2 cause no error in these builds.
#define PRAM_ROWS_AVX2(runner) nullptr
#endif

}  // namespace

// The runner returned makes its own proof at entry, and returns with run and the memory untouched
// if that fails or the budget cannot cover the first turn. The head block's steps count as already
// taken: with a turn of 100 steps, 30 of them the head's, a budget of 70 is enough and 69 is not.
// As an untouched run looks the same as before the call, the caller must set its end beforehand to
// tell this case apart. Otherwise end is Backward when the loop stopped at its head, and Dispatch
// when an instruction inside it has to be carried out elsewhere.
LoopRunner LoopRunnerFor(RowForm form) {
  // The type is given explicitly because the last argument may be a plain nullptr, from which the
  // template could not deduce the same Runner as from the others.
  return RunnerOfForm<LoopRunner>(form, &LoopScalar, &LoopBaseline, PRAM_ROWS_AVX2(LoopAvx2));
}

// Unlike a loop runner, the row runner checks nothing: it indexes memory straight from S, B and
// the offsets. RowsProven must have held for the same program, lanes and memory, because the
// compiled order puts the stores of stack and frame words last and is right only if no processor's
// words overlap another's. With places 8 words apart, a window of 8 words passes that proof and
// one of 9 fails it.
RowRunner RowRunnerFor(RowForm form) {
  // The number of vectors is chosen inside the runner from lanes.count at each call, so one
  // pointer serves any number of active places that fits a row and need not be fetched again when
  // that number changes.
  return RunnerOfForm<RowRunner>(form, &RunScalar, &RunBaseline, PRAM_ROWS_AVX2(RunAvx2));
}
#undef PRAM_ROWS_AVX2

}  // namespace pram::fast
