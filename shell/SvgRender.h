// SPDX-License-Identifier: Apache-2.0
// Drawing a document as SVG: ellipses, arcs and pies from their records' angles, rectangles, selection.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace shell {

/// One node as the picture needs it. Coordinates are the document's, in points, y pointing up;
/// angles are the record's object angles in millionths of a degree, counter-clockwise from the
/// positive x axis.
struct RenderItem {
  int number = 0;
  bool ellipse = true;  // false: a rectangle
  double cx = 0;
  double cy = 0;
  double rx = 40;
  double ry = 25;
  std::int32_t start = 0;
  std::int32_t end = 0;
  bool pie = false;
  bool selected = false;
};

struct RenderScene {
  int documentNumber = 1;
  std::vector<RenderItem> items;
};

/// A point in SVG coordinates (y pointing down).
struct SvgPoint {
  double x = 0;
  double y = 0;
};

/// How an ellipse node is outlined, in SVG coordinates. A whole outline when the two angles give
/// the same direction; otherwise the arc runs counter-clockwise (as seen) from `from` to `to`,
/// `largeArc` when it spans more than half a turn, and a pie closes through `centre`.
struct EllipseOutline {
  enum class Shape { kWhole, kArc, kPie, kWholePie } shape = Shape::kWhole;
  SvgPoint centre;
  SvgPoint from;
  SvgPoint to;
  bool largeArc = false;
  /// The turn swept, in degrees, in (0, 360); 0 for a whole outline.
  double sweepDegrees = 0;
};

/// Maps document coordinates to the picture's: shifted into the canvas and flipped.
struct Viewport {
  double minX = 0;
  double maxY = 0;
  double offsetX = 0;
  double offsetY = 0;

  [[nodiscard]] SvgPoint Map(double x, double y) const { return {x - minX + offsetX, maxY - y + offsetY}; }
};

/// The point where the ray from the centre at `degrees` meets the ellipse, in document coordinates.
SvgPoint PointAtAngle(const RenderItem& item, double degrees);

/// The outline of an ellipse node through `view`.
EllipseOutline OutlineOf(const RenderItem& item, const Viewport& view);

/// The whole picture: a light canvas sized to the nodes, each node drawn as its kind, selected
/// nodes highlighted, node numbers beside them. Nothing when some coordinate of the picture is
/// not a finite number (nodes too far apart for a double to hold the canvas).
std::optional<std::string> RenderSvg(const RenderScene& scene);

}  // namespace shell
