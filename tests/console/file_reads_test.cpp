// What pram reads whole (the start-up file, LOAD, INPUT) goes through the
// one reader: a folder, a file over the limit and a read error each have
// their own message, and none is taken for an empty file.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "platform/host_files.h"
#include "support/run_binary.h"

namespace pram::testing {
namespace {

namespace fs = std::filesystem;

TEST(FileReads, RefusedAndFailedReadsSayWhy) {
  const std::string folder = MakeTemporaryFolder();
  fs::create_directory(folder + "/dir.eje");
  WriteFileBytes(folder + "/big.eje", "");
  fs::resize_file(folder + "/big.eje", kReadLimit + 1);
  fs::create_directory(folder + "/data");
  ASSERT_EQ(::mkfifo((folder + "/fifo.txt").c_str(), 0600), 0);
  struct Case {
    std::vector<std::string> arguments;
    std::string input;
    std::string expected;  // what the session shows, from the banner's end
  };
  std::vector<Case> cases = {
      // The start-up file's own message, with no "Program ... not Found." after it.
      {{"dir"}, "QUIT\n", "Error. File dir.eje is not a regular file.\r\nCONTROL|T0>QUIT\r\n"},
      {{"big"}, "QUIT\n", "Error. File big.eje is larger than 64 MiB, the limit.\r\nCONTROL|T0>QUIT\r\n"},
      {{"none"}, "QUIT\n", "Error. File not Found. \r\nProgram none.eje not Found.\r\nCONTROL|T0>QUIT\r\n"},
      {{}, "LOAD 0,dir\nQUIT\n", ">LOAD 0,dir\r\nError. File DIR.eje is not a regular file.\r\nFailure Load.\r\n"},
      {{}, "INPUT big.eje\nQUIT\n", ">INPUT big.eje\r\nError. File BIG.EJE is larger than 64 MiB, the limit.\r\n"},
      // INPUT says what a name that is no file names (never waiting on a FIFO).
      {{}, "INPUT data\nQUIT\n", ">INPUT data\r\nError. File DATA is a directory, not a data file.\r\n"},
      {{}, "INPUT fifo.txt\nQUIT\n", ">INPUT fifo.txt\r\nError. File FIFO.TXT is a FIFO, not a data file.\r\n"},
      {{}, "INPUT none.txt\nQUIT\n", ">INPUT none.txt\r\nData File not Found.\r\n"},
  };
  if (fs::exists("/proc/self/mem")) {
    // A regular file whose read fails (EIO): pram's own memory at address 0.
    cases.push_back({{}, "INPUT /proc/self/mem\nQUIT\n", ">INPUT /proc/self/mem\r\nError reading file /PROC/SELF/MEM. \r\n"});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    const RunResult run = RunBinary(PRAM_BINARY, c.arguments, c.input, folder);
    EXPECT_NE(run.output.find(c.expected), std::string::npos) << run.output;
  }
  fs::remove_all(folder);
}

}  // namespace
}  // namespace pram::testing
