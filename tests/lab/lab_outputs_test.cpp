// pram-lab's --csv, --svg and --junit through the one writer: a FIFO or a
// device takes the report in place and is kept, a dangling link is
// followed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <sys/sysmacros.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <thread>

#include "lab/lab.h"
#include "support/run_binary.h"

namespace pram::testing {
namespace {

namespace fs = std::filesystem;

const std::string kExamples = std::string(PRAM_SOURCE_DIR) + "/examples";

TEST(LabOutputs, AFifoADeviceAndALinkAreWrittenThrough) {
  const std::string folder = MakeTemporaryFolder();
  ASSERT_EQ(::mkfifo((folder + "/table.csv").c_str(), 0600), 0);
  const bool device = ::mknod((folder + "/null").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
  if (!device) std::cout << "mknod is not permitted here (" << std::strerror(errno) << "): no device case\n";
  fs::create_symlink("plots/n.svg", folder + "/plot.svg");
  fs::create_directory(folder + "/plots");
  std::string table;
  std::thread reader([&] { table = ReadFifo(folder + "/table.csv"); });
  std::vector<std::string> arguments = {"--csv", "table.csv", "--svg", "plot.svg"};
  if (device) arguments.insert(arguments.end(), {"--junit", "null"});
  arguments.insert(arguments.end(), {kExamples + "/sum.eje", kExamples + "/sweep/n02.txt", kExamples + "/sweep/n04.txt"});
  const RunResult run = RunBinary(PRAM_LAB_BINARY, arguments, "", folder);
  reader.join();
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(table.rfind("data,n,", 0), 0u) << table;
  EXPECT_TRUE(fs::is_fifo(folder + "/table.csv"));
  if (device) {
    EXPECT_TRUE(fs::is_character_file(folder + "/null"));
  }
  EXPECT_TRUE(fs::is_symlink(folder + "/plot.svg"));
  EXPECT_NE(ReadFileBytes(folder + "/plots/n.svg").find("<svg"), std::string::npos);
  fs::remove_all(folder);
}

// A table that standard output refuses (a full device): the message and
// status 1.
TEST(LabOutputs, AFailedWriteToStandardOutputEndsWithStatusOne) {
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full here";
  const std::string folder = MakeTemporaryFolder();
  const std::string err_path = folder + "/err";
  const pid_t child = fork();
  if (child == 0) {
    const int full = open("/dev/full", O_WRONLY);
    const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (full < 0 || err < 0) _exit(126);
    dup2(full, STDOUT_FILENO);
    dup2(err, STDERR_FILENO);
    const std::string program = kExamples + "/sum.eje";
    const std::string data = kExamples + "/sweep/n02.txt";
    execl(PRAM_LAB_BINARY, PRAM_LAB_BINARY, program.c_str(), data.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  const int status = WaitOrKill(child, 60);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
  EXPECT_EQ(ReadFileBytes(err_path), "pram-lab: error: cannot write standard output: no space left on device\n");
  fs::remove_all(folder);
}

// Under an address-space limit (ulimit -v) a sweep of many runs either
// ends well or says "out of memory" with status 2: never an abort. With
// the default number of workers it ends well at each limit (fewer
// workers where fewer fit); with more workers asked than fit, a thread
// that cannot be made or a run that finds no memory is said so.
TEST(LabOutputs, UnderAnAddressSpaceLimitASweepEndsCleanly) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer needs more address space than the limits give";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  GTEST_SKIP() << "AddressSanitizer needs more address space than the limits give";
#endif
#endif
  const std::string folder = MakeTemporaryFolder();
  struct Case {
    long kib;     // RLIMIT_AS
    const char* jobs;  // "" the default
    bool must_end_well;
  };
  const Case cases[] = {
      {160'000, "", true},  {300'000, "", true},   {600'000, "", true},    {1'100'000, "", true},
      {120'000, "15", false}, {200'000, "15", false}, {400'000, "15", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.kib) + " KiB, jobs " + c.jobs);
    const std::string err_path = folder + "/err";
    const pid_t child = fork();
    if (child == 0) {
      const int out = open("/dev/null", O_WRONLY);
      const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (out < 0 || err < 0) _exit(126);
      dup2(out, STDOUT_FILENO);
      dup2(err, STDERR_FILENO);
      const rlimit limit{rlim_t(c.kib) << 10, rlim_t(c.kib) << 10};
      if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(125);
      std::vector<std::string> arguments = {PRAM_LAB_BINARY};
      if (*c.jobs != 0) arguments.insert(arguments.end(), {"-j", c.jobs});
      arguments.insert(arguments.end(), {"--csv", folder + "/table.csv", kExamples + "/sort.eje"});
      for (int i = 0; i < 30; ++i) arguments.push_back(kExamples + "/sort.txt");
      std::vector<char*> argv;
      for (std::string& a : arguments) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(PRAM_LAB_BINARY, argv.data());
      _exit(127);
    }
    const int status = WaitOrKill(child, 120);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0) << ": "
                                   << ReadFileBytes(err_path);
    const int code = WEXITSTATUS(status);
    if (c.must_end_well || code == 0) {
      EXPECT_EQ(code, 0) << ReadFileBytes(err_path);
    } else {
      EXPECT_EQ(code, 2);
      EXPECT_EQ(ReadFileBytes(err_path), "pram-lab: error: out of memory\n");
    }
  }
  fs::remove_all(folder);
}

// A program full of errors, one with a 2 MB token: the report says the first
// 100, then how many more, each token cut after 80 characters.
TEST(LabOutputs, AProgramsErrorsAreBounded) {
  const std::string folder = MakeTemporaryFolder();
  std::string source = "CONSTANT " + std::string(2'000'000, '9') + "\n";
  for (int i = 0; i < 149; ++i) source += "FOO " + std::to_string(i) + "\n";
  WriteFileBytes(folder + "/bad.pasm", source);
  std::ostringstream out, err;
  EXPECT_EQ(RunLab({folder + "/bad.pasm", kExamples + "/sweep/n02.txt"}, out, err), 2);
  const std::string report = err.str();
  EXPECT_LT(report.size(), 20'000u);
  EXPECT_NE(report.find(":1:10: error: bad number '" + std::string(80, '9') + "...'\n"), std::string::npos)
      << report.substr(0, 300);
  EXPECT_NE(report.find("\n50 more errors\npram-lab: error: no runs"), std::string::npos) << report.substr(report.size() - 300);
  fs::remove_all(folder);
}

}  // namespace
}  // namespace pram::testing
