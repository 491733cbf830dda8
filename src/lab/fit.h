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
};

// Points where the form has no value (a log at n < 1) are left out. With
// one distinct form value (form 1, or all runs of one n) a carries the mean
// and b is 0. None when no point is left.
std::optional<FitResult> FitForm(Form form, const std::vector<FitPoint>& points);

struct FormFit {
  Form form;
  FitResult fit;
};
// Every form fitted, the best (smallest largest residual, then the most
// points, then the earlier form) first.
std::vector<FormFit> RankedFits(const std::vector<FitPoint>& points);

// "fit par = 2.000 * n + 2.000  (max relative residual 0.0%)"
std::string FitLine(Figure figure, Form form, const FitResult& fit);
// "par fits 1.000 * clogn + 0.000: the claimed bound holds on these runs",
// for a fit within kFitTolerance.
std::string FitWords(Figure figure, Form form, const FitResult& fit);
// "2.000 * n + 2.000"
std::string FittedFormula(Form form, const FitResult& fit);

constexpr double kFitTolerance = 0.05;  // a larger residual: the form does not fit

}  // namespace pram
