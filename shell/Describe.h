// SPDX-License-Identifier: Apache-2.0
// The text and JSON forms of the view's records, as the text commands print them.
#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "Text.h"
#include "session/DocumentView.h"

namespace shell {

/// One result line in both of the shell's forms.
struct Described {
  std::string text;
  nlohmann::ordered_json object;
};

/// A property value as JSON: a number, or the string in UTF-8.
template <class Json = nlohmann::ordered_json>
Json JsonOf(const Value& value) {
  if (const int* i = std::get_if<int>(&value)) {
    return *i;
  }
  if (const double* d = std::get_if<double>(&value)) {
    return *d;
  }
  return Narrow(std::get<std::wstring>(value));
}

/// "NAME = VALUE".
Described DescribeValue(std::string_view name, const Value& value);
/// A node's line of `nodes`: kind, raw angles, the object's and the bar's angles, centre and size.
Described DescribeNode(const NodeRecord& node);
/// The line of `prefs`.
Described DescribeDefaults(const DefaultsRecord& defaults);
/// The line of `policy`.
Described DescribePolicy(const PolicyRecord& policy);

}  // namespace shell
