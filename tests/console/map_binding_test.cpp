// The map pram believes for a code file: one whose recorded code is the code
// loaded, the one waiting in the stage when that one fits (a compile cut
// off between its renames), or a map that records no code (written before
// maps did); a map written for other code is refused with a message and
// the code runs without names. Maps are read with any line end.
#include <gtest/gtest.h>

#include <filesystem>

#include "format/code_text.h"
#include "format/source_map_file.h"
#include "support/run_binary.h"

namespace pram::testing {
namespace {

namespace fs = std::filesystem;

const std::string kCode = "48 0 1 0 5 5 7 13 ";   // PROGRAM 0,1,0,go; go: CONSTANT 7; ENDPROG
const std::string kOther = "48 0 1 0 5 5 8 13 ";  // the same with CONSTANT 8

std::string MapFor(const std::string& code, const std::string& line_end = "\n") {
  SourceMapFile map;
  map.source = "p.pasm";
  map.code = StampOfCode(ReadCodeWords(code).words);
  map.lines = {{0, 1}, {5, 2}, {7, 3}};
  map.labels = {{"go", 5}};
  std::string text = SourceMapText(map);
  if (line_end != "\n") {
    std::string ended;
    for (const char c : text) ended += c == '\n' ? line_end : std::string(1, c);
    text = ended;
  }
  return text;
}

const std::string kOldMap = "pram-map 1\nsource p.pasm\nline 0 1\nline 5 2\nline 7 3\nlabel go 5\n";
const std::string kKnown = "Breakpoint 5: CONSTANT at ";
const std::string kUnknown = "Error. No label go is known.\r\n";

TEST(MapBinding, AMapIsBelievedOnlyForItsCode) {
  struct Case {
    const char* what;
    std::string map;    // p.map ("" none)
    std::string stage;  // .p.map.new ("" none)
    bool names;
    bool told;  // the message about a map for other code
  };
  const Case cases[] = {
      {"the map of this code", MapFor(kCode), "", true, false},
      {"a map of other code", MapFor(kOther), "", false, true},
      {"a map that records no code", kOldMap, "", true, false},
      {"the stage fits, the map is the old one", MapFor(kOther), MapFor(kCode), true, false},
      {"the stage fits and there is no map yet", "", MapFor(kCode), true, false},
      {"the stage is of other code, the map fits", MapFor(kCode), MapFor(kOther), true, false},
      {"neither fits", MapFor(kOther), MapFor(kOther), false, true},
      {"a map with CR line ends", MapFor(kCode, "\r"), "", true, false},
      {"a map with CR LF line ends", MapFor(kCode, "\r\n"), "", true, false},
      {"an old map with CR line ends", "pram-map 1\rsource p.pasm\rlabel go 5\r", "", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string folder = MakeTemporaryFolder();
    WriteFileBytes(folder + "/p.eje", kCode);
    if (!c.map.empty()) WriteFileBytes(folder + "/p.map", c.map);
    if (!c.stage.empty()) WriteFileBytes(folder + "/.p.map.new", c.stage);
    // The map is named as the code file is shown: at start-up as typed,
    // after LOAD as the command line holds it (upper-cased, ".eje" added).
    const RunResult run = RunBinary(PRAM_BINARY, {"p"}, "BREAK go\nUNBREAK\nLOAD 0, p\nBREAK go\nQUIT\n", folder);
    const std::string expected = c.names ? kKnown : kUnknown;
    EXPECT_NE(run.output.find(">BREAK go\r\n" + expected), std::string::npos) << run.output;
    EXPECT_NE(run.output.rfind(">BREAK go\r\n" + expected), run.output.find(">BREAK go\r\n" + expected));
    const std::size_t told_at_start = run.output.find(
        "\r\np.map was written for other code; names are off: compile again\r\nCONTROL|T0>");
    const std::size_t told_at_load = run.output.find(
        ">LOAD 0, p\r\nP.map was written for other code; names are off: compile again\r\nLoaded.\r\n");
    EXPECT_EQ(told_at_start != std::string::npos, c.told) << run.output;
    EXPECT_EQ(told_at_load != std::string::npos, c.told) << run.output;
    fs::remove_all(folder);
  }
}

}  // namespace
}  // namespace pram::testing
