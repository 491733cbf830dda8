// Random well-typed programs (fixed seeds, a small count): each compiled
// program must print exactly what the generator's own model of it prints.
// fuzz/ runs the same generator for longer.
#include <gtest/gtest.h>

#include "compiler/pal_runner.h"
#include "support/pal_generator.h"

namespace pram::testing {
namespace {

TEST(GeneratedPrograms, PrintWhatTheirModelPrints) {
  for (uint64_t seed = 1; seed <= 24; ++seed) {
    const GeneratedProgram program = GeneratePalProgram(seed, 12);
    const PalRun run = RunPal(program.source);
    ASSERT_TRUE(run.compiled) << "seed " << seed << "\n" << run.errors << program.source;
    EXPECT_EQ(run.output, program.output) << "seed " << seed << "\n" << program.source;
  }
}

}  // namespace
}  // namespace pram::testing
