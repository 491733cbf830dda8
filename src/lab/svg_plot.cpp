// The sweep's plot as a standalone SVG: axes with ticks, a marker per run
// and series, a dashed curve per fit, a legend, a title and axis labels.
// Only lines, paths, circles, rectangles and text, without clipping,
// gradients or styles: librsvg, ImageMagick's own renderer and the browsers
// draw those alike. The curves are cut at the plot's frame here instead,
// and drawn as open paths with fill="none" (a polyline ImageMagick closes
// and draws without its dashes).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>

#include "lab/report.h"
#include "tools/xml_text.h"

namespace pram {

namespace {

constexpr double kWidth = 800;
constexpr double kHeight = 500;
constexpr double kLeft = 80;
constexpr double kRight = 560;
constexpr double kTop = 60;
constexpr double kBottom = 430;

struct FigureStyle {
  Figure figure;
  const char* label;
  const char* colour;  // with one program
};

constexpr FigureStyle kFigures[] = {
    {Figure::Par, "Par Time", "#1f77b4"},
    {Figure::Seq, "Seq Time", "#d62728"},
    {Figure::Cost, "cost (MaxProcessor x Par)", "#2ca02c"},
    {Figure::Max, "MaxProcessor", "#9467bd"},
};

// With several programs each has a colour of its own.
constexpr const char* kProgramColours[] = {"#1f77b4", "#d62728", "#2ca02c", "#9467bd", "#ff7f0e",
                                           "#8c564b", "#e377c2", "#7f7f7f", "#bcbd22", "#17becf"};

// Markers, one per series, so that series differ in grey print too.
enum class Marker { Circle, Square, Triangle, Diamond, Down, Plus };
constexpr int kMarkers = 6;

// Dash patterns, on and off lengths in pixels: a series' second and third
// fits are told apart from its first. The dashes are drawn as pieces of
// the path, not by stroke-dasharray, which ImageMagick's own renderer
// leaves out.
struct Dash {
  std::vector<double> lengths;
};
const Dash kDashes[] = {{{6, 4}}, {{2, 3}}, {{10, 3, 2, 3}}};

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

  double Pixel(double value) const {
    const double t = log ? (std::log(value) - std::log(low)) / (std::log(high) - std::log(low))
                         : (value - low) / (high - low);
    return from + t * (to - from);
  }
  bool Shows(double value) const { return !log || value > 0; }

  std::vector<double> Ticks() const {
    std::vector<double> ticks;
    if (log) {
      // Powers of 2 when they are few enough, else 1, 2, 5 times powers of 10.
      const double span = std::log2(high / low);
      if (span <= 12) {
        for (double v = std::exp2(std::ceil(std::log2(low) - 1e-9)); v <= high * (1 + 1e-9); v *= 2)
          ticks.push_back(v);
      } else {
        for (double decade = std::pow(10, std::floor(std::log10(low))); decade <= high; decade *= 10)
          for (double m : {1.0, 2.0, 5.0})
            if (m * decade >= low * (1 - 1e-9) && m * decade <= high * (1 + 1e-9))
              ticks.push_back(m * decade);
      }
      return ticks;
    }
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
  const double p[] = {-dx, dx, -dy, dy};
  const double q[] = {a.x - left, right - a.x, a.y - top, bottom - a.y};
  for (int i = 0; i < 4; ++i) {
    if (p[i] == 0) {
      if (q[i] < 0) return false;
      continue;
    }
    const double t = q[i] / p[i];
    if (p[i] < 0) t0 = std::max(t0, t);
    else t1 = std::min(t1, t);
  }
  if (t0 > t1) return false;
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
    const bool b_inside = b.x >= kLeft && b.x <= kRight && b.y >= kTop && b.y <= kBottom;
    if (!ClipSegment(a, b, kLeft, kRight, kTop, kBottom)) {
      open = false;
      continue;
    }
    if (!open) pieces.push_back({a});
    pieces.back().push_back(b);
    open = b_inside;
  }
  return pieces;
}

Axis MakeAxis(bool log, double low, double high, double from, double to, bool from_zero) {
  Axis axis{log, low, high, from, to};
  if (log) {
    if (high <= low) {
      axis.low = low / 2;
      axis.high = high * 2;
    } else {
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
    axis.low = from_zero && low == 0 ? 0 : low - pad;
    axis.high = high + pad;
  }
  return axis;
}


// The dashes of a line through the pixels as path data: "M x y L x y" per
// dash, the pattern carried on from one segment to the next.
std::string DashedPath(const std::vector<Pixel>& line, const Dash& dash) {
  std::string d;
  std::size_t part = 0;              // the pattern's part in progress
  double left = dash.lengths[0];     // of its length
  bool drawing = false;              // in a dash whose M is written
  auto at = [](Pixel p) { return Number(p.x) + " " + Number(p.y); };
  for (std::size_t i = 1; i < line.size(); ++i) {
    Pixel from = line[i - 1];
    const Pixel to = line[i];
    double length = std::hypot(to.x - from.x, to.y - from.y);
    while (length > 0) {
      const double step = std::min(left, length);
      const Pixel next{from.x + (to.x - from.x) * step / length, from.y + (to.y - from.y) * step / length};
      if (part % 2 == 0) {
        if (!drawing) d += (d.empty() ? "M " : " M ") + at(from);
        d += " L " + at(next);
        drawing = true;
      }
      length -= step;
      left -= step;
      from = next;
      if (left <= 1e-9) {
        part = (part + 1) % dash.lengths.size();
        left = dash.lengths[part];
        drawing = false;
      }
    }
  }
  return d;
}

// One program's figure on the plot.
struct Series {
  const PlotProgram* program;
  const FigureStyle* style;
  std::string colour;
  Marker marker;
  std::string label;  // "Par Time", or "sum.pal: Par Time"
};

// The marker's shape at a pixel, radius about 4, filled with colour.
std::string MarkerShape(Marker marker, Pixel at, const std::string& colour, const std::string& attributes) {
  const std::string x = Number(at.x), y = Number(at.y);
  auto path = [&](const std::string& d) {
    return "<path" + attributes + " data-cx=\"" + x + "\" data-cy=\"" + y + "\" d=\"" + d + "\" fill=\"" + colour + "\"/>";
  };
  auto point = [&](double dx, double dy) { return Number(at.x + dx) + " " + Number(at.y + dy); };
  switch (marker) {
    case Marker::Circle:
      return "<circle" + attributes + " cx=\"" + x + "\" cy=\"" + y + "\" r=\"4\" fill=\"" + colour + "\"/>";
    case Marker::Square:
      return path("M " + point(-3.6, -3.6) + " L " + point(3.6, -3.6) + " L " + point(3.6, 3.6) + " L " +
                  point(-3.6, 3.6) + " Z");
    case Marker::Triangle:
      return path("M " + point(0, -4.6) + " L " + point(4.2, 3.4) + " L " + point(-4.2, 3.4) + " Z");
    case Marker::Diamond:
      return path("M " + point(0, -5) + " L " + point(5, 0) + " L " + point(0, 5) + " L " + point(-5, 0) + " Z");
    case Marker::Down:
      return path("M " + point(0, 4.6) + " L " + point(4.2, -3.4) + " L " + point(-4.2, -3.4) + " Z");
    case Marker::Plus:
      return path("M " + point(-1.5, -5) + " L " + point(1.5, -5) + " L " + point(1.5, -1.5) + " L " + point(5, -1.5) +
                  " L " + point(5, 1.5) + " L " + point(1.5, 1.5) + " L " + point(1.5, 5) + " L " + point(-1.5, 5) +
                  " L " + point(-1.5, 1.5) + " L " + point(-5, 1.5) + " L " + point(-5, -1.5) + " L " +
                  point(-1.5, -1.5) + " Z");
  }
  return "";
}

// A legend's text cut to fit its column.
std::string Fitted(std::string text, std::size_t most) {
  if (text.size() > most) text = text.substr(0, most - 3) + "...";
  return XmlEscaped(text);
}

}  // namespace

std::string PlotSvg(const std::string& title, const std::vector<PlotProgram>& programs, PlotFigures figures,
                    PlotAxes axes) {
  // The series: each program's figures, in the order of the figures' table.
  std::vector<Series> series;
  for (std::size_t p = 0; p < programs.size(); ++p) {
    const PlotProgram& program = programs[p];
    for (const FigureStyle& style : kFigures) {
      bool shown;
      if (!figures.only.empty()) {
        shown = std::find(figures.only.begin(), figures.only.end(), style.figure) != figures.only.end();
      } else {
        const bool fitted = std::any_of(program.fits.begin(), program.fits.end(),
                                        [&](const PlotFit& f) { return f.figure == style.figure; });
        shown = style.figure == Figure::Par || style.figure == Figure::Seq || fitted ||
                (figures.cost && style.figure == Figure::Cost);
      }
      if (!shown) continue;
      const std::string colour =
          programs.size() > 1 ? kProgramColours[p % std::size(kProgramColours)] : style.colour;
      const std::string label = program.name.empty() ? style.label : program.name + ": " + style.label;
      series.push_back({&program, &style, colour, static_cast<Marker>(series.size() % kMarkers), label});
    }
  }
  auto plotted = [](const PlotProgram& program) {
    std::vector<const LabRow*> rows;
    for (const LabRow* row : program.rows) {
      if (row->finished && row->n && row->run.end == HeadlessEnd::EndProgram) rows.push_back(row);
    }
    return rows;
  };

  bool any_n = false;
  double n_low = 0, n_high = 1;
  for (const PlotProgram& program : programs) {
    for (const LabRow* row : plotted(program)) {
      const double n = static_cast<double>(*row->n);
      if (axes.log_x && n <= 0) continue;
      n_low = any_n ? std::min(n_low, n) : n;
      n_high = any_n ? std::max(n_high, n) : n;
      any_n = true;
    }
  }
  const bool log_x = axes.log_x && any_n;
  const bool log_y = axes.log_y;
  double y_low = 0, y_high = 0;
  bool any_y = false;
  for (const Series& s : series) {
    for (const LabRow* row : plotted(*s.program)) {
      const double value = FigureValue(*row, s.style->figure);
      if (log_y && value <= 0) continue;
      if (log_x && *row->n <= 0) continue;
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
  const bool only_processors = std::all_of(series.begin(), series.end(), [](const Series& s) {
    return s.style->figure == Figure::Max;
  }) && !series.empty();
  add("<text class=\"y-label\" transform=\"translate(22 " + Number((kTop + kBottom) / 2) +
      ") rotate(-90)\" text-anchor=\"middle\">" +
      std::string(only_processors ? "processors" : "time (assignment steps)") +
      std::string(log_y ? ", log scale" : "") + "</text>");

  // Fitted curves, sampled along n finely enough to show a ceiling's steps,
  // and cut to the plot area.
  struct DrawnFit {
    const Series* series;
    const PlotFit* fit;
    const Dash* dash;
  };
  std::vector<DrawnFit> drawn;
  for (const Series& s : series) {
    std::size_t of_series = 0;
    for (const PlotFit& fit : s.program->fits) {
      if (fit.figure != s.style->figure) continue;
      drawn.push_back({&s, &fit, &kDashes[of_series++ % std::size(kDashes)]});
    }
  }
  for (const DrawnFit& d : drawn) {
    if (!any_n) continue;
    std::vector<Pixel> curve;
    constexpr int kSamples = 480;
    for (int i = 0; i <= kSamples; ++i) {
      const double t = static_cast<double>(i) / kSamples;
      const double n = log_x ? n_low * std::pow(n_high / n_low, t) : n_low + (n_high - n_low) * t;
      const auto form = FormValue(d.fit->form, n);
      if (!form) continue;
      const double value = d.fit->fit.a * *form + d.fit->fit.b;
      if (!y.Shows(value)) continue;
      curve.push_back({x.Pixel(n), std::clamp(y.Pixel(value), -1e6, 1e6)});
    }
    for (const std::vector<Pixel>& piece : ClipCurve(curve)) {
      const std::string path = DashedPath(piece, *d.dash);
      if (path.empty()) continue;
      add("<path class=\"fit\" data-figure=\"" + std::string(FigureName(d.fit->figure)) + "\" data-form=\"" +
          std::string(FormName(d.fit->form)) + "\" d=\"" + path + "\" fill=\"none\" stroke=\"" + d.series->colour +
          "\" stroke-width=\"2\"/>");
    }
  }

  // The measurements; those a log axis cannot show are counted.
  std::size_t left_out = 0;
  for (const Series& s : series) {
    for (const LabRow* row : plotted(*s.program)) {
      const double value = FigureValue(*row, s.style->figure);
      const double n = static_cast<double>(*row->n);
      if (!y.Shows(value) || !x.Shows(n)) {
        ++left_out;
        continue;
      }
      const std::string n_text = std::to_string(*row->n);
      const std::string v = TickLabel(value);
      const std::string program = s.program->name.empty() ? "" : " data-program=\"" + XmlEscaped(s.program->name) + "\"";
      // The tooltip is the group's: ImageMagick draws no shape that has a child.
      add("<g><title>" + XmlEscaped(row->data) + ": n = " + n_text + ", " + XmlEscaped(s.label) + " = " + v +
          "</title>" +
          MarkerShape(s.marker, {x.Pixel(n), y.Pixel(value)}, s.colour,
                      " class=\"point\" data-figure=\"" + std::string(FigureName(s.style->figure)) + "\"" + program +
                          " data-n=\"" + n_text + "\" data-value=\"" + v + "\"") +
          "</g>");
    }
  }
  if (left_out > 0) {
    const std::string what = log_y && log_x ? "0 or n below 1" : log_y ? "0" : "n below 1";
    add("<text class=\"note\" x=\"" + Number(kLeft) + "\" y=\"" + Number(kBottom + 42) + "\" font-size=\"11\">" +
        std::to_string(left_out) + (left_out == 1 ? " point" : " points") + " of " + what +
        " left out of the log scale</text>");
  }

  // The legend, right of the plot: each series and each fit once, as many
  // as the height holds.
  double ly = kTop + 10;
  const double last = kHeight - 20;
  const std::size_t entries = series.size() + drawn.size();
  std::size_t listed = 0;
  auto room = [&] { return ly <= last - (listed + 1 < entries ? 22 : 0); };
  add("<g class=\"legend\">");
  for (const Series& s : series) {
    if (!room()) break;
    add(MarkerShape(s.marker, {kRight + 24, ly}, s.colour, ""));
    add("<text x=\"" + Number(kRight + 36) + "\" y=\"" + Number(ly) + "\" dy=\"4\">" + Fitted(s.label, 34) + "</text>");
    ly += 22;
    ++listed;
  }
  for (const DrawnFit& d : drawn) {
    if (!room()) break;
    // Beside a program's name the coefficients take three digits, so that
    // the line fits the legend.
    const bool named = !d.series->program->name.empty();
    char formula[120];
    std::snprintf(formula, sizeof formula, named ? "%s = %.3g * %s %c %.3g" : "%s = %.3f * %s %c %.3f",
                  std::string(FigureName(d.fit->figure)).c_str(), d.fit->fit.a,
                  std::string(FormName(d.fit->form)).c_str(), d.fit->fit.b < 0 ? '-' : '+', std::fabs(d.fit->fit.b));
    const std::string text = named ? d.series->program->name + ": " + formula : formula;
    add("<path d=\"" + DashedPath({{kRight + 14, ly}, {kRight + 34, ly}}, *d.dash) + "\" fill=\"none\" stroke=\"" +
        d.series->colour + "\" stroke-width=\"2\"/>");
    add("<text x=\"" + Number(kRight + 40) + "\" y=\"" + Number(ly) + "\" dy=\"4\">" + Fitted(text, 33) + "</text>");
    ly += 22;
    ++listed;
  }
  if (listed < entries) {
    add("<text x=\"" + Number(kRight + 14) + "\" y=\"" + Number(ly) + "\" dy=\"4\">... and " +
        std::to_string(entries - listed) + " more</text>");
  }
  add("</g>");
  add("</svg>");
  return svg;
}

}  // namespace pram
