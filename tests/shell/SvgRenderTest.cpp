// SPDX-License-Identifier: Apache-2.0
// The picture: where angles land, which way arcs run, and what the SVG holds for each node.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "SvgRender.h"

namespace shell {
namespace {

constexpr double kEps = 1e-9;

RenderItem Circle(std::int32_t start, std::int32_t end, bool pie = false) {
  RenderItem item;
  item.number = 1;
  item.rx = item.ry = 10;
  item.start = start;
  item.end = end;
  item.pie = pie;
  return item;
}

RenderItem Node(std::int32_t start, std::int32_t end, bool pie, double cx, double cy, double rx, double ry) {
  RenderItem item = Circle(start, end, pie);
  item.cx = cx;
  item.cy = cy;
  item.rx = rx;
  item.ry = ry;
  return item;
}

std::size_t Count(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
    ++n;
  }
  return n;
}

TEST(PointAtAngle, FollowsTheRayFromTheCentreCounterClockwiseWithYUp) {
  RenderItem item = Circle(0, 0);
  item.cx = 5;
  item.cy = -3;
  const struct {
    double degrees;
    double x;
    double y;
  } cases[] = {{0, 15, -3}, {90, 5, 7}, {180, -5, -3}, {270, 5, -13}, {-90, 5, -13}, {450, 5, 7}};
  for (const auto& c : cases) {
    const SvgPoint p = PointAtAngle(item, c.degrees);
    EXPECT_NEAR(p.x, c.x, kEps) << c.degrees;
    EXPECT_NEAR(p.y, c.y, kEps) << c.degrees;
  }
  // On a flat ellipse the point lies on the ray, not at the parametric angle.
  RenderItem flat = Circle(0, 0);
  flat.rx = 40;
  flat.ry = 20;
  const SvgPoint p = PointAtAngle(flat, 45);
  EXPECT_NEAR(p.x, p.y, kEps);
  EXPECT_NEAR(p.x * p.x / 1600 + p.y * p.y / 400, 1.0, kEps);
}

TEST(OutlineOf, TellsTheShapeAndTheTurnSwept) {
  using Shape = EllipseOutline::Shape;
  const struct {
    std::int32_t start;
    std::int32_t end;
    bool pie;
    Shape shape;
    double sweep;
    bool large;
  } cases[] = {
      {0, 0, false, Shape::kWhole, 0, false},
      {90000000, 90000000, true, Shape::kWholePie, 0, false},
      // The same direction a whole turn apart is a whole outline too.
      {0, 360000000, false, Shape::kWhole, 0, false},
      {0, 90000000, false, Shape::kArc, 90, false},
      {0, 270000000, false, Shape::kArc, 270, true},
      {90000000, 0, false, Shape::kArc, 270, true},
      {300000000, 60000000, true, Shape::kPie, 120, false},
      {-90000000, 90000000, false, Shape::kArc, 180, false},
      {-360000000, 1, false, Shape::kArc, 0.000001, false},
      // Far past a turn either way: taken modulo one turn.
      {2147483647, -2147483647 - 1, false, Shape::kArc, 25.032705, false},
  };
  for (const auto& c : cases) {
    const EllipseOutline o = OutlineOf(Circle(c.start, c.end, c.pie), Viewport{});
    EXPECT_EQ(o.shape, c.shape) << c.start << " " << c.end;
    EXPECT_NEAR(o.sweepDegrees, c.sweep, 1e-6) << c.start << " " << c.end;
    EXPECT_EQ(o.largeArc, c.large) << c.start << " " << c.end;
  }
}

TEST(OutlineOf, FlipsYSoThatUpInTheDocumentIsUpInThePicture) {
  Viewport view;
  view.minX = -10;
  view.maxY = 10;
  view.offsetX = 50;
  view.offsetY = 70;
  const EllipseOutline o = OutlineOf(Circle(0, 90000000), view);
  EXPECT_NEAR(o.centre.x, 60, kEps);
  EXPECT_NEAR(o.centre.y, 80, kEps);
  // 0 degrees: right of the centre; 90 degrees: above it, which in SVG is a smaller y.
  EXPECT_NEAR(o.from.x, 70, kEps);
  EXPECT_NEAR(o.from.y, 80, kEps);
  EXPECT_NEAR(o.to.x, 60, kEps);
  EXPECT_NEAR(o.to.y, 70, kEps);
}

TEST(RenderSvg, DrawsEachNodeAsItsKind) {
  RenderScene scene;
  scene.documentNumber = 3;
  RenderItem whole = Circle(0, 0);
  whole.number = 1;
  RenderItem arc = Circle(0, 270000000);
  arc.number = 2;
  arc.cx = 100;
  arc.selected = true;
  RenderItem pie = Circle(45000000, 90000000, true);
  pie.number = 3;
  pie.cx = 200;
  RenderItem rect = Circle(0, 0);
  rect.number = 4;
  rect.ellipse = false;
  rect.cx = 300;
  scene.items = {whole, arc, pie, rect};

  const std::optional<std::string> picture = RenderSvg(scene);
  ASSERT_TRUE(picture.has_value());
  const std::string& svg = *picture;
  EXPECT_EQ(svg.rfind("<?xml", 0), 0U);
  EXPECT_TRUE(svg.ends_with("</svg>\n"));
  EXPECT_NE(svg.find(">document 3<"), std::string::npos);
  EXPECT_EQ(Count(svg, "<g class=\"node"), 4U);
  EXPECT_EQ(Count(svg, "<g "), Count(svg, "</g>"));
  EXPECT_EQ(Count(svg, "class=\"node selected\""), 1U);
  EXPECT_NE(svg.find("class=\"node selected\" id=\"node-2\""), std::string::npos);
  EXPECT_EQ(Count(svg, "class=\"selection\""), 1U);
  for (const char* number : {">1</text>", ">2</text>", ">3</text>", ">4</text>"}) {
    EXPECT_EQ(Count(svg, number), 1U) << number;
  }

  const auto element = [&](const std::string& id) {
    const std::size_t from = svg.find("id=\"node-" + id + "\"");
    return svg.substr(from, svg.find("</g>", from) - from);
  };
  const std::string wholeSvg = element("1");
  EXPECT_NE(wholeSvg.find("<ellipse class=\"shape\""), std::string::npos);
  EXPECT_EQ(wholeSvg.find("<path"), std::string::npos);
  // A 270-degree arc: large-arc flag 1, sweep flag 0 (counter-clockwise as seen, y flipped), open.
  const std::string arcSvg = element("2");
  EXPECT_NE(arcSvg.find(" 0 1 0 "), std::string::npos) << arcSvg;
  EXPECT_EQ(arcSvg.find(" Z"), std::string::npos);
  EXPECT_NE(arcSvg.find("fill=\"none\""), std::string::npos);
  const std::string pieSvg = element("3");
  EXPECT_NE(pieSvg.find(" L "), std::string::npos);
  EXPECT_NE(pieSvg.find(" 0 0 0 "), std::string::npos) << pieSvg;
  EXPECT_NE(pieSvg.find(" Z\""), std::string::npos);
  const std::string rectSvg = element("4");
  EXPECT_NE(rectSvg.find("<rect class=\"shape\""), std::string::npos);
}

TEST(RenderSvg, MarksTheBarsStartingAndEndingAngles) {
  // The object's arc from 0 to 90 degrees is the bar's arc from 270 to 0: the bar's starting
  // angle sits where the object's arc ends (straight up), its ending angle where it starts.
  RenderScene scene;
  scene.items = {Circle(0, 90000000)};
  const std::optional<std::string> svg = RenderSvg(scene);
  ASSERT_TRUE(svg.has_value());
  const auto centreOf = [&](const std::string& cls) {
    const std::size_t at = svg->find("class=\"" + cls + "\"");
    EXPECT_NE(at, std::string::npos) << cls;
    const std::size_t cx = svg->find("cx=\"", at) + 4;
    const std::size_t cy = svg->find("cy=\"", at) + 4;
    return SvgPoint{std::stod(svg->substr(cx)), std::stod(svg->substr(cy))};
  };
  const SvgPoint start = centreOf("bar-start");
  const SvgPoint end = centreOf("bar-end");
  // In the picture y points down: straight up is a smaller y, and x stays at the centre's.
  EXPECT_LT(start.y, end.y);
  EXPECT_GT(end.x, start.x);
  EXPECT_NE(svg->find("filled dot marks its starting angle"), std::string::npos);
}

// Whatever the shell accepts as a place and a size draws as numbers a reader can parse, or is
// refused as a whole: never "inf", "nan" or bytes that are not part of a number.
TEST(RenderSvg, EveryNumberFitsOrThePictureIsRefused) {
  const struct {
    const char* name;
    std::vector<RenderItem> items;
    bool drawn;
  } cases[] = {
      {"far out", {Node(0, 90000000, false, 1e300, -1e300, 1e300, 1e300)}, true},
      {"near the largest double", {Node(0, 270000000, true, 1.7e308, 0, 40, 25)}, true},
      {"huge radii", {Node(45000000, 90000000, true, 0, 0, 8e307, 8e307)}, true},
      {"tiny radii", {Node(0, 90000000, false, 0, 0, 1e-300, 1e-300)}, true},
      {"too far apart", {Node(0, 0, false, -1.7e308, 0, 40, 25), Node(0, 0, false, 1.7e308, 0, 40, 25)}, false},
      {"too wide", {Node(0, 90000000, false, 0, 0, 1.7e308, 10)}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RenderScene scene;
    scene.items = c.items;
    const std::optional<std::string> svg = RenderSvg(scene);
    ASSERT_EQ(svg.has_value(), c.drawn);
    if (!svg) {
      continue;
    }
    EXPECT_EQ(svg->find("inf"), std::string::npos);
    EXPECT_EQ(svg->find("nan"), std::string::npos);
    for (const char byte : *svg) {
      ASSERT_TRUE(byte == '\n' || (byte >= ' ' && byte <= '~')) << static_cast<int>(static_cast<unsigned char>(byte));
    }
    EXPECT_TRUE(svg->ends_with("</svg>\n"));
  }
}

TEST(RenderSvg, EmptyDocumentStillMakesAPicture) {
  const std::optional<std::string> picture = RenderSvg(RenderScene{});
  ASSERT_TRUE(picture.has_value());
  const std::string& svg = *picture;
  EXPECT_NE(svg.find("no nodes"), std::string::npos);
  EXPECT_NE(svg.find("0 nodes, 0 selected"), std::string::npos);
  EXPECT_TRUE(svg.ends_with("</svg>\n"));
}

// The legend is the picture's last text and is never wrapped: a picture of one small arc must still
// hold it whole. 5.4 px a character is DejaVu Sans' mean advance at 11 px over the legend's words.
TEST(RenderSvg, TheSmallestPictureHoldsTheWholeLegend) {
  RenderScene scene;
  scene.items = {Circle(0, 90000000)};
  const std::optional<std::string> picture = RenderSvg(scene);
  ASSERT_TRUE(picture.has_value());
  const std::string& svg = *picture;
  const std::size_t close = svg.rfind("</text>");
  ASSERT_NE(close, std::string::npos);
  const std::size_t open = svg.rfind('>', close - 1);
  const std::string legend = svg.substr(open + 1, close - open - 1);
  ASSERT_NE(legend.find("clockwise"), std::string::npos) << legend;
  const std::size_t widthAt = svg.find("width=\"") + 7;
  const double width = std::stod(svg.substr(widthAt, svg.find('"', widthAt) - widthAt));
  EXPECT_GE(width, 16 + 5.4 * static_cast<double>(legend.size()) + 16) << legend;
}

}  // namespace
}  // namespace shell
