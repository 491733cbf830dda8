// The access models on programs that keep them and programs that break
// them: a broadcast by doubling, 32 reads of one word, one value written by
// all, and different values written by all.
#include "debug/access_model.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "console/session.h"
#include "platform/scripted_terminal.h"
#include "tools/source_assembler.h"

namespace pram {
namespace {

// PROGRAM, then processors 0..31 run the body once; P of the body's first
// instruction is 12.
std::string AllProcessors(const std::string& body) {
  return "        PROGRAM 40, 2, 32, main\n"
         "main:   PUSHPATTERN\n"
         "        CONSTANT 0\n"
         "        CONSTANT 31\n"
         "        PATTERN done\n" +
         body +
         "        OLDPATTERN\n"
         "done:   ENDPROG\n";
}

// A[0] := 99, then rounds h = 1, 2, 4, 8, 16 in which processors j < h copy
// A[j] to A[j + h]: each word is read and written by one processor only.
std::string BroadcastByDoubling() {
  std::string source =
      "        PROGRAM 40, 2, 32, main\n"
      "main:   LOCALVAR 4\n        CONSTANT 99\n        SIMPLEASSIGN\n";
  for (int h = 1; h <= 16; h *= 2) {
    source += "        PUSHPATTERN\n        CONSTANT 0\n        CONSTANT " + std::to_string(h - 1) +
              "\n        PATTERN done\n"
              "        LOCALVAR 4\n        PUSHNAME @\n        CONSTANT " + std::to_string(h) +
              "\n        ADD\n        INDEX 0, 31, 1, @\n"
              "        LOCALVAR 4\n        PUSHNAME @\n        INDEX 0, 31, 1, @\n        SIMPLEVALUE\n"
              "        SIMPLEASSIGN\n        OLDPATTERN\n";
  }
  return source + "done:   ENDPROG\n";
}

// Every processor reads word 3 (at P 23) and stores it in A[N].
const std::string kReadOneWord = AllProcessors(
    "        LOCALVAR 4\n        PUSHNAME @\n        INDEX 0, 31, 1, @\n"
    "        LOCALVAR 3\n        SIMPLEVALUE\n        SIMPLEASSIGN\n");
// Every processor writes 7 to word 3 (at P 16).
const std::string kSameValue = AllProcessors("        LOCALVAR 3\n        CONSTANT 7\n        SIMPLEASSIGN\n");
// Every processor writes its own N to word 3 (at P 16).
const std::string kOwnValue = AllProcessors("        LOCALVAR 3\n        PUSHNAME @\n        SIMPLEASSIGN\n");

struct Checked {
  std::string output;
  RunEnd end;
  RunStatistics stats;
  std::vector<Word> globals;  // words 0..39
};

Checked RunChecked(const std::string& source, AccessModel model, bool count_only, uint32_t seed = 1) {
  const AssembledProgram program = AssembleSource(source);
  EXPECT_TRUE(program.errors.empty()) << source;
  ScriptedTerminal terminal("");
  Session session(terminal);
  session.ResetMachine();
  Machine& m = session.machine;
  for (std::size_t a = 0; a < program.code.size(); ++a) m.WriteCode(static_cast<Word>(a), program.code[a]);
  AccessModelChecker checker(terminal);
  checker.SetSeed(seed);
  checker.SetModel(model, count_only);
  m.access_observer = &checker;
  RunLimits limits;
  limits.observer = &checker;
  m.run_mode = RunMode::Go;
  const RunEnd end = Run(m, limits);
  m.access_observer = nullptr;
  const std::string& out = terminal.Output();
  return {out.substr(0, out.find("\r\n") == std::string::npos ? 0 : out.find("\r\n")), end,
          m.run_statistics, std::vector<Word>(m.data.begin(), m.data.begin() + 40)};
}

TEST(AccessModel, EachModelKeptOrBrokenWithTheFirstBreachNamed) {
  struct Case {
    const char* program_name;
    const std::string& source;
    AccessModel model;
    const char* message;  // "" when the model is kept
  };
  const std::string broadcast = BroadcastByDoubling();
  const Case cases[] = {
      {"broadcast", broadcast, AccessModel::Erew, ""},
      {"read one word", kReadOneWord, AccessModel::Erew,
       "EREW conflict at P 23: processors 0 and 1 read word 3."},
      {"read one word", kReadOneWord, AccessModel::Crew, ""},
      {"same value", kSameValue, AccessModel::Crew, "CREW conflict at P 16: processors 0 and 1 write word 3."},
      {"same value", kSameValue, AccessModel::Erew, "EREW conflict at P 16: processors 0 and 1 write word 3."},
      {"same value", kSameValue, AccessModel::Common, ""},
      {"own value", kOwnValue, AccessModel::Erew, "EREW conflict at P 16: processors 0 and 1 write word 3."},
      {"own value", kOwnValue, AccessModel::Crew, "CREW conflict at P 16: processors 0 and 1 write word 3."},
      {"own value", kOwnValue, AccessModel::Common,
       "COMMON conflict at P 16: processors 0 and 1 write different values to word 3."},
      {"own value", kOwnValue, AccessModel::Off, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.program_name) + " under " + std::string(ModelName(c.model)));
    const Checked run = RunChecked(c.source, c.model, false);
    const bool kept = *c.message == '\0';
    EXPECT_EQ(run.end, kept ? RunEnd::Stopped : RunEnd::Observer);
    EXPECT_EQ(run.stats.Breaches() > 0, !kept);
    EXPECT_EQ(run.output, c.message);  // when kept: ENDPROG's empty line
  }
}

TEST(AccessModel, CountingGoesOnAndKeepsTheFirstPlaces) {
  struct Case {
    const std::string& source;
    AccessModel model;
    BreachKind kind;
    uint64_t count;  // one per word and kind in each step
  };
  const Case cases[] = {
      {kReadOneWord, AccessModel::Erew, BreachKind::Read, 1},
      {kOwnValue, AccessModel::Common, BreachKind::Value, 1},
      {kOwnValue, AccessModel::Crew, BreachKind::Write, 1},
  };
  for (const Case& c : cases) {
    const Checked run = RunChecked(c.source, c.model, true);
    SCOPED_TRACE(ModelName(c.model));
    EXPECT_EQ(run.end, RunEnd::Stopped);
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(run.stats.breaches[static_cast<std::size_t>(c.kind)], c.count);
    EXPECT_EQ(run.stats.Breaches(), c.count);
    ASSERT_EQ(run.stats.breach_places, 1);
    EXPECT_EQ(run.stats.first_breaches[0].word, 3u);
    EXPECT_EQ(run.stats.first_breaches[0].first, 0);
    EXPECT_EQ(run.stats.first_breaches[0].second, 1);
  }
  // Counting changes nothing in the run: the highest writer's value stays.
  EXPECT_EQ(RunChecked(kOwnValue, AccessModel::Crew, true).globals[3], 31u);
}

TEST(AccessModel, TheBroadcastReachesEveryWord) {
  const Checked run = RunChecked(BroadcastByDoubling(), AccessModel::Erew, false);
  for (Word a = 4; a < 36; ++a) EXPECT_EQ(run.globals[a], 99u) << a;
}

// ARBITRARY: the word all 32 processors wrote with their own N ends with
// one writer's value, the same for a seed on every run, different between
// seeds; one value written by all, or a word written by one, stays as it is.
TEST(AccessModel, ArbitraryDrawsTheWinnerBySeed) {
  std::set<Word> winners;
  for (uint32_t seed = 1; seed <= 8; ++seed) {
    const Checked run = RunChecked(kOwnValue, AccessModel::Arbitrary, false, seed);
    EXPECT_EQ(run.end, RunEnd::Stopped);
    EXPECT_EQ(run.stats.Breaches(), 0u);
    EXPECT_LT(run.globals[3], 32u);
    EXPECT_EQ(RunChecked(kOwnValue, AccessModel::Arbitrary, false, seed).globals[3], run.globals[3]);
    winners.insert(run.globals[3]);
  }
  EXPECT_GE(winners.size(), 4u);
  EXPECT_EQ(RunChecked(kSameValue, AccessModel::Arbitrary, false, 5).globals[3], 7u);
  const Checked broadcast = RunChecked(BroadcastByDoubling(), AccessModel::Arbitrary, false, 5);
  for (Word a = 4; a < 36; ++a) EXPECT_EQ(broadcast.globals[a], 99u) << a;
}

}  // namespace
}  // namespace pram
