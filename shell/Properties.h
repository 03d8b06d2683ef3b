// SPDX-License-Identifier: Apache-2.0
// The names the shell's property bar binds, with the value type each property reads as.
#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace shell {

/// How a property's value is written and read on a command line.
enum class ValueType { kString, kInt, kDouble };

struct PropertySpec {
  std::string_view name;
  ValueType type;
  bool writable = false;  // has a "put_" delegate
};

/// The fourteen property names, each spelt here alone.
namespace prop {
inline constexpr std::string_view kActiveEllipseType = "ActiveEllipseType";
inline constexpr std::string_view kEllipseItemEnable = "EllipseItemEnable";
inline constexpr std::string_view kEllipseTypeBlank = "EllipseTypeBlank";
inline constexpr std::string_view kPieTypeBlank = "PieTypeBlank";
inline constexpr std::string_view kArcTypeBlank = "ArcTypeBlank";
inline constexpr std::string_view kClockwiseChecked = "ClockwiseChecked";
inline constexpr std::string_view kClockwiseEnable = "ClockwiseEnable";
inline constexpr std::string_view kStartingAngle = "StartingAngle";
inline constexpr std::string_view kStartingAngleBlank = "StartingAngleBlank";
inline constexpr std::string_view kEndingAngle = "EndingAngle";
inline constexpr std::string_view kEndingAngleBlank = "EndingAngleBlank";
inline constexpr std::string_view kMinStartingEndingAngle = "MinStartingEndingAngle";
inline constexpr std::string_view kMaxStartingEndingAngle = "MaxStartingEndingAngle";
inline constexpr std::string_view kAngleUnit = "AngleUnit";
}  // namespace prop

/// The data source's fourteen properties, in the order of its property map; `bar` prints them so.
inline constexpr std::array<PropertySpec, 14> kProperties{{
    {prop::kActiveEllipseType, ValueType::kString, true},
    {prop::kEllipseItemEnable, ValueType::kInt},
    {prop::kEllipseTypeBlank, ValueType::kInt},
    {prop::kPieTypeBlank, ValueType::kInt},
    {prop::kArcTypeBlank, ValueType::kInt},
    {prop::kClockwiseChecked, ValueType::kInt, true},
    {prop::kClockwiseEnable, ValueType::kInt},
    {prop::kStartingAngle, ValueType::kDouble, true},
    {prop::kStartingAngleBlank, ValueType::kInt},
    {prop::kEndingAngle, ValueType::kDouble, true},
    {prop::kEndingAngleBlank, ValueType::kInt},
    {prop::kMinStartingEndingAngle, ValueType::kDouble, true},
    {prop::kMaxStartingEndingAngle, ValueType::kDouble, true},
    {prop::kAngleUnit, ValueType::kInt},
}};

/// The data source's three commands, in map order.
inline constexpr std::array<std::string_view, 3> kCommands{
    "EllipseTypeApplyAsDefault",
    "StartingEndingAngleApplyAsDefault",
    "ClockwiseApplyAsDefault",
};

/// The application events a host raises to the module: the only ones it subscribes to.
inline constexpr std::array<std::string_view, 3> kKnownEvents{"SelectionChange", "NewDocument", "CloseDocument"};

/// The property named `name` (case-sensitive), if it is one of the fourteen.
constexpr std::optional<PropertySpec> FindProperty(std::string_view name) {
  for (const PropertySpec& spec : kProperties) {
    if (spec.name == name) {
      return spec;
    }
  }
  return std::nullopt;
}

constexpr bool IsBoundCommand(std::string_view name) {
  for (std::string_view command : kCommands) {
    if (command == name) {
      return true;
    }
  }
  return false;
}

}  // namespace shell
