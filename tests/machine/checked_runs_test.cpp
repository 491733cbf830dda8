// The fast loop with checks in force (MODEL, WATCH, STRICT, STATS ON)
// against Step: PAL's regions as pramc compiles them (the region programs,
// gathers, scatters and private frames), each check switched on before the
// run, the session cut after many numbers of steps, end as they end with
// every step through Step with the same checks: output, data, registers,
// counters and the checks' own statistics.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "compiler/compiler.h"
#include "support/differential.h"
#include "support/either_way.h"
#include "support/environment.h"
#include "support/pal_generator.h"
#include "support/run_binary.h"

namespace pram {
namespace {

TEST(CheckedRuns, ThePalExamplesEndAsThroughStepUnderEveryCheck) {
  const std::string examples = std::string(PRAM_SOURCE_DIR) + "/examples/";
  // Words: globals the programs write (and one they do not), a word deep
  // in the elemental stacks (the private frames), and one far above.
  const char* const checks[] = {
      "model crew\n",  "model erew\n",      "model common\n",          "model arbitrary 3\n",
      "model crew count\n", "strict on\n",  "stats on\n",              "watch 5\n",
      "watch 12\n",    "watch 39\n",        "watch 13500, 13520\n",    "watch 16000\n",
      "watch 9\nmodel crew\n", "watch 20\nstrict on\n", "strict on\nmodel common count\n",
  };
  for (const char* name : {"sum", "prefix", "listrank", "matvec", "sort"}) {
    SCOPED_TRACE(name);
    const pal::CompiledProgram program = pal::CompileSource(testing::ReadFileBytes(examples + name + ".pal"));
    ASSERT_TRUE(program.ok());
    for (const char* check : checks) {
      SCOPED_TRACE(check);
      const differential::Case c{program.code,
                                 std::string(check) + "input " + examples + name + ".txt\ngo\nstats\nquit\n"};
      for (uint64_t budget = 1; budget <= 6000; budget += budget < 40 ? 1 : 61) {
        SCOPED_TRACE("budget " + std::to_string(budget));
        ASSERT_NO_FATAL_FAILURE(testing::ExpectEndsAlikeEitherWay(c, budget));
      }
    }
  }
}

// Sessions the random ones found, each the smallest that shows its fault,
// under the checks that caught it.
TEST(CheckedRuns, ChosenSessionsEndAsThroughStep) {
  const differential::Case cases[] = {
      // PROGRAM 0,1,0,5; PUSHPATTERN; CONSTANT 0; CONSTANT 0; PATTERN 3;
      // CONSTANT 3; COPYTOPS; CONSTANT 1; ENDPROG: processor 0's top 3
      // makes processor 1 active too, whose S was set outside its stack
      // while it was not; STRICT reports it after the COPYTOPS.
      {{48, 0, 1, 0, 5, 50, 5, 0, 5, 0, 44, 3, 5, 3, 6, 5, 1, 13},
       "until 14\nimp 1\nrec s\n5\nstrict on\ngo\nquit\n"},
      // PROGRAM 0,1,0,5; PUSHPATTERN; CONSTANT 0; CONSTANT 0; PATTERN 3;
      // CONSTANT 0; CONSTANT 40; NESTEDPATTERN 2 (overflows: the pattern
      // holds processors 0..31, the list still processor 0 alone);
      // CONSTANT 1; CONSTANT 2; ENDPROG: processor 5, in the pattern but
      // not the list, has its S set outside its stack; STRICT reports it
      // after the first step.
      {{48, 0, 1, 0, 5, 50, 5, 0, 5, 0, 44, 3, 5, 0, 5, 40, 34, 2, 5, 1, 5, 2, 13},
       "go\nimp 5\nrec s\n3\nstrict on\nrec p\n18\ngo\nquit\n"},
      // PROGRAM 0,1,0,5; PUSHPATTERN; CONSTANT 0; CONSTANT 1; PATTERN 3;
      // CONSTANT 5; CONSTANT 6; ADD; ENDPROG: processors 0 and 1 with S
      // one word apart (100, 101); the ADD of each reads word 100, a
      // breach of EREW that COUNT counts.
      {{48, 0, 1, 0, 5, 50, 5, 0, 5, 1, 44, 3, 5, 5, 5, 6, 1, 13},
       "until 16\nimp 0\nrec s\n100\nimp 1\nrec s\n101\nmodel erew count\ngo\nstats\nquit\n"},
  };
  for (const differential::Case& c : cases) {
    SCOPED_TRACE(c.script);
    testing::ExpectEndsAlikeEitherWay(c, 4000);
  }
}

// One to three check commands for a run of a program of code_words words:
// a model (COUNT too, ARBITRARY with a seed), STRICT, STATS ON, a watched
// global, a watched range or word anywhere, a breakpoint.
std::string DrawnChecks(std::mt19937& random, std::size_t code_words) {
  const auto draw = [&](uint32_t n) { return static_cast<uint32_t>(random() % n); };
  std::string checks;
  for (int n = 1 + static_cast<int>(draw(3)); n > 0; --n) {
    switch (draw(9)) {
      case 0: {
        const char* models[] = {"erew", "crew", "common", "erew count", "crew count", "common count"};
        checks += std::string("model ") + models[draw(6)] + "\n";
        break;
      }
      case 1: checks += "model arbitrary " + std::to_string(draw(5)) + "\n"; break;
      case 2: case 3: checks += "strict on\n"; break;
      case 4: checks += "stats on\n"; break;
      case 5: checks += "watch " + std::to_string(3 + draw(40)) + "\n"; break;
      case 6: {
        const uint32_t word = draw(kMemoryWords);
        checks += "watch " + std::to_string(word) + ", " +
                  std::to_string(std::min<uint32_t>(word + draw(600), kMemoryWords - 1)) + "\n";
        break;
      }
      case 7: checks += "watch " + std::to_string(draw(kMemoryWords)) + "\n"; break;
      default: checks += "break " + std::to_string(draw(static_cast<uint32_t>(code_words))) + "\n"; break;
    }
  }
  return checks;
}

// Generated PAL programs (support/pal_generator.h: foralls with private
// variables, elemental ifs and loops, calls) under drawn checks, cut at
// drawn budgets, against Step. PRAM_CHECKED_SEED (the first seed) and
// PRAM_CHECKED_CASES (how many programs) choose longer campaigns by hand
// (see fuzz/README.md).
TEST(CheckedRuns, GeneratedPalProgramsEndAsThroughStep) {
  const uint64_t first = EnvironmentNumber("PRAM_CHECKED_SEED", 1);
  const uint64_t cases = EnvironmentNumber("PRAM_CHECKED_CASES", 1000);
  for (uint64_t seed = first; seed < first + cases; ++seed) {
    std::mt19937 random(static_cast<std::mt19937::result_type>(seed));
    const int size = 8 + static_cast<int>(random() % 13);
    const testing::GeneratedProgram generated = testing::GeneratePalProgram(seed, size);
    const pal::CompiledProgram program = pal::CompileSource(generated.source);
    ASSERT_TRUE(program.ok()) << "seed " << seed << "\n" << generated.source;
    for (int run = 0; run < 4; ++run) {
      const std::string checks = DrawnChecks(random, program.code.size());
      const differential::Case c{program.code, checks + "go\n" + (random() % 2 ? "go\nstats\n" : "stats\n") + "quit\n"};
      const uint64_t budget = random() % 3 == 0 ? 1 + random() % 200 : 1 + random() % 200000;
      SCOPED_TRACE("seed " + std::to_string(seed) + ", budget " + std::to_string(budget) + "\n" + c.script);
      ASSERT_NO_FATAL_FAILURE(testing::ExpectEndsAlikeEitherWay(c, budget));
    }
  }
}

// Foralls whose processors write one word: two add into each a[j div 2],
// all write x (three values), five groups write a[(7j) mod 5] the same
// value; under each model (the fast loop must hand exactly the steps a
// model notes to Step, and ARBITRARY's draws are Step's), cut at many
// budgets.
TEST(CheckedRuns, ConcurrentWritesInForallsEndAsThroughStep) {
  const pal::CompiledProgram program = pal::CompileSource(
      "program cw;\n"
      "var n, k, x: integer;\n"
      "    a: array [0..31] of integer;\n"
      "begin\n"
      "  n := 20;\n"
      "  for k := 0 to 30 do begin\n"
      "    forall j := 0 to n do a[j div 2] := a[j div 2] + j;\n"
      "    forall j := 0 to n do x := j mod 3;\n"
      "    forall j := 0 to n do a[(j * 7) mod 5] := 4\n"
      "  end;\n"
      "  write('x: ', x, ' a0: ', a[0])\n"
      "end.\n");
  ASSERT_TRUE(program.ok());
  for (const char* check : {"model crew\n", "model erew\n", "model common\n", "model arbitrary 1\n",
                            "model arbitrary 4\n", "model crew count\n", "model common count\n",
                            "model erew count\n", "stats on\n", "strict on\n", "watch 5, 40\n"}) {
    SCOPED_TRACE(check);
    const differential::Case c{program.code, std::string(check) + "go\ngo\nstats\nquit\n"};
    for (uint64_t budget = 1; budget < 30000; budget += budget < 60 ? 1 : 211) {
      SCOPED_TRACE("budget " + std::to_string(budget));
      ASSERT_NO_FATAL_FAILURE(testing::ExpectEndsAlikeEitherWay(c, budget));
    }
  }
}

}  // namespace
}  // namespace pram
