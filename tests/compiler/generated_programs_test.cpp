// Random well-typed programs (fixed seeds, a small count): each compiled
// program must print exactly what the generator's own model of it prints.
// fuzz/ runs the same generator for longer.
#include <gtest/gtest.h>

#include "compiler/pal_runner.h"
#include "support/environment.h"
#include "support/pal_generator.h"

namespace pram::testing {
namespace {

// PRAM_GEN_SEED (the first seed), PRAM_GEN_CASES (how many seeds) and
// PRAM_GEN_SIZE (the generator's size) choose longer campaigns by hand
// (see fuzz/README.md).
TEST(GeneratedPrograms, PrintWhatTheirModelPrints) {
  const uint64_t first = EnvironmentNumber("PRAM_GEN_SEED", 1);
  const uint64_t cases = EnvironmentNumber("PRAM_GEN_CASES", 24);
  const int size = static_cast<int>(EnvironmentNumber("PRAM_GEN_SIZE", 12));
  for (uint64_t seed = first; seed < first + cases; ++seed) {
    const GeneratedProgram program = GeneratePalProgram(seed, size);
    const PalRun run = RunPal(program.source);
    ASSERT_TRUE(run.compiled) << "seed " << seed << "\n" << run.errors << program.source;
    EXPECT_EQ(run.output, program.output) << "seed " << seed << "\n" << program.source;
  }
}

}  // namespace
}  // namespace pram::testing
