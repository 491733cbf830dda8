// What pram writes to files (SAVE, PROFILE) is replaced whole or not at all:
// each write runs in the real binary under a file size limit that the new
// content does not fit, and the old file must keep its bytes while pram
// says "Error. File not Saved." as it always has.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/run_binary.h"

namespace pram::testing {
namespace {

namespace fs = std::filesystem;

std::size_t EntriesIn(const std::string& folder) {
  return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

TEST(FileWrites, AFailedWriteKeepsTheOldFile) {
  // PROGRAM 1,1,0,5; LOCALVAR 3; CONSTANT 1; SIMPLEASSIGN; ENDPROG: one
  // counted step for PROFILE, 2000 code words for SAVE (10 KB as text).
  const std::string code = "48 1 1 0 5 29 3 5 1 55 13 ";
  struct Case {
    const char* file;
    std::string old_bytes;  // empty: no file before
    std::string command;
  };
  const Case cases[] = {
      {"new.eje", "", "SAVE 0,2000,NEW"},
      {"old.eje", "1 2 3 ", "SAVE 0,2000,OLD"},  // an append
      {"cut.eje", "1 2\x1a old words after the end", "SAVE 0,2000,CUT"},
      {"prof.svg", "<svg old/>", "PROFILE prof.svg"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    const std::string folder = MakeTemporaryFolder();
    WriteFileBytes(folder + "/p.eje", code);
    if (!c.old_bytes.empty()) WriteFileBytes(folder + "/" + c.file, c.old_bytes);
    const std::size_t entries = EntriesIn(folder);
    // The session's own output stays below the limit; the new file's content does not.
    const RunResult run = RunBinary(PRAM_BINARY, {"p"}, "GO\n" + c.command + "\nQUIT\n", folder, 2000);
    EXPECT_NE(run.output.find("Error. File not Saved.\r\n"), std::string::npos) << run.output;
    if (c.old_bytes.empty()) {
      EXPECT_FALSE(fs::exists(folder + "/" + c.file));
    } else {
      EXPECT_EQ(ReadFileBytes(folder + "/" + c.file), c.old_bytes);
    }
    EXPECT_EQ(EntriesIn(folder), entries);  // no temporary left
    fs::remove_all(folder);
  }
}

}  // namespace
}  // namespace pram::testing
