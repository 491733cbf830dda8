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
// ceiling staircase. clogn fits it exactly and is ranked first; log n
// misses by over 5%, and the words say which fit holds.
TEST(Fit, TheCeilingLogFitsTheStaircaseExactly) {
  std::vector<FitPoint> points;
  // The figure rises by one just after each power of 2: n = 4 gives 2, n = 5 to 8 give 3, n = 9
  // gives 4.
  for (int n = 2; n <= 32; ++n) points.push_back({double(n), std::ceil(std::log2(double(n)))});
  const auto ceiling = FitForm(Form::CLogN, points);
  ASSERT_TRUE(ceiling.has_value());
  EXPECT_EQ(FitLine(Figure::Par, Form::CLogN, *ceiling),
            "fit par = 1.000 * clogn + 0.000  (max relative residual 0.0%)");
  EXPECT_EQ(FitWords(Figure::Par, Form::CLogN, *ceiling),
            "par fits 1.000 * clogn + 0.000: the claimed bound holds on these runs");
  EXPECT_GT(FitForm(Form::LogN, points)->max_relative_residual, kFitTolerance);
  const std::vector<FormFit> ranked = RankedFits(points);
  // Every form has a fit here because no size is below 2.
  ASSERT_EQ(ranked.size(), static_cast<std::size_t>(kForms));
  EXPECT_EQ(ranked[0].form, Form::CLogN);
  // Strictly above zero, so clogn is first on merit and not by a tie with another exact form.
  EXPECT_GT(ranked[1].fit.max_relative_residual, 0.0);
  for (std::size_t i = 1; i < ranked.size(); ++i) {
    EXPECT_GE(ranked[i].fit.max_relative_residual, ranked[i - 1].fit.max_relative_residual);
  }
  // ceil(log2 n) exactly at and around powers of 2, 0 at n = 1.
  for (const auto& [n, value] : {std::pair{1.0, 0.0}, {2.0, 1.0}, {3.0, 2.0}, {4.0, 2.0}, {5.0, 3.0},
                                 {1024.0, 10.0}, {1025.0, 11.0}, {2.5, 2.0}}) {
    // Compared without a tolerance: a logarithm a hair above 10 at n = 1024 would round up to 11.
    // Fractional sizes count too, 2.5 giving 2.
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
