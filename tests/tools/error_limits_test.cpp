// A file full of errors gives a bounded report: pram-asm shows the first
// 100 errors, then how many more, and cuts a long token in a message after
// 80 characters; pramc cuts such a token in its message and source line.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>

#include "compiler/compiler.h"
#include "support/run_binary.h"
#include "tools/source_assembler.h"

namespace pram::testing {
namespace {

namespace fs = std::filesystem;

std::size_t Lines(const std::string& text) { return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')); }

TEST(ErrorLimits, TheFirstHundredErrorsThenHowManyMore) {
  const fs::path before = fs::current_path();
  const std::string folder = MakeTemporaryFolder();
  struct Case {
    int bad_lines;     // after a first line with an error of its own
    std::string last;  // the report's end
    std::size_t lines;
  };
  const Case cases[] = {
      {99, "bad.pasm:100:1: error: unknown mnemonic 'FOO98'\n100 errors; no code written\n", 101},
      {100, "bad.pasm:100:1: error: unknown mnemonic 'FOO98'\n1 more error\n101 errors; no code written\n", 102},
      {249, "'FOO98'\n150 more errors\n250 errors; no code written\n", 102},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bad_lines);
    // An undefined label used on the first line is among the first errors
    // though it is found last.
    std::string source = "GOTO nowhere\n";
    for (int i = 0; i < c.bad_lines; ++i) source += "FOO" + std::to_string(i) + " 1\n";
    WriteFileBytes(folder + "/bad.pasm", source);
    std::ostringstream out, err;
    fs::current_path(folder);
    EXPECT_EQ(RunSourceAssembler({"bad.pasm"}, out, err), 1);
    const std::string report = err.str();
    EXPECT_EQ(report.rfind("bad.pasm:1:6: error: undefined label 'nowhere'\n", 0), 0u) << report.substr(0, 200);
    EXPECT_EQ(Lines(report), c.lines);
    ASSERT_GE(report.size(), c.last.size());
    EXPECT_EQ(report.substr(report.size() - c.last.size()), c.last) << report.substr(report.size() - 200);
  }
  fs::current_path(before);
  fs::remove_all(folder);
}

TEST(ErrorLimits, LongTokensAreCutInMessages) {
  const fs::path before = fs::current_path();
  const std::string folder = MakeTemporaryFolder();
  const std::string token(2'000'000, '9');
  const std::string shown = std::string(80, '9') + "...";
  fs::current_path(folder);
  WriteFileBytes("t.pasm", "CONSTANT " + token + "\nGOTO " + std::string(500, 'x') + "\n");
  std::ostringstream out, err;
  EXPECT_EQ(RunSourceAssembler({"t.pasm"}, out, err), 1);
  EXPECT_EQ(err.str(), "t.pasm:1:10: error: bad number '" + shown + "'\n" + "t.pasm:2:6: error: undefined label '" +
                           std::string(80, 'x') + "...'\n2 errors; no code written\n");
  WriteFileBytes("t.pal", "program p;\nbegin\n  write(" + token + ")\nend.\n");
  std::ostringstream pal_out, pal_err;
  EXPECT_EQ(pal::RunCompiler({"t.pal"}, pal_out, pal_err), 1);
  EXPECT_LT(pal_err.str().size(), 1000u) << pal_err.str().substr(0, 300);
  EXPECT_NE(pal_err.str().find(shown), std::string::npos) << pal_err.str().substr(0, 300);
  fs::current_path(before);
  fs::remove_all(folder);
}

}  // namespace
}  // namespace pram::testing
