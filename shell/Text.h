// SPDX-License-Identifier: Apache-2.0
// How the shell writes and reads values: UTF-8 on the terminal, wide strings at the host.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace shell {

/// A property value; the same alternatives, in the same order, as the property bar's.
using Value = std::variant<int, double, std::wstring>;

/// UTF-8 to wide characters; a malformed byte becomes U+FFFD.
std::wstring Widen(std::string_view utf8);
/// Wide characters to UTF-8; a value that is no Unicode scalar becomes U+FFFD.
std::string Narrow(std::wstring_view wide);

/// A value as the property's type reads: a string in double quotes with `"` and `\` escaped by
/// `\`, an int in decimal, a double as `FormatDouble` writes it.
std::string FormatValue(const Value& value);
/// The shortest text that reads back as the same double: without an exponent from a billionth up
/// to a million billion ("270", "-45.25", "0.000001", "1000000"), with one beyond ("1e+300").
std::string FormatDouble(double value);

/// `text` with control characters and bytes that are not UTF-8 written as \xNN (a tab as \t),
/// so that what a user typed cannot steer the terminal it is shown on.
std::string EscapeControls(std::string_view text);

/// An angle's other convention: (360000000 - a) % 360000000, object to tool and back.
std::int32_t MirrorAngle(std::int32_t a);

/// A decimal int32 (optional `-`), the whole text or nothing.
std::optional<std::int32_t> ParseInt(std::string_view text);
/// A finite double in decimal or exponent form (optional `-`), the whole text or nothing.
std::optional<double> ParseDouble(std::string_view text);

/// Degrees to signed millionths of a degree, rounded half away from zero; nothing when the
/// result does not fit in 32 bits.
std::optional<std::int32_t> DegreesToMillionths(double degrees);

}  // namespace shell
