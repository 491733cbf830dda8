// Random programs and sessions run as runs normally go and with every step
// through Step must end alike (see support/differential.h). The fuzz target
// differential_fuzz does the same at length.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "console/simulator.h"
#include "machine/fast/control_run.h"
#include "machine/fast/rows.h"
#include "machine/fast/traces.h"
#include "support/differential.h"
#include "support/either_way.h"
#include "support/environment.h"
#include "support/recording_io.h"
#include "platform/interrupt.h"
#include "machine/run.h"

namespace pram {
namespace {

// Runs the body with the trace mode set, and the one in force again after.
template <typename Body>
void WithTraces(fast::TraceMode mode, Body body) {
  fast::TraceMode& in_force = fast::TraceModeInForce();
  const fast::TraceMode by_default = in_force;
  in_force = mode;
  body();
  in_force = by_default;
}

const char* TraceModeName(fast::TraceMode mode) {
  switch (mode) {
    case fast::TraceMode::Off: return "traces off";
    case fast::TraceMode::Hot: return "traces hot";
    case fast::TraceMode::Eager: return "traces on";
  }
  return "";
}
constexpr fast::TraceMode kTraceModes[] = {fast::TraceMode::Hot, fast::TraceMode::Off, fast::TraceMode::Eager};

std::string Words(const std::vector<Word>& code) {
  std::string text;
  for (Word w : code) text += std::to_string(Signed(w)) + " ";
  return text;
}

// Sessions the random ones reach too seldom: a stack edited to the end of
// the memory inside a region before COPYTOPS pops it, or to its start below
// the other active stacks; output from the stack's first words; an
// instruction that ends at the last code word; an assignment in a region
// that fails on a later processor than the first.
TEST(Differential, ChosenSessionsEndAlikeEitherWay) {
  constexpr Word kBack2 = Word{0} - 2;
  const differential::Case cases[] = {
      // PROGRAM 0,1,0,5; PUSHPATTERN; CONSTANT 0; CONSTANT 0; PATTERN 3; COPYTOPS; ENDPROG
      {{48, 0, 1, 0, 5, 50, 5, 0, 5, 0, 44, 3, 6, 13}, "until 12\nimp 0\nrec s\n16383\ngo\nquit\n"},
      {{48, 0, 1, 0, 5, 50, 5, 0, 5, 0, 44, 3, 6, 13}, "until 12\nimp 0\nrec s\n16382\ngo\nquit\n"},
      // PROGRAM 0,1,0,5; PUSHPATTERN; CONSTANT 0; CONSTANT 1; PATTERN 3; ADD; ENDPROG:
      // processor 1's stack at the memory's start, below processor 0's.
      {{48, 0, 1, 0, 5, 50, 5, 0, 5, 1, 44, 3, 1, 13}, "until 12\nimp 1\nrec s\n0\ngo\nquit\n"},
      // PROGRAM 0,1,0,5 (S = 2); WRITEINT three times, the last pops below
      // the stack; or WRITESTR 4, 12, whose first word lies below the memory.
      {{48, 0, 1, 0, 5, 61, 61, 61, 13}, "go\nquit\n"},
      {{48, 0, 1, 0, 5, 62, 4, 12, 13}, "go\nquit\n"},
      {{48, 0, 1, 0, 5, 62, 3, 12, 13}, "go\nquit\n"},
      // PROGRAM 0,400,0,5: a control stack beyond the memory; WRITESTR at S 16383.
      {{48, 0, 400, 0, 5, 62, 1, 4, 13}, "until 5\nrec s\n16383\ngo\nquit\n"},
      // PROGRAM 1,1,0,5; ENDPROG; then MINUS at 8189 and 8190
      {{48, 1, 1, 0, 5, 13}, "go\nass 8189\nMINUS\nMINUS\n\nrec p\n8189\ngo\nquit\n"},
      {{48, 1, 1, 0, 5, 13}, "go\nass 8188\nMINUS\nFIELD 2\n\nrec p\n8188\nuntil 8190\ngo\nquit\n"},
      // PROGRAM 0,1,0,5; processors 0..3 assign to 8191 * @: the last address
      // lies beyond the memory, after three processors have assigned.
      {{48, 0, 1, 0, 5, 50, 5, 0, 5, 3, 44, 11, 5, 8191, 49, 7, 33, 5, 5, 55, 42, 13}, "go\nquit\n"},
      // PROGRAM 0,4,0,5; PROGRAM 0,1,0,5; LOCALVAR 1; GOTO -2: the second
      // PROGRAM shrinks the control stack during a run with a stop address
      // (or a breakpoint) on the loop, and a later run must still find the
      // overflow at the new bound.
      {{48, 0, 4, 0, 5, 48, 0, 1, 0, 5, 29, 1, 23, kBack2}, "until 5\nuntil 10\ngo\nquit\n"},
      {{48, 0, 4, 0, 5, 48, 0, 1, 0, 5, 29, 1, 23, kBack2}, "until 5\nbreak 10\ngo\nunbreak\ngo\nquit\n"},
      {{48, 0, 4, 0, 5, 48, 0, 1, 0, 5, 29, 1, 23, kBack2}, "until 10\nuntil 12\nuntil 10\ngo\nquit\n"},
      // PROGRAM 0,4,0,5; PROGRAM 0,2,0,5; LOCALVAR 3; CONSTANT 1; SIMPLEASSIGN;
      // CONSTANT 2; GOTO -7: one word more on the stack per round, and an
      // assignment counted.
      {{48, 0, 4, 0, 5, 48, 0, 2, 0, 5, 29, 3, 5, 1, 55, 5, 2, 23, Word{0} - 7}, "until 5\nuntil 10\ngo\nquit\n"},
      // PROGRAM 0,1,0,5; LOCALVAR 3; LOCALVALUE 3; CONSTANT 1; ADD; SIMPLEASSIGN
      // (one fused operation); GOTO -8: a breakpoint on the fused operation
      // and one on a word inside it; the run stops at the first.
      {{48, 0, 1, 0, 5, 29, 3, 28, 3, 5, 1, 1, 55, 23, Word{0} - 8}, "break 5\nbreak 6\ngo\ngo\nquit\n"},
      {{48, 0, 1, 0, 5, 29, 3, 28, 3, 5, 1, 1, 55, 23, Word{0} - 8}, "break 7\nuntil 5\ngo\nquit\n"},
      // PROGRAM 0,1,0,5; PROGRAM 0,3,0,5; CONSTANT 1; GOTO -2: the stack grows.
      {{48, 0, 1, 0, 5, 48, 0, 3, 0, 5, 5, 1, 23, kBack2}, "until 10\nuntil 12\ngo\nquit\n"},
      // PROGRAM 4,1,0,5; a global updated (one fused operation):
      // GLOBALVAR 3; GLOBALVALUE 3; CONSTANT 5 (or LOCALVALUE 2); ADD (or
      // SUBTRACT); SIMPLEASSIGN; ENDPROG: with B on the word above S (the
      // pushed address is the link GLOBALVALUE reads), with a link whose
      // globals lie outside the memory, and as it stands.
      {{48, 4, 1, 0, 5, 20, 3, 19, 3, 5, 5, 1, 55, 13}, "until 5\nrec b\n7\nfill 3\n11\n\nfill 6\n22\n\ngo\nquit\n"},
      {{48, 4, 1, 0, 5, 20, 3, 19, 3, 28, 2, 57, 55, 13}, "until 5\nrec b\n7\nfill 9\n40\n\ngo\nquit\n"},
      {{48, 4, 1, 0, 5, 20, 3, 19, 3, 5, 5, 1, 55, 13}, "until 5\nfill 0\n16380\n\ngo\nquit\n"},
      {{48, 4, 1, 0, 5, 20, 3, 19, 3, 28, 2, 57, 55, 13}, "until 5\nfill 3\n16382\n\ngo\nquit\n"},
      {{48, 4, 1, 0, 5, 20, 3, 19, 3, 28, 2, 1, 55, 13}, "fill 3\n40\n\ngo\nquit\n"},
  };
  for (const fast::TraceMode mode : kTraceModes) {
    SCOPED_TRACE(TraceModeName(mode));
    WithTraces(mode, [&] {
      for (const differential::Case& c : cases) {
        SCOPED_TRACE(c.script);
        testing::ExpectEndsAlikeEitherWay(c, 4000);
      }
    });
  }
}

// Loops that become traces, left in every way a turn can be left: the
// budget ends mid-turn; a breakpoint or a stop address on a step of the
// turn, set after the trace was built; a conditional inside the turn
// that goes the other way every other turn, onto a breakpoint; a turn
// whose test refuses the stack; code changed between runs.
TEST(Differential, TracedLoopsEndAlikeEitherWay) {
  // PROGRAM 3,1,0,5; i := 0; s := 0; while i < 300: if i and 1 then
  // s := s + i else s := s - 3; i := i + 1. WRITEINT s; ENDPROG.
  // Addresses: the loop's head 15, the odd side 31, the even side 41,
  // i := i + 1 at 49 (its CONSTANT at 53), GOTO 15 at 57, the end 59.
  const std::vector<Word> loop = {48, 3, 1, 0, 5, 29, 4, 5, 0, 55, 29, 5, 5, 0, 55, 28, 4, 5, 300, 27, 1, 10,
                                  38, 28, 4, 5, 1, 2, 1, 10, 12, 29, 5, 28, 5, 28, 4, 1, 55, 23, 10, 29, 5, 28,
                                  5, 5, 3, 57, 55, 29, 4, 28, 4, 5, 1, 1, 55, 23, Word{0} - 42, 28, 5, 61, 13};
  // PROGRAM 0,1,0,5; LOCALVAR 3; LOCALVALUE 3; CONSTANT 1; ADD; SIMPLEASSIGN; CONSTANT 7; GOTO -10:
  // one word more on the control stack each turn, until it overflows.
  const std::vector<Word> growing = {48, 0, 1, 0, 5, 29, 3, 28, 3, 5, 1, 1, 55, 5, 7, 23, Word{0} - 10};
  // PROGRAM 0,1,0,5; LOCALVALUE 3; CONSTANT 1; ADD (or SUBTRACT: one fused
  // push); CONSTANT 7; GOTO -7: two words more each turn, until it overflows.
  const std::vector<Word> pushing = {48, 0, 1, 0, 5, 28, 3, 5, 1, 1, 5, 7, 23, Word{0} - 7};
  std::vector<Word> pulling = pushing;
  pulling[9] = 57;
  struct TracedCase {
    differential::Case session;
    uint64_t budget;
  };
  // The first runs stop at 41 (not on the trace's side), the third after
  // a side exit; the trace is built by then.
  const std::string built = "break 41\ngo\ngo\ngo\n";
  const TracedCase cases[] = {
      {{loop, "go\nquit\n"}, 4000},
      {{loop, "go\nquit\n"}, 1001},
      {{loop, "go\nquit\n"}, 100000},
      {{loop, built + "break 49\ngo\ngo\nunbreak\ngo\nquit\n"}, 100000},
      {{loop, built + "break 31\ngo\ngo\nunbreak\ngo\nquit\n"}, 100000},
      {{loop, built + "until 53\ngo\nuntil 59\ngo\nquit\n"}, 100000},
      {{loop, built + "unbreak\nuntil 59\ngo\nquit\n"}, 100000},
      {{loop, built + "ass 53\nCONSTANT 2\n\nunbreak\ngo\nquit\n"}, 100000},
      {{loop, built + "ass 21\nDO 2\n\nunbreak\ngo\nquit\n"}, 100000},
      {{loop, built + "rec s\n16380\nunbreak\ngo\nquit\n"}, 100000},
      {{growing, "go\nquit\n"}, 100000},
      {{pushing, "go\nquit\n"}, 100000},
      {{pulling, "fill 3\n-5\n\ngo\nquit\n"}, 100000},
      {{pulling, "break 9\ngo\ngo\nunbreak\nuntil 7\ngo\ngo\nquit\n"}, 100000},
      // A loop traced under one PROGRAM's control stack, run again under a
      // smaller one: its trace is built anew for the new bounds.
      {{{48, 0, 4, 0, 5, 48, 0, 1, 0, 5, 29, 1, 23, Word{0} - 2}, "until 5\nrec p\n10\ngo\nrec p\n5\ngo\nquit\n"},
       100000},
  };

  for (const fast::TraceMode mode : kTraceModes) {
    SCOPED_TRACE(TraceModeName(mode));
    WithTraces(mode, [&] {
      for (const TracedCase& c : cases) {
        SCOPED_TRACE(c.session.script + " budget " + std::to_string(c.budget));
        testing::ExpectEndsAlikeEitherWay(c.session, c.budget);
      }
    });
  }
}

constexpr Word kUp1 = Word{0} - 1;

int polls = 0;
void InterruptOnThirdPoll() {
  if (++polls == 3) RequestInterrupt();
}

// A run of code from address 0 that Ctrl-C from its third poll ends (at
// most 2,000,000 steps), and as many steps through Step: the same machine.
void ExpectInterruptedAlike(const std::vector<Word>& code) {
  testing::MachineFixture fast, slow;
  for (testing::MachineFixture* f : {&fast, &slow}) {
    for (std::size_t i = 0; i < code.size(); ++i) f->m.WriteCode(static_cast<Word>(i), code[i]);
    f->m.p = 0;
    f->m.run_mode = RunMode::Go;
  }
  polls = 0;
  ClearInterrupt();
  SetInterruptPoll(&InterruptOnThirdPoll);
  RunLimits most;
  most.max_steps = 2000000;
  const RunOutcome interrupted = RunCounted(fast.m, most);
  SetInterruptPoll(nullptr);
  ClearInterrupt();
  EXPECT_EQ(interrupted.end, RunEnd::Interrupted);
  EXPECT_GT(interrupted.steps, 8192u);
  differential::EveryStep every_step;
  RunLimits limits;
  limits.max_steps = interrupted.steps;
  limits.observer = &every_step;
  RunCounted(slow.m, limits);
  EXPECT_EQ(differential::StateOf(fast.m), differential::StateOf(slow.m));
  EXPECT_EQ(fast.m.data, slow.m.data);
}

// A session cut after every number of steps from 1 to `last` (every one up
// to `dense`, then every `stride`-th): the same as through Step.
void ExpectAlikeAtEveryBudget(const differential::Case& c, uint64_t dense, uint64_t last, uint64_t stride,
                              const std::string& name) {
  for (uint64_t budget = 1; budget <= last; budget += budget < dense ? 1 : stride) {
    SCOPED_TRACE(name + ", budget " + std::to_string(budget));
    ASSERT_NO_FATAL_FAILURE(testing::ExpectEndsAlikeEitherWay(c, budget));
  }
}

// The poll's interrupt (Ctrl-C in the browser) ends a traced loop between
// two turns: the machine is as Step leaves it after as many steps.
TEST(Differential, AnInterruptedTracedLoopEndsAsStepWould) {
  // PROGRAM 3,1,0,5; i := 0; s := 0; while i < 10^6: s := s + i; i := i + 1.
  const std::vector<Word> loop = {48, 3, 1, 0, 5, 29, 4, 5, 0, 55, 29, 5, 5, 0, 55, 28, 4, 5, 1000000,
                                  27, 1, 10, 20, 29, 5, 28, 5, 28, 4, 1, 55, 29, 4, 28, 4, 5, 1, 1, 55,
                                  23, Word{0} - 24, 13};
  for (const fast::TraceMode mode : kTraceModes) {
    SCOPED_TRACE(TraceModeName(mode));
    WithTraces(mode, [&] { ExpectInterruptedAlike(loop); });
  }
}

// The fib benchmark's recursion (a PROCEDURE and the first block of its
// body, and calls, run joined with the blocks they lead to): PROGRAM 2,
// units, 0, main; the leaves of fib(n) counted into global 4. main reads n
// by READINT, or (n given) takes it as a constant.
std::vector<Word> Recursion(Word units, Word n = 0) {
  std::vector<Word> code = {48, 2, units, 0, 42, 47, 0, 3, 28, kUp1, 5, 2, 27, 1, 10, 12, 20, 4, 19, 4, 28,
                            kUp1, 1, 55, 23, 16, 28, kUp1, 5, 1, 57, 18, Word{0} - 26, 28, kUp1, 5, 2, 57,
                            18, Word{0} - 33, 12, 1, 29, 3, 51, 29, 4, 5, 0, 55, 28, 3, 46, 0, Word{0} - 47,
                            28, 4, 61, 13};
  if (n != 0) {
    code[44] = static_cast<Word>(Opcode::SIMPLEVALUE);  // LOCALVAR 3; SIMPLEVALUE: no read
    code[50] = static_cast<Word>(Opcode::CONSTANT);
    code[51] = n;
  }
  return code;
}

// The recursion cut after every number of steps, and run to its end: with
// room for its frames, with a control stack too small for them (a call
// fails at the bound), with the stack moved to the memory's end at the
// procedure's body (the frames and the frame words out of memory), with
// B moved out of memory before a call (its link unreadable), and with a
// breakpoint on the body's first word (reached inside a joined block).
TEST(Differential, ARecursionCutAtEveryStepEndsAlike) {
  const differential::Case cases[] = {
      {Recursion(20), "go\n6\nquit\n"},
      {Recursion(1), "go\n15\nquit\n"},
      {Recursion(2), "go\n15\nquit\n"},
      {Recursion(328), "go\nuntil 8\n5\nimp -1\nrec s\n16366\ngo\nquit\n"},
      {Recursion(328), "go\nuntil 8\n5\nimp -1\nrec s\n16379\ngo\nquit\n"},
      {Recursion(328), "go\nuntil 26\n5\nimp -1\nrec s\n16381\ngo\nquit\n"},
      {Recursion(20), "until 26\n5\nimp -1\nrec b\n16384\ngo\nquit\n"},
      {Recursion(328), "go\nuntil 26\n5\nimp -1\nrec b\n16382\nrec s\n16374\ngo\nquit\n"},
      {Recursion(20), "break 8\ngo\n5\ngo\ngo\nunbreak\nuntil 5\ngo\ngo\nquit\n"},
  };
  for (const bool control_loop : {true, false}) {
    bool& in_force = fast::ControlLoopInForce();
    const bool by_default = in_force;
    in_force = control_loop;
    for (std::size_t k = 0; k < std::size(cases); ++k) {
      ExpectAlikeAtEveryBudget(cases[k], 400, 700, 13,
                               std::string(control_loop ? "control loop" : "no control loop") + ", case " +
                                   std::to_string(k));
    }
    in_force = by_default;
  }
}

// Ctrl-C from the poll in a deep recursion, whose calls go backward joined
// with their procedure's blocks; and in a loop whose only backward
// transfer is such a call (PROGRAM 2,20,0,12; p: PROCEDURE 0; FREE 3;
// GOTO over the first call; main: GLOBALCALL p; GLOBALCALL p, which finds
// p's blocks decoded and joins them). The machine is as Step leaves it
// after as many steps.
TEST(Differential, AnInterruptedRecursionEndsAsStepWould) {
  const std::vector<Word> programs[] = {
      Recursion(20, 22),
      {48, 2, 20, 0, 12, 47, 0, 3, 17, 3, 23, 4, 18, Word{0} - 7, 18, Word{0} - 9, 13},
  };
  for (const bool control_loop : {true, false}) {
    bool& in_force = fast::ControlLoopInForce();
    const bool by_default = in_force;
    in_force = control_loop;
    for (std::size_t k = 0; k < std::size(programs); ++k) {
      SCOPED_TRACE(std::string(control_loop ? "control loop" : "no control loop") + ", program " +
                   std::to_string(k));
      ExpectInterruptedAlike(programs[k]);
    }
    in_force = by_default;
  }
}

// The wide benchmark's loop: 32 processors with private i, x and y, the set
// saved around a test narrowed by COPYTOPS, x := x + 3 * i, y := y xor x,
// i := i + 1 while i < n (a global); written as words.
std::vector<Word> RegionLoop(Word turns) {
  constexpr Word kBack = Word{0} - 39;
  return {48, 1, 1, 40, 5,                 // PROGRAM 1,1,40,5
          29, 3, 5, turns, 55,             // n := turns
          50, 5, 0, 5, 31, 44, 65,         // PUSHPATTERN; CONSTANT 0; CONSTANT 31; PATTERN fin
          35, 3,                           // NEWBLOCK 3
          29, 3, 5, 0, 55,                 // i := 0
          29, 4, 49, 9, 55,                // x := @
          29, 5, 5, 7, 55,                 // y := 7
          50,                              // PUSHPATTERN
          50, 28, 3, 19, 3, 27, 1, 6,      // loop: PUSHPATTERN; i < n; COPYTOPS
          22, 33, 45,                      // GOIFZERO done; POPPATTERN
          29, 4, 28, 4, 5, 3, 28, 3, 33, 1, 55,  // x := x + 3 * i
          29, 5, 28, 5, 28, 4, 63, 1, 55,  // y := y xor x
          29, 3, 28, 3, 5, 1, 1, 55,       // i := i + 1
          23, kBack,                       // GOTO loop
          45, 45, 11, 42,                  // done: POPPATTERN; POPPATTERN; ENDBLOCK; OLDPATTERN
          28, 3, 61, 13};                  // fin: LOCALVALUE 3; WRITEINT; ENDPROG
}

// A session that stops before the loop's NEWBLOCK and moves every
// processor's stack: processor k's to first + stride k. (Unmoved, with one
// control stack unit, processor k's frame begins at 53 + 510 k; the control
// processor's stack holds the saved patterns from word 4 on.)
std::string EditedStacks(int first, int stride) {
  std::string script = "until 17\n\n";
  for (int k = 0; k < kElementalCount; ++k) {
    script += "imp " + std::to_string(k) + "\nrec s\n" + std::to_string(first + stride * k) + "\n";
  }
  return script;
}

// The loop cut after every number of steps of its first turns, and run to
// its end, in every form of the rows: the same machine as through Step.
// Then with every processor's i starting at its number, so that COPYTOPS
// narrows the set at every turn; with no room on the control stack for the
// head's PUSHPATTERN; with the saved pattern changed before POPPATTERN pops
// it; with one processor's static link moved (its globals elsewhere); with
// the processors' frames laid inside the control stack, under the words its
// PUSHPATTERNs write; with the loop assigning the static links; and with
// bodies whose values reach their homes in an order of their own; and with
// a POPPATTERN at the head of the turn on an empty control stack.
TEST(Differential, ARegionLoopCutAtEveryStepEndsAlike) {
  std::vector<differential::Case> cases;
  cases.push_back({RegionLoop(6), "go\nquit\n"});
  cases.push_back({RegionLoop(40), "go\nquit\n"});
  cases.back().code[21] = 49;  // i := @
  cases.back().code[22] = 9;
  cases.push_back({RegionLoop(6), "until 35\n\nrec s\n49\ngo\nquit\n"});
  cases.push_back({RegionLoop(6), "until 45\n\nfill 4\n5\n5\n5\n5\n5\n5\n5\n5\n5\n\ngo\nquit\n"});
  cases.push_back({RegionLoop(6), "until 36\n\nfill 2093\n16000\n\nfill 16003\n9\n\ngo\nquit\n"});
  cases.push_back({RegionLoop(6), EditedStacks(20, 10) + "imp -1\nrec s\n22\ngo\nquit\n"});
  cases.back().code[2] = 8;  // control stack units
  // y := y xor x becomes the static link := x: every processor's globals
  // move apart from the next turn on.
  cases.push_back({RegionLoop(6), "go\nquit\n"});
  const Word link[] = {29, 0, 28, 4, 55, 5, 0, 17, 1};  // LOCALVAR 0; LOCALVALUE 4; SIMPLEASSIGN; CONSTANT 0; FREE 1
  std::copy(std::begin(link), std::end(link), cases.back().code.begin() + 57);
  // x := x + 3 * i becomes: frame word 2 := the word above the stack (the
  // bound the test left there), the statements after writing over it.
  constexpr Word kUp = Word{0} - 1;
  cases.push_back({RegionLoop(6), "go\nquit\n"});
  const Word above[] = {29, 2, 17, kUp, 55, 17, 0, 17, 0, 17, 0};  // LOCALVAR 2; FREE -1; SIMPLEASSIGN; FREE 0...
  std::copy(std::begin(above), std::end(above), cases.back().code.begin() + 46);
  // y := y xor x and i := i + 1 become: i's value kept on the stack, i := i
  // + 1 (FIELD 1), the sum's word written over.
  cases.push_back({RegionLoop(6), "go\nquit\n"});
  const Word kept[] = {28, 3, 29, 3, 28, 3, 15, 1, 55, 5, 7, 5, 8, 17, 3, 17, 0};
  std::copy(std::begin(kept), std::end(kept), cases.back().code.begin() + 57);
  // The turn's PUSHPATTERN and POPPATTERN swapped, the control stack empty
  // at the head (its S at the lowest word, which holds the pattern): the
  // head's POPPATTERN has nothing to pop.
  cases.push_back({RegionLoop(6), "until 35\n\nfill 0\n-1\n\nimp -1\nrec s\n0\ngo\nquit\n"});
  cases.back().code[35] = 45;
  cases.back().code[45] = 50;
  fast::RowSettings& settings = fast::RowSettingsInForce();
  const fast::RowSettings by_default = settings;
  for (const fast::RowForm form : fast::AvailableRowForms()) {
    settings = {form, false};
    for (std::size_t k = 0; k < std::size(cases); ++k) {
      ExpectAlikeAtEveryBudget(cases[k], 120, 200, 7,
                               std::string("rows ") + fast::RowFormName(form) + ", case " + std::to_string(k));
    }
  }
  settings = by_default;
}

// The loop on few processors and on sets at a vector's edge (of four words
// and of eight): 1, 3, 4, 5, 8, 9 and 31 active, low, high and in the middle
// of the 32; then with i starting at the processor's number, so that
// COPYTOPS narrows the set one processor a turn inside the loop, across the
// edges; and with i := i + 1 moved ahead of the test, so that the set
// narrows after a counted assignment of the turn. Cut after every number of steps of its first turns and run to its
// end, in every form of the rows: the same machine as through Step, the
// words of the processors not active untouched.
TEST(Differential, ARegionLoopOfFewProcessorsEndsAlike) {
  struct Set {
    Word lo, hi, turns;
    bool narrowing;
    bool counted_first = false;
  };
  const Set sets[] = {{5, 5, 9, false},   {0, 0, 9, false},   {31, 31, 9, false}, {0, 2, 9, false},
                      {4, 7, 9, false},   {27, 31, 9, false}, {8, 15, 9, false},  {0, 8, 9, false},
                      {1, 31, 9, false},  {0, 4, 9, true},    {0, 8, 13, true},   {23, 31, 36, true},
                      {16, 24, 30, true}, {1, 31, 33, true},  {3, 3, 6, true},
                      {5, 5, 9, false, true}, {0, 8, 13, true, true}, {23, 31, 36, true, true}};
  fast::RowSettings& settings = fast::RowSettingsInForce();
  const fast::RowSettings by_default = settings;
  for (const fast::RowForm form : fast::AvailableRowForms()) {
    settings = {form, false};
    for (const Set& set : sets) {
      differential::Case c{RegionLoop(set.turns), "go\nquit\n"};
      c.code[12] = set.lo;
      c.code[14] = set.hi;
      if (set.narrowing) {
        c.code[21] = 49;  // i := @
        c.code[22] = 9;
      }
      if (set.counted_first) {
        // loop: PUSHPATTERN; i := i + 1; i < n; COPYTOPS; GOIFZERO done (now 25 on); ...
        std::rotate(c.code.begin() + 36, c.code.begin() + 66, c.code.begin() + 74);
        c.code[52] = 25;
      }
      for (uint64_t budget = 1; budget <= 1500; budget += budget < 300 ? 1 : 37) {
        SCOPED_TRACE(std::string("rows ") + fast::RowFormName(form) + ", processors " + std::to_string(set.lo) +
                     ".." + std::to_string(set.hi) + ", budget " + std::to_string(budget));
        ASSERT_NO_FATAL_FAILURE(testing::ExpectEndsAlikeEitherWay(c, budget));
      }
    }
  }
  settings = by_default;
}

// Ctrl-C from the poll ends the loop at the end of a turn: the machine is as
// Step leaves it after as many steps.
TEST(Differential, ARegionLoopInterruptedEndsAsStepAfterAsManySteps) {
  const differential::Case loop{RegionLoop(2000), "go\nquit\n"};
  ScriptedTerminal terminal(loop.script);
  Session session(terminal);
  session.ResetMachine();
  for (std::size_t i = 0; i < loop.code.size(); ++i) session.machine.WriteCode(static_cast<Word>(i), loop.code[i]);
  polls = 0;
  ClearInterrupt();
  SetInterruptPoll(&InterruptOnThirdPoll);
  DriveSession(session, 100000);
  SetInterruptPoll(nullptr);
  ClearInterrupt();
  const uint64_t steps = session.machine.t;
  ASSERT_GT(steps, 4096u);
  ASSERT_LT(steps, 2000u * 25u);
  const auto slow = differential::RunCase(loop, true, steps);
  EXPECT_EQ(session.machine.data, slow.data);
  EXPECT_EQ(differential::StateOf(session.machine), slow.state);
}

void ExpectRandomSessionsAlike(uint64_t seed, uint64_t cases) {
  std::mt19937 random(static_cast<std::mt19937::result_type>(seed));
  const differential::Draw draw = [&](uint32_t bound) {
    return bound == 0 ? 0 : static_cast<uint32_t>(random() % bound);
  };
  for (uint64_t i = 0; i < cases; ++i) {
    const differential::Case c = differential::RandomCase(draw);
    const auto fast = differential::RunCase(c, false, 4000);
    const auto slow = differential::RunCase(c, true, 4000);
    SCOPED_TRACE("case " + std::to_string(i) + "\ncode: " + Words(c.code) + "\nscript:\n" + c.script);
    ASSERT_EQ(fast.output, slow.output);
    const auto [fast_state, slow_state] = std::mismatch(fast.state.begin(), fast.state.end(), slow.state.begin(), slow.state.end());
    ASSERT_EQ(fast.state, slow.state) << "first difference at " << (fast_state - fast.state.begin())
                                      << " of the state (see RunCase)";
    ASSERT_EQ(fast.data, slow.data);
  }
}

// PRAM_DIFF_SEED and PRAM_DIFF_CASES choose the seed and the number of
// sessions, for longer campaigns by hand (see fuzz/README.md). The sessions
// run with the rows as a run has them by default, then a third as many
// (other ones) without rows and in every form this processor has, with
// rows wherever they can be proven, as many again with traces off and
// with a trace at every loop, and as many with the control processor's
// blocks run by the fast loop's own handlers (no loop of their own).
TEST(Differential, RandomSessionsEndAlikeEitherWay) {
  const uint64_t seed = EnvironmentNumber("PRAM_DIFF_SEED", 20261224);
  const uint64_t cases = EnvironmentNumber("PRAM_DIFF_CASES", 3000);
  fast::RowSettings& settings = fast::RowSettingsInForce();
  const fast::RowSettings by_default = settings;
  std::vector<fast::RowSettings> runs = {by_default};
  for (const fast::RowForm form : fast::AvailableRowForms()) runs.push_back({form, form != fast::RowForm::Off});
  for (std::size_t r = 0; r < runs.size(); ++r) {
    const fast::RowSettings& run = runs[r];
    SCOPED_TRACE(std::string("rows ") + fast::RowFormName(run.form) + (run.everywhere ? " everywhere" : ""));
    settings = run;
    ExpectRandomSessionsAlike(seed + r, r == 0 ? cases : (cases + 2) / 3);
    settings = by_default;
    if (::testing::Test::HasFatalFailure()) return;
  }
  for (std::size_t t = 1; t < std::size(kTraceModes); ++t) {
    SCOPED_TRACE(TraceModeName(kTraceModes[t]));
    WithTraces(kTraceModes[t], [&] { ExpectRandomSessionsAlike(seed + runs.size() + t, (cases + 2) / 3); });
    if (::testing::Test::HasFatalFailure()) return;
  }
  SCOPED_TRACE("control loop off");
  bool& control_loop = fast::ControlLoopInForce();
  const bool control_by_default = control_loop;
  control_loop = false;
  ExpectRandomSessionsAlike(seed + runs.size() + std::size(kTraceModes), (cases + 2) / 3);
  control_loop = control_by_default;
}

}  // namespace
}  // namespace pram
