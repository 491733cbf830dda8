// What pram writes to files (SAVE, PROFILE) is replaced whole or not at all:
// each write runs in the real binary under a file size limit that the new
// content does not fit, and the old file must keep its bytes while pram
// says "Error. File not Saved." as it always has.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <thread>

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

// Under a file size limit with SIGXFSZ at its default action (ulimit -f):
// the write that does not fit fails as any failed write does, and the
// session (or the tool) goes on to say so.
TEST(FileWrites, AFileSizeLimitFailsTheWriteNotTheProgram) {
  const std::string folder = MakeTemporaryFolder();
  WriteFileBytes(folder + "/p.eje", "48 1 1 0 5 29 3 5 1 55 13 ");
  const RunResult run = RunBinaryWithFileSizeSignal(PRAM_BINARY, {"p"}, "SAVE 0,2000,NEW\nCOMPLEX\nQUIT\n", folder, 512);
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find(">SAVE 0,2000,NEW\r\nError. File not Saved.\r\nCONTROL|T0>COMPLEX\r\nMaxProcessor"),
            std::string::npos)
      << run.output;
  EXPECT_FALSE(fs::exists(folder + "/NEW.eje"));
  WriteFileBytes(folder + "/big.pal", "program big;\nbegin\n" + std::string(2000, ' ') + "write(1)\nend.\n");
  const RunResult pramc = RunBinaryWithFileSizeSignal(PRAMC_BINARY, {"-o", "big.eje", "big.pal"}, "", folder, 8);
  EXPECT_EQ(pramc.status, 1);
  EXPECT_EQ(pramc.output, "pramc: error: cannot write 'big.eje': file too large\n");
  EXPECT_EQ(EntriesIn(folder), 2u);  // p.eje and big.pal, no temporary
  fs::remove_all(folder);
}

// SAVE and PROFILE onto a device or a FIFO write into it and keep it; a
// link, dangling or not, is followed.
TEST(FileWrites, DevicesFifosAndLinksAreWrittenThrough) {
  const std::string code = "48 1 1 0 5 29 3 5 1 55 13 ";
  const std::string folder = MakeTemporaryFolder();
  WriteFileBytes(folder + "/p.eje", code);
  const bool device = ::mknod((folder + "/dev.eje").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
  if (!device) std::cout << "mknod is not permitted here (" << std::strerror(errno) << "): no device case\n";
  ASSERT_EQ(::mkfifo((folder + "/fifo.eje").c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo((folder + "/prof.csv").c_str(), 0600), 0);
  fs::create_symlink("made.eje", folder + "/dangling.eje");
  std::string from_fifo, from_profile;
  std::thread reader([&] {
    from_fifo = ReadFifo(folder + "/fifo.eje");
    from_profile = ReadFifo(folder + "/prof.csv");
  });
  const RunResult run = RunBinary(
      PRAM_BINARY, {"p"},
      std::string(device ? "SAVE 0,4,dev\n" : "") + "SAVE 0,4,fifo\nGO\nPROFILE prof.csv\nSAVE 0,1,dangling\nQUIT\n", folder);
  reader.join();
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(from_fifo, "48 1 1 0 5 ");
  EXPECT_NE(from_profile.find(','), std::string::npos) << from_profile;
  EXPECT_NE(run.output.find(">SAVE 0,4,fifo\r\nLoaded.\r\n"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("Profile written to prof.csv."), std::string::npos) << run.output;
  EXPECT_TRUE(fs::is_fifo(folder + "/fifo.eje"));
  EXPECT_TRUE(fs::is_fifo(folder + "/prof.csv"));
  if (device) {
    EXPECT_NE(run.output.find(">SAVE 0,4,dev\r\nLoaded.\r\n"), std::string::npos) << run.output;
    EXPECT_TRUE(fs::is_character_file(folder + "/dev.eje"));
  }
  EXPECT_TRUE(fs::is_symlink(folder + "/dangling.eje"));
  EXPECT_EQ(ReadFileBytes(folder + "/made.eje"), "48 1 ");
  fs::remove_all(folder);
}

// Two sessions of pram on p in folder, each reading script, run at the
// same time.
std::array<RunResult, 2> TwoSessionsAtOnce(const std::string& script, const std::string& folder) {
  std::array<RunResult, 2> runs;
  std::thread first([&] { runs[0] = RunBinary(PRAM_BINARY, {"p"}, script, folder); });
  std::thread second([&] { runs[1] = RunBinary(PRAM_BINARY, {"p"}, script, folder); });
  first.join();
  second.join();
  return runs;
}

// Two sessions appending to one file at the same time keep every append.
TEST(FileWrites, AppendsOfTwoSessionsAtOnceAreAllKept) {
  const std::string folder = MakeTemporaryFolder();
  WriteFileBytes(folder + "/p.eje", "7 ");
  WriteFileBytes(folder + "/shared.eje", "");
  constexpr int kSaves = 60;
  std::string script;
  for (int i = 0; i < kSaves; ++i) script += "SAVE 0,0,SHARED\n";
  script += "QUIT\n";
  const std::array<RunResult, 2> runs = TwoSessionsAtOnce(script, folder);
  for (const RunResult& run : runs) EXPECT_EQ(run.status, 0);
  const std::string bytes = ReadFileBytes(folder + "/shared.eje");
  EXPECT_EQ(std::count(bytes.begin(), bytes.end(), '7'), 2 * kSaves) << bytes;
  fs::remove_all(folder);
}

// Two sessions saving to the same new files at the same time: the one
// that comes second appends, with its "exist" line, instead of replacing
// what the first just made.
TEST(FileWrites, NewFilesOfTwoSessionsAtOnceKeepBoth) {
  const std::string folder = MakeTemporaryFolder();
  WriteFileBytes(folder + "/p.eje", "7 ");
  constexpr int kFiles = 150;
  std::string script;
  for (int i = 0; i < kFiles; ++i) script += "SAVE 0,0,N" + std::to_string(i) + "\n";
  script += "QUIT\n";
  const std::array<RunResult, 2> runs = TwoSessionsAtOnce(script, folder);
  std::size_t appends = 0;
  for (const RunResult& run : runs) {
    EXPECT_EQ(run.status, 0);
    for (std::size_t at = 0; (at = run.output.find(" exist. Append dates...", at)) != std::string::npos; ++at) ++appends;
  }
  EXPECT_EQ(appends, static_cast<std::size_t>(kFiles));
  for (int i = 0; i < kFiles; ++i) {
    EXPECT_EQ(ReadFileBytes(folder + "/N" + std::to_string(i) + ".eje"), "7 7 ") << i;
  }
  EXPECT_EQ(EntriesIn(folder), static_cast<std::size_t>(kFiles) + 1);
  fs::remove_all(folder);
}

}  // namespace
}  // namespace pram::testing
