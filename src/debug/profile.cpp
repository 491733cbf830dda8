// The activity profile's chart, table and files, from the assignment log.
#include "debug/profile.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "tools/xml_text.h"

namespace pram {

namespace {

// The values of p for which the table gets a row.
constexpr int kProcessorCounts[] = {1, 2, 4, 8, 16, 32};

// Console chart: a label of 4 characters and the axis, then the bars.
constexpr std::size_t kLabelWidth = 4;
constexpr std::size_t kPlotColumns = 66;  // 4, the axis, a blank and 66: 72 columns at most
constexpr int kChartRows = 8;             // each row holds two half blocks

// Code page 437.
constexpr char kFullBlock = '\xDB';
constexpr char kLowerHalf = '\xDC';
constexpr char kLightShade = '\xB0';
constexpr char kVertical = '\xB3';
constexpr char kTick = '\xB4';
constexpr char kCorner = '\xC0';
constexpr char kHorizontal = '\xC4';

// SVG chart: more columns fit in a picture.
constexpr std::size_t kSvgColumns = 240;

// Right-aligns the text. Text that is already as wide or wider is returned whole, so it pushes the
// rest of its line to the right instead of losing digits.
std::string Padded(const std::string& text, std::size_t width) {
  return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

std::string Number(uint64_t value) { return std::to_string(value); }

// The top of the value axis: the peak rounded up to a multiple of 8, so
// that a row is a whole number of processors or a half.
int AxisTop(const std::vector<ProfileColumn>& columns) {
  // Starting at 1 makes the top at least 8 even without columns, so the charts never divide by
  // zero. A peak of 8 gives 8 and a peak of 9 gives 16.
  int peak = 1;
  for (const ProfileColumn& c : columns) peak = std::max(peak, c.max);
  return (peak + 7) / 8 * 8;
}

// A zero divisor gives NAN, which passes through later arithmetic and comes out of Fixed as "n/a".
double Ratio(double a, double b) { return b == 0 ? NAN : a / b; }

// 0.875 becomes "87.5 %"; a fraction that is not finite stays "n/a" without the sign.
std::string Percent(double fraction) {
  const std::string text = Fixed(100 * fraction, 1);
  return std::isfinite(fraction) ? text + " %" : text;
}

std::string TitleLine(const AssignmentLog& log, const std::vector<ProfileColumn>& columns) {
  std::string title = "Active processors in each counted step: " + Number(log.Steps()) + " step";
  if (log.Steps() != 1) title += "s";
  // Read from the first column because the last one may be made of fewer entries. The test for no
  // columns guards front().
  const uint64_t per = columns.empty() ? 1 : columns.front().steps;
  if (per > 1) title += ", " + Number(per) + " to a column";
  return title + ".";
}

// Both the console and the picture take their lines from here, so they show the same text. The
// times are held as doubles so that the ratios keep their fractions.
std::vector<std::string> FigureLines(const ComplexFigures& f) {
  const double seq = f.seq_time;
  const double par = f.par_time;
  return {
      "MaxProcessor : " + Number(f.max_processor) + " Seq Time : " + Number(f.seq_time) +
          " Par Time : " + Number(f.par_time),
      "Average parallelism Seq/Par : " + Fixed(Ratio(seq, par), 2),
      "Utilisation Seq/(Par x MaxProcessor) : " + Percent(Ratio(seq, par * f.max_processor)),
  };
}

const char* const kTableHeader[] = {"p", "Time", "Seq/p+Par", "Speedup", "Efficiency"};
// One width for each heading of kTableHeader, in the order of TableCells. TableLine indexes this
// array by cell, so a new column needs an entry in all three, and in cell_x of ProfileSvg.
constexpr std::size_t kTableWidths[] = {4, 10, 12, 10, 12};

std::vector<std::string> TableCells(const BrentRow& row) {
  return {std::to_string(row.p), Number(row.time), Fixed(row.bound, 2), Fixed(row.speedup, 2),
          Percent(row.efficiency)};
}

std::string TableLine(const std::vector<std::string>& cells) {
  std::string line;
  for (std::size_t i = 0; i < cells.size(); ++i) line += Padded(cells[i], kTableWidths[i]);
  return line;
}

// Heights in half rows of a chart of kChartRows rows whose top is `top`.
int HalfRows(double value, int top) {
  // Nothing is drawn for zero, but a positive value gets at least one half row so that slight
  // activity stays visible. With a top of 32, a mean of 10 gives 5 half rows, while 0.2 would
  // round to 0 and is raised to 1.
  if (value <= 0) return 0;
  const int h = static_cast<int>(std::lround(value * 2 * kChartRows / top));
  return std::max(h, 1);
}
// Rounds up, so that a peak is not drawn lower than it was: 3 with a top of 32 is 1.5 half rows
// and gives 2. Zero stays 0.
int PeakHalfRows(int value, int top) { return (value * 2 * kChartRows + top - 1) / top; }

std::string Attr(double value) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.2f", value);
  return buffer;
}

}  // namespace

// Values that are not finite give "n/a". Others are written with the given decimals, cut to the 63
// characters the buffer can hold.
std::string Fixed(double value, int decimals) {
  if (!std::isfinite(value)) return "n/a";
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
  return buffer;
}

// Sets the time on p processors beside Brent's bound, Seq/p + Par. With 100 operations in 10 steps
// the bound for p = 4 is 25 + 10 = 35; if TimeOn(4) is 32, the speedup is 100 / 32 = 3.125 and the
// efficiency 3.125 / 4, about 0.78.
std::vector<BrentRow> BrentTable(const AssignmentLog& log) {
  const double seq = static_cast<double>(log.Work());
  const double par = static_cast<double>(log.Steps());
  std::vector<BrentRow> rows;
  for (int p : kProcessorCounts) {
    BrentRow row;
    row.p = p;
    row.time = log.TimeOn(p);
    row.bound = seq / p + par;
    row.speedup = Ratio(seq, static_cast<double>(row.time));
    row.efficiency = row.speedup / p;
    rows.push_back(row);
  }
  return rows;
}

// Joins runs of neighbouring log entries into at most max_columns columns. An entry can stand for
// several steps, so the grouping goes by entries while first_step and steps count steps. An empty
// log or a limit of 0 gives no columns, which also keeps the division below from meeting a zero.
std::vector<ProfileColumn> ProfileColumns(const AssignmentLog& log, std::size_t max_columns) {
  const std::vector<AssignmentLog::Entry> series = log.Series();
  std::vector<ProfileColumn> columns;
  if (series.empty() || max_columns == 0) return columns;
  // Rounded up so that the limit holds: 100 entries for 66 columns give 2 to a column and so 50
  // columns.
  const std::size_t per = (series.size() + max_columns - 1) / max_columns;
  uint64_t step = 1;
  for (std::size_t i = 0; i < series.size(); i += per) {
    ProfileColumn c;
    c.first_step = step;
    c.first_p = series[i].p;
    // The minimum starts from the group's first entry, since a start at zero would win every
    // comparison.
    c.min = series[i].active_min;
    uint64_t sum = 0;
    for (std::size_t j = i; j < std::min(series.size(), i + per); ++j) {
      c.steps += series[j].steps;
      sum += series[j].active_sum;
      c.min = std::min<int>(c.min, series[j].active_min);
      c.max = std::max<int>(c.max, series[j].active_max);
    }
    // Weighted by steps: an entry of 3 steps with sum 12 and one of 1 step with sum 8 give 20 / 4
    // = 5, not 6, the mean of their averages.
    c.mean = static_cast<double>(sum) / static_cast<double>(c.steps);
    step += c.steps;
    columns.push_back(c);
  }
  return columns;
}

// Builds the console text in order: title and chart, or one line saying there is nothing to draw,
// then the figures, then the table. The chart is built from the top row down because the lines are
// printed in that order.
std::vector<std::string> ConsoleProfile(const AssignmentLog& log, const ComplexFigures& figures) {
  std::vector<std::string> lines;
  const std::vector<ProfileColumn> columns = ProfileColumns(log, kPlotColumns);
  if (columns.empty()) {
    lines.push_back("No counted assignment step since PROGRAM.");
  } else {
    lines.push_back(TitleLine(log, columns));
    // Wide bars with gaps when few columns; one character each when many.
    const std::size_t width = columns.size() * 4 <= kPlotColumns   ? 4
                              : columns.size() * 2 <= kPlotColumns ? 2
                                                                   : 1;
    const std::size_t bar = width > 1 ? width - 1 : 1;
    const int top = AxisTop(columns);
    bool shaded = false;
    for (int row = kChartRows - 1; row >= 0; --row) {
      // Rows 7 and 3 carry labels, the top value and half of it: 16 and 8 when the top is 16.
      const bool labelled = row == kChartRows - 1 || row == kChartRows / 2 - 1;
      const int label_value = top * (row + 1) / kChartRows;
      std::string line = labelled ? Padded(std::to_string(label_value), kLabelWidth - 1) + " "
                                  : std::string(kLabelWidth, ' ');
      line += labelled ? kTick : kVertical;
      line += ' ';
      for (const ProfileColumn& c : columns) {
        const int h = HalfRows(c.mean, top);
        const int peak = PeakHalfRows(c.max, top);
        char cell = ' ';
        // Row r stands for half rows 2r + 1 and 2r + 2. A mean of 5 half rows fills rows 0 and 1
        // and puts a lower half in row 2. The shade is tried last, so it shows only in cells the
        // mean does not reach, and it fills a cell even when the peak ends halfway up it.
        if (h >= 2 * row + 2) {
          cell = kFullBlock;
        } else if (h == 2 * row + 1) {
          cell = kLowerHalf;
        } else if (peak >= 2 * row + 1) {
          cell = kLightShade;
          // Remembered so that the legend is printed only when the shade occurs.
          shaded = true;
        }
        line += std::string(bar, cell);
        if (width > 1) line += ' ';
      }
      while (!line.empty() && line.back() == ' ') line.pop_back();
      lines.push_back(line);
    }
    // The width of the bars without the gap after the last one: 16 columns of 4 use 63. The axis
    // line is one longer, for the blank between the axis and the first bar.
    const std::size_t used = columns.size() * width - (width > 1 ? 1 : 0);
    lines.push_back(Padded("0", kLabelWidth - 1) + " " + kCorner + std::string(used + 1, kHorizontal));
    const std::string first = Number(columns.front().first_step);
    const std::string last = Number(log.Steps());
    std::string labels = "step  " + first;
    if (columns.size() > 1) {
      const std::size_t end = kLabelWidth + 2 + used;
      // Makes the last step's number end under the last bar. With used = 63 the end is 69; "step
      // 1" takes 7 and "16" takes 2, which leaves 60 blanks. The sizes are unsigned, so they are
      // compared before subtracting, and when there is no room one blank still parts the numbers.
      const std::size_t gap = end > labels.size() + last.size() ? end - labels.size() - last.size() : 1;
      labels += std::string(std::max<std::size_t>(gap, 1), ' ') + last;
    }
    lines.push_back(labels);
    if (shaded) {
      lines.push_back(std::string("Each column: ") + kFullBlock + " the mean of its steps, " + kLightShade +
                      " up to their peak.");
    }
  }
  lines.push_back("");
  for (const std::string& line : FigureLines(figures)) lines.push_back(line);
  // Without steps there is nothing to tabulate, so the figures end the text.
  if (log.Steps() == 0) return lines;
  lines.push_back("");
  lines.push_back(TableLine({std::begin(kTableHeader), std::end(kTableHeader)}));
  for (const BrentRow& row : BrentTable(log)) lines.push_back(TableLine(TableCells(row)));
  return lines;
}

// Draws the same content as ConsoleProfile as a standalone picture, with up to kSvgColumns
// columns. In SVG y grows downwards, so heights are subtracted from y0, the chart's base line.
// Text from the shared helpers goes through XmlEscaped before it is added.
std::string ProfileSvg(const AssignmentLog& log, const ComplexFigures& figures) {
  const std::vector<ProfileColumn> columns = ProfileColumns(log, kSvgColumns);
  const std::vector<BrentRow> table = BrentTable(log);
  constexpr double kWidth = 760, kLeft = 70, kTop = 60, kPlotWidth = 640, kPlotHeight = 240;
  const double table_top = kTop + kPlotHeight + 150;
  // Leaves 20 for each table row and for the header, and a margin of 20: six rows from 450 on give
  // 450 + 140 + 20 = 610.
  const double height = table_top + 20.0 * static_cast<double>(table.size() + 1) + 20;
  const int top = AxisTop(columns);
  std::string svg;
  auto add = [&svg](const std::string& s) { svg += s + "\n"; };
  add("<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
  add("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + Attr(kWidth) + "\" height=\"" + Attr(height) +
      "\" viewBox=\"0 0 " + Attr(kWidth) + " " + Attr(height) + "\" font-family=\"monospace\" font-size=\"12\">");
  add("<title>Activity profile</title>");
  add("<rect width=\"100%\" height=\"100%\" fill=\"white\"/>");
  add("<text class=\"title\" x=\"" + Attr(kWidth / 2) + "\" y=\"28\" text-anchor=\"middle\" font-size=\"16\">" +
      XmlEscaped(columns.empty() ? "No counted assignment step since PROGRAM." : TitleLine(log, columns)) +
      "</text>");

  // Axes, ticks and their labels.
  const double x0 = kLeft, y0 = kTop + kPlotHeight;
  add("<g class=\"axes\" stroke=\"black\">");
  add("<line x1=\"" + Attr(x0) + "\" y1=\"" + Attr(kTop) + "\" x2=\"" + Attr(x0) + "\" y2=\"" + Attr(y0) + "\"/>");
  add("<line x1=\"" + Attr(x0) + "\" y1=\"" + Attr(y0) + "\" x2=\"" + Attr(x0 + kPlotWidth) + "\" y2=\"" +
      Attr(y0) + "\"/>");
  add("</g>");
  for (int i = 0; i <= 4; ++i) {
    // The middle tick, i = 2, lies at 300 - 120 = 180. The top is a multiple of 8, so its quarters
    // are whole numbers and the labels are exact.
    const double y = y0 - kPlotHeight * i / 4;
    add("<line x1=\"" + Attr(x0 - 5) + "\" y1=\"" + Attr(y) + "\" x2=\"" + Attr(x0) + "\" y2=\"" + Attr(y) +
        "\" stroke=\"black\"/>");
    add("<text class=\"y-label\" x=\"" + Attr(x0 - 8) + "\" y=\"" + Attr(y + 4) + "\" text-anchor=\"end\">" +
        std::to_string(top * i / 4) + "</text>");
  }
  add("<text class=\"axis-title\" x=\"" + Attr(x0 + kPlotWidth / 2) + "\" y=\"" + Attr(y0 + 40) +
      "\" text-anchor=\"middle\">counted assignment step</text>");
  add("<text class=\"axis-title\" x=\"20\" y=\"" + Attr(kTop + kPlotHeight / 2) +
      "\" text-anchor=\"middle\" transform=\"rotate(-90 20 " + Attr(kTop + kPlotHeight / 2) +
      ")\">active processors</text>");

  // The bars: the mean of each column's steps, and lighter up to their peak.
  if (!columns.empty()) {
    const double slot = kPlotWidth / static_cast<double>(columns.size());
    // Wide slots leave a fifth as a gap, split between both sides of the bar: 160 columns have
    // slots of 4 and bars of 3.2. With 240 columns a slot is about 2.67, and the bars touch.
    const double bar = slot > 3 ? slot * 0.8 : slot;
    add("<g class=\"bars\">");
    for (std::size_t i = 0; i < columns.size(); ++i) {
      const ProfileColumn& c = columns[i];
      const double x = x0 + slot * static_cast<double>(i) + (slot - bar) / 2;
      const double mean_h = kPlotHeight * c.mean / top;
      const double peak_h = kPlotHeight * c.max / top;
      // The lighter bar covers only the part above the mean. With a top of 16, a mean of 4 and a
      // peak of 12, the heights are 60 and 180, so it starts at y = 120 and is 120 high. Equal
      // heights need no such bar.
      if (peak_h > mean_h) {
        add("<rect class=\"peak\" x=\"" + Attr(x) + "\" y=\"" + Attr(y0 - peak_h) + "\" width=\"" + Attr(bar) +
            "\" height=\"" + Attr(peak_h - mean_h) + "\" fill=\"#b9d3ee\"/>");
      }
      // The data attributes carry the column's numbers unscaled, so a reader of the picture need
      // not work them out from the heights.
      add("<rect class=\"bar\" x=\"" + Attr(x) + "\" y=\"" + Attr(y0 - mean_h) + "\" width=\"" + Attr(bar) +
          "\" height=\"" + Attr(mean_h) + "\" fill=\"#2b5d8c\" data-step=\"" + Number(c.first_step) +
          "\" data-steps=\"" + Number(c.steps) + "\" data-mean=\"" + Fixed(c.mean, 3) + "\" data-max=\"" +
          std::to_string(c.max) + "\"/>");
    }
    add("</g>");
    // Ticks under up to five columns, evenly spread, with their first steps.
    std::size_t last_tick = columns.size();
    for (int k = 0; k <= 4; ++k) {
      // Nine columns get ticks at 0, 2, 4, 6 and 8. With two the index is 0 four times and then 1,
      // so repeats are skipped; last_tick starts at columns.size(), which no index equals.
      const std::size_t i = (columns.size() - 1) * static_cast<std::size_t>(k) / 4;
      if (i == last_tick) continue;
      last_tick = i;
      const double x = x0 + slot * (static_cast<double>(i) + 0.5);
      add("<line x1=\"" + Attr(x) + "\" y1=\"" + Attr(y0) + "\" x2=\"" + Attr(x) + "\" y2=\"" + Attr(y0 + 5) +
          "\" stroke=\"black\"/>");
      // The last column is labelled with the run's last step.
      const uint64_t step = i + 1 == columns.size() ? log.Steps() : columns[i].first_step;
      add("<text class=\"x-label\" x=\"" + Attr(x) + "\" y=\"" + Attr(y0 + 18) + "\" text-anchor=\"middle\">" +
          Number(step) + "</text>");
    }
  }

  // The figures and the table, as the console writes them.
  double y = y0 + 75;
  for (const std::string& line : FigureLines(figures)) {
    add("<text class=\"figures\" x=\"" + Attr(x0) + "\" y=\"" + Attr(y) + "\">" + XmlEscaped(line) + "</text>");
    y += 18;
  }
  if (log.Steps() > 0) {
    // With the anchor at the end, these positions plus 40 are the right edges of the cells,
    // measured from x0. The header and the rows both go through row_text and so line up.
    const double cell_x[] = {0, 100, 210, 310, 420};
    auto row_text = [&](const std::string& cls, const std::vector<std::string>& cells, double row_y) {
      std::string text = "<text class=\"" + cls + "\" y=\"" + Attr(row_y) + "\" text-anchor=\"end\">";
      for (std::size_t i = 0; i < cells.size(); ++i) {
        text += "<tspan x=\"" + Attr(x0 + cell_x[i] + 40) + "\">" + XmlEscaped(cells[i]) + "</tspan>";
      }
      add(text + "</text>");
    };
    row_text("table-header", {std::begin(kTableHeader), std::end(kTableHeader)}, table_top);
    for (std::size_t i = 0; i < table.size(); ++i) {
      row_text("table-row", TableCells(table[i]), table_top + 20.0 * static_cast<double>(i + 1));
    }
  }
  add("</svg>");
  return svg;
}

// Writes one line for each log entry, not for each step. The first field is the number of the
// entry's first step, so an entry of 3 steps at step 1 is followed by one at step 4.
std::string ProfileCsv(const AssignmentLog& log) {
  std::string csv = "step,P,active,steps,active_min,active_max\n";
  uint64_t step = 1;
  for (const AssignmentLog::Entry& e : log.Series()) {
    // A single step has a whole number of active processors and is written exactly; a longer entry
    // gets its mean, so a sum of 7 over 2 steps gives 3.500.
    const std::string active = e.steps == 1 ? Number(e.active_sum)
                                            : Fixed(static_cast<double>(e.active_sum) / e.steps, 3);
    csv += Number(step) + "," + Number(e.p) + "," + active + "," + Number(e.steps) + "," +
           std::to_string(e.active_min) + "," + std::to_string(e.active_max) + "\n";
    step += e.steps;
  }
  return csv;
}

}  // namespace pram
