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

#include "lab/plot_shapes.h"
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
// Dash patterns, on and off lengths in pixels: a series' second and third
// fits are told apart from its first. The dashes are drawn as pieces of
// the path, not by stroke-dasharray, which ImageMagick's own renderer
// leaves out.
const Dash kDashes[] = {{{6, 4}}, {{2, 3}}, {{10, 3, 2, 3}}};

constexpr const char* kProgramColours[] = {"#1f77b4", "#d62728", "#2ca02c", "#9467bd", "#ff7f0e",
                                           "#8c564b", "#e377c2", "#7f7f7f", "#bcbd22", "#17becf"};











// One program's figure on the plot.
struct Series {
  const PlotProgram* program;
  const FigureStyle* style;
  std::string colour;
  Marker marker;
  std::string label;  // "Par Time", or "sum.pal: Par Time"
};


// The characters of a fit's line that the legend's column holds, and the
// step down to a second line.
constexpr std::size_t kFitColumn = 33;
constexpr double kSecondLine = 15;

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
    for (const std::vector<Pixel>& piece : ClipCurve(curve, {kLeft, kRight, kTop, kBottom})) {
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
    // Under the n axis' label, which stands at kBottom + 42.
    add("<text class=\"note\" x=\"" + Number(kLeft) + "\" y=\"" + Number(kBottom + 62) + "\" font-size=\"11\">" +
        std::to_string(left_out) + (left_out == 1 ? " point" : " points") + " of " + what +
        " left out of the log scale</text>");
  }

  // The legend, right of the plot: each series and each fit once, as many
  // as the height holds.
  double ly = kTop + 10;
  const double last = kHeight - 20;
  const std::size_t entries = series.size() + drawn.size();
  std::size_t listed = 0;
  // Whether an entry whose last line is below ly by extra fits, with a line
  // left for "... and N more" when entries follow it.
  auto room = [&](double extra = 0) { return ly + extra <= last - (listed + 1 < entries ? 22 : 0); };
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
    // A line too long for the column goes on two: the program's name, then
    // the formula, which a slide must show whole.
    const bool two_lines = named && text.size() > kFitColumn;
    if (two_lines && !room(kSecondLine)) break;
    add("<path d=\"" + DashedPath({{kRight + 14, ly}, {kRight + 34, ly}}, *d.dash) + "\" fill=\"none\" stroke=\"" +
        d.series->colour + "\" stroke-width=\"2\"/>");
    if (two_lines) {
      add("<text x=\"" + Number(kRight + 40) + "\" y=\"" + Number(ly) + "\" dy=\"4\">" +
          Fitted(d.series->program->name + ":", kFitColumn) + "</text>");
      ly += kSecondLine;
      add("<text x=\"" + Number(kRight + 48) + "\" y=\"" + Number(ly) + "\" dy=\"4\">" +
          Fitted(formula, kFitColumn - 1) + "</text>");
    } else {
      add("<text x=\"" + Number(kRight + 40) + "\" y=\"" + Number(ly) + "\" dy=\"4\">" + Fitted(text, kFitColumn) +
          "</text>");
    }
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
