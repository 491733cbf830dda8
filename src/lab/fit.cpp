// Ordinary least squares on one regressor, and the fit's line.
#include "lab/fit.h"

#include <array>
#include <cmath>
#include <cstdio>

namespace pram {

namespace {

constexpr std::array<std::string_view, 4> kFigureNames = {"par", "seq", "max", "cost"};
constexpr std::array<std::string_view, 7> kFormNames = {"1",     "logn", "log2n", "n",
                                                        "nlogn", "n2",   "n3"};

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
std::string_view FigureName(Figure figure) { return kFigureNames[static_cast<std::size_t>(figure)]; }
std::string_view FormName(Form form) { return kFormNames[static_cast<std::size_t>(form)]; }

std::optional<double> FormValue(Form form, double n) {
  const bool logarithmic = form == Form::LogN || form == Form::Log2N || form == Form::NLogN;
  if (logarithmic && n < 1) return std::nullopt;
  switch (form) {
    case Form::One: return 1.0;
    case Form::LogN: return std::log2(n);
    case Form::Log2N: return std::log2(n) * std::log2(n);
    case Form::N: return n;
    case Form::NLogN: return n * std::log2(n);
    case Form::N2: return n * n;
    case Form::N3: return n * n * n;
  }
  return std::nullopt;
}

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
    sxx += (p.n - mean_x) * (p.n - mean_x);
    sxy += (p.n - mean_x) * (p.figure - mean_y);
  }
  FitResult fit;
  fit.points = used.size();
  // Centred sums vanish (to rounding) when every x is the same.
  if (sxx <= 1e-12 * std::max(1.0, mean_x * mean_x)) {
    fit.a = mean_x != 0 ? mean_y / mean_x : 0;
    fit.b = mean_x != 0 ? 0 : mean_y;
  } else {
    fit.a = sxy / sxx;
    fit.b = mean_y - fit.a * mean_x;
  }
  for (const FitPoint& p : used) {
    const double difference = std::fabs(p.figure - (fit.a * p.n + fit.b));
    const double relative = p.figure != 0 ? difference / std::fabs(p.figure) : difference;
    fit.max_relative_residual = std::max(fit.max_relative_residual, relative);
  }
  return fit;
}

std::string FitLine(Figure figure, Form form, const FitResult& fit) {
  // Rounding residue must not print as -0.000.
  auto clean = [](double value) { return std::fabs(value) < 5e-4 ? 0.0 : value; };
  const double b = clean(fit.b);
  char text[200];
  std::snprintf(text, sizeof text, "fit %s = %.3f * %s %c %.3f  (max relative residual %.1f%%)",
                std::string(FigureName(figure)).c_str(), clean(fit.a),
                std::string(FormName(form)).c_str(), b < 0 ? '-' : '+', std::fabs(b),
                fit.max_relative_residual * 100);
  return text;
}

}  // namespace pram
