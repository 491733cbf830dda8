// Least squares on figures known exactly, and the line that reports a fit.
#include <gtest/gtest.h>

#include <cmath>

#include "lab/fit.h"

namespace pram {
namespace {

// The figures of a case are generated as a * form(n) + b, and the fit must recover a and b.
struct ExactCase {
  Form form;
  double a;
  double b;
};

TEST(Fit, ExactFiguresGiveExactCoefficients) {
  // For Form::One the slope and the intercept cannot be told apart, so 7, 0 pins down that the
  // whole constant is reported in a.
  const ExactCase cases[] = {
      {Form::One, 7, 0},    {Form::LogN, 1, 0},   {Form::Log2N, 0.5, 3}, {Form::N, 2, 2},
      {Form::NLogN, 3, -4}, {Form::N2, 1.5, 10},  {Form::N3, 0.25, -1}, {Form::CLogN, 2, 1},
      {Form::CLog2N, 1, 0},
  };
  for (const ExactCase& c : cases) {
    std::vector<FitPoint> points;
    // 3 and 31 are not powers of 2, so the ceiling forms get values that differ from the plain
    // logarithms: at n = 3, clogn is 2 and log2 n about 1.585.
    for (double n : {2.0, 3.0, 4.0, 8.0, 16.0, 31.0}) {
      points.push_back({n, c.a * *FormValue(c.form, n) + c.b});
    }
    const auto fit = FitForm(c.form, points);
    ASSERT_TRUE(fit.has_value());
    SCOPED_TRACE(std::string(FormName(c.form)));
    EXPECT_NEAR(fit->a, c.a, 1e-9);
    EXPECT_NEAR(fit->b, c.b, 1e-9);
    EXPECT_LT(fit->max_relative_residual, 1e-12);
    EXPECT_EQ(fit->points, 6u);
  }
}

// The Par Time of a halving algorithm over every n from 2 to 32: the
// ceiling staircase. clogn fits it exactly and is ranked first, the rest
// by their normalised error; log n misses by over 5%, and the words say
// which fit holds.
TEST(Fit, TheCeilingLogFitsTheStaircaseExactly) {
  std::vector<FitPoint> points;
  for (int n = 2; n <= 32; ++n) points.push_back({double(n), std::ceil(std::log2(double(n)))});
  const auto ceiling = FitForm(Form::CLogN, points);
  ASSERT_TRUE(ceiling.has_value());
  EXPECT_EQ(FitLine(Figure::Par, Form::CLogN, *ceiling),
            "fit par = 1.000 * clogn + 0.000  (max relative residual 0.0%)");
  EXPECT_EQ(FitWords(Figure::Par, Form::CLogN, *ceiling),
            "par fits 1.000 * clogn + 0.000: the claimed bound holds on these runs");
  EXPECT_GT(FitForm(Form::LogN, points)->max_relative_residual, kFitTolerance);
  const std::vector<FormFit> ranked = RankedFits(points);
  ASSERT_EQ(ranked.size(), static_cast<std::size_t>(kForms));
  EXPECT_EQ(ranked[0].form, Form::CLogN);
  EXPECT_GT(ranked[1].fit.max_relative_residual, 0.0);
  for (std::size_t i = 1; i < ranked.size(); ++i) {
    EXPECT_GE(ranked[i].fit.normalised_rms, ranked[i - 1].fit.normalised_rms);
  }
  // ceil(log2 n) exactly at and around powers of 2, 0 at n = 1.
  for (const auto& [n, value] : {std::pair{1.0, 0.0}, {2.0, 1.0}, {3.0, 2.0}, {4.0, 2.0}, {5.0, 3.0},
                                 {1024.0, 10.0}, {1025.0, 11.0}, {2.5, 2.0}}) {
    EXPECT_EQ(*FormValue(Form::CLogN, n), value) << n;
  }
  EXPECT_FALSE(FormValue(Form::CLog2N, 0.5).has_value());
}

// The least squares line through these points is 228 * log2 n - 411.2, which gives -183.2 at n = 2
// where the figure is 4.
TEST(Fit, AFormThatDoesNotFitLeavesALargeResidual) {
  std::vector<FitPoint> points;
  for (double n : {2.0, 4.0, 8.0, 16.0, 32.0}) points.push_back({n, n * n});
  const auto fit = FitForm(Form::LogN, points);
  ASSERT_TRUE(fit.has_value());
  EXPECT_GT(fit->max_relative_residual, kFitTolerance);
}

TEST(Fit, LogFormsLeaveOutSizesBelowOne) {
  // Sizes 0 and -3 have no logarithm and are dropped, so the fit rests on (2, 1) and (4, 2), and
  // its point count says 2.
  const auto fit = FitForm(Form::LogN, {{0, 5}, {-3, 5}, {2, 1}, {4, 2}});
  ASSERT_TRUE(fit.has_value());
  EXPECT_EQ(fit->points, 2u);
  // With its one size dropped no point remains, and the result is empty.
  EXPECT_FALSE(FitForm(Form::NLogN, {{0, 1}}).has_value());
}

TEST(Fit, LineFormat) {
  EXPECT_EQ(FitLine(Figure::Par, Form::N, {2, 2, 0, 5}),
            "fit par = 2.000 * n + 2.000  (max relative residual 0.0%)");
  // A negative b is printed as a minus sign and its magnitude, and the residual 0.123 as a
  // percentage with one decimal.
  EXPECT_EQ(FitLine(Figure::Seq, Form::NLogN, {1, -1, 0.123, 5}),
            "fit seq = 1.000 * nlogn - 1.000  (max relative residual 12.3%)");
  // Rounding residue prints as zero, not as -0.000.
  EXPECT_EQ(FitLine(Figure::Cost, Form::Log2N, {1e-13, -1e-13, 0, 5}),
            "fit cost = 0.000 * log2n + 0.000  (max relative residual 0.0%)");
}

// How figures grow, judged as complexity estimators judge it: the form of
// least normalised rms error wins, whatever a single small n does to the
// largest relative residual. Each growth over three sets of sizes, n = 1
// always among them.
TEST(Fit, TheEstimateTellsGrowthWithNOfOneInTheData) {
  struct Case {
    const char* what;
    double (*figure)(double n);
    int order;  // GrowthOrder of the winner
  };
  const Case cases[] = {
      {"balanced tree, 2 ceil(log n) - 1, 0 at n = 1", [](double n) { return n < 2 ? 0 : 2 * std::ceil(std::log2(n)) - 1; }, 1},
      {"doubling, ceil(log n)", [](double n) { return std::ceil(std::log2(n)); }, 1},
      {"3 log n + 5", [](double n) { return 3 * std::log2(n) + 5; }, 1},
      {"a constant", [](double) { return 7.0; }, 0},
      {"(log n)^2 rounds, triangular", [](double n) { const double l = std::ceil(std::log2(n)); return l * (l + 1) / 2; }, 2},
      {"log2n + 4 log n", [](double n) { return std::log2(n) * std::log2(n) + 4 * std::log2(n); }, 2},
      {"a sequential loop, 2n - 1", [](double n) { return 2 * n - 1; }, 3},
      {"n plus a large setup, n + 100", [](double n) { return n + 100; }, 3},
      {"n log n - n + 1", [](double n) { return n * std::log2(n) - n + 1; }, 4},
      {"n (n - 1) / 2", [](double n) { return n * (n - 1) / 2; }, 5},
  };
  std::vector<std::vector<double>> size_sets(3);
  for (int n = 1; n <= 32; ++n) size_sets[0].push_back(n);
  for (int n = 1; n <= 32; n *= 2) size_sets[1].push_back(n);
  size_sets[2] = {1, 2, 3, 5, 8, 13, 21, 32};
  for (const Case& c : cases) {
    for (const auto& sizes : size_sets) {
      SCOPED_TRACE(std::string(c.what) + ", " + std::to_string(sizes.size()) + " sizes");
      std::vector<FitPoint> points;
      for (double n : sizes) points.push_back({n, c.figure(n)});
      const GrowthEstimate estimate = EstimateGrowth(points);
      ASSERT_NE(estimate.Winner(), nullptr);
      EXPECT_TRUE(estimate.Judged());
      EXPECT_EQ(GrowthOrder(estimate.Winner()->form), c.order) << FormName(estimate.Winner()->form);
      // A bound of the figure's own order holds, one order below fails.
      const BoundVerdict own = JudgeBound({Figure::Par, c.order == 1 ? Form::CLogN : c.order == 2 ? Form::Log2N
                                                          : c.order == 0 ? Form::One : c.order == 3 ? Form::N
                                                          : c.order == 4 ? Form::NLogN : Form::N2},
                                          points);
      EXPECT_TRUE(own.holds) << own.text;
      if (c.order > 0) {
        const Form below = c.order == 1 ? Form::One : c.order == 2 ? Form::LogN : c.order == 3 ? Form::CLog2N
                           : c.order == 4 ? Form::N : Form::NLogN;
        EXPECT_FALSE(JudgeBound({Figure::Par, below}, points).holds);
      }
    }
  }
}

// Figures measured on submissions of one course (the maximum of n numbers,
// n = 1 .. 32). A tree whose rounds assign only where the right half is
// larger counts no step for a round where nobody assigned: its Par Time
// runs below ceil(log n), most at small n, and bends towards (log n)^2 by
// a few points of error. It stays within clogn; growths of the next order
// still fail, exact or uneven.
TEST(Fit, AFigureBelowItsStaircaseStaysAtItsOrder) {
  const std::vector<double> sizes = {1, 2, 3, 4, 5, 6, 7, 8, 11, 16, 17, 25, 32};
  struct Case {
    const char* what;
    std::vector<double> par;  // at sizes
    bool within_clogn;
  };
  const Case cases[] = {
      {"tree maximum, rounds without an assignment not counted", {0, 1, 1, 1, 2, 2, 3, 2, 2, 3, 5, 4, 4}, true},
      {"the same with one round more at n = 1", {1, 1, 1, 1, 2, 3, 3, 2, 2, 3, 5, 4, 4}, true},
      {"a doubling broadcast of h before each round: (log n)^2", {0, 2, 4, 4, 7, 7, 8, 8, 12, 13, 20, 16, 18}, false},
      {"blocks of sqrt n scanned in turn", {3, 5, 6, 6, 8, 7, 9, 8, 10, 13, 15, 15, 19}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<FitPoint> points;
    for (std::size_t i = 0; i < sizes.size(); ++i) points.push_back({sizes[i], c.par[i]});
    const BoundVerdict verdict = JudgeBound({Figure::Par, Form::CLogN}, points);
    EXPECT_TRUE(verdict.judged);
    EXPECT_EQ(verdict.holds, c.within_clogn) << verdict.text;
  }
  // Of the course's prefix sums with a loop of r steps in round r (Par Time
  // (r^2 + 5r) / 2 over r rounds, exact), clogn misses by far more than a tie.
  std::vector<FitPoint> squared;
  const double rounds[][2] = {{1, 0}, {2, 5}, {3, 12}, {5, 21}, {8, 21}, {13, 32}, {21, 45}, {32, 45}};
  for (const auto& [n, par] : rounds) squared.push_back({n, par});
  EXPECT_EQ(JudgeBound({Figure::Par, Form::CLogN}, squared).text, "par grows as clog2n, faster than clogn");
}

TEST(Fit, ABoundsVerdictInWords) {
  std::vector<FitPoint> linear, logarithmic;
  for (double n : {1.0, 2.0, 4.0, 8.0, 16.0}) {
    linear.push_back({n, 2 * n + 1});
    logarithmic.push_back({n, std::log2(n)});
  }
  const BoundVerdict fails = JudgeBound({Figure::Par, Form::CLogN}, linear);
  EXPECT_TRUE(fails.judged);
  EXPECT_FALSE(fails.holds);
  EXPECT_EQ(fails.text, "par grows as n, faster than clogn");
  const BoundVerdict holds = JudgeBound({Figure::Seq, Form::N}, logarithmic);
  EXPECT_TRUE(holds.holds);
  EXPECT_EQ(holds.text, "seq grows as logn, within n");
  // Two sizes tell no growth: every form meets two points.
  const BoundVerdict few = JudgeBound({Figure::Par, Form::N}, {{4, 1}, {8, 2}, {8, 2}, {0, 5}});
  EXPECT_FALSE(few.judged);
  EXPECT_FALSE(few.holds);
  EXPECT_EQ(few.text, "par not judged against n: the runs that ended at ENDPROG have 2 sizes n >= 1, 3 or more are needed");
  EXPECT_FALSE(JudgeBound({Figure::Par, Form::N}, {}).holds);
}

// Each name is parsed and turned back into text, so the two directions must agree on the spelling.
TEST(Fit, NamesAsTyped) {
  for (const char* name : {"par", "seq", "max", "cost"}) EXPECT_EQ(FigureName(*ParseFigure(name)), name);
  for (const char* name : {"1", "logn", "log2n", "n", "nlogn", "n2", "n3", "clogn", "clog2n"}) {
    EXPECT_EQ(FormName(*ParseForm(name)), name);
  }
  EXPECT_FALSE(ParseFigure("time").has_value());
  EXPECT_FALSE(ParseForm("n^2").has_value());
}

}  // namespace
}  // namespace pram
