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

// The points of the plot, from the circles' attributes.
std::vector<Point> PointsOf(const std::string& svg) {
  std::vector<Point> points;
  const std::regex circle(R"re(<circle class="point" data-figure="(\w+)"[^>]* cx="([0-9.]+)" cy="([0-9.]+)")re");
  for (std::sregex_iterator it(svg.begin(), svg.end(), circle), end; it != end; ++it) {
    points.push_back({(*it)[1], std::stod((*it)[2]), std::stod((*it)[3])});
  }
  return points;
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
  }
  fs::remove_all(folder);
}

}  // namespace
}  // namespace pram::testing
