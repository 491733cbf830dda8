// The pram-lab command: its CSV read back, its SVG read as XML against the
// CSV, grading with its exit status, and the errors that stop it first.
#include <expat.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "lab/lab.h"
#include "platform/interrupt.h"
#include "support/run_binary.h"

namespace pram::testing {
namespace {

namespace fs = std::filesystem;

const std::string kExamples = PRAM_SOURCE_DIR "/examples";

std::vector<std::string> SweepFiles() {
  std::vector<std::string> files;
  for (const char* n : {"02", "04", "08", "16", "32"}) {
    files.push_back(kExamples + "/sweep/n" + n + ".txt");
  }
  return files;
}

struct LabResult {
  int status;
  std::string out;
  std::string err;
};

LabResult Lab(std::vector<std::string> arguments, const std::vector<std::string>& data = {}) {
  arguments.insert(arguments.end(), data.begin(), data.end());
  std::ostringstream out, err;
  const int status = RunLab(arguments, out, err);
  return {status, out.str(), err.str()};
}

// RFC 4180 records: fields split at commas outside quotes, "" a quote.
std::vector<std::vector<std::string>> ParseCsv(const std::string& text) {
  std::vector<std::vector<std::string>> records(1, std::vector<std::string>(1));
  bool quoted = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted) {
      if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
        records.back().back().push_back('"');
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        records.back().back().push_back(c);
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      records.back().emplace_back();
    } else if (c == '\n') {
      records.emplace_back(1);
    } else {
      records.back().back().push_back(c);
    }
  }
  if (records.back().size() == 1 && records.back()[0].empty()) records.pop_back();
  return records;
}

class LabCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = MakeTemporaryFolder();
    ASSERT_FALSE(folder_.empty());
  }
  void TearDown() override { fs::remove_all(folder_); }
  std::string folder_;
};

TEST_F(LabCommand, CsvHoldsTheTablesFigures) {
  const std::string csv = folder_ + "/sum.csv";
  const LabResult result = Lab({"--csv", csv, kExamples + "/sum.eje"}, SweepFiles());
  ASSERT_EQ(result.status, 0) << result.err;
  const auto records = ParseCsv(ReadFileBytes(csv));
  ASSERT_EQ(records.size(), 6u);
  const std::vector<std::string> header = {"data", "n", "status", "steps", "max_processor",
                                           "seq_time", "par_time", "cost", "t1", "t2",
                                           "t4", "t8", "t16", "t32"};
  EXPECT_EQ(records[0], header);
  EXPECT_EQ(ReadFileBytes(csv).substr(0, ReadFileBytes(csv).find('\n')),
            "data,n,status,steps,max_processor,seq_time,par_time,cost,t1,t2,t4,t8,t16,t32");
  for (std::size_t r = 1; r < records.size(); ++r) {
    const auto& row = records[r];
    ASSERT_EQ(row.size(), header.size());
    const int n = 1 << r;
    EXPECT_EQ(row[0], SweepFiles()[r - 1]);
    EXPECT_EQ(row[1], std::to_string(n));
    EXPECT_EQ(row[2], "ENDPROG");
    EXPECT_EQ(row[4], std::to_string(n / 2));
    EXPECT_EQ(row[5], std::to_string(n - 1));
    EXPECT_EQ(row[6], std::to_string(r));
    EXPECT_EQ(row[7], std::to_string(n / 2 * static_cast<int>(r)));
    EXPECT_EQ(row[8], row[5]);  // one processor does all the work
    EXPECT_EQ(row[13], row[6]);  // enough processors: the parallel time
    // The table's row shows the same figures.
    EXPECT_NE(result.out.find(row[0] + "  " + std::string(n < 10 ? " " : "") + row[1] +
                              "  ENDPROG"),
              std::string::npos);
  }
}

TEST_F(LabCommand, CsvQuotesFieldsWithCommasAndQuotes) {
  WriteFileBytes(folder_ + "/q.pasm",
                 "        PROGRAM 0, 1, 0, main\n"
                 "main:   GOTO 0\n");
  const std::string data = folder_ + "/d,\"1\".txt";
  WriteFileBytes(data, "");
  const std::string csv = folder_ + "/q.csv";
  ASSERT_EQ(Lab({"--csv", csv, folder_ + "/q.pasm", data}).status, 0);
  EXPECT_NE(ReadFileBytes(csv).find("\n\"" + folder_ + "/d,\"\"1\"\".txt\",,Infinite Loop.,"),
            std::string::npos);
  const auto records = ParseCsv(ReadFileBytes(csv));
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[1][0], data);
  EXPECT_EQ(records[1][1], "");  // no integer in the data: n unknown
  EXPECT_EQ(records[1][2], "Infinite Loop.");
}

TEST_F(LabCommand, NFromTheDataOrFromTheFilesName) {
  const std::string data = folder_ + "/trial3-of-9.txt";
  fs::copy_file(kExamples + "/sum.txt", data);  // n = 32 first
  const std::string csv = folder_ + "/n.csv";
  for (const auto& [option, n] : {std::pair<std::string, std::string>{"first", "32"}, {"name", "3"}}) {
    ASSERT_EQ(Lab({"--n", option, "--csv", csv, kExamples + "/sum.eje", data}).status, 0);
    EXPECT_EQ(ParseCsv(ReadFileBytes(csv))[1][1], n) << option;
  }
}

// An XML document (the SVG plot, the JUnit report) as a tree of elements
// with their attributes and text.
struct XmlElement {
  std::string name;
  std::map<std::string, std::string> attributes;
  std::string text;
  std::vector<XmlElement> children;
};

struct XmlTree {
  XmlElement root;
  std::vector<XmlElement*> open;
};

void XMLCALL TreeStart(void* data, const XML_Char* name, const XML_Char** attributes) {
  auto& tree = *static_cast<XmlTree*>(data);
  XmlElement element{name, {}, {}, {}};
  for (int i = 0; attributes[i] != nullptr; i += 2) element.attributes[attributes[i]] = attributes[i + 1];
  if (tree.open.empty()) {
    tree.root = element;
    tree.open.push_back(&tree.root);
  } else {
    tree.open.back()->children.push_back(element);
    tree.open.push_back(&tree.open.back()->children.back());
  }
}
void XMLCALL TreeEnd(void* data, const XML_Char*) { static_cast<XmlTree*>(data)->open.pop_back(); }
void XMLCALL TreeText(void* data, const XML_Char* text, int length) {
  auto& tree = *static_cast<XmlTree*>(data);
  if (!tree.open.empty()) tree.open.back()->text.append(text, static_cast<std::size_t>(length));
}

XmlElement ParseXml(const std::string& bytes) {
  XmlTree tree;
  XML_Parser parser = XML_ParserCreate(nullptr);
  XML_SetUserData(parser, &tree);
  XML_SetElementHandler(parser, TreeStart, TreeEnd);
  XML_SetCharacterDataHandler(parser, TreeText);
  const bool ok = XML_Parse(parser, bytes.data(), static_cast<int>(bytes.size()), 1) == XML_STATUS_OK;
  EXPECT_TRUE(ok) << XML_ErrorString(XML_GetErrorCode(parser)) << " at line "
                  << XML_GetCurrentLineNumber(parser);
  XML_ParserFree(parser);
  return tree.root;
}

struct SvgPoint {
  std::string figure;
  std::string n;
  std::string value;
  double cx;
  double cy;
  std::string program = {};  // with several programs
  std::string marker = {};   // the element, and a path's shape
  std::string fill = {};
};

struct SvgContents {
  std::vector<SvgPoint> points;
  std::vector<std::string> fits;  // data-figure:data-form of each curve
  std::string text;               // all character data
  bool root_svg = false;
};

void CollectSvg(const XmlElement& element, SvgContents& svg) {
  auto a = element.attributes;
  // A marker: a circle, or a path with its centre as data.
  if (a["class"] == "point") {
    const bool circle = element.name == "circle";
    const double cx = std::stod(a[circle ? "cx" : "data-cx"]), cy = std::stod(a[circle ? "cy" : "data-cy"]);
    // A path's shape: its commands and how many points it has.
    std::string shape = element.name;
    for (char c : a["d"]) {
      if (c == 'M' || c == 'L' || c == 'Z') shape.push_back(c);
    }
    svg.points.push_back({a["data-figure"], a["data-n"], a["data-value"], cx, cy, a["data-program"], shape, a["fill"]});
  }
  // A fit: an open path, unfilled (ImageMagick closes a polyline).
  if (element.name == "path" && a["class"] == "fit") {
    EXPECT_EQ(a["fill"], "none");
    EXPECT_EQ(a["d"].find('Z'), std::string::npos);
    svg.fits.push_back(a["data-figure"] + ":" + a["data-form"]);
  }
  svg.text += element.text;
  for (const XmlElement& child : element.children) CollectSvg(child, svg);
}

SvgContents ParseSvg(const std::string& bytes) {
  const XmlElement root = ParseXml(bytes);
  SvgContents svg;
  svg.root_svg = root.name == "svg";
  CollectSvg(root, svg);
  return svg;
}

TEST_F(LabCommand, SvgPointsAreTheCsvsFigures) {
  const std::string csv = folder_ + "/p.csv";
  const std::string svg_file = folder_ + "/p.svg";
  const LabResult result = Lab({"--csv", csv, "--svg", svg_file, "--log-x", "--log-y", "--plot", "cost", "--fit",
                                "par:logn", "--fit", "seq:nlogn", kExamples + "/prefix.eje"},
                               SweepFiles());
  ASSERT_EQ(result.status, 0) << result.err;
  const SvgContents svg = ParseSvg(ReadFileBytes(svg_file));
  EXPECT_TRUE(svg.root_svg);
  EXPECT_NE(svg.text.find("prefix.eje"), std::string::npos);  // the title
  for (const char* label : {"Par Time", "Seq Time", "cost", "n (log scale)"}) {
    EXPECT_NE(svg.text.find(label), std::string::npos) << label;
  }
  EXPECT_EQ(svg.fits, (std::vector<std::string>{"par:logn", "seq:nlogn"}));

  const auto records = ParseCsv(ReadFileBytes(csv));
  std::map<std::string, int> column;
  for (std::size_t c = 0; c < records[0].size(); ++c) column[records[0][c]] = static_cast<int>(c);
  std::vector<SvgPoint> expected;
  for (const char* figure : {"par", "seq", "cost"}) {
    const std::string name = std::string(figure) == "par"   ? "par_time"
                             : std::string(figure) == "seq" ? "seq_time"
                                                            : "cost";
    for (std::size_t r = 1; r < records.size(); ++r) {
      expected.push_back({figure, records[r][column["n"]], records[r][column[name]], 0, 0});
    }
  }
  ASSERT_EQ(svg.points.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(svg.points[i].figure, expected[i].figure);
    EXPECT_EQ(svg.points[i].n, expected[i].n);
    EXPECT_EQ(svg.points[i].value, expected[i].value);
  }
  // Log axes: each doubling of n moves as far right, and a larger figure
  // stands higher.
  const double step = svg.points[1].cx - svg.points[0].cx;
  EXPECT_GT(step, 0);
  for (std::size_t i = 1; i < 5; ++i) {
    EXPECT_NEAR(svg.points[i].cx - svg.points[i - 1].cx, step, 0.02);
    EXPECT_LT(svg.points[5 + i].cy, svg.points[5 + i - 1].cy);  // Seq Time grows
  }
}

// With --, every program on one plot: Par Time alone with --plot par, a
// colour and a marker for each program, each fit listed once; on a log
// axis the points of 0 are counted in a note.
TEST_F(LabCommand, SeveralProgramsOnOnePlot) {
  const std::string course = PRAM_SOURCE_DIR "/tests/lab/course";
  std::vector<std::string> data;
  for (const char* n : {"01", "02", "03", "05", "08", "13", "21", "32"}) data.push_back(course + "/data/n" + n + ".txt");
  const std::string svg_file = folder_ + "/course.svg";
  const LabResult result = Lab({"--svg", svg_file, "--plot", "par", "--log-y", "--fit", "par:clogn",
                                course + "/tree.pal", course + "/sequential.pal", "--"},
                               data);
  ASSERT_EQ(result.status, 0) << result.err;
  const std::string bytes = ReadFileBytes(svg_file);
  const SvgContents svg = ParseSvg(bytes);
  std::map<std::string, std::vector<SvgPoint>> by_program;
  for (const SvgPoint& point : svg.points) {
    EXPECT_EQ(point.figure, "par");
    by_program[point.program].push_back(point);
  }
  ASSERT_EQ(by_program.size(), 2u);
  const auto& tree = by_program["tree.pal"];
  const auto& sequential = by_program["sequential.pal"];
  // Par Time is 0 at n = 1 for the tree: no place on a log axis.
  EXPECT_EQ(tree.size(), 7u);
  EXPECT_EQ(sequential.size(), 8u);
  EXPECT_NE(svg.text.find("1 point of 0 left out of the log scale"), std::string::npos) << svg.text;
  EXPECT_NE(tree.front().marker, sequential.front().marker);
  EXPECT_NE(tree.front().fill, sequential.front().fill);
  EXPECT_EQ(svg.fits, (std::vector<std::string>{"par:clogn", "par:clogn"}));
  // The legend's lines: each fit once, its formula whole (a line too long
  // for the column puts the program's name on a line of its own above it).
  const std::size_t legend_at = bytes.find("<g class=\"legend\">");
  ASSERT_NE(legend_at, std::string::npos);
  const std::string legend = bytes.substr(legend_at, bytes.find("</g>", legend_at) - legend_at);
  std::vector<std::string> lines;
  for (std::size_t at = legend.find("\">"); at != std::string::npos; at = legend.find("\">", at + 1)) {
    const std::size_t end = legend.find("</text>", at);
    if (end != std::string::npos && legend.find('<', at + 2) == end) lines.push_back(legend.substr(at + 2, end - at - 2));
  }
  std::vector<std::string> formulas;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(lines[i].find("..."), std::string::npos) << lines[i];
    const std::size_t at = lines[i].find("par = ");
    if (at == std::string::npos) continue;
    const std::string program = at > 0 ? lines[i].substr(0, at - 1) : i > 0 ? lines[i - 1] : "";
    formulas.push_back(program + " " + lines[i].substr(at));
  }
  ASSERT_EQ(formulas.size(), 2u) << legend;
  EXPECT_EQ(formulas[0].rfind("tree.pal: par = ", 0), 0u) << formulas[0];
  EXPECT_EQ(formulas[1].rfind("sequential.pal: par = ", 0), 0u) << formulas[1];
  for (const std::string& formula : formulas) EXPECT_NE(formula.find(" * clogn "), std::string::npos) << formula;
  // The note stands below the n axis' label, not over it.
  auto y_of = [&](const std::string& cls) {
    const std::size_t at = bytes.find("class=\"" + cls + "\"");
    const std::size_t y = bytes.find(" y=\"", at);
    return at == std::string::npos ? 0.0 : std::stod(bytes.substr(y + 4));
  };
  EXPECT_GE(y_of("note"), y_of("x-label") + 14);
  EXPECT_NE(svg.text.find("2 programs: time against n"), std::string::npos);
  EXPECT_EQ(svg.text.find("Seq Time"), std::string::npos);
}

TEST_F(LabCommand, FitLinesAndTheWarningOfAFormThatDoesNotFit) {
  // A data file that stops the run (no integer in it) is left out of the fits.
  std::vector<std::string> data = SweepFiles();
  data.push_back(kExamples + "/hello.pasm");
  const LabResult result = Lab({"--fit", "par:logn", "--fit", "seq:n", "--fit", "seq:nlogn",
                                kExamples + "/sum.pasm"},
                               data);
  ASSERT_EQ(result.status, 0) << result.err;
  for (const char* line : {"\nfit par = 1.000 * logn + 0.000  (max relative residual 0.0%)\n",
                           "\nfit seq = 1.000 * n - 1.000  (max relative residual 0.0%)\n",
                           "\nfit seq = 0.186 * nlogn + 1.785  (max relative residual 115.8%)\n"}) {
    EXPECT_NE(result.out.find(line), std::string::npos) << line << result.out;
  }
  EXPECT_NE(result.out.find("  the seq figures do not follow the form nlogn"), std::string::npos)
      << result.out;
  EXPECT_EQ(result.out.find("follow the form n:"), std::string::npos);
  EXPECT_NE(result.out.find("Bad integer in Data File."), std::string::npos);
  EXPECT_NE(result.out.find("  1 run left out: "), std::string::npos);
  // Two sizes tell no growth: every form meets two points.
  const LabResult two = Lab({"--fit", "par:logn", kExamples + "/sum.pasm"}, {SweepFiles()[0], SweepFiles()[1]});
  EXPECT_NE(two.out.find("\n  too few sizes to tell how par grows: the runs that ended at ENDPROG have 2 n >= 1, "
                         "3 or more are needed\n"),
            std::string::npos)
      << two.out;
}

TEST_F(LabCommand, GradingPassesFailsAndSetsTheExitStatus) {
  const std::string sum = kExamples + "/sum.pasm";
  LabResult result = Lab({"--expect", kExamples + "/sweep/sum-expected", sum}, SweepFiles());
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out.find("FAIL"), std::string::npos);

  // One answer wrong, one with CR LF line ends (equal to LF), the rest as given.
  const std::string answers = folder_ + "/answers";
  fs::copy(kExamples + "/sweep/sum-expected", answers);
  WriteFileBytes(answers + "/n08.out", "Sum: 41\n");
  const std::string n16 = ReadFileBytes(answers + "/n16.out");
  WriteFileBytes(answers + "/n16.out", n16.substr(0, n16.size() - 1) + "\r\n");
  result = Lab({"--expect", answers, sum}, SweepFiles());
  EXPECT_EQ(result.status, 1);
  std::istringstream lines(result.out);
  std::string line;
  std::vector<std::string> grades;
  while (std::getline(lines, line)) {
    const std::size_t pass = line.find("  pass");
    const std::size_t fail = line.find("  FAIL");
    if (pass != std::string::npos) grades.push_back("pass");
    if (fail != std::string::npos) grades.push_back(line.substr(fail + 2));
  }
  EXPECT_EQ(grades, (std::vector<std::string>{"pass", "pass", "FAIL line 1, column 7", "pass", "pass"}));
  // Below the table, both lines of the failure with a caret.
  EXPECT_NE(result.out.find("\nFAIL " + SweepFiles()[2] +
                            ": line 1, column 7:\n"
                            "  expected: Sum: 41\n"
                            "  got:      Sum: 40\n"
                            "                  ^\n"),
            std::string::npos)
      << result.out;
  // Byte for byte, the LF of the answers differs from the runs' CR LF.
  result = Lab({"--exact", "--expect", kExamples + "/sweep/sum-expected", sum}, {SweepFiles()[0]});
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.out.find("got:      Sum: -14\\x0d\n"), std::string::npos) << result.out;

  // A run cut off by the step limit fails, though its output so far matches.
  WriteFileBytes(answers + "/n32.out", "");
  result = Lab({"--step-limit", "50", "--expect", answers, sum}, {kExamples + "/sweep/n32.txt"});
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.out.find("FAIL the run did not end: step limit 50"), std::string::npos) << result.out;
  // When it wrote less than the answer, the lines below the table say why
  // before they show what is missing.
  WriteFileBytes(answers + "/n32.out", "Sum: 726\n");
  result = Lab({"--step-limit", "50", "--expect", answers, sum}, {kExamples + "/sweep/n32.txt"});
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.out.find("\nFAIL " + kExamples + "/sweep/n32.txt: the run did not end: step limit 50; line 1, column 1:\n"
                            "  expected: Sum: 726\n"
                            "  got:      (end of output)\n"),
            std::string::npos)
      << result.out;
}

// The sum reads its round's h on every processor at once: no breach of
// CREW, but one of EREW in every round of two processors or more, and with
// --expect such a run fails although its output is right.
TEST_F(LabCommand, AnAccessModelsBreachesAreCountedAndFailAGradedRun) {
  const std::string sum = kExamples + "/sum.pasm";
  const std::string csv = folder_ + "/m.csv";
  const std::string answers = kExamples + "/sweep/sum-expected";
  LabResult result = Lab({"--model", "CREW", "--expect", answers, "--csv", csv, sum}, SweepFiles());
  EXPECT_EQ(result.status, 0) << result.out;
  auto records = ParseCsv(ReadFileBytes(csv));
  ASSERT_EQ(records[0].size(), 17u);
  EXPECT_EQ(records[0][14], "breaches");
  EXPECT_EQ(records[0][15], "grade");
  for (std::size_t r = 1; r < records.size(); ++r) EXPECT_EQ(records[r][14], "0");

  result = Lab({"--model", "EREW", "--expect", answers, "--csv", csv, sum}, SweepFiles());
  EXPECT_EQ(result.status, 1);
  records = ParseCsv(ReadFileBytes(csv));
  EXPECT_EQ(records[1][14], "0");
  EXPECT_EQ(records[1][15], "pass");
  for (std::size_t r = 2; r < records.size(); ++r) {
    EXPECT_NE(records[r][14], "0");
    EXPECT_EQ(records[r][15], "FAIL");
    // The first breach as the simulator's MODEL reports it, at its source line.
    EXPECT_EQ(records[r][16].rfind(records[r][14] + " EREW breaches, the first: EREW conflict at sum.pasm:", 0), 0u)
        << records[r][16];
    EXPECT_NE(records[r][16].find("): processors 0 and 1 read word "), std::string::npos) << records[r][16];
  }
  // Without --expect the breaches are only counted.
  EXPECT_EQ(Lab({"--model", "EREW", sum}, SweepFiles()).status, 0);
}

// A PAL program is compiled in memory, as pramc compiles it. Ending in
// writeln, its output has a line end more than the one-line answer (the
// machine ends the run's last line): it passes all the same.
TEST_F(LabCommand, APalProgramIsCompiledAndGraded) {
  for (const char* write : {"write", "writeln"}) {
    WriteFileBytes(folder_ + "/total.pal",
                   "program total;\n"
                   "var a: array [0..31] of integer;\n"
                   "    n, k, s: integer;\n"
                   "begin\n"
                   "  read(n);\n"
                   "  for k := 0 to n - 1 do read(a[k]);\n"
                   "  s := 0;\n"
                   "  for k := 0 to n - 1 do s := s + a[k];\n"
                   "  " + std::string(write) + "('Sum: ', s)\n"
                   "end.\n");
    const LabResult result = Lab({"--expect", kExamples + "/sweep/sum-expected", "--fit", "seq:n",
                                  folder_ + "/total.pal"},
                                 SweepFiles());
    EXPECT_EQ(result.status, 0) << write << result.out << result.err;
    EXPECT_EQ(result.out.find("FAIL"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("\nfit seq = "), std::string::npos);
  }
}

// The lines that differ show the run's output in the machine's code page,
// or in UTF-8 with --utf8.
TEST_F(LabCommand, Utf8ShowsTheOutputInUtf8) {
  const std::string program = folder_ + "/w.pal";
  WriteFileBytes(program, "program w;\nvar n: integer;\nbegin\n  read(n);\n  writeln('caf\xC3\xA9 ', n)\nend.\n");
  WriteFileBytes(folder_ + "/d3.txt", "3\n");
  fs::create_directory(folder_ + "/expected");
  WriteFileBytes(folder_ + "/expected/d3.out", "cafe 3\n");
  const LabResult code_page = Lab({"--expect", folder_ + "/expected", program, folder_ + "/d3.txt"});
  EXPECT_NE(code_page.out.find("got:      caf\x82 3\n"), std::string::npos) << code_page.out;
  const LabResult utf8 = Lab({"--utf8", "--expect", folder_ + "/expected", program, folder_ + "/d3.txt"});
  EXPECT_NE(utf8.out.find("got:      caf\xC3\xA9 3\n"), std::string::npos) << utf8.out;
}

// File names are this computer's text: a student's name in UTF-8 reaches
// the JSON and JUnit reports as it is (the runs' output is code page 437,
// converted), and a name that is no UTF-8 becomes UTF-8 all the same.
TEST_F(LabCommand, NamesInTheReportsAreTheFilesNames) {
  const std::string maria = folder_ + "/mar\xC3\xAD" "a.pal";  // maría, UTF-8
  const std::string latin = folder_ + "/\xE9t\xE9.pal";     // été, Latin-1
  const std::string text = "program p;\nvar n: integer;\nbegin\n  read(n);\n  writeln('caf\xC3\xA9 ', n)\nend.\n";
  WriteFileBytes(maria, text);
  WriteFileBytes(latin, text);
  WriteFileBytes(folder_ + "/d3.txt", "3\n");
  const std::string json = folder_ + "/r.json", junit = folder_ + "/r.xml";
  const LabResult result = Lab({"--json", json, "--junit", junit, maria, latin, "--", folder_ + "/d3.txt"});
  ASSERT_EQ(result.status, 0) << result.err;
  for (const std::string& report : {ReadFileBytes(json), ReadFileBytes(junit)}) {
    EXPECT_NE(report.find(folder_ + "/mar\xC3\xAD" "a.pal"), std::string::npos) << report;
    EXPECT_NE(report.find(folder_ + "/\xCE\x98t\xCE\x98.pal"), std::string::npos) << report;  // code page 437's Θ
    EXPECT_EQ(report.find("mar\xE2\x94\x9C"), std::string::npos) << report;  // not í taken as code page 437
  }
  // The output of the run is still the machine's code page, as UTF-8.
  EXPECT_NE(ReadFileBytes(junit).find("<system-out>caf\xC3\xA9 3\n"), std::string::npos);
}

// An ungraded run that stopped says why in full, "; " inside the reason too.
TEST_F(LabCommand, ARunTimeErrorsReasonIsShownWhole) {
  const std::string program = folder_ + "/rec.pal";
  WriteFileBytes(program,
                 "program rec;\nvar r: array [0..31] of integer;\nelemental function f(n: integer): integer;\n"
                 "begin\n  if n = 0 then f := 0\n  else f := 1 + f(n - 1)\nend;\n"
                 "begin\n  forall i := 0 to 31 do r[i] := f(i + 10)\nend.\n");
  WriteFileBytes(folder_ + "/d.txt", "1\n");
  const LabResult result = Lab({program, folder_ + "/d.txt"});
  EXPECT_NE(result.out.find("d.txt: run-time error at rec.pal:6: Address out of Memory. stack overflow in f at "
                            "rec.pal:6 on processor 31 (14 calls deep; the stack holds 13: {$E N} sets it)\n"),
            std::string::npos)
      << result.out;
}

TEST_F(LabCommand, MistakesStopItBeforeAnyRun) {
  WriteFileBytes(folder_ + "/broken.pasm",
                 "        PROGRAM 0, 1, 0, main\n"
                 "main:   GOTO nowhere\n");
  WriteFileBytes(folder_ + "/bad.eje", "48 0 1 0 5 12,13");
  WriteFileBytes(folder_ + "/broken.pal", "program broken;\nbegin y := 1\nend.\n");
  WriteFileBytes(folder_ + "/big.pasm", "");
  fs::resize_file(folder_ + "/big.pasm", (std::size_t{64} << 20) + 1);
  const std::string sum = kExamples + "/sum.eje";
  const std::string data = kExamples + "/sum.txt";
  // An input under other names: a symbolic link to it, a hard link to a copy.
  fs::create_symlink(data, folder_ + "/link.csv");
  fs::copy_file(data, folder_ + "/copy.txt");
  fs::create_hard_link(folder_ + "/copy.txt", folder_ + "/hard.json");
  fs::create_symlink("loop.svg", folder_ + "/loop.svg");
  fs::copy_file(sum, folder_ + "/mapped.eje");
  fs::copy_file(kExamples + "/sum.map", folder_ + "/mapped.map");
  struct Case {
    std::vector<std::string> arguments;
    std::string message;
  };
  const Case cases[] = {
      {{folder_ + "/none.pasm", data}, "cannot read the program " + folder_ + "/none.pasm"},
      {{sum, data, folder_ + "/none.txt"}, "cannot read the data file " + folder_ + "/none.txt: no such file or directory\n"},
      {{sum, folder_}, "cannot read the data file " + folder_ + ": not a regular file\n"},
      {{sum, "/proc/self/mem"}, "cannot read the data file /proc/self/mem: a read error\n"},
      {{folder_ + "/big.pasm", data}, "cannot read the program " + folder_ + "/big.pasm: larger than 64 MiB"},
      {{folder_ + "/broken.pasm", data}, folder_ + "/broken.pasm:2:14: error: undefined label 'nowhere'"},
      {{folder_ + "/bad.eje", data}, "Error reading file " + folder_ + "/bad.eje."},
      {{folder_ + "/broken.pal", data}, folder_ + "/broken.pal:2:7: error: undeclared name 'y'\nbegin y := 1\n      ^\n"},
      {{sum + ".txt", data}, "is not a .eje, .pasm or .pal file"},
      {{"--fit", "time:n", sum, data}, "unknown FIGURE 'time'"},
      {{"--fit", "par:n4", sum, data}, "unknown FORM 'n4'"},
      {{"--fit", "par", sum, data}, "--fit takes FIGURE:FORM"},
      {{"--expect", folder_, sum, data}, "no expected output " + folder_ + "/sum.out"},
      {{"--keys", folder_ + "/none", sum, data}, "cannot read the keys file"},
      {{"-j", "0", sum, data}, "-j needs a number"},
      {{"--step-limit", "many", sum, data}, "--step-limit needs a positive number"},
      {{"--frobnicate", sum, data}, "unknown option '--frobnicate'"},
      {{"--model", "CRCW", sum, data}, "--model takes EREW, CREW, COMMON or ARBITRARY, not 'CRCW'"},
      {{"--seeds", "3", sum, data}, "--seeds needs --model ARBITRARY"},
      {{"--model", "ARBITRARY", "--seeds", "0", sum, data}, "--seeds needs a number of seeds from 1 to 1000"},
      {{"--csv", data, sum, data}, "--csv " + data + " is the input " + data + ": no output may be an input"},
      {{"--json", folder_ + "/none/r.json", sum, data}, "--json " + folder_ + "/none/r.json is in no folder"},
      {{"--csv", folder_ + "/link.csv", sum, data}, "--csv " + folder_ + "/link.csv is the input " + data},
      {{"--json", folder_ + "/hard.json", sum, folder_ + "/copy.txt"}, "is the input " + folder_ + "/copy.txt"},
      {{"--svg", folder_ + "/loop.svg", sum, data}, "--svg " + folder_ + "/loop.svg is a loop of symbolic links"},
      {{"--csv", folder_ + "/mapped.map", folder_ + "/mapped.eje", data}, "is the input " + folder_ + "/mapped.map"},
      {{"--junit", folder_, sum, data}, "--junit " + folder_ + " is a folder"},
      {{"--csv", folder_ + "/a.csv", "--json", folder_ + "/./a.csv", sum, data}, "is the same file as --csv"},
      {{"--bound", "par:auto", sum, data}, "unknown FORM 'auto' in --bound"},
      {{"--bound", "par:logn", sum, data, data}, "--bound needs data files of 3 or more sizes n >= 1"},
      {{"--timeout", "0", sum, data}, "--timeout needs a number of seconds above 0"},
      {{"--timeout", "1e3", sum, data}, "--timeout needs a number of seconds"},
      {{"--points", "-1", sum, data}, "--points needs a number of points"},
      {{"--exact", "-b", sum, data}, "--exact and -b do not go together"},
      {{"--plot", "time", sum, data}, "--plot takes cost, or figures by commas"},
      {{"--svg", "", sum, data}, "--svg needs a file name, not an empty one"},
      {{sum, "--"}, "no data file given"},
      {{"--", data}, "no program given"},
      {{"--csv"}, "--csv needs a value"},
      {{sum}, "no data file given"},
      {{}, "no program given"},
  };
  for (const Case& c : cases) {
    if (c.arguments.size() > 1 && c.arguments[1] == "/proc/self/mem" && !fs::exists("/proc/self/mem")) continue;
    const LabResult result = Lab(c.arguments);
    SCOPED_TRACE(c.message);
    EXPECT_EQ(result.status, 2);
    EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
    EXPECT_EQ(result.out, "");
  }
}

// --csv and --svg replace their files whole: a write that fails (in a
// child that may write files of at most 64 bytes) keeps the old bytes.
TEST_F(LabCommand, AFailedWriteKeepsTheOldFile) {
  const std::string csv = folder_ + "/old.csv";
  WriteFileBytes(csv, "old csv");
  WriteFileBytes(folder_ + "/old.svg", "<svg old/>");
  // The child's answer: pram-lab failed with the message.
  EXPECT_TRUE(RunInChildWithFileLimit(64, [&] {
    const LabResult result =
        Lab({"--csv", csv, "--svg", folder_ + "/old.svg", kExamples + "/sum.eje"}, SweepFiles());
    return result.status == 2 && result.err.find("pram-lab: error: cannot write " + csv + ": file too large\n") != std::string::npos;
  }));
  EXPECT_EQ(ReadFileBytes(csv), "old csv");
  EXPECT_EQ(ReadFileBytes(folder_ + "/old.svg"), "<svg old/>");
  EXPECT_EQ(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()), 2);
}

TEST_F(LabCommand, TheProgramsExitStatuses) {
  RunResult help = RunBinary(PRAM_LAB_BINARY, {"--help"}, "", folder_);
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.output.rfind("usage: pram-lab [options] PROGRAM DATA...\n", 0), 0u);
  EXPECT_EQ(RunBinary(PRAM_LAB_BINARY, {"--fit", "par:x", "a.eje", "b"}, "", folder_).status, 2);
  const std::string answers = folder_ + "/answers";
  fs::create_directory(answers);
  WriteFileBytes(answers + "/sum.out", "Sum: 0\n");
  EXPECT_EQ(RunBinary(PRAM_LAB_BINARY,
                      {"-j", "2", "--expect", answers, kExamples + "/sum.eje", kExamples + "/sum.txt"},
                      "", folder_)
                .status,
            1);
}

const std::string kSubmissions = PRAM_SOURCE_DIR "/tests/lab/submissions";

std::vector<std::string> MaxData() {
  std::vector<std::string> files;
  for (const char* d : {"d1", "d2", "d3", "d4"}) files.push_back(kSubmissions + "/data/" + d + ".txt");
  return files;
}

// Three submissions, one right, one wrong on one data set, one that does
// not compile, over four data sets: a row per run (one for the broken
// one), a summary line per program, and a JUnit report with a testsuite
// per program and a testcase per data file.
TEST_F(LabCommand, SeveralProgramsGiveASummaryAndAJunitReport) {
  const std::string junit = folder_ + "/report.xml";
  const std::string csv = folder_ + "/all.csv";
  std::vector<std::string> arguments = {"--expect", kSubmissions + "/answers", "--junit", junit, "--csv", csv,
                                        "-j", "3"};
  for (const char* program : {"right.pal", "wrong.pal", "broken.pal"}) {
    arguments.push_back(kSubmissions + "/" + program);
  }
  arguments.push_back("--");
  const LabResult result = Lab(arguments, MaxData());
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.err.find("broken.pal:4:3: error: undeclared name 'm'"), std::string::npos) << result.err;
  const std::string summary = result.out.substr(result.out.find("\nsummary:\n") + 1);
  EXPECT_EQ(summary,
            "summary:\n"
            "  " + kSubmissions + "/right.pal: 4 passed, 0 failed, par fits 3.000 * n + 4.000 (max relative residual 0.0%)\n"
            "  " + kSubmissions + "/wrong.pal: 3 passed, 1 failed, par fits 1.000 * n + 1.000 (max relative residual 0.0%)\n"
            "  " + kSubmissions + "/broken.pal: compile error, the first: " + kSubmissions +
                "/broken.pal:4:3: error: undeclared name 'm'\n");
  EXPECT_NE(result.out.find("\nFAIL " + kSubmissions + "/wrong.pal on " + MaxData()[3] +
                            ": line 1, column 7:\n  expected: Max: 13\n  got:      Max: 1\n"),
            std::string::npos)
      << result.out;
  const auto records = ParseCsv(ReadFileBytes(csv));
  ASSERT_EQ(records.size(), 1u + 4 + 4 + 1);
  EXPECT_EQ(records[0][0], "program");
  EXPECT_EQ(records[9][0], kSubmissions + "/broken.pal");
  EXPECT_EQ(records[9][3], "compile error");

  // A testsuite per program; a testcase per run with its time, its
  // figures as properties and its output; a compile error is one error.
  const XmlElement report = ParseXml(ReadFileBytes(junit));
  EXPECT_EQ(report.name, "testsuites");
  ASSERT_EQ(report.children.size(), 3u);
  struct Suite {
    const char* program;
    std::size_t tests, failures, errors;
  };
  const Suite suites[] = {{"right.pal", 4, 0, 0}, {"wrong.pal", 4, 1, 0}, {"broken.pal", 1, 0, 1}};
  auto child = [](const XmlElement& element, const std::string& name) -> const XmlElement* {
    for (const XmlElement& c : element.children) {
      if (c.name == name) return &c;
    }
    return nullptr;
  };
  for (std::size_t s = 0; s < 3; ++s) {
    const XmlElement& suite = report.children[s];
    SCOPED_TRACE(suites[s].program);
    EXPECT_EQ(suite.name, "testsuite");
    EXPECT_EQ(suite.attributes.at("name"), kSubmissions + "/" + suites[s].program);
    EXPECT_EQ(suite.attributes.at("tests"), std::to_string(suites[s].tests));
    EXPECT_EQ(suite.attributes.at("failures"), std::to_string(suites[s].failures));
    EXPECT_EQ(suite.attributes.at("errors"), std::to_string(suites[s].errors));
    std::vector<const XmlElement*> cases;
    for (const XmlElement& c : suite.children) {
      if (c.name == "testcase") cases.push_back(&c);
    }
    ASSERT_EQ(cases.size(), suites[s].tests);
    std::size_t failures = 0;
    for (std::size_t c = 0; c < cases.size(); ++c) {
      const XmlElement& test = *cases[c];
      EXPECT_EQ(test.attributes.at("classname"), kSubmissions + "/" + suites[s].program);
      EXPECT_GE(std::stod(test.attributes.at("time")), 0.0);
      std::map<std::string, std::string> properties;
      if (const XmlElement* list = child(test, "properties")) {
        for (const XmlElement& p : list->children) properties[p.attributes.at("name")] = p.attributes.at("value");
      }
      if (s == 2) {
        EXPECT_EQ(test.attributes.at("name"), "compile");
        EXPECT_EQ(properties["status"], "compile-error");
        const XmlElement* error = child(test, "error");
        ASSERT_NE(error, nullptr);
        EXPECT_EQ(error->attributes.at("message"), "compile error");
        EXPECT_EQ(error->attributes.at("type"), "compile-error");
        EXPECT_NE(error->text.find("undeclared name 'm'"), std::string::npos) << error->text;
        continue;
      }
      EXPECT_EQ(test.attributes.at("name"), MaxData()[c]);
      for (const char* figure : {"par", "seq", "max", "cost", "steps", "n"}) {
        EXPECT_FALSE(properties[figure].empty()) << figure;
      }
      const XmlElement* output = child(test, "system-out");
      ASSERT_NE(output, nullptr);
      EXPECT_EQ(output->text.rfind("Max: ", 0), 0u) << output->text;
      const XmlElement* failure = child(test, "failure");
      EXPECT_EQ(properties["status"], failure ? "wrong-output" : "passed");
      if (failure == nullptr) continue;
      ++failures;
      EXPECT_EQ(failure->attributes.at("message"), "line 1, column 7");
      EXPECT_EQ(failure->attributes.at("type"), "wrong-output");
      EXPECT_EQ(failure->text, "line 1, column 7:\n  expected: Max: 13\n  got:      Max: 1\n                  ^\n");
    }
    EXPECT_EQ(failures, suites[s].failures);
  }
}

// A maximum that relies on the priority of the highest writer passes on
// this machine and fails under ARBITRARY with two seeds; the right one,
// whose writers all write one value, passes both.
TEST_F(LabCommand, ArbitraryCatchesAMaximumThatReliesOnPriority) {
  const std::string answers = kSubmissions + "/answers";
  const std::string records = kSubmissions + "/records.pal";
  EXPECT_EQ(Lab({"--expect", answers, records}, MaxData()).status, 0);
  const LabResult result = Lab({"--model", "ARBITRARY", "--seeds", "2", "--expect", answers,
                                kSubmissions + "/right.pal", records, "--"},
                               MaxData());
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.out.find("  " + kSubmissions + "/right.pal: 4 passed, 0 failed, 0 depend on the winner"),
            std::string::npos)
      << result.out;
  EXPECT_NE(result.out.find("  " + records + ": 1 passed, 3 failed, 3 depend on the winner"),
            std::string::npos)
      << result.out;
  EXPECT_NE(result.out.find("FAIL depends on the winner: seed 2 wrote \"Max: 50\", seed 1 \"Max: 60\""),
            std::string::npos)
      << result.out;
  // Without --expect the dependence is marked below the table; the runs
  // of one seed are the same every time.
  const std::string csv = folder_ + "/winner.csv";
  const LabResult marked = Lab({"--model", "ARBITRARY", "--csv", csv, records}, MaxData());
  EXPECT_EQ(marked.status, 0);
  // The table's winner column says same or depends, the CSV's how.
  EXPECT_NE(marked.out.find("  winner\n"), std::string::npos) << marked.out;
  const auto rows = ParseCsv(ReadFileBytes(csv));
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_EQ(rows[0].back(), "winner");
  EXPECT_EQ(rows[1].back(), "depends on the winner: seed 2 wrote \"Max: 3\", seed 1 \"Max: 9\"");
  EXPECT_EQ(rows[4].back(), "");
  EXPECT_NE(marked.out.find("\n" + MaxData()[0] + ": depends on the winner: seed 2 wrote \"Max: 3\", seed 1 \"Max: 9\"\n"),
            std::string::npos)
      << marked.out;
  EXPECT_EQ(Lab({"--model", "ARBITRARY", "--csv", csv, records}, MaxData()).out, marked.out);
}

// A program that runs until the step limit: a counter that wraps before it
// overflows.
const char* const kSpin =
    "program spin;\n"
    "var k: integer;\n"
    "begin\n"
    "  read(k);\n"
    "  while k >= 0 do k := (k + 1) mod 1000\n"
    "end.\n";

// A step limit the spin never reaches: the fast loop takes a billion steps
// of it in well under a second, sooner than the interrupt comes.
const char* const kSpinLimit = "1000000000000000";

// Whether process pid catches SIGINT yet (its handler is set up).
bool CatchesSigint(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("SigCgt:", 0) == 0) {
      const unsigned long long mask = std::stoull(line.substr(7), nullptr, 16);
      return (mask >> (SIGINT - 1) & 1) != 0;
    }
  }
  return false;
}

// Ctrl-C during a sweep: the runs finished before it are shown, the one it
// stopped and those not started are not, and the exit status is 130. The
// reports are written with the runs not finished marked; the plot is not.
TEST_F(LabCommand, CtrlCShowsTheRowsFinished) {
  WriteFileBytes(folder_ + "/spin.pal", kSpin);
  // Pressed again every 100 ms until the sweep returns, so a press that
  // went unseen fails the test on its rows instead of leaving it spinning.
  std::atomic<bool> returned{false};
  std::thread press([&returned] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    while (!returned) {
      RequestInterrupt();
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  });
  const LabResult result = Lab({"-j", "1", "--step-limit", kSpinLimit, "--csv", folder_ + "/part.csv", "--json",
                                folder_ + "/part.json", "--svg", folder_ + "/none.svg", kExamples + "/sum.pasm",
                                folder_ + "/spin.pal", kExamples + "/sum.pasm", "--"},
                               {SweepFiles()[0], SweepFiles()[1]});
  returned = true;
  press.join();
  ClearInterrupt();
  EXPECT_EQ(result.status, 130);
  EXPECT_NE(result.err.find("pram-lab: interrupted: 2 of 6 rows finished"), std::string::npos) << result.err;
  std::istringstream lines(result.out);
  std::vector<std::string> programs;
  for (std::string line; std::getline(lines, line);) programs.push_back(line.substr(0, line.find(' ')));
  EXPECT_EQ(programs, (std::vector<std::string>{"program", kExamples + "/sum.pasm", kExamples + "/sum.pasm"}));
  const auto records = ParseCsv(ReadFileBytes(folder_ + "/part.csv"));
  ASSERT_EQ(records.size(), 7u);
  std::vector<std::string> statuses;
  for (std::size_t r = 1; r < records.size(); ++r) statuses.push_back(records[r][3]);
  EXPECT_EQ(statuses, (std::vector<std::string>{"ENDPROG", "ENDPROG", "interrupted", "interrupted", "interrupted",
                                                "interrupted"}));
  const std::string json = ReadFileBytes(folder_ + "/part.json");
  EXPECT_NE(json.find("\"interrupted\": true,\n  \"signal\": \"SIGINT\""), std::string::npos) << json;
  EXPECT_FALSE(fs::exists(folder_ + "/none.svg"));  // no plot of part of the runs
}

// The same from the outside: SIGINT, and SIGTERM as a CI's time-out sends
// it, end pram-lab with 128 + the signal, the finished rows shown and the
// reports of them written.
TEST_F(LabCommand, SignalsEndItWithTheReportsWritten) {
  WriteFileBytes(folder_ + "/spin.pal", kSpin);
  for (const auto& [signal, name] : {std::pair{SIGINT, "SIGINT"}, {SIGTERM, "SIGTERM"}}) {
    SCOPED_TRACE(name);
    const std::string output = folder_ + "/out.txt";
    const std::string junit = folder_ + "/report.xml";
    const std::string json = folder_ + "/report.json";
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      const int file = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(file, 1);
      const std::string spin = folder_ + "/spin.pal";
      const std::string sum = kExamples + "/sum.pasm";
      const std::string data = SweepFiles()[0];
      execl(PRAM_LAB_BINARY, PRAM_LAB_BINARY, "-j", "1", "--step-limit", kSpinLimit, "--junit", junit.c_str(),
            "--json", json.c_str(), sum.c_str(), spin.c_str(), "--", data.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    // The signal must find the handler in place (however slowly a busy
    // machine starts the program), and the short first run over.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!CatchesSigint(child) && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    kill(child, signal);
    // A program the signal did not end would spin on: it is killed after a
    // minute, and the test fails rather than hangs.
    const int status = WaitOrKill(child, 60);
    ASSERT_GE(status, 0) << name << " did not end pram-lab";
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 128 + signal);
    const std::string out = ReadFileBytes(output);
    EXPECT_NE(out.find(kExamples + "/sum.pasm  " + SweepFiles()[0]), std::string::npos) << out;
    EXPECT_EQ(out.find("spin.pal"), std::string::npos) << out;
    // The report: sum passed, the spin skipped, the sweep marked.
    const XmlElement report = ParseXml(ReadFileBytes(junit));
    ASSERT_EQ(report.children.size(), 2u);
    EXPECT_EQ(report.children[0].attributes.at("failures"), "0");
    EXPECT_EQ(report.children[1].attributes.at("skipped"), "1");
    EXPECT_NE(ReadFileBytes(junit).find("<property name=\"interrupted\" value=\"" + std::string(name) + "\"/>"),
              std::string::npos);
    EXPECT_NE(ReadFileBytes(json).find("\"signal\": \"" + std::string(name) + "\""), std::string::npos);
  }
}

// Whole outputs of pram-lab run in examples/, compared byte for byte: the
// table's columns and the fit lines. The first is the README's sweep.
TEST(LabGolden, TablesAndFitsAsTheyArePrinted) {
  struct Golden {
    const char* file;
    std::vector<std::string> options;
  };
  const std::vector<std::string> sweep = {"sweep/n02.txt", "sweep/n04.txt", "sweep/n08.txt",
                                          "sweep/n16.txt", "sweep/n32.txt"};
  const Golden goldens[] = {
      {"sum-sweep.txt", {"--fit", "par:logn", "--fit", "seq:n", "sum.pasm"}},
      {"prefix-erew.txt",
       {"--model", "EREW", "--fit", "par:logn", "--fit", "seq:n", "--fit", "cost:nlogn", "prefix.pal"}},
      // Without a claimed form the words say how the figure grows.
      {"prefix-auto.txt", {"--fit", "par:auto", "--fit", "seq:auto", "prefix.pasm"}},
  };
  const std::string golden_dir = PRAM_SOURCE_DIR "/tests/lab/golden/";
  for (const Golden& golden : goldens) {
    std::vector<std::string> arguments = golden.options;
    arguments.insert(arguments.end(), sweep.begin(), sweep.end());
    const RunResult result = RunBinary(PRAM_LAB_BINARY, arguments, "", kExamples);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.output, ReadFileBytes(golden_dir + golden.file)) << golden.file;
  }
  // The README shows the first one, indented as a code block.
  std::string block;
  std::istringstream lines(ReadFileBytes(golden_dir + "sum-sweep.txt"));
  for (std::string line; std::getline(lines, line);) block += "    " + line + "\n";
  EXPECT_NE(ReadFileBytes(PRAM_SOURCE_DIR "/README.md").find(block), std::string::npos);
}

}  // namespace
}  // namespace pram::testing
