// The activity profile of real runs: the p-processor times against a direct
// computation from the CSV, the SVG parsed as XML with its table and bars
// checked against the console's, and a long run's chart and files bounded.
#include "debug/profile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <sstream>

#include "console/code_file.h"
#include "console/simulator.h"
#include "platform/scripted_terminal.h"

#if PRAM_HAVE_EXPAT
#include <expat.h>
#endif

namespace pram {
namespace {

namespace fs = std::filesystem;

// An example run on its data file, as a user runs it at the console.
struct ExampleRun {
  AssignmentLog log;
  ComplexFigures figures;
};

ExampleRun RunExample(const std::string& name) {
  const fs::path dir = fs::path(PRAM_SOURCE_DIR) / "examples";
  const fs::path data = dir / (name + ".txt");
  ScriptedTerminal terminal((fs::exists(data) ? "INPUT " + data.string() + "\n" : std::string()) + "GO\n");
  Session session(terminal);
  session.ResetMachine();
  EXPECT_TRUE(LoadCodeFile(session, 0, name, (dir / (name + ".eje")).string()));
  DriveSession(session);
  const Machine& m = session.machine;
  return {m.assignment_log, {m.max_processor, m.seq_time, m.par_time}};
}

const char* const kExamples[] = {"sum", "prefix", "sort", "matvec", "listrank", "factorial"};

std::vector<std::string> Tokens(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> tokens;
  for (std::string t; in >> t;) tokens.push_back(t);
  return tokens;
}

TEST(Profile, PProcessorTimesAgreeWithTheCsv) {
  for (const char* name : kExamples) {
    SCOPED_TRACE(name);
    const ExampleRun run = RunExample(name);
    std::istringstream csv(ProfileCsv(run.log));
    std::string line;
    std::getline(csv, line);
    EXPECT_EQ(line, "step,P,active,steps,active_min,active_max");
    std::map<int, uint64_t> time;  // p -> sum over the rows of ceil(active / p)
    uint64_t rows = 0, work = 0;
    while (std::getline(csv, line)) {
      std::vector<std::string> cells;
      std::stringstream fields(line);
      for (std::string cell; std::getline(fields, cell, ',');) cells.push_back(cell);
      ASSERT_EQ(cells.size(), 6u) << line;
      EXPECT_EQ(std::stoull(cells[0]), rows + 1);
      ASSERT_EQ(cells[3], "1");  // these runs are short enough to keep every step
      const int active = std::stoi(cells[2]);
      for (int p : {1, 2, 4, 8, 16, 32}) time[p] += static_cast<uint64_t>((active + p - 1) / p);
      work += static_cast<uint64_t>(active);
      ++rows;
    }
    EXPECT_EQ(rows, run.figures.par_time);
    EXPECT_EQ(work, run.figures.seq_time);
    for (const BrentRow& row : BrentTable(run.log)) {
      EXPECT_EQ(row.time, time[row.p]) << "p = " << row.p;
      EXPECT_DOUBLE_EQ(row.bound, static_cast<double>(work) / row.p + static_cast<double>(rows));
      if (row.time > 0) {
        EXPECT_DOUBLE_EQ(row.speedup, static_cast<double>(work) / static_cast<double>(row.time));
      }
    }
  }
}

#if PRAM_HAVE_EXPAT
// What the test reads of an SVG: the text of each element by class, and
// the attributes of the bars.
struct SvgContent {
  std::map<std::string, std::vector<std::string>> texts;
  std::vector<std::map<std::string, std::string>> bars;
  std::vector<std::string> open;  // classes of the open elements
  bool svg_root = false;
};

void StartElement(void* user, const XML_Char* name, const XML_Char** attributes) {
  auto& svg = *static_cast<SvgContent*>(user);
  std::map<std::string, std::string> attrs;
  for (int i = 0; attributes[i] != nullptr; i += 2) attrs[attributes[i]] = attributes[i + 1];
  if (std::string(name) == "svg") svg.svg_root = attrs["xmlns"] == "http://www.w3.org/2000/svg";
  const std::string cls = attrs["class"];
  if (std::string(name) == "rect" && cls == "bar") svg.bars.push_back(attrs);
  if (std::string(name) == "text") svg.texts[cls].emplace_back();
  svg.open.push_back(std::string(name) == "text" ? cls : svg.open.empty() ? "" : svg.open.back());
}

void EndElement(void* user, const XML_Char*) { static_cast<SvgContent*>(user)->open.pop_back(); }

void Characters(void* user, const XML_Char* text, int length) {
  auto& svg = *static_cast<SvgContent*>(user);
  if (svg.open.empty() || svg.open.back().empty()) return;
  auto& texts = svg.texts[svg.open.back()];
  if (!texts.empty()) texts.back() += " " + std::string(text, static_cast<std::size_t>(length));
}

SvgContent ParseSvg(const std::string& document) {
  SvgContent content;
  XML_Parser parser = XML_ParserCreate("UTF-8");
  XML_SetUserData(parser, &content);
  XML_SetElementHandler(parser, StartElement, EndElement);
  XML_SetCharacterDataHandler(parser, Characters);
  const bool ok = XML_Parse(parser, document.data(), static_cast<int>(document.size()), 1) != XML_STATUS_ERROR;
  EXPECT_TRUE(ok) << XML_ErrorString(XML_GetErrorCode(parser)) << " at line "
                  << XML_GetCurrentLineNumber(parser);
  XML_ParserFree(parser);
  return content;
}

TEST(Profile, TheSvgHoldsTheConsoleTableAndTheBars) {
  for (const char* name : kExamples) {
    SCOPED_TRACE(name);
    const ExampleRun run = RunExample(name);
    const std::vector<std::string> console = ConsoleProfile(run.log, run.figures);
    const SvgContent svg = ParseSvg(ProfileSvg(run.log, run.figures));
    EXPECT_TRUE(svg.svg_root);
    ASSERT_EQ(svg.texts.at("title").size(), 1u);
    // The same title, up to the steps a column holds (the picture has room for more).
    const auto svg_title = Tokens(svg.texts.at("title")[0]);
    const auto console_title = Tokens(console[0]);
    ASSERT_GE(svg_title.size(), 7u);
    EXPECT_EQ(std::vector<std::string>(svg_title.begin(), svg_title.begin() + 7),
              std::vector<std::string>(console_title.begin(), console_title.begin() + 7));
    // The table: the console's last six lines, under its header.
    const auto& rows = svg.texts.at("table-row");
    ASSERT_EQ(rows.size(), 6u);
    ASSERT_GE(console.size(), 7u);
    EXPECT_EQ(Tokens(svg.texts.at("table-header").at(0)), Tokens(console[console.size() - 7]));
    for (std::size_t i = 0; i < rows.size(); ++i) {
      EXPECT_EQ(Tokens(rows[i]), Tokens(console[console.size() - 6 + i]));
    }
    // The three figure lines as the console writes them.
    const auto& figures = svg.texts.at("figures");
    ASSERT_EQ(figures.size(), 3u);
    const auto complex_line = std::find(console.begin(), console.end(), figures[0].substr(1));
    ASSERT_NE(complex_line, console.end());
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(Tokens(figures[i]), Tokens(*(complex_line + i)));
    // One bar per column; together they hold every counted step and its work.
    const auto columns = ProfileColumns(run.log, 240);
    ASSERT_EQ(svg.bars.size(), columns.size());
    uint64_t steps = 0;
    double work = 0;
    for (const auto& bar : svg.bars) {
      steps += std::stoull(bar.at("data-steps"));
      work += std::stod(bar.at("data-mean")) * std::stod(bar.at("data-steps"));
      EXPECT_GE(std::stod(bar.at("height")), 0);
    }
    EXPECT_EQ(steps, run.figures.par_time);
    EXPECT_NEAR(work, run.figures.seq_time, 0.01 * static_cast<double>(svg.bars.size()));
  }
}
#endif

TEST(Profile, ALongRunIsDrawnInBucketsWithinTheWidth) {
  AssignmentLog log;
  const uint64_t steps = 3 * AssignmentLog::kSeriesCapacity + 5;
  uint64_t work = 0;
  for (uint64_t i = 0; i < steps; ++i) {
    const int active = static_cast<int>(1 + (i / 997) % 32);  // slow waves
    log.Record(static_cast<uint32_t>(100 + i % 7), active);
    work += static_cast<uint64_t>(active);
  }
  const ComplexFigures figures{32, work, steps};
  const std::vector<std::string> lines = ConsoleProfile(log, figures);
  for (const std::string& line : lines) EXPECT_LE(line.size(), 72u) << line;
  EXPECT_NE(lines[0].find(" to a column."), std::string::npos) << lines[0];
  EXPECT_EQ(lines[0].rfind("Active processors in each counted step: " + std::to_string(steps) + " steps", 0), 0u);
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      "MaxProcessor : 32 Seq Time : " + std::to_string(work) + " Par Time : " + std::to_string(steps)),
            lines.end());

  const auto columns = ProfileColumns(log, 66);
  EXPECT_LE(columns.size(), 66u);
  uint64_t counted = 0;
  for (const auto& c : columns) {
    EXPECT_EQ(c.first_step, counted + 1);
    EXPECT_LE(c.min, c.mean);
    EXPECT_LE(c.mean, c.max);
    counted += c.steps;
  }
  EXPECT_EQ(counted, steps);

  // The CSV is bounded, its rows cover every step, and the times stay exact.
  std::istringstream csv(ProfileCsv(log));
  std::string line;
  std::size_t rows = 0;
  uint64_t csv_steps = 0;
  std::getline(csv, line);
  while (std::getline(csv, line)) {
    ++rows;
    std::stringstream fields(line);
    std::string cell;
    for (int i = 0; i < 4; ++i) std::getline(fields, cell, ',');
    csv_steps += std::stoull(cell);
  }
  EXPECT_LE(rows, AssignmentLog::kSeriesCapacity + 1);
  EXPECT_EQ(csv_steps, steps);
  EXPECT_EQ(BrentTable(log)[0].time, work);
}

}  // namespace
}  // namespace pram
