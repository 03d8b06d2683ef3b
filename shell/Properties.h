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

/// The data source's fourteen properties, in the order of its property map; `bar` prints them so.
inline constexpr std::array<PropertySpec, 14> kProperties{{
    {"ActiveEllipseType", ValueType::kString, true},
    {"EllipseItemEnable", ValueType::kInt},
    {"EllipseTypeBlank", ValueType::kInt},
    {"PieTypeBlank", ValueType::kInt},
    {"ArcTypeBlank", ValueType::kInt},
    {"ClockwiseChecked", ValueType::kInt, true},
    {"ClockwiseEnable", ValueType::kInt},
    {"StartingAngle", ValueType::kDouble, true},
    {"StartingAngleBlank", ValueType::kInt},
    {"EndingAngle", ValueType::kDouble, true},
    {"EndingAngleBlank", ValueType::kInt},
    {"MinStartingEndingAngle", ValueType::kDouble, true},
    {"MaxStartingEndingAngle", ValueType::kDouble, true},
    {"AngleUnit", ValueType::kInt},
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
