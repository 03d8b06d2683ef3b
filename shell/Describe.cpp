// SPDX-License-Identifier: Apache-2.0
// The lines `get`, `bar`, `nodes`, `prefs` and `policy` print, for people and for programs.
#include "Describe.h"

namespace shell {
namespace {

using Json = nlohmann::ordered_json;

std::string GeometryText(const hostsim::Geometry& g) {
  return "centre " + FormatDouble(g.cx) + " " + FormatDouble(g.cy) + ", size " + FormatDouble(2 * g.rx) + " " +
         FormatDouble(2 * g.ry);
}

// The direction as the drawing shows it: the bar's angles grow clockwise, so an arc without the
// flag runs clockwise from its start to its end; with the flag it runs the other way and is added
// with its angles exchanged, as a shape keeps no direction. The page's defaults line says the same.
std::string DirectionText(const DefaultsRecord& defaults) {
  if (defaults.prefs.bClockwise == 0) {
    return ", clockwise";
  }
  std::string text = ", counter-clockwise";
  if (defaults.prefs.nStartingAngle != defaults.prefs.nEndingAngle) {
    text += " (added as " + FormatDouble(defaults.bar.end) + " to " + FormatDouble(defaults.bar.start) + ")";
  }
  return text;
}

}  // namespace

Described DescribeValue(std::string_view name, const Value& value) {
  return {std::string(name) + " = " + FormatValue(value),
          Json{{"property", std::string(name)}, {"value", JsonOf(value)}}};
}

Described DescribeNode(const NodeRecord& node) {
  const hostsim::Geometry& g = node.geometry;
  Json object{{"node", node.number}};
  std::string text = std::to_string(node.number) + " ";
  if (node.ellipse) {
    const AngleViews& angles = node.angles;
    text += std::string(node.kind) + " start=" + std::to_string(node.start) + " end=" + std::to_string(node.end) +
            " pie=" + std::to_string(node.pie) + ": object " + FormatDouble(angles.object.start) + " to " +
            FormatDouble(angles.object.end) + ", bar " + FormatDouble(angles.bar.start) + " to " +
            FormatDouble(angles.bar.end) + " degrees; " + GeometryText(g);
    object["kind"] = node.kind;
    object["start"] = node.start;
    object["end"] = node.end;
    object["pie"] = node.pie;
    object["object"] = Json{{"start", angles.object.start}, {"end", angles.object.end}};
    object["bar"] = Json{{"start", angles.bar.start}, {"end", angles.bar.end}};
  } else {
    text += "rect: " + GeometryText(g);
    object["kind"] = "rect";
  }
  object["centre"] = Json::array({g.cx, g.cy});
  object["size"] = Json::array({2 * g.rx, 2 * g.ry});
  return {std::move(text), std::move(object)};
}

Described DescribeDefaults(const DefaultsRecord& defaults) {
  const ELLIPSEPREFS& prefs = defaults.prefs;
  std::string text = "prefs arc=" + std::to_string(prefs.bArc) + " clockwise=" + std::to_string(prefs.bClockwise) +
                     " start=" + std::to_string(prefs.nStartingAngle) + " end=" + std::to_string(prefs.nEndingAngle) +
                     ": " + std::string(defaults.kind) + ", bar " + FormatDouble(defaults.bar.start) + " to " +
                     FormatDouble(defaults.bar.end) + " degrees" + DirectionText(defaults);
  Json object{{"prefs", Json{{"arc", prefs.bArc},
                             {"clockwise", prefs.bClockwise},
                             {"start", prefs.nStartingAngle},
                             {"end", prefs.nEndingAngle}}},
              {"kind", defaults.kind},
              {"bar", Json{{"start", defaults.bar.start}, {"end", defaults.bar.end}}}};
  return {std::move(text), std::move(object)};
}

Described DescribePolicy(const PolicyRecord& policy) {
  if (policy.name == "unknown") {
    return {"policy unknown (" + std::to_string(policy.type) + ")", Json{{"policy", "unknown"}, {"type", policy.type}}};
  }
  return {"policy " + std::string(policy.name), Json{{"policy", policy.name}}};
}

}  // namespace shell
