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
  double squares = 0;
  for (const FitPoint& p : used) {
    const double difference = std::fabs(p.figure - (fit.a * p.n + fit.b));
    const double relative = p.figure != 0 ? difference / std::fabs(p.figure) : difference;
    fit.max_relative_residual = std::max(fit.max_relative_residual, relative);
    squares += difference * difference;
  }
  const double rms = std::sqrt(squares / count);
  fit.normalised_rms = mean_y != 0 ? rms / std::fabs(mean_y) : rms;
  return fit;
}

int GrowthOrder(Form form) {
  switch (form) {
    case Form::One: return 0;
    case Form::LogN:
    case Form::CLogN: return 1;
    case Form::Log2N:
    case Form::CLog2N: return 2;
    case Form::N: return 3;
    case Form::NLogN: return 4;
    case Form::N2: return 5;
    case Form::N3: return 6;
  }
  return 0;
}

std::string_view OrderName(int order) {
  constexpr std::array<Form, 7> kPlain = {Form::One, Form::LogN, Form::Log2N, Form::N,
                                          Form::NLogN, Form::N2, Form::N3};
  return FormName(kPlain[static_cast<std::size_t>(std::clamp(order, 0, 6))]);
}

GrowthEstimate EstimateGrowth(const std::vector<FitPoint>& points) {
  GrowthEstimate estimate;
  std::vector<FitPoint> used;
  std::vector<double> sizes;
  for (const FitPoint& point : points) {
    if (!(point.n >= 1)) continue;
    used.push_back(point);
    sizes.push_back(point.n);
  }
  std::sort(sizes.begin(), sizes.end());
  estimate.points = used.size();
  estimate.sizes = static_cast<std::size_t>(std::unique(sizes.begin(), sizes.end()) - sizes.begin());
  for (int f = 0; f < kForms; ++f) {
    if (const auto fit = FitForm(static_cast<Form>(f), used)) estimate.ranked.push_back({static_cast<Form>(f), *fit});
  }
  // Errors that differ by rounding only are equal: then the slower growth
  // wins, and of one order the form named first.
  auto error = [](const FormFit& f) { return f.fit.normalised_rms; };
  std::stable_sort(estimate.ranked.begin(), estimate.ranked.end(), [&](const FormFit& a, const FormFit& b) {
    if (std::fabs(error(a) - error(b)) > 1e-9 * std::max({1.0, error(a), error(b)})) return error(a) < error(b);
    return GrowthOrder(a.form) < GrowthOrder(b.form);
  });
  // The winner: of the forms whose error is within the tie band of the
  // least, the slowest-growing (then the least error). A figure that counts
  // only the steps that did something (a round where no processor assigned
  // is not counted) runs below its staircase most at small n, which bends
  // it towards the next order by a few points of error; the band keeps such
  // a figure at its order, while a growth of the next order, exact or not,
  // misses the slower form by far more than the band.
  if (!estimate.ranked.empty()) {
    const double least = error(estimate.ranked.front());
    auto winner = estimate.ranked.begin();
    for (auto f = estimate.ranked.begin(); f != estimate.ranked.end(); ++f) {
      if (error(*f) > least * (1 + kGrowthTie) + 1e-9 * std::max(1.0, least)) break;
      if (GrowthOrder(f->form) < GrowthOrder(winner->form)) winner = f;
    }
    std::rotate(estimate.ranked.begin(), winner, winner + 1);
  }
  return estimate;
}

std::vector<FormFit> RankedFits(const std::vector<FitPoint>& points) { return EstimateGrowth(points).ranked; }

bool GrowsAs(const GrowthEstimate& estimate, Form form) {
  const FormFit* winner = estimate.Winner();
  return winner != nullptr && GrowthOrder(winner->form) == GrowthOrder(form);
}

bool WithinBound(const GrowthEstimate& estimate, Form bound) {
  const FormFit* winner = estimate.Winner();
  return winner != nullptr && GrowthOrder(winner->form) <= GrowthOrder(bound);
}

BoundVerdict JudgeBound(GrowthBound bound, const std::vector<FitPoint>& points) {
  BoundVerdict verdict;
  verdict.bound = bound;
  const GrowthEstimate estimate = EstimateGrowth(points);
  verdict.sizes = estimate.sizes;
  const std::string figure(FigureName(bound.figure));
  const std::string form(FormName(bound.form));
  if (!estimate.Judged()) {
    verdict.text = figure + " not judged against " + form + ": the runs that ended at ENDPROG have " +
                   std::to_string(estimate.sizes) + (estimate.sizes == 1 ? " size" : " sizes") + " n >= 1, " +
                   std::to_string(GrowthEstimate::kGrowthSizes) + " or more are needed";
    return verdict;
  }
  verdict.judged = true;
  verdict.winner = *estimate.Winner();
  verdict.holds = WithinBound(estimate, bound.form);
  verdict.text = figure + " grows as " + std::string(FormName(verdict.winner->form)) +
                 (verdict.holds ? ", within " : ", faster than ") + form;
  return verdict;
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
