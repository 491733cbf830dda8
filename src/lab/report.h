// A sweep's results: one row per run, shown as a table, written as CSV and
// drawn as an SVG plot against n.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "lab/fit.h"
#include "lab/headless_run.h"

namespace pram {

struct LabRow {
  std::string data;           // the data file as named on the command line
  std::optional<int64_t> n;   // the run's size, when known
  HeadlessRunResult run;
  bool modelled = false;  // run under an access model: its breaches are shown
  bool graded = false;
  // Why a graded run failed: its first differing line, its breaches.
  std::optional<std::string> difference;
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
// ENDPROG, a curve per fit. Log axes when n spans more than a factor of 8.
std::string PlotSvg(const std::string& title, const std::vector<LabRow>& rows,
                    const std::vector<PlotFit>& fits, bool plot_cost);

}  // namespace pram
