// The user's instruction reference is the one made from the instruction
// tables, and HELP's account of an instruction follows its class and row.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "tools/instruction_help.h"

namespace pram {
namespace {

// With PRAM_WRITE_DOCS=1 the file is rewritten first and then compared like any other, so the
// rewriting run passes if the write worked.
TEST(InstructionReference, DocsFileIsTheOneMadeFromTheTables) {
  const std::string path = std::string(PRAM_SOURCE_DIR) + "/docs/instructions.md";
  const std::string made = InstructionReferenceMarkdown();
  const char* write = std::getenv("PRAM_WRITE_DOCS");
  if (write != nullptr && std::string(write) == "1") {
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before it is opened again for reading below.
    std::ofstream(path, std::ios::binary) << made;
  }
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), made) << "run the tests with PRAM_WRITE_DOCS=1 to rewrite " << path;
  for (int op = 0; op <= kHighestOpcode; ++op) {
    // The line end after the mnemonic keeps a longer name that begins with the same letters from
    // counting as this heading.
    EXPECT_NE(made.find("\n### " + std::string(Info(op).mnemonic) + "\n"), std::string::npos) << op;
  }
}

TEST(InstructionReference, HelpTellsWhoRunsItHowPMovesAndWhatIsCounted) {
  struct Case {
    const char* mnemonic;
    const char* runs_on;  // a part of the Runs on line
    const char* p;        // the P line's text
    const char* complex;  // a part of the COMPLEX line
  };
  // The rows differ in how P moves: by 1, by 2, by a distance d, by one or the other depending on
  // a value, or not at all.
  const Case cases[] = {
      {"ADD", "the control processor when none is active", "on by 1", "not counted"},
      {"SIMPLEASSIGN", "each active processor in turn", "on by 1", "Seq Time"},
      {"PROCCALL", "then the control processor's part", "P+d", "not counted"},
      {"WRITEINT", "on the control processor's stack", "on by 1", "not counted"},
      {"COPYTOPS", "the active processors' stacks", "on by 1", "not counted"},
      {"PATTERN", "whatever the active set", "on by 2, or P+d when upper < lower (nobody is activated)", "MaxProcessor"},
      {"DO", "on the control processor's stack", "P+d when v = 0, else on by 2", "not counted"},
      {"NEWLINE", "nobody", "P stays on it, so a run stops with Infinite Loop.", "not counted"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mnemonic);
    // The result is dereferenced unchecked, so each row must name a mnemonic that exists.
    const auto lines = InstructionHelpLines(*FindMnemonic(c.mnemonic));
    // Fatal on purpose: the checks below index lines up to 6.
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_TRUE(lines[0].starts_with(std::string(c.mnemonic) + " (opcode ")) << lines[0];
    EXPECT_NE(lines[4].find(c.runs_on), std::string::npos) << lines[4];
    // The P line is compared whole, while the lines for Runs on and COMPLEX only need to contain
    // the row's text.
    EXPECT_EQ(lines[5], std::string("  P:        ") + c.p);
    EXPECT_NE(lines[6].find(c.complex), std::string::npos) << lines[6];
  }
}

TEST(InstructionReference, NearestMnemonicForASlip) {
  struct Case {
    const char* typed;
    const char* nearest;  // "" for none
  };
  // The slips are swapped letters, a missing letter and a letter too many, in either case. DO gets
  // no suggestion although it is itself a mnemonic, and neither does an empty or a far-off word.
  const Case cases[] = {
      {"CONSTNAT", "CONSTANT"}, {"constnt", "CONSTANT"}, {"PUSHPATERN", "PUSHPATTERN"},
      {"SIMPLEASIGN", "SIMPLEASSIGN"}, {"GOIFZER", "GOIFZERO"}, {"DO", ""},
      {"QQQQ", ""}, {"", ""}, {"PATTERNS", "PATTERN"}, {"XYZZYXYZZYXYZZY", ""},
  };
  for (const Case& c : cases) {
    const auto nearest = NearestMnemonic(c.typed);
    // No suggestion is turned into "", which is how the table writes it.
    EXPECT_EQ(nearest ? std::string(Info(*nearest).mnemonic) : "", c.nearest) << c.typed;
  }
}

}  // namespace
}  // namespace pram
