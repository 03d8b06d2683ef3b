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
/// `\`, an int in decimal, a double in its shortest round-trip form ("270", "-45.25", "1e+06").
std::string FormatValue(const Value& value);
std::string FormatDouble(double value);

/// A decimal int32 (optional `-`), the whole text or nothing.
std::optional<std::int32_t> ParseInt(std::string_view text);
/// A finite double in decimal or exponent form (optional `-`), the whole text or nothing.
std::optional<double> ParseDouble(std::string_view text);

/// Degrees to signed millionths of a degree, rounded half away from zero; nothing when the
/// result does not fit in 32 bits.
std::optional<std::int32_t> DegreesToMillionths(double degrees);

}  // namespace shell
