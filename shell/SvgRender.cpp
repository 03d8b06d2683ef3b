// SPDX-License-Identifier: Apache-2.0
// The SVG picture of a document.
#include "SvgRender.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <numbers>
#include <sstream>

#include "Units.h"

namespace shell {
namespace {

constexpr std::int64_t kTurn = kFullTurn;
constexpr double kMargin = 56;
constexpr double kTitleBand = 36;
constexpr double kFootBand = 30;
// Wide enough for the legend on one line: 666 px in DejaVu Sans at 11 px, the widest of the fonts
// the picture names, with its 16 px margins and room to spare.
constexpr double kMinWidth = 720;

// Set when a number of the picture is not finite: the picture is then refused as a whole.
thread_local bool t_bNotFinite = false;

// Two decimals are finer than any screen shows; trailing zeros are dropped to keep files small.
// The buffer holds the largest double in fixed notation, so every finite value fits.
std::string Num(double value) {
  if (!std::isfinite(value)) {
    t_bNotFinite = true;
    return "0";
  }
  if (std::fabs(value) < 0.005) {
    value = 0;
  }
  char buffer[std::numeric_limits<double>::max_exponent10 + 8];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 2);
  if (result.ec != std::errc{}) {
    t_bNotFinite = true;
    return "0";
  }
  std::string text(buffer, result.ptr);
  while (!text.empty() && text.back() == '0') {
    text.pop_back();
  }
  if (!text.empty() && text.back() == '.') {
    text.pop_back();
  }
  return text;
}

std::string Pt(const SvgPoint& p) { return Num(p.x) + " " + Num(p.y); }

struct Style {
  const char* stroke;
  const char* fill;
};

constexpr Style kEllipseStyle{"#2f5d8a", "#d9e6f2"};
constexpr Style kArcStyle{"#7b3f98", "none"};
constexpr Style kPieStyle{"#2e7d4f", "#d5ebdc"};
constexpr Style kRectStyle{"#6d6d6d", "#ececec"};
constexpr const char* kHighlight = "#f39c12";

std::string PathOf(const EllipseOutline& o, double rx, double ry) {
  const std::string arc = "A " + Num(rx) + " " + Num(ry) + " 0 " + (o.largeArc ? "1" : "0") + " 0 " + Pt(o.to);
  if (o.shape == EllipseOutline::Shape::kPie) {
    return "M " + Pt(o.centre) + " L " + Pt(o.from) + " " + arc + " Z";
  }
  return "M " + Pt(o.from) + " " + arc;
}

}  // namespace

SvgPoint PointAtAngle(const RenderItem& item, double degrees) {
  const double theta = degrees * std::numbers::pi / 180.0;
  const double c = std::cos(theta);
  const double s = std::sin(theta);
  // The ray's distance to the ellipse x²/rx² + y²/ry² = 1 along (c, s), in a form that does not
  // overflow for radii near the largest double.
  const double r = 1 / std::hypot(c / item.rx, s / item.ry);
  return {item.cx + r * c, item.cy + r * s};
}

EllipseOutline OutlineOf(const RenderItem& item, const Viewport& view) {
  EllipseOutline outline;
  outline.centre = view.Map(item.cx, item.cy);
  const std::int64_t span = ((static_cast<std::int64_t>(item.end) - item.start) % kTurn + kTurn) % kTurn;
  const double startDegrees = DegreesOf(item.start);
  const SvgPoint from = PointAtAngle(item, startDegrees);
  outline.from = view.Map(from.x, from.y);
  if (span == 0) {
    outline.shape = item.pie ? EllipseOutline::Shape::kWholePie : EllipseOutline::Shape::kWhole;
    outline.to = outline.from;
    return outline;
  }
  const SvgPoint to = PointAtAngle(item, DegreesOf(item.end));
  outline.shape = item.pie ? EllipseOutline::Shape::kPie : EllipseOutline::Shape::kArc;
  outline.to = view.Map(to.x, to.y);
  outline.sweepDegrees = static_cast<double>(span) / kMillionthsPerDegree;
  outline.largeArc = span > kTurn / 2;
  return outline;
}

namespace {

// The picture's size and where the scene's points land in it.
struct Frame {
  Viewport view;
  double width = 0;
  double height = 0;
};

Frame FrameOf(const RenderScene& scene) {
  double minX = 0;
  double maxX = 0;
  double minY = 0;
  double maxY = 0;
  if (!scene.items.empty()) {
    minX = minY = INFINITY;
    maxX = maxY = -INFINITY;
    for (const RenderItem& item : scene.items) {
      minX = std::min(minX, item.cx - item.rx);
      maxX = std::max(maxX, item.cx + item.rx);
      minY = std::min(minY, item.cy - item.ry);
      maxY = std::max(maxY, item.cy + item.ry);
    }
  }
  const double contentWidth = maxX - minX;
  Frame frame;
  frame.width = std::max(kMinWidth, contentWidth + 2 * kMargin);
  frame.height = kTitleBand + (maxY - minY) + 2 * kMargin + kFootBand;
  frame.view.minX = minX;
  frame.view.maxY = maxY;
  frame.view.offsetX = (frame.width - contentWidth) / 2;
  frame.view.offsetY = kTitleBand + kMargin;
  return frame;
}

// The background, the title and the count of nodes.
void WriteHeading(std::ostringstream& svg, const RenderScene& scene, const Frame& frame) {
  std::size_t selected = 0;
  for (const RenderItem& item : scene.items) {
    selected += item.selected ? 1 : 0;
  }
  const double width = frame.width;
  const double height = frame.height;
  svg << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << Num(width) << "\" height=\"" << Num(height)
      << "\" viewBox=\"0 0 " << Num(width) << " " << Num(height) << "\" font-family=\"DejaVu Sans, Helvetica, Arial, "
      << "sans-serif\">\n"
      << "  <rect width=\"100%\" height=\"100%\" fill=\"#fbfaf6\"/>\n"
      << "  <rect x=\"0.5\" y=\"0.5\" width=\"" << Num(width - 1) << "\" height=\"" << Num(height - 1)
      << "\" fill=\"none\" stroke=\"#e2ded3\"/>\n"
      << "  <text x=\"16\" y=\"24\" font-size=\"15\" fill=\"#333\" font-weight=\"bold\">document "
      << scene.documentNumber << "</text>\n"
      << "  <text x=\"" << Num(width - 16) << "\" y=\"24\" font-size=\"12\" fill=\"#777\" text-anchor=\"end\">"
      << scene.items.size() << (scene.items.size() == 1 ? " node" : " nodes") << ", " << selected
      << " selected</text>\n";
  if (scene.items.empty()) {
    svg << "  <text x=\"" << Num(width / 2) << "\" y=\"" << Num(kTitleBand + kMargin) << "\" font-size=\"13\" "
        << "fill=\"#999\" text-anchor=\"middle\">no nodes</text>\n";
  }
}

// An ellipse, arc or pie with its guide and the dots of the bar's angles.
void WriteEllipse(std::ostringstream& svg, const RenderItem& item, const Viewport& view) {
  const SvgPoint c = view.Map(item.cx, item.cy);
  const EllipseOutline outline = OutlineOf(item, view);
  const bool open = outline.shape == EllipseOutline::Shape::kArc;
  const bool pieLike =
      outline.shape == EllipseOutline::Shape::kPie || outline.shape == EllipseOutline::Shape::kWholePie;
  const Style& style = open ? kArcStyle : pieLike ? kPieStyle : kEllipseStyle;
  const std::string ellipseAttrs =
      "cx=\"" + Num(c.x) + "\" cy=\"" + Num(c.y) + "\" rx=\"" + Num(item.rx) + "\" ry=\"" + Num(item.ry) + "\"";
  if (open || outline.shape == EllipseOutline::Shape::kPie) {
    // The ellipse the arc or pie belongs to, faint, so that its angles can be read against it.
    svg << "    <ellipse class=\"guide\" " << ellipseAttrs
        << " fill=\"none\" stroke=\"#cfcabd\" stroke-width=\"1\" stroke-dasharray=\"3 3\"/>\n";
  }
  const std::string stroke = item.selected ? kHighlight : style.stroke;
  const std::string paint = "fill=\"" + std::string(style.fill) + "\" stroke=\"" + stroke + "\" stroke-width=\"" +
                            (open ? "3" : "2") + "\" stroke-linejoin=\"round\"" +
                            (open ? " stroke-linecap=\"round\"" : "");
  if (outline.shape == EllipseOutline::Shape::kWhole || outline.shape == EllipseOutline::Shape::kWholePie) {
    svg << "    <ellipse class=\"shape\" " << ellipseAttrs << " " << paint << "/>\n";
    if (outline.shape == EllipseOutline::Shape::kWholePie) {
      svg << "    <path class=\"radius\" d=\"M " << Pt(outline.centre) << " L " << Pt(outline.from) << "\" stroke=\""
          << stroke << "\" stroke-width=\"2\"/>\n";
    }
    return;
  }
  svg << "    <path class=\"shape\" d=\"" << PathOf(outline, item.rx, item.ry) << "\" " << paint << "/>\n";
  // The bar measures the other way round: its starting angle is where the object's arc ends.
  svg << "    <circle class=\"bar-start\" cx=\"" << Num(outline.to.x) << "\" cy=\"" << Num(outline.to.y)
      << "\" r=\"3.5\" fill=\"" << stroke << "\"/>\n"
      << "    <circle class=\"bar-end\" cx=\"" << Num(outline.from.x) << "\" cy=\"" << Num(outline.from.y)
      << "\" r=\"3.5\" fill=\"#ffffff\" stroke=\"" << stroke << "\" stroke-width=\"1.5\"/>\n";
}

// One node in a group of its own: its selection frame, its shape and its numbered badge.
void WriteNode(std::ostringstream& svg, const RenderItem& item, const Viewport& view) {
  const SvgPoint topLeft = view.Map(item.cx - item.rx, item.cy + item.ry);
  svg << "  <g class=\"node" << (item.selected ? " selected" : "") << "\" id=\"node-" << item.number << "\">\n";
  if (item.selected) {
    svg << "    <rect class=\"selection\" x=\"" << Num(topLeft.x - 6) << "\" y=\"" << Num(topLeft.y - 6)
        << "\" width=\"" << Num(2 * item.rx + 12) << "\" height=\"" << Num(2 * item.ry + 12)
        << "\" rx=\"4\" fill=\"none\" stroke=\"" << kHighlight << "\" stroke-width=\"1.5\" "
        << "stroke-dasharray=\"6 4\"/>\n";
  }
  if (!item.ellipse) {
    svg << "    <rect class=\"shape\" x=\"" << Num(topLeft.x) << "\" y=\"" << Num(topLeft.y) << "\" width=\""
        << Num(2 * item.rx) << "\" height=\"" << Num(2 * item.ry) << "\" fill=\"" << kRectStyle.fill << "\" stroke=\""
        << (item.selected ? kHighlight : kRectStyle.stroke) << "\" stroke-width=\"2\"/>\n";
  } else {
    WriteEllipse(svg, item, view);
  }
  // The number sits in a badge just outside the node's top-left corner.
  const SvgPoint badge{topLeft.x - 4, topLeft.y - 4};
  svg << "    <circle class=\"badge\" cx=\"" << Num(badge.x) << "\" cy=\"" << Num(badge.y) << "\" r=\"10\" fill=\""
      << (item.selected ? kHighlight : "#ffffff") << "\" stroke=\"" << (item.selected ? kHighlight : "#8a8a8a")
      << "\" stroke-width=\"1.2\"/>\n"
      << "    <text class=\"number\" x=\"" << Num(badge.x) << "\" y=\"" << Num(badge.y + 4)
      << "\" font-size=\"11\" font-weight=\"bold\" text-anchor=\"middle\" fill=\""
      << (item.selected ? "#ffffff" : "#444444") << "\">" << item.number << "</text>\n"
      << "  </g>\n";
}

}  // namespace

std::optional<std::string> RenderSvg(const RenderScene& scene) {
  t_bNotFinite = false;
  const Frame frame = FrameOf(scene);
  std::ostringstream svg;
  WriteHeading(svg, scene, frame);
  for (const RenderItem& item : scene.items) {
    WriteNode(svg, item, frame.view);
  }
  svg << "  <text x=\"16\" y=\"" << Num(frame.height - 12) << "\" font-size=\"11\" fill=\"#8a8a8a\">the bar's "
      << "angles run clockwise from the positive x axis: a filled dot marks its starting angle, a hollow dot its "
      << "ending angle</text>\n"
      << "</svg>\n";
  if (t_bNotFinite) {
    return std::nullopt;
  }
  return svg.str();
}

}  // namespace shell
