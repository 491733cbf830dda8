// Ordinary least squares on one regressor, and the fit's line.
#include "lab/fit.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cmath>
#include <cstdio>

namespace pram {

namespace {

// This table and the next follow the order of their enums, because names and values are converted
// by position.
constexpr std::array<std::string_view, 4> kFigureNames = {"par", "seq", "max", "cost"};
constexpr std::array<std::string_view, kForms> kFormNames = {
    "1", "logn", "log2n", "n", "nlogn", "n2", "n3", "clogn", "clog2n"};

// ceil(log2 n) for n >= 1, exact for whole n.
double CeilingLog(double n) {
  if (n == std::floor(n) && n <= 0x1p62) {
    // The bit width of n - 1 is the rounded-up logarithm: 8 gives the width of 7, which is 3, 9
    // gives the width of 8, which is 4, and 1 gives 0. Whole numbers thus avoid log2, whose
    // rounding could lift the ceiling by one.
    return static_cast<double>(std::bit_width(static_cast<uint64_t>(n) - 1));
  }
  return std::ceil(std::log2(n));
}

template <typename Enum, std::size_t count>
std::optional<Enum> Find(const std::array<std::string_view, count>& names, std::string_view name) {
  for (std::size_t i = 0; i < count; ++i) {
    if (names[i] == name) return static_cast<Enum>(i);
  }
  return std::nullopt;
}

}  // namespace

std::optional<Figure> ParseFigure(std::string_view name) { return Find<Figure>(kFigureNames, name); }
std::optional<Form> ParseForm(std::string_view name) { return Find<Form>(kFormNames, name); }
// The value indexes the table unchecked, so it must be a declared enumerator. The view refers to a
// literal and stays valid.
std::string_view FigureName(Figure figure) { return kFigureNames[static_cast<std::size_t>(figure)]; }
std::string_view FormName(Form form) { return kFormNames[static_cast<std::size_t>(form)]; }

std::optional<double> FormValue(Form form, double n) {
  const bool logarithmic = form == Form::LogN || form == Form::Log2N || form == Form::NLogN ||
                           form == Form::CLogN || form == Form::CLog2N;
  if (logarithmic && n < 1) return std::nullopt;
  switch (form) {
    case Form::One: return 1.0;
    case Form::LogN: return std::log2(n);
    case Form::Log2N: return std::log2(n) * std::log2(n);
    case Form::N: return n;
    case Form::NLogN: return n * std::log2(n);
    case Form::N2: return n * n;
    case Form::N3: return n * n * n;
    case Form::CLogN: return CeilingLog(n);
    case Form::CLog2N: return CeilingLog(n) * CeilingLog(n);
  }
  return std::nullopt;
}

// Fits figure = a * x + b, where x is the form's value. In the points kept in used, n holds that x
// and no longer the run's n.
std::optional<FitResult> FitForm(Form form, const std::vector<FitPoint>& points) {
  std::vector<FitPoint> used;  // (form value, figure)
  for (const FitPoint& point : points) {
    if (const auto x = FormValue(form, point.n)) used.push_back({*x, point.figure});
  }
  if (used.empty()) return std::nullopt;
  const double count = static_cast<double>(used.size());
  double mean_x = 0;
  double mean_y = 0;
  for (const FitPoint& p : used) {
    mean_x += p.n / count;
    mean_y += p.figure / count;
  }
  double sxx = 0;
  double sxy = 0;
  for (const FitPoint& p : used) {
    // The slope is sxy / sxx about the means. For form n and the points (1, 4), (2, 6), (3, 8) the
    // means are 2 and 6, sxx is 2 and sxy is 4, so a = 2 and b = 6 - 2 * 2 = 2.
    sxx += (p.n - mean_x) * (p.n - mean_x);
    sxy += (p.n - mean_x) * (p.figure - mean_y);
  }
  FitResult fit;
  fit.points = used.size();
  // Centred sums vanish (to rounding) when every x is the same.
  if (sxx <= 1e-12 * std::max(1.0, mean_x * mean_x)) {
    // With a single x no slope can be found, so the line goes through the origin and the mean. If
    // that x is 0, as for logn at n = 1, no slope can reach the mean and b carries it.
    fit.a = mean_x != 0 ? mean_y / mean_x : 0;
    fit.b = mean_x != 0 ? 0 : mean_y;
  } else {
    fit.a = sxy / sxx;
    fit.b = mean_y - fit.a * mean_x;
  }
  for (const FitPoint& p : used) {
    const double difference = std::fabs(p.figure - (fit.a * p.n + fit.b));
    // A figure of 10 fitted as 9.5 gives 0.05. A figure of 0 can't be divided by, so its plain
    // difference counts.
    const double relative = p.figure != 0 ? difference / std::fabs(p.figure) : difference;
    fit.max_relative_residual = std::max(fit.max_relative_residual, relative);
  }
  return fit;
}

std::vector<FormFit> RankedFits(const std::vector<FitPoint>& points) {
  std::vector<FormFit> fits;
  // Forms are fitted in enum order, which the stable sort keeps for ties. Ties are common with few
  // runs: two points with different x lie exactly on a line for any such form.
  for (int f = 0; f < kForms; ++f) {
    if (const auto fit = FitForm(static_cast<Form>(f), points)) fits.push_back({static_cast<Form>(f), *fit});
  }
  // Residuals that differ by rounding only count as equal.
  std::stable_sort(fits.begin(), fits.end(), [](const FormFit& a, const FormFit& b) {
    if (std::fabs(a.fit.max_relative_residual - b.fit.max_relative_residual) > 1e-9) {
      return a.fit.max_relative_residual < b.fit.max_relative_residual;
    }
    // The log forms leave out points with n below 1, so at equal residuals the form that explains
    // more of the runs goes first.
    return a.fit.points > b.fit.points;
  });
  return fits;
}

namespace {

// Rounding residue must not print as -0.000.
double Clean(double value) { return std::fabs(value) < 5e-4 ? 0.0 : value; }

}  // namespace

std::string FittedFormula(Form form, const FitResult& fit) {
  // Cleaned before the sign is chosen, so -0.0002 prints as "+ 0.000"; a b of -1.5 prints as "-
  // 1.500", the sign apart from the magnitude.
  const double b = Clean(fit.b);
  char text[160];
  // The name is copied into a string because %s needs a terminating zero, which a string_view does
  // not promise. Text beyond 159 characters is cut.
  std::snprintf(text, sizeof text, "%.3f * %s %c %.3f", Clean(fit.a), std::string(FormName(form)).c_str(),
                b < 0 ? '-' : '+', std::fabs(b));
  return text;
}

std::string FitLine(Figure figure, Form form, const FitResult& fit) {
  char residual[64];
  // The residual is a fraction, printed as a percentage: 0.034 becomes 3.4%.
  std::snprintf(residual, sizeof residual, "  (max relative residual %.1f%%)", fit.max_relative_residual * 100);
  return "fit " + std::string(FigureName(figure)) + " = " + FittedFormula(form, fit) + residual;
}

// The claim is worded without looking at the residual, so the caller must have compared it with
// kFitTolerance first.
std::string FitWords(Figure figure, Form form, const FitResult& fit) {
  return std::string(FigureName(figure)) + " fits " + FittedFormula(form, fit) +
         ": the claimed bound holds on these runs";
}

}  // namespace pram
