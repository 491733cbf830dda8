// Headless runs: the examples, as code, source and PAL, over the sweep's
// data files give the figures their analyses predict, and a run's status, output, keys and step limit
// behave as the simulator's GO would.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "lab/headless_run.h"
#include "lab/program_file.h"
#include "support/run_binary.h"

namespace pram::testing {
namespace {

namespace fs = std::filesystem;

const fs::path kExamples = fs::path(PRAM_SOURCE_DIR) / "examples";

struct Analysis {
  const char* name;  // the example, run as its .eje, its .pasm and its .pal
  // The figures for n a power of 2; lg = log2 n.
  uint64_t (*max)(uint64_t n);
  uint64_t (*seq)(uint64_t n, uint64_t lg);
  uint64_t (*par)(uint64_t n, uint64_t lg);
  // Processors per counted step (all steps of a run alike), or 0.
  uint64_t (*width)(uint64_t n);
};

const Analysis kAnalyses[] = {
    // Tree: round h has n / 2h processors; n - 1 additions in lg n rounds.
    {"sum", [](uint64_t n) { return n / 2 > 0 ? n / 2 : 1; },
     [](uint64_t n, uint64_t) { return n - 1; }, [](uint64_t, uint64_t lg) { return lg; }, nullptr},
    // Doubling: round d has n - d processors: n lg n - (n - 1) in all.
    {"prefix", [](uint64_t n) { return n; },
     [](uint64_t n, uint64_t lg) { return n * lg - (n - 1); },
     [](uint64_t, uint64_t lg) { return lg; }, nullptr},
    // n rounds of all n processors.
    {"sort", [](uint64_t n) { return n; }, [](uint64_t n, uint64_t) { return n * n; },
     [](uint64_t n, uint64_t) { return n; }, [](uint64_t n) { return n; }},
};

class ExampleSweep : public ::testing::TestWithParam<Analysis> {};

TEST_P(ExampleSweep, FiguresFollowTheAnalysis) {
  const Analysis& analysis = GetParam();
  for (const char* extension : {".eje", ".pasm", ".pal"}) {
    const std::string file = std::string(analysis.name) + extension;
    const LabProgram program = LoadLabProgram((kExamples / file).string());
    ASSERT_TRUE(program.errors.empty()) << program.errors.front();
    for (uint64_t lg = 1; lg <= 5; ++lg) {
      const uint64_t n = uint64_t{1} << lg;
      char name[16];
      std::snprintf(name, sizeof name, "n%02d.txt", static_cast<int>(n));
      const HeadlessRunResult run =
          RunHeadless({&program.code, (kExamples / "sweep" / name).string()});
      SCOPED_TRACE(file + " " + name);
      EXPECT_EQ(run.end, HeadlessEnd::EndProgram);
      EXPECT_EQ(run.status, "ENDPROG");
      EXPECT_EQ(run.max_processor, analysis.max(n));
      EXPECT_EQ(run.seq_time, analysis.seq(n, lg));
      EXPECT_EQ(run.par_time, analysis.par(n, lg));
      // The profile's time on p processors, within Brent's bound.
      ASSERT_EQ(run.brent.size(), 6u);
      EXPECT_EQ(run.brent[0].time, run.seq_time);
      for (const BrentRow& row : run.brent) {
        const uint64_t p = static_cast<uint64_t>(row.p);
        EXPECT_LE(static_cast<double>(row.time), row.bound);
        if (analysis.width != nullptr) {
          EXPECT_EQ(row.time, run.par_time * ((analysis.width(n) + p - 1) / p)) << "p = " << p;
        }
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Examples, ExampleSweep, ::testing::ValuesIn(kAnalyses),
                         [](const ::testing::TestParamInfo<Analysis>& info) {
                           return std::string(info.param.name);
                         });

class SmallRun : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = MakeTemporaryFolder();
    ASSERT_FALSE(folder_.empty());
  }
  void TearDown() override { fs::remove_all(folder_); }

  HeadlessRunResult Run(const std::string& source, const std::string& data,
                        const std::string* keys = nullptr, uint64_t limit = kDefaultStepLimit,
                        std::size_t output_limit = kDefaultOutputLimit) {
    WriteFileBytes(folder_ + "/p.pasm", source);
    WriteFileBytes(folder_ + "/d.txt", data);
    program_ = LoadLabProgram(folder_ + "/p.pasm");
    EXPECT_TRUE(program_.errors.empty());
    return RunHeadless({&program_.code, folder_ + "/d.txt", keys, limit, output_limit});
  }

  std::string folder_;
  LabProgram program_;
};

// READLN takes a line of the keys; READINT takes the data file and, once it
// is used up, the keys; with no keys it reads 0 as at the end of a file.
const char kReader[] =
    "        PROGRAM 1, 1, 0, main\n"
    "main:   READLN\n"
    "        LOCALVAR 3\n"
    "        READINT\n"
    "        LOCALVALUE 3\n"
    "        WRITEINT\n"
    "        LOCALVAR 3\n"
    "        READINT\n"
    "        LOCALVALUE 3\n"
    "        WRITEINT\n"
    "        ENDPROG\n";

TEST_F(SmallRun, KeysServeReadlnAndReadintPastTheData) {
  const std::string keys = "a typed line\n42\n";
  HeadlessRunResult run = Run(kReader, "5\n", &keys);
  EXPECT_EQ(run.output, "542\r\n");  // no echo of the keys
  EXPECT_EQ(run.status, "ENDPROG");
  run = Run(kReader, "5\n");
  EXPECT_EQ(run.output, "50\r\n");
}

TEST_F(SmallRun, AStopsMessageIsTheStatusAndPartOfTheOutput) {
  const HeadlessRunResult run = Run(
      "        PROGRAM 0, 1, 0, main\n"
      "main:   CONSTANT 7\n"
      "        WRITEINT\n"
      "        CONSTANT 1\n"
      "        CONSTANT 0\n"
      "        DIVIDE\n"
      "        ENDPROG\n",
      "");
  EXPECT_EQ(run.end, HeadlessEnd::Stopped);
  EXPECT_EQ(run.status, "Error. Processor :  -1 N  -1 -> Linea   12 :  Division by zero.");
  // The report continues the program's line and ends with the processor line.
  EXPECT_EQ(run.output.rfind("7Error. Processor :  -1 N  -1", 0), 0u) << run.output;
  EXPECT_NE(run.output.find("Division by zero.\r\n"), std::string::npos);
}

TEST_F(SmallRun, TheStepLimitEndsARunThatWouldNot) {
  const HeadlessRunResult run = Run(
      "        PROGRAM 0, 1, 0, main\n"
      "main:   CONSTANT 0\n"
      "        DO main\n",
      "", nullptr, 1001);
  EXPECT_EQ(run.end, HeadlessEnd::StepLimit);
  EXPECT_EQ(run.status, "step limit 1001");
  EXPECT_EQ(run.steps, 1001u);
}

TEST_F(SmallRun, AProgramThatWritesWithoutEndIsStoppedAtTheOutputLimit) {
  const HeadlessRunResult run = Run(
      "        PROGRAM 0, 1, 0, main\n"
      "main:   CONSTANT 'abcd'\n"
      "        WRITESTR 1, 4\n"
      "        GOTO main\n",
      "", nullptr, kDefaultStepLimit, 1000);
  EXPECT_EQ(run.end, HeadlessEnd::OutputLimit);
  EXPECT_EQ(run.status, "output over 1000 bytes");
  EXPECT_EQ(run.output.size(), 1004u);  // the write that went over is kept whole
}

// A time-out runs the program in slices of steps with the clock read
// between them: the run must end exactly as one run in one piece, on the
// fast loop and under a model's checks alike.
TEST_F(SmallRun, ARunInSlicesEndsAsARunInOnePiece) {
  WriteFileBytes(folder_ + "/long.pal",
                 "program long;\n"
                 "var n, r, s: integer;\n"
                 "    x: array [0..31] of integer;\n"
                 "begin\n"
                 "  read(n);\n"
                 "  forall i := 0 to n - 1 do x[i] := i;\n"
                 "  for r := 1 to 20000 do\n"
                 "    forall i := 0 to n - 1 do\n"
                 "      if (i + r) mod 3 = 0 then x[i] := x[i] * 3 + r else x[(i + 1) mod n] := x[i] - r;\n"
                 "  s := 0;\n"
                 "  for r := 0 to n - 1 do s := s + x[r];\n"
                 "  writeln(s)\n"
                 "end.\n");
  WriteFileBytes(folder_ + "/d.txt", "29\n");
  const LabProgram program = LoadLabProgram(folder_ + "/long.pal");
  ASSERT_TRUE(program.errors.empty()) << program.errors.front();
  for (const AccessModel model : {AccessModel::Off, AccessModel::Crew}) {
    HeadlessRunSetup whole{&program.code, folder_ + "/d.txt"};
    whole.model = model;
    whole.source_map = program.source_map.get();
    HeadlessRunSetup sliced = whole;
    sliced.timeout = 1e6;
    const HeadlessRunResult a = RunHeadless(whole);
    const HeadlessRunResult b = RunHeadless(sliced);
    SCOPED_TRACE(std::string(ModelName(model)));
    EXPECT_EQ(a.end, HeadlessEnd::EndProgram);
    EXPECT_GT(a.steps, uint64_t{1} << 20);  // many slices
    EXPECT_EQ(b.end, a.end);
    EXPECT_EQ(b.output, a.output);
    EXPECT_EQ(b.steps, a.steps);
    EXPECT_EQ(b.seq_time, a.seq_time);
    EXPECT_EQ(b.par_time, a.par_time);
    EXPECT_EQ(b.max_processor, a.max_processor);
    EXPECT_EQ(b.breaches, a.breaches);
    EXPECT_EQ(b.breach_text, a.breach_text);
    ASSERT_EQ(b.brent.size(), a.brent.size());
    for (std::size_t p = 0; p < a.brent.size(); ++p) EXPECT_EQ(b.brent[p].time, a.brent[p].time);
  }
}

TEST_F(SmallRun, TheTimeOutEndsARunThatWouldNot) {
  const std::string spin =
      "        PROGRAM 0, 1, 0, main\n"
      "main:   CONSTANT 0\n"
      "        DO main\n";
  WriteFileBytes(folder_ + "/p.pasm", spin);
  WriteFileBytes(folder_ + "/d.txt", "");
  const LabProgram program = LoadLabProgram(folder_ + "/p.pasm");
  HeadlessRunSetup setup{&program.code, folder_ + "/d.txt"};
  setup.step_limit = UINT64_MAX;
  setup.timeout = 0.05;
  const HeadlessRunResult run = RunHeadless(setup);
  EXPECT_EQ(run.end, HeadlessEnd::TimedOut);
  EXPECT_EQ(run.status, "timed out after 0.05 s");
  EXPECT_GE(run.seconds, 0.05);
  EXPECT_GT(run.steps, 0u);
}

// A breach named as the simulator's MODEL names it, by the map the
// compiler made: the source line and the variable.
TEST_F(SmallRun, TheFirstBreachIsNamedByItsSourceLine) {
  const LabProgram program = LoadLabProgram((kExamples / "sum.pal").string());
  HeadlessRunSetup setup{&program.code, (kExamples / "sweep" / "n08.txt").string()};
  setup.model = AccessModel::Erew;
  setup.source_map = program.source_map.get();
  const HeadlessRunResult run = RunHeadless(setup);
  EXPECT_EQ(run.end, HeadlessEnd::EndProgram);
  EXPECT_GT(run.breaches, 1u);
  EXPECT_EQ(run.breach_text.rfind("EREW conflict at sum.pal:", 0), 0u) << run.breach_text;
  EXPECT_NE(run.breach_text.find("): processors 0 and 1 read h (word "), std::string::npos) << run.breach_text;
  EXPECT_EQ(run.output.find("conflict"), std::string::npos);  // the report is not the program's output
}

}  // namespace
}  // namespace pram::testing

namespace pram::testing {
namespace {

// A sweep's worker takes over the code its last run decoded: every run
// must give what a run on a fresh machine gives, whatever came before it
// (the same program or another, cut by a step limit, under a model).
TEST(HeadlessRunner, RunsAfterOthersGiveWhatFreshRunsGive) {
  std::vector<LabProgram> programs;
  for (const char* name : {"sort.pal", "sum.pal", "prefix.pal", "listrank.pal", "matvec.pal", "sum.pasm",
                           "prefix.pasm", "factorial.pal"}) {
    programs.push_back(LoadLabProgram((kExamples / name).string()));
    ASSERT_TRUE(programs.back().errors.empty()) << name;
  }
  std::vector<std::string> data;
  for (const char* name : {"sort.txt", "sum.txt", "prefix.txt", "listrank.txt", "matvec.txt"}) {
    data.push_back((kExamples / name).string());
  }
  for (const char* name : {"n02.txt", "n08.txt", "n32.txt"}) data.push_back((kExamples / "sweep" / name).string());
  // Each program on every data file, a few times in a row and then
  // another, some cut after a few hundred steps, some under a model.
  HeadlessRunner runner;
  uint32_t draw = 12345;
  const auto next = [&](uint32_t bound) {
    draw = draw * 1103515245u + 12345u;
    return (draw >> 8) % bound;
  };
  for (int i = 0; i < 400; ++i) {
    const LabProgram& program = programs[next(static_cast<uint32_t>(programs.size()))];
    const int repeats = 1 + static_cast<int>(next(3));
    for (int r = 0; r < repeats; ++r) {
      HeadlessRunSetup setup{&program.code, data[next(static_cast<uint32_t>(data.size()))]};
      setup.source_map = program.source_map.get();
      if (next(4) == 0) setup.step_limit = 1 + next(2000);
      const AccessModel models[] = {AccessModel::Off, AccessModel::Crew, AccessModel::Erew, AccessModel::Arbitrary};
      setup.model = models[next(8) < 5 ? 0 : 1 + next(3)];
      setup.seed = 1 + next(3);
      SCOPED_TRACE(std::to_string(i) + " " + setup.data_path);
      const HeadlessRunResult fresh = RunHeadless(setup);
      const HeadlessRunResult after = runner.Run(setup);
      ASSERT_EQ(after.end, fresh.end);
      ASSERT_EQ(after.status, fresh.status);
      ASSERT_EQ(after.output, fresh.output);
      ASSERT_EQ(after.steps, fresh.steps);
      ASSERT_EQ(after.max_processor, fresh.max_processor);
      ASSERT_EQ(after.seq_time, fresh.seq_time);
      ASSERT_EQ(after.par_time, fresh.par_time);
      ASSERT_EQ(after.brent.size(), fresh.brent.size());
      for (std::size_t k = 0; k < fresh.brent.size(); ++k) ASSERT_EQ(after.brent[k].time, fresh.brent[k].time);
      ASSERT_EQ(after.breaches, fresh.breaches);
      ASSERT_EQ(after.breach_text, fresh.breach_text);
      ASSERT_EQ(after.breach_explanation, fresh.breach_explanation);
      ASSERT_EQ(after.failure_explanation, fresh.failure_explanation);
      ASSERT_EQ(after.stop_address, fresh.stop_address);
      ASSERT_EQ(after.stop_line, fresh.stop_line);
    }
  }
}

}  // namespace
}  // namespace pram::testing
