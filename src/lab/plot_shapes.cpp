// Coordinates, ticks, clipping (Liang and Barsky), dashes and markers.
#include "lab/plot_shapes.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace pram {

namespace {

// The part of the segment a-b inside the box [left, right] x [top, bottom]
// (Liang and Barsky); false when none is.
bool ClipSegment(Pixel& a, Pixel& b, double left, double right, double top, double bottom) {
  const double dx = b.x - a.x, dy = b.y - a.y;
  double t0 = 0, t1 = 1;
  // A point of the segment is a + t * (b - a), t from 0 to 1. For left, right, top and bottom in
  // turn, it lies on the inner side where p * t <= q.
  const double p[] = {-dx, dx, -dy, dy};
  const double q[] = {a.x - left, right - a.x, a.y - top, bottom - a.y};
  for (int i = 0; i < 4; ++i) {
    // Parallel to this edge: no t changes the side, so a negative q rules out the whole segment.
    if (p[i] == 0) {
      if (q[i] < 0) return false;
      continue;
    }
    const double t = q[i] / p[i];
    // A negative p enters through this edge and raises t0, a positive one leaves and lowers t1.
    // From (-5, 5) to (5, 5) in a box from 0 to 10, the left edge gives t0 = 0.5, so the part
    // starts at (0, 5).
    if (p[i] < 0) t0 = std::max(t0, t);
    else t1 = std::min(t1, t);
  }
  if (t0 > t1) return false;
  // Both ends are worked out before a is overwritten, as both start from the old a.
  const Pixel from{a.x + t0 * dx, a.y + t0 * dy};
  const Pixel to{a.x + t1 * dx, a.y + t1 * dy};
  a = from;
  b = to;
  return true;
}

}  // namespace

std::string Number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", value);
  return text;
}

// A tick label: integers plainly, others with up to three decimals.
std::string TickLabel(double value) {
  char text[32];
  // Ticks come from repeated adding, so a whole number may be off by a rounding error.
  if (std::fabs(value - std::round(value)) < 1e-9) {
    std::snprintf(text, sizeof text, "%.0f", value);
  } else {
    std::snprintf(text, sizeof text, "%.3g", value);
  }
  return text;
}

std::vector<std::vector<Pixel>> ClipCurve(const std::vector<Pixel>& curve, const PlotBox& box) {
  std::vector<std::vector<Pixel>> pieces;
  bool open = false;
  for (std::size_t i = 1; i < curve.size(); ++i) {
    Pixel a = curve[i - 1], b = curve[i];
    // Tested before ClipSegment moves b to the edge, where it would count as inside.
    const bool b_inside = b.x >= box.left && b.x <= box.right && b.y >= box.top && b.y <= box.bottom;
    if (!ClipSegment(a, b, box.left, box.right, box.top, box.bottom)) {
      open = false;
      continue;
    }
    // While a piece is open, its last point is already this segment's start.
    if (!open) pieces.push_back({a});
    pieces.back().push_back(b);
    // Once the curve has left the box, its return must begin a new piece, or a line would join the
    // two places.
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
      // A twentieth of the span in logarithms at each end: 1 to 1024 gives a factor of about 1.41,
      // so 0.71 to 1448.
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
    // With from_zero and no negative value, zero stays the exact end: 0 to 100 becomes 0 to 106,
    // not -6 to 106.
    axis.low = from_zero && low == 0 ? 0 : low - pad;
    axis.high = high + pad;
  }
  return axis;
}

// Walks the line in steps that end at a pixel of the line or at the end of a pattern part,
// whichever is nearer. Lengths 4, 2 on a line from (0, 0) to (10, 0) give dashes from 0 to 4 and 6
// to 10. The pattern needs at least one positive length.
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
        // Kept across a corner, so that a dash bending there goes on with L and stays one piece.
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

// Attributes follow the element's name directly, so any text there must begin with a space.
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

std::vector<double> Axis::Ticks() const {
  std::vector<double> ticks;
  if (log) {
    // Powers of 2 when they are few enough, else 1, 2, 5 times powers of 10.
    const double span = std::log2(high / low);
    if (span <= 12) {
      // The 1e-9 here keeps a power of 2 that lies on an end of the axis despite rounding.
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
  // The smallest round step that is at least a sixth of the span: 0 to 106 gives raw 17.7, power
  // 10 and step 20, so ticks from 0 to 100.
  for (double m : {1.0, 2.0, 5.0, 10.0}) {
    if (m * power >= raw) {
      step = m * power;
      break;
    }
  }
  // A tick next to zero is set to 0, so that its label is not a rounding remainder or "-0".
  for (double v = std::ceil(low / step - 1e-9) * step; v <= high + step * 1e-9; v += step)
    ticks.push_back(std::fabs(v) < step * 1e-9 ? 0 : v);
  return ticks;
}

}  // namespace pram
