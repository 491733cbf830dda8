// The pramc command: the six hand-compiled programs of the language notes
// give their transcripts' output and figures when compiled by pramc; the
// options, the exit status and the output file's all-or-nothing rule.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>

#include "compiler/compiler.h"
#include "compiler/pal_runner.h"
#include "support/run_binary.h"

namespace pram::testing {
namespace {

namespace fs = std::filesystem;

const fs::path kExamples = fs::path(PRAM_SOURCE_DIR) / "tests" / "compiler" / "pal_examples";

std::string WithoutCarriageReturns(std::string text) {
  text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
  return text;
}

class SharedExampleTest : public ::testing::TestWithParam<const char*> {};

// Each transcript was made from hand-compiled code: the output and the
// COMPLEX figures must be the same, the step counts in the prompts not.
TEST_P(SharedExampleTest, CompiledProgramGivesTheTranscript) {
  const std::string name = GetParam();
  const std::string folder = MakeTemporaryFolder();
  std::string input;
  for (const char* extension : {".pal", ".data", ".keys"}) {
    const fs::path file = kExamples / (name + extension);
    if (fs::exists(file)) fs::copy_file(file, fs::path(folder) / (name + extension));
  }
  ASSERT_EQ(RunBinary(PRAMC_BINARY, {name + ".pal"}, "", folder).status, 0);
  // The transcripts come from code without a map: without one, a run-time
  // error is not followed by its source line.
  fs::remove(fs::path(folder) / (name + ".map"));
  if (fs::exists(kExamples / (name + ".data"))) input += "INPUT " + name + ".data\n";
  input += "GO\n";
  if (fs::exists(kExamples / (name + ".keys"))) {
    input += ReadFileBytes((kExamples / (name + ".keys")).string());
  }
  input += "COMPLEX\nQUIT\n";
  const RunResult run = RunBinary(PRAM_BINARY, {name}, input, folder);
  fs::remove_all(folder);
  const std::string expected = ReadFileBytes((kExamples / (name + ".out")).string());
  EXPECT_EQ(FromGo(WithoutCarriageReturns(run.output)), FromGo(expected));
}

INSTANTIATE_TEST_SUITE_P(Transcripts, SharedExampleTest,
                         ::testing::Values("fact", "nested", "records", "sieve", "prefix",
                                           "matvec"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

class PramcCommandTest : public ::testing::Test {
 protected:
  void SetUp() override { folder_ = MakeTemporaryFolder(); }
  void TearDown() override { fs::remove_all(folder_); }
  std::string Path(const std::string& name) const { return folder_ + "/" + name; }
  int Run(const std::vector<std::string>& arguments) {
    std::ostringstream out, err;
    const int status = pal::RunCompiler(arguments, out, err);
    out_ = out.str();
    err_ = err.str();
    return status;
  }

  std::string folder_, out_, err_;
};

TEST_F(PramcCommandTest, WritesTheCodeFileBesideTheSourceOrWhereAsked) {
  WriteFileBytes(Path("hi.pal"), "program hi;\nbegin\n  write('hi')\nend.\n");
  ASSERT_EQ(Run({Path("hi.pal")}), 0) << err_;
  // PROGRAM 0 263 100 5, CONSTANT 'hi', WRITESTR 1 2, ENDPROG
  EXPECT_EQ(ReadFileBytes(Path("hi.eje")), "48 0 263 100 5 5 26984 62 1 2 13 ");
  // and the map: the code it belongs to (its length and CRC-32), the source
  // line of each instruction, the main body's label
  EXPECT_EQ(ReadFileBytes(Path("hi.map")),
            "pram-map 1\nsource hi.pal\ncode 11 b6364e5d\nline 0 1\nline 5 3\nline 7 3\nline 10 4\n"
            "label main 5\n");
  ASSERT_EQ(Run({"-o", Path("other.eje"), Path("hi.pal")}), 0);
  EXPECT_EQ(ReadFileBytes(Path("other.eje")), ReadFileBytes(Path("hi.eje")));
  EXPECT_EQ(out_, "");
}

TEST_F(PramcCommandTest, AnErrorWritesNoFileAndLeavesAnOldOneAlone) {
  WriteFileBytes(Path("bad.pal"), "program bad;\nbegin\n  x := 1\nend.\n");
  EXPECT_EQ(Run({Path("bad.pal")}), 1);
  EXPECT_FALSE(fs::exists(Path("bad.eje")));
  EXPECT_EQ(err_, Path("bad.pal") + ":3:3: error: undeclared name 'x'\n  x := 1\n  ^\n"
                  "1 error; no code written\n");
  WriteFileBytes(Path("bad.eje"), "old");
  EXPECT_EQ(Run({Path("bad.pal")}), 1);
  EXPECT_EQ(ReadFileBytes(Path("bad.eje")), "old");
  EXPECT_FALSE(fs::exists(Path("bad.map")));
  EXPECT_EQ(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()), 2);
}

// CR LF and a CR alone end lines as LF does: the same error line, the same
// map. A source that is a folder is refused with the reason; so is a
// failed write of the code, and the old code file is kept.
TEST_F(PramcCommandTest, LineEndsAFolderAndAFailedWrite) {
  for (const char* end : {"\n", "\r\n", "\r"}) {
    SCOPED_TRACE(end);
    const std::string lines[] = {"program e;", "begin", "  x := 1", "end."};
    std::string source;
    for (const std::string& line : lines) source += line + end;
    WriteFileBytes(Path("e.pal"), source);
    EXPECT_EQ(Run({Path("e.pal")}), 1);
    EXPECT_EQ(err_, Path("e.pal") + ":3:3: error: undeclared name 'x'\n  x := 1\n  ^\n"
                    "1 error; no code written\n");
    WriteFileBytes(Path("hi.pal"), std::string("program hi;") + end + "begin" + end + "  write('hi')" + end + "end.");
    ASSERT_EQ(Run({Path("hi.pal")}), 0) << err_;
    EXPECT_EQ(ReadFileBytes(Path("hi.map")),
              "pram-map 1\nsource hi.pal\ncode 11 b6364e5d\nline 0 1\nline 5 3\nline 7 3\nline 10 4\n"
              "label main 5\n");
  }
  fs::create_directory(Path("dir.pal"));
  EXPECT_EQ(Run({Path("dir.pal")}), 1);
  EXPECT_EQ(err_, "pramc: error: cannot read '" + Path("dir.pal") + "': not a regular file\n");
  const std::string old_code = ReadFileBytes(Path("hi.eje"));
  WriteFileBytes(Path("hi.pal"), "program hi;\nbegin\n  write('hello')\nend.\n");
  EXPECT_EQ(RunBinary(PRAMC_BINARY, {"hi.pal"}, "", folder_, 8).status, 1);
  EXPECT_EQ(ReadFileBytes(Path("hi.eje")), old_code);
  // Room for the new code but not for its map: the code stays the old one
  // too, so it never meets another program's map.
  const std::string old_map = ReadFileBytes(Path("hi.map"));
  ASSERT_EQ(Run({"-o", Path("sizes.eje"), Path("hi.pal")}), 0) << err_;
  const std::size_t code_size = ReadFileBytes(Path("sizes.eje")).size();
  ASSERT_LT(code_size, ReadFileBytes(Path("sizes.map")).size());
  EXPECT_EQ(RunBinary(PRAMC_BINARY, {"hi.pal"}, "", folder_, static_cast<long>(code_size)).status, 1);
  EXPECT_EQ(ReadFileBytes(Path("hi.eje")), old_code);
  EXPECT_EQ(ReadFileBytes(Path("hi.map")), old_map);
}

// As pram adds .eje, pramc adds .pal to a name without a point.
TEST_F(PramcCommandTest, ANameWithoutAPointIsThePalFile) {
  WriteFileBytes(Path("hi.pal"), "program hi;\nbegin\n  write('hi')\nend.\n");
  ASSERT_EQ(Run({Path("hi")}), 0) << err_;
  EXPECT_EQ(ReadFileBytes(Path("hi.eje")), "48 0 263 100 5 5 26984 62 1 2 13 ");
  EXPECT_EQ(Run({Path("nothing")}), 1);
  EXPECT_EQ(err_, "pramc: error: cannot read '" + Path("nothing.pal") + "': no such file or directory\n");
  // a point in a folder's name is not the file's
  fs::create_directory(Path("v1.0"));
  WriteFileBytes(Path("v1.0/hi.pal"), "program hi;\nbegin\nend.\n");
  ASSERT_EQ(Run({Path("v1.0/hi")}), 0) << err_;
  EXPECT_TRUE(fs::exists(Path("v1.0/hi.eje")));
}

// A program that compiles is told what its stacks need: for a recursion,
// that its depth is the data's, the words of one call and about how many
// calls the stack holds; a {$E n} below the deepest stack, a warning.
TEST_F(PramcCommandTest, StacksGetNotesAndWarnings) {
  WriteFileBytes(Path("r.pal"),
                 "program r;\nvar x: array [0..3] of integer;\nelemental function f(n: integer): integer;\n"
                 "begin\n  if n = 0 then f := 0 else f := f(n - 1) + 1\nend;\n"
                 "function g(n: integer): integer;\nbegin\n  if n = 0 then g := 0 else g := g(n - 1)\nend;\n"
                 "begin\n  forall i := 0 to 3 do x[i] := f(i);\n  x[0] := g(3)\nend.\n");
  ASSERT_EQ(Run({Path("r.pal")}), 0);
  EXPECT_EQ(err_, Path("r.pal") +
                      ":3:20: note: 'f' is recursive: how deep its calls go depends on the data. Each call takes 6 "
                      "words of an elemental processor's stack, which holds 101 words: about 14 calls; {$E n} before "
                      "'program' sets its size\nelemental function f(n: integer): integer;\n                   ^\n" +
                      Path("r.pal") +
                      ":7:10: note: 'g' is recursive: how deep its calls go depends on the data. Each call takes 6 "
                      "words of the control stack, which holds 13150 words: about 2189 calls; a smaller {$E n} before "
                      "'program' leaves it more\nfunction g(n: integer): integer;\n         ^\n");
  WriteFileBytes(Path("s.pal"), "{$E 10}\nprogram s;\nbegin\n  forall i := 0 to 3 do\n"
                                "  declare var a, b, c, d, e, f, g, h: integer;\n  begin a := i end\nend.\n");
  ASSERT_EQ(Run({Path("s.pal")}), 0);
  EXPECT_EQ(err_, Path("s.pal") +
                      ":2:9: warning: {$E 10} gives each elemental processor 10 words, and its stack can reach 17: "
                      "give {$E 17} or more\nprogram s;\n        ^\n");
  WriteFileBytes(Path("plain.pal"), "program plain;\nbegin\n  writeln(1)\nend.\n");
  ASSERT_EQ(Run({Path("plain.pal")}), 0);
  EXPECT_EQ(err_, "");
}

TEST_F(PramcCommandTest, UsageErrorsAndHelp) {
  EXPECT_EQ(Run({"--help"}), 0);
  EXPECT_EQ(out_.rfind("usage: pramc [-l] [-o OUTPUT.eje] [--] SOURCE.pal\n", 0), 0u);
  EXPECT_EQ(Run({}), 2);
  EXPECT_EQ(err_.rfind("pramc: error: no source file\n", 0), 0u);
  EXPECT_EQ(Run({"-x", "a.pal"}), 2);
  EXPECT_EQ(Run({"-o"}), 2);
  EXPECT_EQ(Run({Path("missing.pal")}), 1);
  EXPECT_EQ(err_, "pramc: error: cannot read '" + Path("missing.pal") + "': no such file or directory\n");
  // the real binary, for its exit status
  EXPECT_EQ(RunBinary(PRAMC_BINARY, {"--help"}, "", folder_).status, 0);
  EXPECT_EQ(RunBinary(PRAMC_BINARY, {"missing.pal"}, "", folder_).status, 1);
}

// -l: each source line, then its instructions as PROGRAM lists them.
TEST_F(PramcCommandTest, ListingShowsEachLineWithItsInstructions) {
  WriteFileBytes(Path("l.pal"), "program l;\nvar x: integer;\nbegin\n  x := 2\nend.\n");
  ASSERT_EQ(Run({"-l", Path("l.pal")}), 0);
  EXPECT_EQ(out_,
            "    1  program l;\n"
            "     0: 48 1 263 100 5             PROGRAM 1 263 100 5 \n"
            "    2  var x: integer;\n"
            "    3  begin\n"
            "    4    x := 2\n"
            "     5: 29 3                       LOCALVAR 3 \n"
            "     7: 5 2                        CONSTANT 2 \n"
            "     9: 55                         SIMPLEASSIGN \n"
            "    5  end.\n"
            "    10: 13                         ENDPROG \n");
}

}  // namespace
}  // namespace pram::testing
