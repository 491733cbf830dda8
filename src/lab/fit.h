// Least-squares fits of a run figure against a growth form of n:
// figure ~ a * form(n) + b.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pram {

enum class Figure { Par, Seq, Max, Cost };
// CLogN is ceil(log2 n), the rounds of a halving or doubling algorithm;
// CLog2N its square.
enum class Form { One, LogN, Log2N, N, NLogN, N2, N3, CLogN, CLog2N };
constexpr int kForms = 9;

std::optional<Figure> ParseFigure(std::string_view name);
std::optional<Form> ParseForm(std::string_view name);
std::string_view FigureName(Figure figure);  // as typed: "par"
std::string_view FormName(Form form);        // as typed: "nlogn"

// form(n), logarithms to base 2; none for a log form at n < 1.
std::optional<double> FormValue(Form form, double n);

struct FitPoint {
  double n;
  double figure;
};

struct FitResult {
  double a = 0;
  double b = 0;
  // The largest |figure - fitted| / |figure| over the points (the absolute
  // difference where the figure is 0), as a fraction.
  double max_relative_residual = 0;
  std::size_t points = 0;  // the points that entered the fit
  // The root-mean-square of the residuals over the mean figure: how far
  // the fit misses on the whole, which no single small n decides (0 when
  // every figure is 0 and the fit meets them).
  double normalised_rms = 0;
};

// Points where the form has no value (a log at n < 1) are left out. With
// one distinct form value (form 1, or all runs of one n) a carries the mean
// and b is 0. None when no point is left.
std::optional<FitResult> FitForm(Form form, const std::vector<FitPoint>& points);

struct FormFit {
  Form form;
  FitResult fit;
};

// The order of growth of a form: 1 < logn ~ clogn < log2n ~ clog2n < n <
// nlogn < n2 < n3, as 0 to 6. Forms of one order grow alike.
int GrowthOrder(Form form);
// "1", "logn", "log2n", ...: the plain form of an order.
std::string_view OrderName(int order);

// How a figure grows, as complexity estimators judge it: every form is
// fitted by least squares over the same points (those with n >= 1, where
// every form has a value), and the form with the least normalised
// root-mean-square error wins; errors within kGrowthTie of the least (as a
// fraction of it) are equal, and of equal errors the slower-growing form
// wins. Then the other forms, by their error.
constexpr double kGrowthTie = 0.2;
struct GrowthEstimate {
  std::vector<FormFit> ranked;  // the winner first; empty without a point
  std::size_t points = 0;      // the points with n >= 1
  std::size_t sizes = 0;       // distinct n among them
  const FormFit* Winner() const { return ranked.empty() ? nullptr : &ranked.front(); }
  // Whether the points can tell growth apart: runs of this many sizes at least.
  bool Judged() const { return sizes >= kGrowthSizes; }
  static constexpr std::size_t kGrowthSizes = 3;
};
GrowthEstimate EstimateGrowth(const std::vector<FitPoint>& points);

// Every form fitted, the estimate's winner first, then by error: what
// --fit FIGURE:auto shows.
std::vector<FormFit> RankedFits(const std::vector<FitPoint>& points);

// Whether a figure grows as a form by the estimate: the winner is of the
// form's order. A bound holds when the winner's order is not above it.
bool GrowsAs(const GrowthEstimate& estimate, Form form);
bool WithinBound(const GrowthEstimate& estimate, Form bound);

// "fit par = 2.000 * n + 2.000  (max relative residual 0.0%)"
std::string FitLine(Figure figure, Form form, const FitResult& fit);
// "par fits 1.000 * clogn + 0.000: the claimed bound holds on these runs",
// for a fit within kFitTolerance.
std::string FitWords(Figure figure, Form form, const FitResult& fit);
// "2.000 * n + 2.000"
std::string FittedFormula(Form form, const FitResult& fit);

// A claimed bound: FIGURE grows no faster than FORM.
struct GrowthBound {
  Figure figure;
  Form form;
};

struct BoundVerdict {
  GrowthBound bound;
  bool judged = false;  // the runs were of enough sizes to tell
  bool holds = false;
  std::optional<FormFit> winner;  // the estimate's
  std::size_t sizes = 0;          // distinct n of the points
  // "par grows as clogn, within clogn", "par grows as n, faster than
  // clogn", or why it was not judged.
  std::string text;
};
// The bound judged on a figure's points (the runs that ended at ENDPROG).
BoundVerdict JudgeBound(GrowthBound bound, const std::vector<FitPoint>& points);

constexpr double kFitTolerance = 0.05;  // a larger residual: the form does not fit

}  // namespace pram
