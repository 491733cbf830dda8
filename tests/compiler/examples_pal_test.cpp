// The PAL versions of the examples: each examples/NAME.pal compiles with
// pramc, runs in pram on its data file to the same output as the assembly
// version, and to the figures its header comment works out.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "compiler/pal_runner.h"
#include "support/run_binary.h"

namespace pram::testing {
namespace {

namespace fs = std::filesystem;

// Compiles and runs the example programs and compares output and figures with a table. Each row
// leads to a source file and, where one is named, a data file in the examples directory; RunPal
// takes both as text and returns the output and the figures. The figures are checked twice,
// against the run and against the header comment of the source, so a change in cost must be
// carried into the table and the header alike. A last test keeps the table and the directory in
// step.
struct PalExample {
  const char* name;
  const char* data;  // examples/ data file, or ""
  const char* output;
  const char* figures;  // "MaxProcessor Seq Par"
};

// Outputs are compared byte for byte, including the blank that several programs write before the
// line end.
const PalExample kPalExamples[] = {
    {"hello", "", "Hello, world! 6 * 7 = 42\n", "1 0 0"},
    {"factorial", "",
     "n! for n = 0..12: 1 1 2 6 24 120 720 5040 40320 362880 3628800 39916800 479001600 \n",
     "1 107 107"},
    {"sum", "sum.txt", "Sum: 726\n", "16 31 5"},
    {"prefix", "prefix.txt",
     "-8 0 18 13 13 17 12 20 14 23 23 31 48 60 56 50 59 68 79 76 78 72 80 93 86 95 87 97 94 "
     "100 112 120 \n",
     "32 129 5"},
    {"sort", "sort.txt",
     "-220 -151 -142 -133 -59 11 37 68 199 208 289 313 314 343 400 403 440 556 563 575 619 628 "
     "653 701 713 748 775 842 873 876 899 947 \n",
     "32 1024 32"},
    {"matvec", "matvec.txt", "y = 71 80 23 18 \n", "32 64 5"},
    {"listrank", "listrank.txt",
     "5 6 21 31 27 20 30 25 16 28 8 3 24 14 19 22 12 17 4 10 9 1 11 26 29 0 18 15 2 23 13 7 \n",
     "32 290 11"},
};

const fs::path kExampleDir = fs::path(PRAM_SOURCE_DIR) / "examples";

class PalExampleTest : public ::testing::TestWithParam<PalExample> {};

TEST_P(PalExampleTest, RunsToItsOutputAndTheFiguresOfItsHeader) {
  const PalExample& example = GetParam();
  const std::string source = ReadFileBytes((kExampleDir / (std::string(example.name) + ".pal")).string());
  // Stops on an empty text, so a source that yields nothing is reported here and not as a compile
  // error.
  ASSERT_FALSE(source.empty());
  const std::string data =
      *example.data ? ReadFileBytes((kExampleDir / example.data).string()) : std::string();
  const PalRun run = RunPal(source, data);
  ASSERT_TRUE(run.compiled) << run.errors;
  EXPECT_EQ(run.output, example.output);
  EXPECT_EQ(run.figures, example.figures);
  // the header states the same figures
  std::smatch match;
  // The header is whatever comes before the first "program ", so that word followed by a blank
  // must not occur in the comment ahead of the figures. The text is kept in a variable because
  // match refers into it.
  const std::string header = source.substr(0, source.find("program "));
  ASSERT_TRUE(std::regex_search(
      header, match,
      std::regex("MaxProcessor ([0-9]+), Seq Time ([0-9]+), Par Time ([0-9]+)\\.")));
  // The three captured numbers are joined in the table's form: "MaxProcessor 16, Seq Time 31, Par
  // Time 5." becomes "16 31 5".
  EXPECT_EQ(match[1].str() + " " + match[2].str() + " " + match[3].str(), example.figures);
}

INSTANTIATE_TEST_SUITE_P(Examples, PalExampleTest, ::testing::ValuesIn(kPalExamples),
                         [](const ::testing::TestParamInfo<PalExample>& info) {
                           return std::string(info.param.name);
                         });

TEST(PalExamples, EveryProgramHasAPalVersionInTheTable) {
  std::vector<std::string> programs, listed;
  for (const auto& entry : fs::directory_iterator(kExampleDir)) {
    if (entry.path().extension() == ".pal") programs.push_back(entry.path().stem().string());
  }
  for (const PalExample& example : kPalExamples) {
    listed.push_back(example.name);
    // Each example in the table must also have its assembly version beside it.
    EXPECT_TRUE(fs::exists(kExampleDir / (std::string(example.name) + ".pasm"))) << example.name;
  }
  // A directory is listed in no particular order, so both lists are sorted before they are
  // compared. The comparison then works both ways: a source without a row fails, and so does a row
  // without a source or a row entered twice.
  std::sort(programs.begin(), programs.end());
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(programs, listed);
}

}  // namespace
}  // namespace pram::testing
