// Where pramc and pram-asm write, through the real binaries: a device or a
// FIFO as the output takes the code in place and is kept (no map beside
// it), a folder is refused, a dangling link is followed; an output that is
// the source (by name, through a link, or the map beside the code) is
// refused before anything is written; and a tool killed at any moment of
// its write leaves a code file and map that belong together, or the old
// pair, with its temporaries gone after the next write.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <random>
#include <thread>

#include "format/code_text.h"
#include "format/source_map_file.h"
#include "support/run_binary.h"

namespace pram::testing {
namespace {

namespace fs = std::filesystem;

struct Tool {
  const char* name;
  std::string binary;
  const char* source_name;
  const char* source;
};

std::vector<Tool> Tools() {
  std::vector<Tool> tools = {{"pramc", PRAMC_BINARY, "p.pal", "program p;\nbegin\n  write('hi')\nend.\n"}};
  if (std::string(PRAM_ASM_BINARY).empty()) return tools;
  tools.push_back({"pram-asm", PRAM_ASM_BINARY, "p.pasm", "PROGRAM 0, 1, 0, go\ngo: ENDPROG\n"});
  return tools;
}

// Runs a tool with its standard error in a file of the folder; the status
// and what it said.
struct ToolRun {
  int status = -1;
  std::string err;
};
ToolRun RunTool(const Tool& tool, const std::vector<std::string>& arguments, const std::string& folder) {
  // One file a run, so that runs at once each keep what they said.
  static std::atomic<int> runs{0};
  const std::string err_path =
      folder + "/../" + fs::path(folder).filename().string() + "." + std::to_string(runs++) + ".err";
  const pid_t child = ::fork();
  if (child == 0) {
    const int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (err < 0 || ::chdir(folder.c_str()) != 0) ::_exit(126);
    ::dup2(err, STDERR_FILENO);
    std::vector<char*> argv{const_cast<char*>(tool.binary.c_str())};
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(tool.binary.c_str(), argv.data());
    ::_exit(127);
  }
  ToolRun run;
  const int status = WaitOrKill(child, 60);
  if (status >= 0 && WIFEXITED(status)) run.status = WEXITSTATUS(status);
  run.err = ReadFileBytes(err_path);
  ::unlink(err_path.c_str());
  return run;
}

std::vector<std::string> Names(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

class ToolOutputs : public ::testing::Test {
 protected:
  void SetUp() override { folder_ = MakeTemporaryFolder(); }
  void TearDown() override { fs::remove_all(folder_); }
  std::string Path(const std::string& name) const { return folder_ + "/" + name; }
  std::string folder_;
};

TEST_F(ToolOutputs, ADeviceOrAFifoTakesTheCodeInPlace) {
  for (const Tool& tool : Tools()) {
    SCOPED_TRACE(tool.name);
    WriteFileBytes(Path(tool.source_name), tool.source);
    // A private node of the null device, never the system's own.
    if (::mknod(Path("null").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0) {
      const ToolRun run = RunTool(tool, {"-o", "null", tool.source_name}, folder_);
      EXPECT_EQ(run.status, 0) << run.err;
      struct stat info {};
      ASSERT_EQ(::lstat(Path("null").c_str(), &info), 0);
      EXPECT_TRUE(S_ISCHR(info.st_mode));
      EXPECT_EQ(Names(folder_), (std::vector<std::string>{"null", tool.source_name}));  // no map beside it
      fs::remove(Path("null"));
    } else {
      std::cout << "mknod is not permitted here (" << std::strerror(errno) << "): the device case is skipped\n";
    }
    ASSERT_EQ(::mkfifo(Path("fifo").c_str(), 0600), 0);
    std::string received;
    std::thread reader([&] { received = ReadFifo(Path("fifo")); });
    const ToolRun run = RunTool(tool, {"-o", "fifo", tool.source_name}, folder_);
    reader.join();
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(received.substr(0, 3), "48 ");
    EXPECT_TRUE(fs::is_fifo(Path("fifo")));
    EXPECT_EQ(Names(folder_), (std::vector<std::string>{"fifo", tool.source_name}));
    fs::remove(Path("fifo"));
    fs::remove(Path(tool.source_name));
  }
}

TEST_F(ToolOutputs, AFolderIsRefusedAndADanglingLinkFollowed) {
  for (const Tool& tool : Tools()) {
    SCOPED_TRACE(tool.name);
    WriteFileBytes(Path(tool.source_name), tool.source);
    fs::create_directory(Path("dir.eje"));
    const ToolRun refused = RunTool(tool, {"-o", "dir.eje", tool.source_name}, folder_);
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err, std::string(tool.name) + ": error: cannot write 'dir.eje': a directory\n");
    EXPECT_TRUE(fs::is_empty(Path("dir.eje")));
    EXPECT_FALSE(fs::exists(Path("dir.map")));
    fs::remove(Path("dir.eje"));

    fs::create_directory(Path("out"));
    fs::create_symlink("out/real.eje", Path("link.eje"));
    const ToolRun linked = RunTool(tool, {"-o", "link.eje", tool.source_name}, folder_);
    EXPECT_EQ(linked.status, 0) << linked.err;
    EXPECT_TRUE(fs::is_symlink(Path("link.eje")));
    EXPECT_EQ(ReadFileBytes(Path("out/real.eje")).substr(0, 3), "48 ");
    EXPECT_TRUE(fs::exists(Path("link.map")));
    fs::remove_all(Path("out"));
    fs::remove(Path("link.eje"));
    fs::remove(Path("link.map"));
  }
}

TEST_F(ToolOutputs, AnOutputThatIsTheSourceIsRefused) {
  for (const Tool& tool : Tools()) {
    SCOPED_TRACE(tool.name);
    const std::string tool_name = tool.name;
    struct Case {
      const char* what;
      std::string source;                  // the source's name
      std::vector<std::string> arguments;  // before the source
      std::string message;
    };
    const Case cases[] = {
        {"the source by name", "p.src", {"-o", "p.src"}, "the output would overwrite the source"},
        {"a link to the source", "p.src", {"-o", "to-source.eje"}, "the output would overwrite the source"},
        {"the source through another path", "p.src", {"-o", "./p.src"}, "the output would overwrite the source"},
        {"the map beside the code", "prog.map", {"-o", "prog.eje"}, "the map 'prog.map' would overwrite the source"},
        {"the map by default", "q.eje", {}, "the output would overwrite the source"},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      WriteFileBytes(Path(c.source), tool.source);
      fs::create_symlink(c.source, Path("to-source.eje"));
      std::vector<std::string> arguments = c.arguments;
      arguments.push_back(c.source);
      const ToolRun run = RunTool(tool, arguments, folder_);
      EXPECT_EQ(run.status, 2);
      EXPECT_EQ(run.err.rfind(tool_name + ": error: " + c.message + "\n", 0), 0u) << run.err;
      EXPECT_EQ(ReadFileBytes(Path(c.source)), tool.source);
      EXPECT_EQ(Names(folder_), (std::vector<std::string>{c.source, "to-source.eje"}));
      fs::remove(Path(c.source));
      fs::remove(Path("to-source.eje"));
    }
  }
}

// A listing that standard output refuses (a full device): the message and
// status 1, the code written all the same.
TEST_F(ToolOutputs, AFailedWriteToStandardOutputEndsWithStatusOne) {
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full here";
  for (const Tool& tool : Tools()) {
    SCOPED_TRACE(tool.name);
    WriteFileBytes(Path(tool.source_name), tool.source);
    const std::string err_path = Path("err");
    const pid_t child = ::fork();
    if (child == 0) {
      const int full = ::open("/dev/full", O_WRONLY);
      const int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (full < 0 || err < 0 || ::chdir(folder_.c_str()) != 0) ::_exit(126);
      ::dup2(full, STDOUT_FILENO);
      ::dup2(err, STDERR_FILENO);
      ::execl(tool.binary.c_str(), tool.binary.c_str(), "-l", tool.source_name, static_cast<char*>(nullptr));
      ::_exit(127);
    }
    const int status = WaitOrKill(child, 60);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
    EXPECT_EQ(ReadFileBytes(err_path), std::string(tool.name) + ": error: cannot write standard output: no space left on device\n");
    EXPECT_TRUE(fs::exists(Path("p.eje")));
    for (const std::string& name : Names(folder_)) fs::remove(Path(name));
  }
}

// The pair as pram sees it: the map in the stage when that one fits the
// code, else the map beside it; it must fit the code (or be absent when
// the code never got one).
bool PairFits(const std::string& folder) {
  std::string bytes = ReadFileBytes(folder + "/p.eje");
  const CodeStamp code = StampOfCode(ReadCodeWords(bytes).words);
  for (const std::string name : {".p.map.new", "p.map"}) {
    if (!fs::exists(folder + "/" + name)) continue;
    const auto map = ParseSourceMap(ReadFileBytes(folder + "/" + name));
    if (map && map->code == code) return true;
  }
  return false;
}

// Killed at random moments while it writes (a new program each time, so
// every kill between two renames shows), the tool leaves a code file and a
// map that belong together, and the next write leaves no temporary.
TEST_F(ToolOutputs, AKillAtAnyMomentLeavesAPairThatBelongsTogether) {
  for (const Tool& tool : Tools()) {
    SCOPED_TRACE(tool.name);
    const std::string source = std::string(tool.source_name) == "p.pal" ? "p.pal" : "p.pasm";
    auto program = [&](int n) {
      if (source == "p.pal") return "program p;\nbegin\n  write(" + std::to_string(n) + ")\nend.\n";
      return "PROGRAM 0, 1, 0, go\ngo: CONSTANT " + std::to_string(n) + "\nENDPROG\n";
    };
    WriteFileBytes(Path(source), program(0));
    ASSERT_EQ(RunTool(tool, {source}, folder_).status, 0);
    // How long one write takes here: the kills fall from its start to past its end.
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(RunTool(tool, {source}, folder_).status, 0);
    const auto once = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
    std::mt19937 random(12345);
    int killed = 0;
    for (int i = 1; i <= 200; ++i) {
      WriteFileBytes(Path(source), program(i));
      const std::vector<std::string> before = Names(folder_);
      const pid_t child = ::fork();
      if (child == 0) {
        if (::chdir(folder_.c_str()) != 0) ::_exit(126);
        ::execl(tool.binary.c_str(), tool.binary.c_str(), source.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
      }
      std::this_thread::sleep_for(std::chrono::microseconds(random() % (once.count() + 1000)));
      // SIGKILL leaves its temporaries to the next write; SIGTERM adds none.
      const int signal = i % 2 == 0 ? SIGKILL : SIGTERM;
      ::kill(child, signal);
      int status = 0;
      ::waitpid(child, &status, 0);
      if (WIFSIGNALED(status)) ++killed;
      ASSERT_TRUE(PairFits(folder_)) << "after kill " << i;
      if (signal == SIGTERM) {
        for (const std::string& name : Names(folder_)) {
          const bool old = std::find(before.begin(), before.end(), name) != before.end();
          EXPECT_TRUE(old || name.find(".pram-") == std::string::npos) << name << " after SIGTERM " << i;
        }
      }
    }
    std::cout << tool.name << ": " << killed << " of 200 runs killed before they ended\n";
    WriteFileBytes(Path(source), program(999));
    ASSERT_EQ(RunTool(tool, {source}, folder_).status, 0);
    EXPECT_TRUE(PairFits(folder_));
    EXPECT_EQ(Names(folder_), (std::vector<std::string>{"p.eje", "p.map", source}));
    for (const std::string& name : Names(folder_)) fs::remove(Path(name));
  }
}

// Two writes of one output at the same moment (two programs compiled to
// p.eje, as a make and an editor might): each ends well, and what is left
// is a pair that belongs together, never one's code beside the other's map.
TEST_F(ToolOutputs, TwoWritesOfOneOutputAtOnceLeaveAPairThatBelongsTogether) {
  for (const Tool& tool : Tools()) {
    SCOPED_TRACE(tool.name);
    const bool pal = std::string(tool.source_name) == "p.pal";
    const std::string sources[2] = {pal ? "a.pal" : "a.pasm", pal ? "b.pal" : "b.pasm"};
    for (int n = 0; n < 2; ++n) {
      WriteFileBytes(Path(sources[n]), pal ? "program p;\nbegin\n  write(" + std::to_string(n) + ")\nend.\n"
                                           : "PROGRAM 0, 1, 0, go\ngo: CONSTANT " + std::to_string(n) + "\nENDPROG\n");
    }
    for (int round = 0; round < 60; ++round) {
      ToolRun runs[2];
      std::thread first([&] { runs[0] = RunTool(tool, {"-o", "p.eje", sources[0]}, folder_); });
      std::thread second([&] { runs[1] = RunTool(tool, {"-o", "p.eje", sources[1]}, folder_); });
      first.join();
      second.join();
      for (const ToolRun& run : runs) ASSERT_EQ(run.status, 0) << "round " << round << ": " << run.err;
      ASSERT_TRUE(PairFits(folder_)) << "round " << round;
    }
    EXPECT_EQ(Names(folder_), (std::vector<std::string>{sources[0], sources[1], "p.eje", "p.map"}));
    for (const std::string& name : Names(folder_)) fs::remove(Path(name));
  }
}

}  // namespace
}  // namespace pram::testing
