// The sweep's plot as a standalone SVG: axes with ticks, a point per run
// and figure, a dashed curve per fit, a legend, a title and axis labels.
// Only lines, polylines, circles, rectangles and text, without clipping,
// gradients or styles: librsvg, ImageMagick and the browsers draw those
// alike. The curves are cut at the plot's frame here instead.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>

#include "lab/report.h"
#include "tools/xml_text.h"

namespace pram {

namespace {

// Builds the whole plot as one string of SVG text. PlotSvg picks the series and the rows to show,
// finds the range of their values, and lets MakeAxis widen it into two axes; after that
// Axis::Pixel places ticks, curve samples and points alike. Elements are written back to front,
// grid, frame, curves, points and legend, because later SVG shapes cover earlier ones. Curves may
// leave the value range and go through ClipCurve, while points need no cutting, as the axes were
// made from them.
constexpr double kWidth = 800;
constexpr double kHeight = 500;
// The frame in pixels, with y growing downwards. The space from 560 to the right edge at 800 holds
// the legend.
constexpr double kLeft = 80;
constexpr double kRight = 560;
constexpr double kTop = 60;
constexpr double kBottom = 430;

struct Series {
  Figure figure;
  const char* label;
  const char* colour;
};

// This order is also the order of the points and of the legend entries. PlotSvg keeps pointers to
// these elements, which live as long as the program.
constexpr Series kSeries[] = {
    {Figure::Par, "Par Time", "#1f77b4"},
    {Figure::Seq, "Seq Time", "#d62728"},
    {Figure::Cost, "cost (MaxProcessor x Par)", "#2ca02c"},
    {Figure::Max, "MaxProcessor", "#9467bd"},
};

// Dash patterns: a figure's second and third fits are told apart from its first.
constexpr const char* kDashes[] = {"6 4", "2 3", "10 3 2 3"};

// Counts the earlier fits of the same figure, so the curve and its legend entry get the same dash
// by passing the same index. For fits of Par, Seq, Par the third finds one earlier and gets "2 3";
// a fourth fit of one figure starts again at "6 4".
const char* DashOf(const std::vector<PlotFit>& fits, std::size_t index) {
  std::size_t earlier = 0;
  for (std::size_t i = 0; i < index; ++i) earlier += fits[i].figure == fits[index].figure;
  return kDashes[earlier % std::size(kDashes)];
}

std::string Number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", value);
  return text;
}

// A tick label: integers plainly, others with up to three decimals.
std::string TickLabel(double value) {
  char text[32];
  if (std::fabs(value - std::round(value)) < 1e-9) {
    std::snprintf(text, sizeof text, "%.0f", value);
  } else {
    // Three significant digits: 0.125 stays as it is, 12.34 becomes 12.3.
    std::snprintf(text, sizeof text, "%.3g", value);
  }
  return text;
}

// One axis: the domain and how a value maps to a pixel between two ends.
struct Axis {
  bool log = false;
  double low = 0;
  double high = 1;
  double from = 0;  // pixel of low
  double to = 1;    // pixel of high

  // Needs low and high to differ, and on a log axis value, low and high above zero. The ends may
  // run backwards, as they do for y: with 0 to 100 mapped from 430 to 60, the value 25 lands at
  // 430 - 0.25 * 370 = 337.5.
  double Pixel(double value) const {
    const double t = log ? (std::log(value) - std::log(low)) / (std::log(high) - std::log(low))
                         : (value - low) / (high - low);
    return from + t * (to - from);
  }
  // A log axis has no place for zero or less; callers ask this before calling Pixel.
  bool Shows(double value) const { return !log || value > 0; }

  std::vector<double> Ticks() const {
    std::vector<double> ticks;
    if (log) {
      // Powers of 2 when they are few enough, else 1, 2, 5 times powers of 10.
      const double span = std::log2(high / low);
      if (span <= 12) {
        // Starts at the first power of 2 not below low: 3 gives 4. The small tolerances keep a
        // tick that lies on an end of the axis despite rounding.
        for (double v = std::exp2(std::ceil(std::log2(low) - 1e-9)); v <= high * (1 + 1e-9); v *= 2)
          ticks.push_back(v);
      } else {
        // The first decade may start below low, so each multiple is tested: with low at 30, 10 and
        // 20 are dropped and 50 is the first tick.
        for (double decade = std::pow(10, std::floor(std::log10(low))); decade <= high; decade *= 10)
          for (double m : {1.0, 2.0, 5.0})
            if (m * decade >= low * (1 - 1e-9) && m * decade <= high * (1 + 1e-9))
              ticks.push_back(m * decade);
      }
      return ticks;
    }
    // Aims at about six steps and rounds the step up to 1, 2, 5 or 10 times a power of 10. A range
    // of 0 to 106 gives raw 17.7 and power 10, so the step is 20 and the ticks run from 0 to 100.
    const double raw = (high - low) / 6;
    const double power = std::pow(10, std::floor(std::log10(raw)));
    double step = power;
    for (double m : {1.0, 2.0, 5.0, 10.0}) {
      if (m * power >= raw) {
        step = m * power;
        break;
      }
    }
    for (double v = std::ceil(low / step - 1e-9) * step; v <= high + step * 1e-9; v += step)
      ticks.push_back(std::fabs(v) < step * 1e-9 ? 0 : v);
    return ticks;
  }
};

struct Pixel {
  double x;
  double y;
};

// The part of the segment a-b inside the box [left, right] x [top, bottom]
// (Liang and Barsky); false when none is.
bool ClipSegment(Pixel& a, Pixel& b, double left, double right, double top, double bottom) {
  const double dx = b.x - a.x, dy = b.y - a.y;
  double t0 = 0, t1 = 1;
  // One entry per side, in the order left, right, top, bottom: p is the movement towards that
  // side, q the distance from a to it, negative when a lies beyond. For a at x = 0 and b at x =
  // 100 with left at 80, p is -100 and q is -80, so the segment enters at t = 0.8.
  const double p[] = {-dx, dx, -dy, dy};
  const double q[] = {a.x - left, right - a.x, a.y - top, bottom - a.y};
  for (int i = 0; i < 4; ++i) {
    // The segment runs parallel to this side, so it is wholly within it or wholly beyond; this
    // also avoids dividing by zero.
    if (p[i] == 0) {
      if (q[i] < 0) return false;
      continue;
    }
    const double t = q[i] / p[i];
    // Entering a side raises the start, leaving one lowers the end. When they cross, no part is
    // inside.
    if (p[i] < 0) t0 = std::max(t0, t);
    else t1 = std::min(t1, t);
  }
  if (t0 > t1) return false;
  // Both ends are worked out before a is overwritten, because the second still needs the old a.
  const Pixel from{a.x + t0 * dx, a.y + t0 * dy};
  const Pixel to{a.x + t1 * dx, a.y + t1 * dy};
  a = from;
  b = to;
  return true;
}

// A curve through the pixels cut to the plot area: the runs of it inside.
std::vector<std::vector<Pixel>> ClipCurve(const std::vector<Pixel>& curve) {
  std::vector<std::vector<Pixel>> pieces;
  bool open = false;
  for (std::size_t i = 1; i < curve.size(); ++i) {
    Pixel a = curve[i - 1], b = curve[i];
    // Tested before ClipSegment, which moves b onto the frame and would make an outside point look
    // inside.
    const bool b_inside = b.x >= kLeft && b.x <= kRight && b.y >= kTop && b.y <= kBottom;
    if (!ClipSegment(a, b, kLeft, kRight, kTop, kBottom)) {
      open = false;
      continue;
    }
    // A new piece starts with the entry point when the last one ended at the frame. Each piece
    // therefore has at least two pixels, and a curve of fewer than two gives no pieces.
    if (!open) pieces.push_back({a});
    pieces.back().push_back(b);
    open = b_inside;
  }
  return pieces;
}

Axis MakeAxis(bool log, double low, double high, double from, double to, bool from_zero) {
  Axis axis{log, low, high, from, to};
  if (log) {
    // A single value would give an empty range and a division by zero in Pixel, so it is widened
    // to a factor of two each way: 8 becomes 4 to 16.
    if (high <= low) {
      axis.low = low / 2;
      axis.high = high * 2;
    } else {
      // The margin is a ratio, so it looks equal at both ends of a log axis. For 1 to 1024 the pad
      // is about 1.41, giving 0.71 to 1448.
      const double pad = std::pow(high / low, 0.05);
      axis.low = low / pad;
      axis.high = high * pad;
    }
    return axis;
  }
  if (from_zero) low = std::min(low, 0.0);
  if (high <= low) {
    axis.low = low - 1;
    axis.high = high + 1;
  } else {
    const double pad = (high - low) * 0.06;
    // An axis that starts at zero gets no margin below, so zero sits on the frame's edge; 0 to 100
    // becomes 0 to 106.
    axis.low = from_zero && low == 0 ? 0 : low - pad;
    axis.high = high + pad;
  }
  return axis;
}

}  // namespace

std::string PlotSvg(const std::string& title, const std::vector<LabRow>& rows,
                    const std::vector<PlotFit>& fits, bool plot_cost, PlotAxes axes) {
  std::vector<const Series*> shown;
  for (const Series& series : kSeries) {
    const bool fitted = std::any_of(fits.begin(), fits.end(),
                                    [&](const PlotFit& f) { return f.figure == series.figure; });
    const bool always = series.figure == Figure::Par || series.figure == Figure::Seq;
    if (always || fitted || (plot_cost && series.figure == Figure::Cost)) shown.push_back(&series);
  }
  std::vector<const LabRow*> plotted;
  for (const LabRow& row : rows) {
    if (row.n && row.run.end == HeadlessEnd::EndProgram) plotted.push_back(&row);
  }

  // Without rows to plot, n keeps the range 0 to 1, so an empty frame with ticks is still drawn.
  double n_low = 0, n_high = 1;
  if (!plotted.empty()) {
    n_low = n_high = static_cast<double>(*plotted.front()->n);
    for (const LabRow* row : plotted) {
      n_low = std::min(n_low, static_cast<double>(*row->n));
      n_high = std::max(n_high, static_cast<double>(*row->n));
    }
  }
  // A smallest n of zero or less turns the request for a log axis into a linear one, and the axis
  // label then leaves out "(log scale)".
  const bool log_x = axes.log_x && n_low > 0;
  const bool log_y = axes.log_y;
  double y_low = 0, y_high = 0;
  bool any_y = false;
  for (const LabRow* row : plotted) {
    for (const Series* series : shown) {
      const double value = FigureValue(*row, series->figure);
      // Left out of the range as well as of the drawing, since its logarithm would spoil the axis.
      if (log_y && value <= 0) continue;
      y_low = any_y ? std::min(y_low, value) : value;
      y_high = any_y ? std::max(y_high, value) : value;
      any_y = true;
    }
  }
  if (!any_y) {
    y_low = log_y ? 1 : 0;
    y_high = log_y ? 10 : 1;
  }
  const Axis x = MakeAxis(log_x, n_low, n_high, kLeft, kRight, false);
  // The ends are swapped, bottom first, so that larger values are drawn higher.
  const Axis y = MakeAxis(log_y, y_low, y_high, kBottom, kTop, true);

  std::string svg;
  auto add = [&](const std::string& text) { svg += text + "\n"; };
  add("<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
  // stroke="none" at the root: ImageMagick would outline every shape and
  // letter that names no stroke of its own.
  add("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + Number(kWidth) + "\" height=\"" +
      Number(kHeight) + "\" viewBox=\"0 0 " + Number(kWidth) + " " + Number(kHeight) +
      "\" font-family=\"sans-serif\" font-size=\"12\" stroke=\"none\">");
  add("<title>" + XmlEscaped(title) + "</title>");
  add("<rect width=\"100%\" height=\"100%\" fill=\"white\"/>");
  add("<text class=\"title\" x=\"" + Number((kLeft + kRight) / 2) + "\" y=\"30\" text-anchor=\"middle\" font-size=\"16\">" +
      XmlEscaped(title) + "</text>");

  // Grid, ticks and tick labels.
  for (double tick : x.Ticks()) {
    const std::string px = Number(x.Pixel(tick));
    add("<line x1=\"" + px + "\" y1=\"" + Number(kTop) + "\" x2=\"" + px + "\" y2=\"" +
        Number(kBottom) + "\" stroke=\"#e0e0e0\"/>");
    add("<text x=\"" + px + "\" y=\"" + Number(kBottom + 18) + "\" text-anchor=\"middle\">" +
        TickLabel(tick) + "</text>");
  }
  for (double tick : y.Ticks()) {
    const std::string py = Number(y.Pixel(tick));
    add("<line x1=\"" + Number(kLeft) + "\" y1=\"" + py + "\" x2=\"" + Number(kRight) + "\" y2=\"" +
        py + "\" stroke=\"#e0e0e0\"/>");
    add("<text x=\"" + Number(kLeft - 8) + "\" y=\"" + py + "\" dy=\"4\" text-anchor=\"end\">" +
        TickLabel(tick) + "</text>");
  }
  add("<rect x=\"" + Number(kLeft) + "\" y=\"" + Number(kTop) + "\" width=\"" +
      Number(kRight - kLeft) + "\" height=\"" + Number(kBottom - kTop) +
      "\" fill=\"none\" stroke=\"black\"/>");
  add("<text class=\"x-label\" x=\"" + Number((kLeft + kRight) / 2) + "\" y=\"" +
      Number(kBottom + 42) + "\" text-anchor=\"middle\">n" +
      std::string(log_x ? " (log scale)" : "") + "</text>");
  add("<text class=\"y-label\" transform=\"translate(22 " + Number((kTop + kBottom) / 2) +
      ") rotate(-90)\" text-anchor=\"middle\">time (assignment steps)" +
      std::string(log_y ? ", log scale" : "") + "</text>");

  // Fitted curves, sampled along n finely enough to show a ceiling's steps,
  // and cut to the plot area.
  for (std::size_t f = 0; f < fits.size(); ++f) {
    const PlotFit& fit = fits[f];
    const auto series = std::find_if(shown.begin(), shown.end(),
                                     [&](const Series* s) { return s->figure == fit.figure; });
    // Checked before series is dereferenced below; without rows there is no measured range of n to
    // sample.
    if (series == shown.end() || plotted.empty()) continue;
    std::vector<Pixel> curve;
    // The frame is 480 pixels wide, so there is about one sample per pixel.
    constexpr int kSamples = 480;
    for (int i = 0; i <= kSamples; ++i) {
      const double t = static_cast<double>(i) / kSamples;
      // On a log axis the samples are spaced by equal ratios, hence evenly in pixels: from 1 to
      // 1024 the middle one is 32.
      const double n = log_x ? n_low * std::pow(n_high / n_low, t) : n_low + (n_high - n_low) * t;
      const auto form = FormValue(fit.form, n);
      if (!form) continue;
      const double value = fit.fit.a * *form + fit.fit.b;
      if (!y.Shows(value)) continue;
      // The clamp keeps coordinates of very steep curves moderate. Its limits lie far outside the
      // frame, so ClipCurve still cuts there.
      curve.push_back({x.Pixel(n), std::clamp(y.Pixel(value), -1e6, 1e6)});
    }
    for (const std::vector<Pixel>& piece : ClipCurve(curve)) {
      std::string points;
      for (const Pixel& pixel : piece) points += Number(pixel.x) + "," + Number(pixel.y) + " ";
      // Drops the space after the last pair; a piece is never empty, so there is one to drop.
      points.pop_back();
      add("<polyline class=\"fit\" data-figure=\"" + std::string(FigureName(fit.figure)) +
          "\" data-form=\"" + std::string(FormName(fit.form)) + "\" points=\"" + points +
          "\" fill=\"none\" stroke=\"" + (*series)->colour +
          "\" stroke-width=\"2\" stroke-dasharray=\"" + DashOf(fits, f) + "\"/>");
    }
  }

  // The measurements.
  for (const Series* series : shown) {
    for (const LabRow* row : plotted) {
      const double value = FigureValue(*row, series->figure);
      if (!y.Shows(value)) continue;
      const std::string n = std::to_string(*row->n);
      const std::string v = TickLabel(value);
      // The tooltip is the group's: ImageMagick draws no circle that has a child.
      add("<g><title>" + XmlEscaped(row->data) + ": n = " + n + ", " + series->label + " = " + v +
          "</title><circle class=\"point\" data-figure=\"" + std::string(FigureName(series->figure)) +
          "\" data-n=\"" + n + "\" data-value=\"" + v + "\" cx=\"" + Number(x.Pixel(static_cast<double>(*row->n))) +
          "\" cy=\"" + Number(y.Pixel(value)) + "\" r=\"4\" fill=\"" + series->colour + "\"/></g>");
    }
  }

  // The legend, right of the plot.
  double ly = kTop + 10;
  add("<g class=\"legend\">");
  for (const Series* series : shown) {
    add("<circle cx=\"" + Number(kRight + 24) + "\" cy=\"" + Number(ly) + "\" r=\"4\" fill=\"" +
        series->colour + "\"/>");
    add("<text x=\"" + Number(kRight + 36) + "\" y=\"" + Number(ly) + "\" dy=\"4\">" + series->label +
        "</text>");
    // One line per entry, shared by series and fits, so the fits continue below the last series.
    ly += 22;
  }
  for (std::size_t f = 0; f < fits.size(); ++f) {
    const PlotFit& fit = fits[f];
    const auto series = std::find_if(shown.begin(), shown.end(),
                                     [&](const Series* s) { return s->figure == fit.figure; });
    if (series == shown.end()) continue;
    char text[120];
    // The sign is written apart from the size of b, so a negative b reads "- 3.000" and not "+
    // -3.000". snprintf cuts the text if it would exceed the buffer.
    std::snprintf(text, sizeof text, "%s = %.3f * %s %c %.3f", std::string(FigureName(fit.figure)).c_str(),
                  fit.fit.a, std::string(FormName(fit.form)).c_str(), fit.fit.b < 0 ? '-' : '+',
                  std::fabs(fit.fit.b));
    add("<line x1=\"" + Number(kRight + 14) + "\" y1=\"" + Number(ly) + "\" x2=\"" +
        Number(kRight + 34) + "\" y2=\"" + Number(ly) + "\" stroke=\"" + (*series)->colour +
        "\" stroke-width=\"2\" stroke-dasharray=\"" + DashOf(fits, f) + "\"/>");
    add("<text x=\"" + Number(kRight + 40) + "\" y=\"" + Number(ly) + "\" dy=\"4\">" +
        XmlEscaped(text) + "</text>");
    ly += 22;
  }
  add("</g>");
  add("</svg>");
  return svg;
}

}  // namespace pram
