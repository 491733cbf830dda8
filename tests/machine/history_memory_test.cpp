// The history under a memory limit: when an allocation for it fails, it
// drops checkpoints (or, with none left to drop, stops recording), says so
// once, and the run goes on to the same end as without it; the default
// budget is a quarter of the memory the process may use when that is less
// than 256 MiB. Through the real pram under an address-space limit too.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <filesystem>
#include <new>

#include "machine/history.h"
#include "machine/run.h"
#include "support/recording_io.h"
#include "support/run_binary.h"

namespace pram {
namespace {

// The state above the machine, whose saving fails from a given save on
// (each later one too, or only that one).
class FailingHook final : public HistoryHook {
 public:
  struct Nothing final : HistoryState {
    std::size_t Bytes() const override { return 0; }
  };
  FailingHook(int fail_from, bool fail_once) : fail_from_(fail_from), fail_once_(fail_once) {}
  std::shared_ptr<const HistoryState> Save() override {
    ++saves_;
    if (saves_ == fail_from_ || (!fail_once_ && saves_ > fail_from_)) throw std::bad_alloc();
    return std::make_shared<Nothing>();
  }
  void Restore(const HistoryState&) override {}
  ReplayObservers Observers() override { return {}; }
  void ReplayDone() override {}

 private:
  int fail_from_;
  bool fail_once_;
  int saves_ = 0;
};

// PROGRAM 1,1,0,5; 5: LOCALVAR 3; LOCALVALUE 3; CONSTANT 1; ADD; SIMPLEASSIGN; GOTO 5.
const std::vector<Word> kCounting = {48, 1, 1, 0, 5, 29, 3, 28, 3, 5, 1, 1, 55, 23, static_cast<Word>(-8)};

TEST(HistoryMemory, AFailedAllocationDropsCheckpointsOrStopsRecording) {
  struct Case {
    const char* what;
    int fail_from;
    bool fail_once;
    const char* note_start;
    bool on_after;
  };
  const Case cases[] = {
      {"one checkpoint fails", 12, true, "Memory ran short: the history keeps ", true},
      {"every save from one on fails", 12, false, "Memory ran short: the history is off now.", false},
      {"the first save fails", 1, false, "Memory ran short: the history is off now.", false},
  };
  // The same run without a history, for its end.
  testing::RecordingIo plain_io;
  Machine plain(plain_io);
  for (std::size_t i = 0; i < kCounting.size(); ++i) plain.WriteCode(static_cast<Word>(i), kCounting[i]);
  plain.p = 0;
  plain.run_mode = RunMode::Go;
  RunLimits plain_limits;
  plain_limits.max_steps = 60'000;
  RunCounted(plain, plain_limits);
  const Word end = plain.data[3];
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::RecordingIo io;
    Machine m(io);
    for (std::size_t i = 0; i < kCounting.size(); ++i) m.WriteCode(static_cast<Word>(i), kCounting[i]);
    History history(m);
    FailingHook hook(c.fail_from, c.fail_once);
    history.SetHook(&hook);
    history.SetNearest(1000);  // a checkpoint (and a save) every 1000 steps
    history.Restart("");
    m.p = 0;
    m.run_mode = RunMode::Go;
    RunLimits limits;
    limits.max_steps = 60'000;
    const RunOutcome outcome = history.Run(limits);
    EXPECT_EQ(outcome.steps, 60'000u);
    EXPECT_EQ(m.t, 60'000u);
    EXPECT_EQ(m.data[3], end);  // as the run without the history ends
    const std::string note = history.TakeNote();
    EXPECT_EQ(note.rfind(c.note_start, 0), 0u) << note;
    EXPECT_EQ(history.TakeNote(), "");  // told once
    EXPECT_EQ(history.On(), c.on_after);
    // Still recording: the present is a checkpoint to go back to.
    if (c.on_after) {
      EXPECT_GE(history.Checkpoints(), 1u);
    }
  }
}

TEST(HistoryMemory, TheDefaultBudgetIsAQuarterOfTheLimitWhenThatIsLess) {
  EXPECT_EQ(History::DefaultBudget(std::nullopt), History::kDefaultBudget);
  EXPECT_EQ(History::DefaultBudget(uint64_t{4} << 30), History::kDefaultBudget);
  EXPECT_EQ(History::DefaultBudget(uint64_t{1} << 30), History::kDefaultBudget);
  EXPECT_EQ(History::DefaultBudget(uint64_t{120'000} << 10), std::size_t{30'000} << 10);
}

// The real pram under `ulimit -v 160000` on a program that rewrites its
// whole data memory between checkpoints: with the history asked for 256
// MiB, memory runs short and it says so; by default it fits. The run ends
// and BACK works either way. (Not under AddressSanitizer, which needs far
// more address space than the limit.)
TEST(HistoryMemory, UnderAnAddressSpaceLimitTheRunGoesOn) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer needs more address space than the limit gives";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  GTEST_SKIP() << "AddressSanitizer needs more address space than the limit gives";
#endif
#endif
  const std::string folder = testing::MakeTemporaryFolder();
  testing::WriteFileBytes(folder + "/sweep.pal",
                          "program sweep;\nvar i, k: integer;\n    a: array [0..15999] of integer;\nbegin\n"
                          "  for k := 1 to 3300 do\n    for i := 0 to 15999 do a[i] := a[i] + k\nend.\n");
  ASSERT_EQ(testing::RunBinary(PRAMC_BINARY, {"sweep.pal"}, "", folder).status, 0);
  struct Case {
    std::vector<std::string> arguments;
    bool short_of_memory;
  };
  const Case cases[] = {{{"--history-mb", "256", "sweep"}, true}, {{"sweep"}, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments.size());
    const std::string out_path = folder + "/out";
    const pid_t child = fork();
    if (child == 0) {
      const int in = open("/dev/null", O_RDONLY);
      const int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (in < 0 || out < 0 || chdir(folder.c_str()) != 0) _exit(126);
      const rlimit limit{rlim_t{160'000} << 10, rlim_t{160'000} << 10};
      if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(125);
      int script[2];
      if (pipe(script) != 0) _exit(124);
      const std::string commands = "GO\nCOMPLEX\nBACK 5\nQUIT\n";
      if (write(script[1], commands.data(), commands.size()) != static_cast<ssize_t>(commands.size())) _exit(123);
      close(script[1]);
      dup2(script[0], STDIN_FILENO);
      dup2(out, STDOUT_FILENO);
      std::vector<char*> argv{const_cast<char*>(PRAM_BINARY)};
      for (const std::string& a : c.arguments) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execv(PRAM_BINARY, argv.data());
      _exit(127);
    }
    const int status = testing::WaitOrKill(child, 300);
    const std::string out = testing::ReadFileBytes(out_path);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << out;
    EXPECT_EQ(out.find("Memory ran short: the history keeps ") != std::string::npos, c.short_of_memory) << out;
    EXPECT_NE(out.find(">COMPLEX\r\nMaxProcessor : 1 Seq Time : 105606601 Par Time : 105606601\r\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find(">BACK 5\r\nBack to T "), std::string::npos) << out;
  }
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace pram
