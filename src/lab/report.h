// A sweep's results: one row per run, shown as a table, written as CSV and
// drawn as an SVG plot against n.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "lab/fit.h"
#include "lab/headless_run.h"

namespace pram {

struct LabRow {
  std::string program;        // set when the sweep has several programs
  std::string data;           // the data file as named on the command line
  std::optional<int64_t> n;   // the run's size, when known
  HeadlessRunResult run;
  bool modelled = false;  // run under an access model: its breaches are shown
  bool graded = false;
  bool compile_error = false;  // the program could not be used: no run
  // Why the run failed, in one line: where its output first differs (when
  // graded), that it did not end, its breaches, that it depends on the
  // winner. Only a graded run's difference shows in the table and the CSV.
  std::optional<std::string> difference;
  // The first differing lines in full, with a caret (OutputDifference::Shown).
  std::optional<std::string> detail;
  // Run under ARBITRARY with several seeds: a winner column shows whether
  // the seeds agreed, depends ("depends on the winner: seed 2 ...") why not.
  bool seeded = false;
  std::optional<std::string> depends;
};

// A figure of a run as the fits and the plot read it.
double FigureValue(const LabRow& row, Figure figure);
uint64_t Cost(const HeadlessRunResult& run);  // MaxProcessor x Par Time

// The table for the terminal: a header, then one aligned row per run.
std::string TableText(const std::vector<LabRow>& rows);

// The header and one line per run (then breaches, grade and difference
// when the runs were modelled or graded); fields holding a comma, a quote
// or a line end are quoted.
std::string CsvText(const std::vector<LabRow>& rows);

struct PlotFit {
  Figure figure;
  Form form;
  FitResult fit;
};

// Par Time and Seq Time against n (and cost when asked for, and any other
// figure that was fitted); points for the runs with a known n that ended at
// ENDPROG, a curve per fit. Linear axes unless asked for log ones. Only
// plain shapes, no clipping: every SVG renderer draws it the same.
struct PlotAxes {
  bool log_x = false;
  bool log_y = false;
};
std::string PlotSvg(const std::string& title, const std::vector<LabRow>& rows,
                    const std::vector<PlotFit>& fits, bool plot_cost, PlotAxes axes);

// A JUnit XML report: a testsuite per program (in the order of the rows),
// a testcase per data file; a row's difference fails its testcase, with
// the detail as the failure's text. The row of a program that could not be
// used fails every data file with "compile error" and its errors (detail).
std::string JunitXml(const std::vector<LabRow>& rows, const std::vector<std::string>& data);

}  // namespace pram
