// The plot drawn by two SVG renderers that lack much of what browsers
// have, rsvg-convert (librsvg) and ImageMagick's convert, and pram-lab's
// own --png when it has librsvg: the points of both series and the fitted
// curve must show as pixels in the plot area.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "lab/lab.h"
#include "support/run_binary.h"

namespace pram::testing {
namespace {

namespace fs = std::filesystem;

struct Picture {
  int width = 0;
  int height = 0;
  std::string rgb;  // width * height * 3 bytes

  bool Near(int x, int y, int r, int g, int b) const {
    if (x < 0 || y < 0 || x >= width || y >= height) return false;
    const std::size_t at = (static_cast<std::size_t>(y) * width + x) * 3;
    auto close = [](unsigned char have, int want) { return std::abs(int{have} - want) <= 48; };
    return close(rgb[at], r) && close(rgb[at + 1], g) && close(rgb[at + 2], b);
  }
};

// A binary PPM (P6, maxval 255), as convert writes it.
Picture ReadPpm(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  int maxval = 0;
  Picture picture;
  in >> magic >> picture.width >> picture.height >> maxval;
  in.get();
  EXPECT_EQ(magic, "P6");
  EXPECT_EQ(maxval, 255);
  picture.rgb.resize(static_cast<std::size_t>(picture.width) * picture.height * 3);
  in.read(picture.rgb.data(), static_cast<std::streamsize>(picture.rgb.size()));
  EXPECT_TRUE(in.good()) << path;
  return picture;
}

struct Point {
  std::string figure;
  double x;
  double y;
};

// The points of the plot, from the markers' attributes: a circle's centre,
// or a path's centre as data.
std::vector<Point> PointsOf(const std::string& svg) {
  std::vector<Point> points;
  const std::regex marker(R"re(class="point" data-figure="(\w+)"[^>]*? (?:data-)?cx="([0-9.]+)" (?:data-)?cy="([0-9.]+)")re");
  for (std::sregex_iterator it(svg.begin(), svg.end(), marker), end; it != end; ++it) {
    points.push_back({(*it)[1], std::stod((*it)[2]), std::stod((*it)[3])});
  }
  return points;
}

// The dashes of the fitted curves: each subpath's first and last point.
struct Dash {
  double x0, y0, x1, y1;
};
std::vector<Dash> DashesOf(const std::string& svg) {
  std::vector<Dash> dashes;
  const std::regex fit(R"re(<path class="fit"[^>]* d="([^"]*)")re");
  const std::regex move(R"re(M ([0-9.-]+) ([0-9.-]+)((?: L [0-9.-]+ [0-9.-]+)*))re");
  for (std::sregex_iterator it(svg.begin(), svg.end(), fit), end; it != end; ++it) {
    const std::string d = (*it)[1];
    for (std::sregex_iterator m(d.begin(), d.end(), move); m != end; ++m) {
      const std::string rest = (*m)[3];
      const std::size_t last = rest.rfind(" L ");
      if (last == std::string::npos) continue;
      std::istringstream tail(rest.substr(last + 3));
      Dash dash{std::stod((*m)[1]), std::stod((*m)[2]), 0, 0};
      tail >> dash.x1 >> dash.y1;
      dashes.push_back(dash);
    }
  }
  return dashes;
}

TEST(PlotRender, SeriesAndFitShowInRsvgAndImageMagick) {
  if (std::string(PRAM_RSVG_CONVERT).empty() || std::string(PRAM_IMAGEMAGICK_CONVERT).empty()) {
    GTEST_SKIP() << "rsvg-convert or convert not found (Debian: librsvg2-bin, imagemagick)";
  }
  const std::string folder = MakeTemporaryFolder();
  // The prefix sums over every n from 2 to 32, Par Time fitted to clogn.
  std::vector<std::string> arguments = {"--svg", folder + "/plot.svg", "--fit", "par:clogn",
#ifdef PRAM_HAVE_RSVG
                                        "--png", folder + "/plot.png",
#endif
                                        PRAM_SOURCE_DIR "/examples/prefix.pal"};
  for (int n = 2; n <= 32; ++n) {
    std::string data = std::to_string(n) + "\n";
    for (int k = 1; k <= n; ++k) data += std::to_string(k) + " ";
    WriteFileBytes(folder + "/n" + std::to_string(n) + ".txt", data + "\n");
    arguments.push_back(folder + "/n" + std::to_string(n) + ".txt");
  }
  std::ostringstream out, err;
  ASSERT_EQ(RunLab(arguments, out, err), 0) << err.str();
  const std::string svg = ReadFileBytes(folder + "/plot.svg");
  const std::vector<Point> points = PointsOf(svg);
  ASSERT_EQ(points.size(), 62u);

  const std::string rsvg = PRAM_RSVG_CONVERT;
  const std::string magick = PRAM_IMAGEMAGICK_CONVERT;
  const std::string plot = folder + "/plot.svg";
  std::vector<std::string> pictures = {folder + "/rsvg.ppm", folder + "/magick.ppm"};
  // rsvg-convert writes PNG only: convert reads it back as pixels.
  std::vector<std::pair<std::string, std::string>> commands = {
      {"rsvg-convert", rsvg + " -b white -o " + folder + "/rsvg.png " + plot + " && " + magick + " " +
                           folder + "/rsvg.png -depth 8 " + pictures[0]},
      {"ImageMagick", magick + " " + plot + " -depth 8 " + pictures[1]},
  };
#ifdef PRAM_HAVE_RSVG
  // pram-lab's own PNG.
  pictures.push_back(folder + "/png.ppm");
  commands.push_back({"--png", magick + " " + folder + "/plot.png -depth 8 " + pictures[2]});
#endif
  for (std::size_t r = 0; r < commands.size(); ++r) {
    SCOPED_TRACE(commands[r].first);
    ASSERT_EQ(std::system(commands[r].second.c_str()), 0) << commands[r].second;
    const Picture picture = ReadPpm(pictures[r]);
    ASSERT_EQ(picture.width, 800);
    ASSERT_EQ(picture.height, 500);
    // Every point's centre in its series' colour (where no Seq Time point,
    // drawn later, covers a Par Time one).
    for (const Point& point : points) {
      const bool par = point.figure == "par";
      const bool covered = par && std::any_of(points.begin(), points.end(), [&](const Point& other) {
                             return other.figure != "par" && std::hypot(other.x - point.x, other.y - point.y) < 8;
                           });
      if (covered) continue;
      EXPECT_TRUE(picture.Near(static_cast<int>(std::lround(point.x)), static_cast<int>(std::lround(point.y)),
                               par ? 0x1f : 0xd6, par ? 0x77 : 0x27, par ? 0xb4 : 0x28))
          << point.figure << " at " << point.x << ", " << point.y;
    }
    // The fit: Par Time's colour in the plot area away from every point.
    int curve = 0;
    for (int y = 60; y <= 430; ++y) {
      for (int x = 80; x <= 560; ++x) {
        if (!picture.Near(x, y, 0x1f, 0x77, 0xb4)) continue;
        bool by_a_point = false;
        for (const Point& point : points) by_a_point = by_a_point || std::hypot(x - point.x, y - point.y) < 5.5;
        curve += !by_a_point;
      }
    }
    EXPECT_GT(curve, 40);
    // Drawn as dashes, and open: midway between one dash and the next, and
    // midway between the curve's two ends, no Par Time colour (away from
    // the points).
    const std::vector<Dash> dashes = DashesOf(svg);
    ASSERT_GT(dashes.size(), 20u);
    auto away = [&](double x, double y) {
      for (const Point& point : points) {
        if (std::hypot(x - point.x, y - point.y) < 5.5) return false;
      }
      return true;
    };
    int gaps = 0, coloured = 0;
    for (std::size_t i = 1; i < dashes.size(); ++i) {
      const double x = (dashes[i - 1].x1 + dashes[i].x0) / 2, y = (dashes[i - 1].y1 + dashes[i].y0) / 2;
      if (std::hypot(dashes[i].x0 - dashes[i - 1].x1, dashes[i].y0 - dashes[i - 1].y1) < 3.5 || !away(x, y)) continue;
      ++gaps;
      coloured += picture.Near(static_cast<int>(std::lround(x)), static_cast<int>(std::lround(y)), 0x1f, 0x77, 0xb4);
    }
    EXPECT_GT(gaps, 5);
    EXPECT_LT(coloured, gaps / 4 + 1) << "the dashes are drawn solid";
    const double mid_x = (dashes.front().x0 + dashes.back().x1) / 2, mid_y = (dashes.front().y0 + dashes.back().y1) / 2;
    int closing = 0;
    for (int dx = -3; dx <= 3; ++dx) {
      closing += picture.Near(static_cast<int>(std::lround(mid_x)) + dx, static_cast<int>(std::lround(mid_y)), 0x1f, 0x77, 0xb4);
    }
    EXPECT_EQ(closing, 0) << "a segment closes the curve";
  }
  fs::remove_all(folder);
}

}  // namespace
}  // namespace pram::testing
