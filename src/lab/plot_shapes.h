// The shapes the sweep's plot is drawn with: numbers as SVG writes them,
// axes with their ticks, curves cut to the plot's frame, dashes drawn as
// pieces of a path, and the markers of the series.
#pragma once

#include <cmath>
#include <string>
#include <vector>

namespace pram {

// "12.50": a coordinate.
std::string Number(double value);
// A tick label: integers plainly, others with up to three significant digits.
std::string TickLabel(double value);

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

  // Powers of 2 on a log axis when they are few enough, else 1, 2, 5 times
  // powers of 10; 1, 2 or 5 times a power of 10 apart on a linear one.
  std::vector<double> Ticks() const;
};

// An axis over low..high from pixel from to pixel to, with room around the
// values (a log axis a factor, a linear one 6%, from 0 when from_zero).
Axis MakeAxis(bool log, double low, double high, double from, double to, bool from_zero);

struct Pixel {
  double x;
  double y;
};

struct PlotBox {
  double left, right, top, bottom;
};
// A curve through the pixels cut to the box: the runs of it inside.
std::vector<std::vector<Pixel>> ClipCurve(const std::vector<Pixel>& curve, const PlotBox& box);

// A dash pattern: on and off lengths in pixels, in turn.
struct Dash {
  std::vector<double> lengths;
};
// The dashes of a line through the pixels as path data: "M x y L x y" per
// dash, the pattern carried on from one segment to the next.
std::string DashedPath(const std::vector<Pixel>& line, const Dash& dash);

// Markers, one per series, so that series differ in grey print too.
enum class Marker { Circle, Square, Triangle, Diamond, Down, Plus };
constexpr int kMarkers = 6;
// The marker's shape at a pixel, radius about 4, filled with colour; a
// circle, or a path with its centre as data-cx and data-cy. attributes go
// into the element as they are.
std::string MarkerShape(Marker marker, Pixel at, const std::string& colour, const std::string& attributes);

}  // namespace pram
