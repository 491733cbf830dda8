// Region programs (machine/fast/rows.h) against Step: PAL's regions, as
// pramc compiles them, cut after every number of steps in every form of the
// rows, end as they end with every step through Step.
#include <gtest/gtest.h>

#include <string>

#include "compiler/compiler.h"
#include "machine/fast/rows.h"
#include "support/differential.h"
#include "support/either_way.h"
#include "support/run_binary.h"

namespace pram {
namespace {

std::vector<Word> Compiled(const std::string& source) {
  const pal::CompiledProgram program = pal::CompileSource(source);
  EXPECT_TRUE(program.ok());
  return program.code;
}

// Runs the body once in every form of the rows this build has.
template <typename Body>
void InEveryRowForm(Body body) {
  fast::RowSettings& settings = fast::RowSettingsInForce();
  const fast::RowSettings by_default = settings;
  for (const fast::RowForm form : fast::AvailableRowForms()) {
    settings = {form, false};
    SCOPED_TRACE(std::string("rows ") + fast::RowFormName(form));
    body();
    if (::testing::Test::HasFatalFailure()) break;
  }
  settings = by_default;
}

// The session cut after every number of steps up to `dense`, then after
// every `stride`-th up to `last`: the same as through Step.
void ExpectAlikeWhereverCut(const differential::Case& c, uint64_t dense, uint64_t last, uint64_t stride) {
  for (uint64_t budget = 1; budget <= last; budget += budget < dense ? 1 : stride) {
    SCOPED_TRACE("budget " + std::to_string(budget));
    ASSERT_NO_FATAL_FAILURE(testing::ExpectEndsAlikeEitherWay(c, budget));
  }
}

// The examples' regions: forall with private variables, indexes into
// shared arrays, elemental ifs and whiles, nested regions.
TEST(RegionRows, ThePalExamplesEndAlikeWhereverCut) {
  const std::string examples = std::string(PRAM_SOURCE_DIR) + "/examples/";
  struct Example {
    const char* name;
    uint64_t dense, last;
  };
  const Example list[] = {{"sum", 800, 800}, {"prefix", 1300, 1300}, {"listrank", 1200, 1200},
                          {"matvec", 1000, 1000}, {"sort", 900, 4500}};
  for (const Example& e : list) {
    SCOPED_TRACE(e.name);
    const differential::Case c{Compiled(testing::ReadFileBytes(examples + e.name + ".pal")),
                               "input " + examples + e.name + ".txt\ngo\nquit\n"};
    InEveryRowForm([&] { ExpectAlikeWhereverCut(c, e.dense, e.last, 7); });
  }
}

// A region after NESTEDPATTERN's overflow, whose list still names the
// processors active before while the pattern holds all 32: the steps walk
// the list, COPYTOPS, COMPLEMENT and POPPATTERN rebuild it from the
// pattern. (PROGRAM 10,1,60,5; 8 processors; processor k asks for 0..k,
// the last overflowing, or each for 0..2; then a body: a block, an
// elemental if with an else through COMPLEMENT.) Run as it stops, then on
// from the body.
TEST(RegionRows, ARegionWhoseListIsNotItsPatternEndsAlike) {
  for (const Word upper : {Word{49}, Word{5}}) {
    const Word bound = upper == 49 ? 9 : 2;  // PUSHNAME 9, or CONSTANT 2
    const differential::Case c{{48, 10, 1, 60, 5, 50, 5, 0, 5, 7, 44, 41, 5, 0, upper, bound, 34, 35, 35, 3, 49, 9,
                                50, 49, 9, 5, 2, 32, 5, 0, 14, 1, 6, 22, 7, 29, 3, 49, 9, 55, 4, 22, 7, 29, 4, 5,
                                1, 55, 45, 11, 42, 13},
                               "go\nrec p\n18\ngo\nrec p\n22\ngo\nquit\n"};
    SCOPED_TRACE(upper == 49 ? "overflow" : "no overflow");
    InEveryRowForm([&] { ExpectAlikeWhereverCut(c, 120, 120, 1); });
  }
}

}  // namespace
}  // namespace pram
