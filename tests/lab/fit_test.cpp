// Least squares on figures known exactly, and the line that reports a fit.
#include <gtest/gtest.h>

#include <cmath>

#include "lab/fit.h"

namespace pram {
namespace {

struct ExactCase {
  Form form;
  double a;
  double b;
};

TEST(Fit, ExactFiguresGiveExactCoefficients) {
  const ExactCase cases[] = {
      {Form::One, 7, 0},    {Form::LogN, 1, 0},   {Form::Log2N, 0.5, 3}, {Form::N, 2, 2},
      {Form::NLogN, 3, -4}, {Form::N2, 1.5, 10},  {Form::N3, 0.25, -1},
  };
  for (const ExactCase& c : cases) {
    std::vector<FitPoint> points;
    for (double n : {2.0, 4.0, 8.0, 16.0, 32.0}) {
      points.push_back({n, c.a * *FormValue(c.form, n) + c.b});
    }
    const auto fit = FitForm(c.form, points);
    ASSERT_TRUE(fit.has_value());
    SCOPED_TRACE(std::string(FormName(c.form)));
    EXPECT_NEAR(fit->a, c.a, 1e-9);
    EXPECT_NEAR(fit->b, c.b, 1e-9);
    EXPECT_LT(fit->max_relative_residual, 1e-12);
    EXPECT_EQ(fit->points, 5u);
  }
}

TEST(Fit, AFormThatDoesNotFitLeavesALargeResidual) {
  std::vector<FitPoint> points;
  for (double n : {2.0, 4.0, 8.0, 16.0, 32.0}) points.push_back({n, n * n});
  const auto fit = FitForm(Form::LogN, points);
  ASSERT_TRUE(fit.has_value());
  EXPECT_GT(fit->max_relative_residual, kFitTolerance);
}

TEST(Fit, LogFormsLeaveOutSizesBelowOne) {
  const auto fit = FitForm(Form::LogN, {{0, 5}, {-3, 5}, {2, 1}, {4, 2}});
  ASSERT_TRUE(fit.has_value());
  EXPECT_EQ(fit->points, 2u);
  EXPECT_FALSE(FitForm(Form::NLogN, {{0, 1}}).has_value());
}

TEST(Fit, LineFormat) {
  EXPECT_EQ(FitLine(Figure::Par, Form::N, {2, 2, 0, 5}),
            "fit par = 2.000 * n + 2.000  (max relative residual 0.0%)");
  EXPECT_EQ(FitLine(Figure::Seq, Form::NLogN, {1, -1, 0.123, 5}),
            "fit seq = 1.000 * nlogn - 1.000  (max relative residual 12.3%)");
  // Rounding residue prints as zero, not as -0.000.
  EXPECT_EQ(FitLine(Figure::Cost, Form::Log2N, {1e-13, -1e-13, 0, 5}),
            "fit cost = 0.000 * log2n + 0.000  (max relative residual 0.0%)");
}

TEST(Fit, NamesAsTyped) {
  for (const char* name : {"par", "seq", "max", "cost"}) EXPECT_EQ(FigureName(*ParseFigure(name)), name);
  for (const char* name : {"1", "logn", "log2n", "n", "nlogn", "n2", "n3"}) {
    EXPECT_EQ(FormName(*ParseForm(name)), name);
  }
  EXPECT_FALSE(ParseFigure("time").has_value());
  EXPECT_FALSE(ParseForm("n^2").has_value());
}

}  // namespace
}  // namespace pram
