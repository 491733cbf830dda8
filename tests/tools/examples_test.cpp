// The example programs: each committed .eje is what pram-asm makes of its
// source, and each runs in the real simulator on its data file to the
// right output and to the COMPLEX figures its algorithm's analysis gives.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "support/run_binary.h"

namespace pram::testing {
namespace {

namespace fs = std::filesystem;

struct Example {
  const char* name;
  const char* data;    // the data file READINT reads, or "" for none
  const char* output;  // what the program writes, up to ENDPROG's line end
  int max_processor;
  int seq_time;
  int par_time;
};

// n = 32 throughout (the machine's processor count), log2 n = 5.
const Example kExamples[] = {
    // No region, no assignment.
    {"hello", "", "Hello, world! 6 * 7 = 42", 1, 0, 0},
    // One processor: every assignment is one step. fact(n) assigns max(n, 1)
    // times, 79 for n = 0..12; the loop variables i and k 14 times each.
    {"factorial", "",
     "n! for n = 0..12: 1 1 2 6 24 120 720 5040 40320 362880 3628800 39916800 479001600 ", 1,
     79 + 14 + 14, 79 + 14 + 14},
    // Balanced tree: log2 n = 5 rounds, n - 1 = 16 + 8 + 4 + 2 + 1 = 31
    // additions, the first round the widest (n / 2 = 16 processors).
    {"sum", "sum.txt", "Sum: 726", 16, 31, 5},
    // Doubling: log2 n = 5 rounds; round d has n - d processors,
    // 31 + 30 + 28 + 24 + 16 = n log2 n - (n - 1) = 129; all n activated.
    {"prefix", "prefix.txt",
     "-8 0 18 13 13 17 12 20 14 23 23 31 48 60 56 50 59 68 79 76 78 72 80 93 86 95 87 97 94 "
     "100 112 120 ",
     32, 129, 5},
    // n rounds of one assignment by all n processors: n^2 = 1024 work.
    {"sort", "sort.txt",
     "-220 -151 -142 -133 -59 11 37 68 199 208 289 313 314 343 400 403 440 556 563 575 619 628 "
     "653 701 713 748 775 842 873 876 899 947 ",
     32, 32 * 32, 32},
    // 4 x 8 matrix, one processor per element: the products (32), log2 8 = 3
    // tree levels per row (16 + 8 + 4), then y from the 4 row processors.
    {"matvec", "matvec.txt", "y = 71 80 23 18 ", 32, 32 + 16 + 8 + 4 + 4, 1 + 3 + 1},
    // Set-up (n processors), then log2 n = 5 rounds of two assignments by
    // the nodes still 2^k or more from the end: 31 + 30 + 28 + 24 + 16.
    {"listrank", "listrank.txt",
     "5 6 21 31 27 20 30 25 16 28 8 3 24 14 19 22 12 17 4 10 9 1 11 26 29 0 18 15 2 23 13 7 ", 32,
     32 + 2 * 129, 1 + 2 * 5},
};

const fs::path kExampleDir = fs::path(PRAM_SOURCE_DIR) / "examples";

class ExampleProgram : public ::testing::TestWithParam<Example> {
 protected:
  void SetUp() override {
    folder_ = MakeTemporaryFolder();
    ASSERT_FALSE(folder_.empty());
  }
  void TearDown() override { fs::remove_all(folder_); }

  void CopyIn(const std::string& file) {
    fs::copy_file(kExampleDir / file, fs::path(folder_) / file);
  }

  std::string folder_;
};

TEST_P(ExampleProgram, CommittedCodeIsTheAssembledSource) {
  const std::string name = GetParam().name;
  CopyIn(name + ".pasm");
  ASSERT_EQ(RunBinary(PRAM_ASM_BINARY, {name + ".pasm"}, "", folder_).status, 0);
  EXPECT_EQ(ReadFileBytes(folder_ + "/" + name + ".eje"),
            ReadFileBytes((kExampleDir / (name + ".eje")).string()))
      << "examples/" << name << ".eje is out of date: run pram-asm on " << name << ".pasm";
}

// The session the README describes: start pram on the example, INPUT the
// data file, GO, then COMPLEX.
TEST_P(ExampleProgram, RunsToItsOutputAndFigures) {
  const Example& example = GetParam();
  const std::string name = example.name;
  const std::string data = example.data;
  CopyIn(name + ".eje");
  std::string input;
  if (!data.empty()) {
    CopyIn(data);
    input += "INPUT " + data + "\n";
  }
  input += "GO\nCOMPLEX\nQUIT\n";
  const RunResult result = RunBinary(PRAM_BINARY, {name}, input, folder_);
  EXPECT_EQ(result.status, 0);
  EXPECT_NE(result.output.find(">GO\r\n" + std::string(example.output) + "\r\n"),
            std::string::npos)
      << result.output;
  const std::string figures = "MaxProcessor : " + std::to_string(example.max_processor) +
                              " Seq Time : " + std::to_string(example.seq_time) +
                              " Par Time : " + std::to_string(example.par_time) + "\r\n";
  EXPECT_NE(result.output.find(">COMPLEX\r\n" + figures), std::string::npos) << result.output;
}

// Assembled with its map and run with the strict checks on, a correct
// program draws no report, reaches the same output, and the committed map
// is the one pram-asm writes.
TEST_P(ExampleProgram, StrictChecksFindNothing) {
  const Example& example = GetParam();
  const std::string name = example.name;
  const std::string data = example.data;
  CopyIn(name + ".pasm");
  ASSERT_EQ(RunBinary(PRAM_ASM_BINARY, {name + ".pasm"}, "", folder_).status, 0);
  EXPECT_EQ(ReadFileBytes(folder_ + "/" + name + ".map"),
            ReadFileBytes((kExampleDir / (name + ".map")).string()))
      << "examples/" << name << ".map is out of date: run pram-asm on " << name << ".pasm";
  std::string input = "STRICT ON\n";
  if (!data.empty()) {
    CopyIn(data);
    input += "INPUT " + data + "\n";
  }
  input += "GO\nQUIT\n";
  const RunResult result = RunBinary(PRAM_BINARY, {name}, input, folder_);
  EXPECT_EQ(result.output.find("Strict:"), std::string::npos) << result.output;
  EXPECT_NE(result.output.find(">GO\r\n" + std::string(example.output) + "\r\n"), std::string::npos)
      << result.output;
}

INSTANTIATE_TEST_SUITE_P(Examples, ExampleProgram, ::testing::ValuesIn(kExamples),
                         [](const ::testing::TestParamInfo<Example>& info) {
                           return std::string(info.param.name);
                         });

// A source added to examples/ without a row above would go untested.
TEST(ExamplePrograms, EverySourceIsInTheTable) {
  std::vector<std::string> sources;
  for (const auto& entry : fs::directory_iterator(kExampleDir)) {
    if (entry.path().extension() == ".pasm") sources.push_back(entry.path().stem().string());
  }
  std::vector<std::string> listed;
  for (const Example& example : kExamples) listed.push_back(example.name);
  std::sort(sources.begin(), sources.end());
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(sources, listed);
}

}  // namespace
}  // namespace pram::testing
