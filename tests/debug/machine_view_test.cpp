// The machine view's snapshot as the page gets it: the sum example's first
// round stepped through (the active set, the words read and written and by
// whom, P's line and a breakpoint's), a CREW breach, a free run that
// records nothing, the check that stopped a run, the memory window at the
// memory's end, and the JSON.
#include "debug/machine_view.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "console/code_file.h"
#include "console/session.h"
#include "console/simulator.h"
#include "platform/scripted_terminal.h"
#include "compiler/compiler.h"
#include "tools/source_assembler.h"
#include "format/json.h"

namespace pram {
namespace {

namespace fs = std::filesystem;

const fs::path kExamples = fs::path(PRAM_SOURCE_DIR) / "examples";

// A session on the sum example that records single steps, driven by the
// commands given.
struct SumSession {
  explicit SumSession(const std::string& commands)
      : terminal("INPUT " + (kExamples / "sum.txt").string() + "\n" + commands), session(terminal) {
    session.ResetMachine();
    session.step_accesses = &accesses;
    EXPECT_TRUE(LoadCodeFile(session, 0, "sum", (kExamples / "sum.eje").string()));
    DriveSession(session);
  }
  MachineSnapshot Snapshot(Word first = 0, Word count = kMemoryWords) {
    return TakeSnapshot(session.machine, session.debugger, &accesses, session.access_model, first, count);
  }

  ScriptedTerminal terminal;
  StepAccesses accesses;
  Session session;
};

// The processors of an access set, as the snapshot's bits hold them.
std::vector<int> Members(uint64_t set) {
  std::vector<int> members;
  for (int k = kControl; k < kElementalCount; ++k) {
    if ((set & ProcessorBit(k)) != 0) members.push_back(k);
  }
  return members;
}

// The accesses of the step to the words of A (5..36), the array the round adds in.
std::vector<StepAccesses::Use> ArrayUses(const MachineSnapshot& s) {
  std::vector<StepAccesses::Use> uses;
  for (const auto& use : s.accesses) {
    if (use.address >= 5 && use.address <= 36) uses.push_back(use);
  }
  return uses;
}

TEST(MachineView, TheSumsFirstRoundStepByStep) {
  // Line 96 reads A[2hj + h]; 97 adds; 98 writes A[2hj]. With h = 1 and
  // n = 32, processors 0..15 take part.
  SumSession run("BREAK :96\nGO\nTRACE\n");
  MachineSnapshot s = run.Snapshot();
  ASSERT_TRUE(s.step_recorded);
  ASSERT_EQ(s.processors.size(), 33u);
  EXPECT_EQ(s.processors[0].number, kControl);
  for (int k = 0; k < kElementalCount; ++k) EXPECT_EQ(s.processors[k + 1].active, k < 16) << k;
  std::vector<StepAccesses::Use> uses = ArrayUses(s);
  ASSERT_EQ(uses.size(), 16u);
  for (int j = 0; j < 16; ++j) {
    EXPECT_EQ(uses[j].address, Word(6 + 2 * j));
    EXPECT_EQ(Members(uses[j].readers), std::vector<int>{j});
    EXPECT_EQ(uses[j].writers, 0u);
  }
  // What each processor read is the top of its stack now.
  for (int j = 0; j < 16; ++j) EXPECT_EQ(s.processors[j + 1].top.at(0), s.memory[6 + 2 * j]) << j;
  EXPECT_EQ(Signed(s.processors[1].top.at(0)), -12);
  EXPECT_EQ(s.source.file, "sum.pasm");
  EXPECT_EQ(s.source.line_of_p, 97);
  EXPECT_EQ(s.source.breakpoints, std::vector<int32_t>{96});
  ASSERT_FALSE(s.source.lines.empty());
  EXPECT_EQ(s.source.lines.front().line, 30);
  EXPECT_EQ(s.source.lines.front().address, 0u);

  // ADD works on the stacks only; SIMPLEASSIGN writes A[2hj].
  SumSession two("BREAK :96\nGO\nTRACE\nTRACE\n");
  EXPECT_TRUE(ArrayUses(two.Snapshot()).empty());
  SumSession three("BREAK :96\nGO\nTRACE\nTRACE\nTRACE\n");
  s = three.Snapshot();
  uses = ArrayUses(s);
  ASSERT_EQ(uses.size(), 16u);
  for (int j = 0; j < 16; ++j) {
    EXPECT_EQ(uses[j].address, Word(5 + 2 * j));
    EXPECT_EQ(Members(uses[j].writers), std::vector<int>{j});
  }
  EXPECT_EQ(s.memory[5], AsWord(32 + -12));  // A[0] + A[1]
  EXPECT_EQ(s.model, AccessModel::Off);
  EXPECT_TRUE(s.conflicts.empty());
  ASSERT_FALSE(s.profile.empty());
  EXPECT_EQ(s.profile.back().max, 16);
}

TEST(MachineView, AFreeRunRecordsNoAccesses) {
  SumSession run("GO\n");
  EXPECT_NE(run.terminal.Output().find("Sum: 726"), std::string::npos);
  const MachineSnapshot s = run.Snapshot();
  EXPECT_FALSE(s.step_recorded);
  EXPECT_TRUE(s.accesses.empty());
}

// Processors 0..31 each write their own N to word 3; the assignment is at P 16.
constexpr const char* kEveryProcessorWritesWord3 =
    "        PROGRAM 40, 2, 32, main\n"
    "main:   PUSHPATTERN\n        CONSTANT 0\n        CONSTANT 31\n        PATTERN done\n"
    "        LOCALVAR 3\n        PUSHNAME @\n        SIMPLEASSIGN\n"
    "        OLDPATTERN\ndone:   ENDPROG\n";

TEST(MachineView, ACrewBreachIsAConflictOfTheStep) {
  const AssembledProgram program = AssembleSource(kEveryProcessorWritesWord3);
  ASSERT_TRUE(program.errors.empty());
  ScriptedTerminal terminal("MODEL CREW\nUNTIL 16\n\nTRACE\n");  // Enter for the long trace page
  Session session(terminal);
  StepAccesses accesses;
  session.step_accesses = &accesses;
  session.ResetMachine();
  for (std::size_t a = 0; a < program.code.size(); ++a) session.machine.WriteCode(static_cast<Word>(a), program.code[a]);
  DriveSession(session);
  const MachineSnapshot s = TakeSnapshot(session.machine, session.debugger, &accesses, session.access_model, 0, 8);
  EXPECT_EQ(s.model, AccessModel::Crew);
  ASSERT_EQ(s.conflicts.size(), 1u) << terminal.Output();
  EXPECT_EQ(s.conflicts[0].word, 3u);
  EXPECT_EQ(s.conflicts[0].first, 0);
  EXPECT_EQ(s.conflicts[0].second, 1);
  EXPECT_EQ(s.memory.size(), 8u);
  EXPECT_EQ(s.memory[3], 31u);  // priority CRCW: the highest writer's value stays
  const std::string json = SnapshotJson(s);
  EXPECT_NE(json.find("\"model\":\"CREW\""), std::string::npos);
  EXPECT_NE(json.find("\"conflicts\":[{\"p\":16,\"address\":3,\"first\":0,\"second\":1,\"kind\":\"concurrent writes\"}]"),
            std::string::npos) << json;
  EXPECT_NE(json.find("{\"address\":3,\"readers\":[],\"writers\":[0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,"
                      "22,23,24,25,26,27,28,29,30,31]}"),
            std::string::npos) << json;
  EXPECT_NE(json.find("\"memoryFirst\":0,\"memory\":[0,0,0,31,"), std::string::npos) << json;

  // A command that is no step keeps the record until the host clears it.
  accesses.Clear();
  EXPECT_FALSE(TakeSnapshot(session.machine, session.debugger, &accesses, session.access_model, 0, 0).step_recorded);
  EXPECT_TRUE(TakeSnapshot(session.machine, session.debugger, &accesses, session.access_model, 0, 0).conflicts.empty());
}

// The PAL sum with its map: the forall's private j on each processor's
// tile, the shared variables on the control processor's, and every word
// of n, h, k and a named.
TEST(MachineView, AMapNamesTheVariablesOfEachProcessorAndTheWords) {
  std::ifstream in(kExamples / "sum.pal");
  const std::string source((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const pal::CompiledProgram program = pal::CompileSource(source);
  ASSERT_TRUE(program.ok());
  ScriptedTerminal terminal("INPUT " + (kExamples / "sum.txt").string() + "\nBREAK :33\nGO\n");
  Session session(terminal);
  session.ResetMachine();
  for (std::size_t a = 0; a < program.code.size(); ++a) session.machine.WriteCode(static_cast<Word>(a), program.code[a]);
  session.debugger.source_map.Place(0, static_cast<Word>(program.code.size()), &program.map, "sum.pal");
  DriveSession(session);
  const MachineSnapshot s = TakeSnapshot(session.machine, session.debugger, nullptr, session.access_model, 0, 64);
  ASSERT_EQ(s.source.line_of_p, 33) << terminal.Output();
  auto value_of = [&](int k, const std::string& name) {
    for (const auto& v : s.processors[static_cast<std::size_t>(k + 1)].variables) {
      if (v.name == name) return v.value;
    }
    return std::string("(none)");
  };
  for (int j = 0; j < 16; ++j) EXPECT_EQ(value_of(j, "j"), std::to_string(j)) << j;
  EXPECT_EQ(value_of(16, "j"), "(none)");  // not active in this round
  EXPECT_EQ(value_of(kControl, "n"), "32");
  EXPECT_EQ(value_of(kControl, "h"), "1");
  std::vector<std::string> names;
  for (const NamedWord& w : s.word_names) {
    if (w.processor == kControl) names.push_back(w.name);
  }
  ASSERT_GE(names.size(), 35u);
  EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 4), (std::vector<std::string>{"n", "h", "k", "a[0]"}));
  EXPECT_EQ(names[34], "a[31]");
}

// A session on a PAL program placed with its map under the name given,
// driven by the commands.
struct PalSession {
  PalSession(const std::string& source, const std::string& name, const std::string& commands)
      : terminal(commands), session(terminal) {
    program = pal::CompileSource(source);
    EXPECT_TRUE(program.ok());
    session.ResetMachine();
    for (std::size_t a = 0; a < program.code.size(); ++a) session.machine.WriteCode(static_cast<Word>(a), program.code[a]);
    session.debugger.source_map.Place(0, static_cast<Word>(program.code.size()), &program.map, name);
    DriveSession(session);
  }
  MachineSnapshot Snapshot() { return TakeSnapshot(session.machine, session.debugger, nullptr, session.access_model, 0, 64); }

  pal::CompiledProgram program;
  ScriptedTerminal terminal;
  Session session;
};

// Every processor writes the shared x on line 5; then line 6 reads past the
// end of the data, which STRICT stops at.
constexpr const char* kCrewSource =
    "program crew;\nvar x, y: integer;\nbegin\n  forall i := 0 to 31 do\n    x := i;\n  read(y);\n"
    "  write(x)\nend.\n";

TEST(MachineView, TheCheckThatStoppedARunIsKeptUntilAStepFollows) {
  struct Case {
    const char* commands;
    bool stopped;
    StopCheck check;
    int32_t line;
  } cases[] = {
      {"MODEL CREW\nGO\n\n", true, StopCheck::Model, 5},   // Enter for the trace page's pause
      {"MODEL CREW\nGO\n\nINI\n", false, StopCheck::Model, 0},  // a reset since: T is back at 0
      {"MODEL CREW\nGO\n\nMODEL OFF\nTRACE\n", false, StopCheck::Model, 0},  // a step since
      {"STRICT ON\nGO\n", true, StopCheck::Strict, 6},      // read past the end of the input
      {"GO\n", false, StopCheck::Model, 0},                  // no check: the run ends
  };
  for (const Case& c : cases) {
    PalSession run(kCrewSource, "crew.pal", c.commands);
    const MachineSnapshot s = run.Snapshot();
    ASSERT_EQ(s.stop.has_value(), c.stopped) << c.commands << run.terminal.Output();
    if (!c.stopped) {
      EXPECT_NE(SnapshotJson(s).find("\"stop\":null"), std::string::npos) << c.commands;
      continue;
    }
    EXPECT_EQ(s.stop->check, c.check) << c.commands;
    EXPECT_EQ(s.stop->file, "crew.pal") << c.commands;
    EXPECT_EQ(s.stop->line, c.line) << c.commands << run.terminal.Output();
    // P has moved past the step that stopped: the stop tells where the step was.
    EXPECT_NE(s.source.line_of_p, c.line) << c.commands;
    if (c.check != StopCheck::Model) {
      EXPECT_TRUE(s.stop->breaches.empty());
      continue;
    }
    ASSERT_EQ(s.stop->breaches.size(), 1u);
    const Breach& b = s.stop->breaches[0];
    EXPECT_EQ(b.p, s.stop->at);
    EXPECT_EQ(b.first, 0);
    EXPECT_EQ(b.second, 1);
    EXPECT_EQ(b.kind, BreachKind::Write);
    // The word is x's, as the map names it.
    const auto x = std::find_if(s.word_names.begin(), s.word_names.end(), [](const NamedWord& w) { return w.name == "x"; });
    ASSERT_NE(x, s.word_names.end());
    EXPECT_EQ(b.word, x->address);
    EXPECT_TRUE(s.conflicts.empty());  // a run records no step's accesses
    const std::string json = SnapshotJson(s);
    EXPECT_NE(json.find("\"stop\":{\"check\":\"model\",\"at\":" + std::to_string(s.stop->at) +
                        ",\"file\":\"crew.pal\",\"line\":5,\"breaches\":[{\"p\":" + std::to_string(b.p) +
                        ",\"address\":" + std::to_string(b.word) + ",\"first\":0,\"second\":1,\"kind\":\"concurrent writes\"}],\"error\":\"\","
                        "\"explanation\":\"\"}"),
              std::string::npos) << json;
  }
}

// A run-time error stops the run as a check does: its step's line, what it
// was, and the line that tells it in the program's terms.
TEST(MachineView, ARunTimeErrorIsAStopWithItsLine) {
  PalSession run("program oob;\nvar a: array [0..3] of integer;\nbegin\n  forall i := 0 to 7 do\n    a[i] := i\nend.\n",
                 "oob.pal", "GO\n");
  MachineSnapshot s = run.Snapshot();
  ASSERT_TRUE(s.stop.has_value()) << run.terminal.Output();
  ASSERT_TRUE(s.stop->error.has_value());
  EXPECT_EQ(*s.stop->error, FailureKind::Index);
  EXPECT_EQ(s.stop->file, "oob.pal");
  EXPECT_EQ(s.stop->line, 5);
  EXPECT_TRUE(s.stop->breaches.empty());
  EXPECT_EQ(s.stop->explanation.rfind("at oob.pal:5", 0), 0u) << s.stop->explanation;
  const std::string json = SnapshotJson(s);
  EXPECT_NE(json.find("\"check\":\"error\""), std::string::npos) << json;
  EXPECT_NE(json.find("\"error\":\"index out of range\""), std::string::npos) << json;
  // A step since: no stop.
  PalSession after("program oob;\nvar a: array [0..3] of integer;\nbegin\n  forall i := 0 to 7 do\n    a[i] := i\nend.\n",
                   "oob.pal", "GO\nTRACE\n\n");
  EXPECT_FALSE(after.Snapshot().stop.has_value()) << after.terminal.Output();
}

// Without a map the stop still names the step's address; a watchpoint's
// stop is told apart; P on a breakpoint is said.
TEST(MachineView, AStopWithoutAMapAndAtABreakpoint) {
  SumSession watched("WATCH 3\nGO\n\n");
  MachineSnapshot s = watched.Snapshot();
  ASSERT_TRUE(s.stop.has_value()) << watched.terminal.Output();
  EXPECT_EQ(s.stop->check, StopCheck::Watch);
  EXPECT_FALSE(s.breakpoint_at_p);

  SumSession broken("BREAK :96\nGO\n");
  s = broken.Snapshot();
  EXPECT_FALSE(s.stop.has_value());
  EXPECT_TRUE(s.breakpoint_at_p);
  EXPECT_NE(SnapshotJson(s).find("\"breakpointAtP\":true"), std::string::npos);
  SumSession stepped("BREAK :96\nGO\nTRACE\n");
  EXPECT_FALSE(stepped.Snapshot().breakpoint_at_p);

  const AssembledProgram program = AssembleSource(kEveryProcessorWritesWord3);
  ASSERT_TRUE(program.errors.empty());
  ScriptedTerminal terminal("MODEL CREW\nGO\n\n");
  Session session(terminal);
  session.ResetMachine();
  for (std::size_t a = 0; a < program.code.size(); ++a) session.machine.WriteCode(static_cast<Word>(a), program.code[a]);
  DriveSession(session);
  s = TakeSnapshot(session.machine, session.debugger, nullptr, session.access_model, 0, 8);
  ASSERT_TRUE(s.stop.has_value()) << terminal.Output();
  EXPECT_EQ(s.stop->at, 16u);
  EXPECT_EQ(s.stop->file, "");
  EXPECT_EQ(s.stop->line, 0);
  ASSERT_EQ(s.stop->breaches.size(), 1u);
  EXPECT_EQ(s.stop->breaches[0].word, 3u);
}

TEST(MachineView, TheMemoryWindowStaysInsideTheMemory) {
  SumSession run("");
  struct Case {
    Word first, count;
    std::size_t words;
    Word from;
  } cases[] = {{0, 10, 10, 0}, {16380, 10, 3, 16380}, {16383, 5, 0, 16383}, {UINT32_MAX, UINT32_MAX, 0, 16383},
               {5, UINT32_MAX, kMemoryWords - 5, 5}};
  for (const Case& c : cases) {
    const MachineSnapshot s = run.Snapshot(c.first, c.count);
    EXPECT_EQ(s.memory.size(), c.words) << c.first;
    EXPECT_EQ(s.memory_first, c.from) << c.first;
  }
}

TEST(MachineView, JsonEscapesTheSourcesName) {
  MachineSnapshot s;
  s.source.file = "a \"b\"\\c\n\x01.pasm";
  const std::string json = SnapshotJson(s);
  EXPECT_NE(json.find("\"file\":\"a \\\"b\\\"\\\\c\\n\\u0001.pasm\""), std::string::npos) << json;
  EXPECT_EQ(json.front(), '{');
  EXPECT_EQ(json.back(), '}');
  const auto parsed = ParseJson(json);
  ASSERT_TRUE(parsed);
  EXPECT_EQ((*parsed)["source"]["file"], s.source.file);
  // A name that is no UTF-8 (a host path's bytes) still makes valid JSON.
  s.source.file = "caf\xe9.pal";
  const auto latin = ParseJson(SnapshotJson(s));
  ASSERT_TRUE(latin);
  EXPECT_EQ((*latin)["source"]["file"], "caf\xef\xbf\xbd.pal");
}

// The page reads every field by its key: the keys and their order, and the
// kinds of value, as the page has always had them.
TEST(MachineView, JsonKeysInThePagesOrder) {
  SumSession run("BREAK :96\nGO\nTRACE\n");
  const auto json = ParseJson(SnapshotJson(run.Snapshot(0, 8)));
  ASSERT_TRUE(json);
  std::vector<std::string> keys;
  for (const auto& item : json->items()) keys.push_back(item.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"p", "t", "seqTime", "parTime", "maxProcessor", "accounting",
                                            "processors", "memoryFirst", "memory", "wordNames", "stepRecorded",
                                            "accesses", "model", "conflicts", "source", "profile", "stop",
                                            "breakpointAtP"}));
  const Json& control = (*json)["processors"][0];
  std::vector<std::string> processor_keys;
  for (const auto& item : control.items()) processor_keys.push_back(item.key());
  EXPECT_EQ(processor_keys, (std::vector<std::string>{"number", "active", "n", "b", "s", "stackBase", "top",
                                                      "variables"}));
  EXPECT_EQ(control["number"], -1);
  EXPECT_EQ((*json)["memory"].size(), 8u);
  EXPECT_TRUE((*json)["source"]["lines"][0].is_array());
  EXPECT_EQ((*json)["source"]["lineOfP"], 97);
  SumSession whole("GO\n");
  const auto after = ParseJson(SnapshotJson(whole.Snapshot(0, 8)));
  ASSERT_TRUE(after);
  ASSERT_FALSE((*after)["profile"].empty());
  const Json& column = (*after)["profile"][0];
  EXPECT_TRUE(column["mean"].is_number());
  EXPECT_EQ(column["mean"].get<double>(), std::round(column["mean"].get<double>() * 100) / 100);
}

}  // namespace
}  // namespace pram
