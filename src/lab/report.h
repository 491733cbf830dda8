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

// How a run came out, as the reports class it; a program's status is one
// of these too, or that a bound failed.
enum class RunStatus : uint8_t {
  Passed,
  WrongOutput,
  Breach,           // of the access model
  DependsOnWinner,  // under ARBITRARY, the seeds disagreed
  TimedOut,
  StepLimit,
  OutputLimit,
  RunTimeError,  // any stop other than ENDPROG
  CompileError,  // the program could not be used: no run
  Bound,         // every run passed, a bound failed (programs only)
  Interrupted,   // not finished when the sweep was stopped
};
// "passed", "wrong-output", "breach", "depends-on-winner", "timed-out",
// "step-limit", "output-limit", "run-time-error", "compile-error", "bound",
// "interrupted".
std::string_view StatusName(RunStatus status);

struct LabRow {
  std::size_t program_index = 0;  // which of the programs given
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
  RunStatus status = RunStatus::Passed;
  // Finished: not stopped by Ctrl-C or SIGTERM. The table shows only the
  // finished rows; the files list the others as interrupted.
  bool finished = true;
};

// One program's result: its rows (one compile-error row when it could not
// be used), its bounds, its status and its score.
struct ProgramResult {
  std::string name;  // the program as named on the command line
  std::vector<const LabRow*> rows;
  std::vector<BoundVerdict> bounds;
  RunStatus status = RunStatus::Passed;
  double score = 0;
  double max_score = 0;
  bool CompileError() const { return rows.size() == 1 && rows.front()->compile_error; }
};

// What a report says about the sweep as a whole.
struct ReportContext {
  std::vector<std::string> data;  // the data files, in order
  bool interrupted = false;       // Ctrl-C or SIGTERM stopped the sweep
  std::string signal;             // "SIGINT", "SIGTERM" when interrupted
  double points = 1;              // per data file passed and bound held
  bool graded = false;            // --expect
  std::string model;              // "CREW", or "" without a model
};

// Code page 437 text (what the runs write) as UTF-8, for the reports.
std::string Utf8FromCodePage(std::string_view text);
// Text of this computer (file names, the compiler's messages, which quote
// the source) for the reports: kept where it is UTF-8, as a student's name
// in a file name is; a byte that begins no UTF-8 character is taken as code
// page 437, so that the report stays UTF-8.
std::string Utf8FromHostText(std::string_view text);
// A run's output as a report shows it: CR LF as LF, and at most 64 KiB of
// it, with a last line that says how much more there was.
std::string ShownOutput(std::string_view output);

// A failed run's reason and, where the outputs differ, the lines that do
// (the reason's place said once).
std::string FailureText(const LabRow& row);

// A figure of a run as the fits and the plot read it.
double FigureValue(const LabRow& row, Figure figure);
uint64_t Cost(const HeadlessRunResult& run);  // MaxProcessor x Par Time

// The table for the terminal: a header, then one aligned row per run.
std::string TableText(const std::vector<LabRow>& rows);

// The header and one line per run (then breaches, grade and difference
// when the runs were modelled or graded); fields holding a comma, a quote
// or a line end are quoted. A run not finished has the status interrupted
// and no figures.
std::string CsvText(const std::vector<LabRow>& rows);

struct PlotFit {
  Figure figure;
  Form form;
  FitResult fit;
};

struct PlotAxes {
  bool log_x = false;
  bool log_y = false;
};
// Which figures a plot shows.
struct PlotFigures {
  // The figures named (--plot par,seq); empty: Par Time and Seq Time, the
  // cost when asked for, and every figure fitted.
  std::vector<Figure> only;
  bool cost = false;  // --plot cost
};
// One program's runs on a plot, and the fits drawn over them.
struct PlotProgram {
  std::string name;  // the legend's: "" with one program
  std::vector<const LabRow*> rows;
  std::vector<PlotFit> fits;
};
// The figures against n, a series per program and figure, each with a
// colour and a marker of its own; points for the runs with a known n that
// ended at ENDPROG, a curve per fit, listed once in the legend. Linear axes
// unless asked for log ones; points a log axis cannot show are counted in a
// note. Only plain shapes (paths with fill="none", no clipping): every SVG
// renderer draws it the same.
std::string PlotSvg(const std::string& title, const std::vector<PlotProgram>& programs,
                    PlotFigures figures, PlotAxes axes);

// A JUnit XML report: a testsuite per program, a testcase per data file
// with its time and its figures as properties, the program's output as
// system-out; a failed run fails its testcase (the reason as the message,
// the detail as the text), a program that could not be used is one error,
// a bound is a testcase of its own. Runs not finished are skipped.
std::string JunitXml(const std::vector<ProgramResult>& programs, const ReportContext& context);

// The results as JSON: per program a status, a score and a max_score; per
// run and per bound a test with name, status, score, max_score, figures and
// the feedback as output (the shape autograders read).
std::string JsonReport(const std::vector<ProgramResult>& programs, const ReportContext& context);

}  // namespace pram
