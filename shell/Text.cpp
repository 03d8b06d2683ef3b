// SPDX-License-Identifier: Apache-2.0
// Value formatting, number parsing and UTF-8 conversion for the shell.
#include "Text.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "Units.h"

namespace shell {
namespace {

// Converts between UTF-8 and wide strings, prints property values as text and reads numbers back
// from text. Narrow relies on AppendUtf8 to encode each character, FormatValue goes through Narrow
// and FormatDouble, and EscapeControls lets Widen judge whether a sequence is well formed.
// Malformed text is replaced or escaped and conversion goes on, whereas the number readers return
// nothing unless the whole text fits. The functions share no mutable state, so they can be called
// in any order.
constexpr char32_t kReplacement = 0xFFFD;

// Each branch puts the high bits in the lead byte and six bits in each byte after it: U+20AC gives
// E2 82 AC. Surrogates and values past U+10FFFF are swapped first, so the last branch never needs
// more than four bytes.
void AppendUtf8(std::string& out, char32_t c) {
  if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
    c = kReplacement;
  }
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace

std::wstring Widen(std::string_view utf8) {
  std::wstring out;
  out.reserve(utf8.size());
  std::size_t i = 0;
  while (i < utf8.size()) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    int extra = 0;
    char32_t c = 0;
    char32_t minimum = 0;
    if (lead < 0x80) {
      c = lead;
    } else if ((lead & 0xE0) == 0xC0) {
      extra = 1;
      c = lead & 0x1F;
      // The smallest value that needs this length; a lower result is an overlong form, as C0 AF
      // would give 0x2F.
      minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
      extra = 2;
      c = lead & 0x0F;
      minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
      extra = 3;
      c = lead & 0x07;
      minimum = 0x10000;
    } else {
      out += static_cast<wchar_t>(kReplacement);
      ++i;
      continue;
    }
    std::size_t j = i + 1;
    bool ok = true;
    for (int k = 0; k < extra; ++k, ++j) {
      if (j >= utf8.size() || (static_cast<unsigned char>(utf8[j]) & 0xC0) != 0x80) {
        ok = false;
        break;
      }
      c = (c << 6) | (static_cast<unsigned char>(utf8[j]) & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are malformed, as is a cut sequence.
    if (!ok || c < minimum || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
      out += static_cast<wchar_t>(kReplacement);
      // Resumes at the byte that broke the sequence, not after it, since it may start a character:
      // E2 82 41 gives one U+FFFD and then "A".
      i = j;
      continue;
    }
    out += static_cast<wchar_t>(c);
    i = j;
  }
  return out;
}

std::string Narrow(std::wstring_view wide) {
  std::string out;
  out.reserve(wide.size());
  for (wchar_t w : wide) {
    // A negative wchar_t turns into a large unsigned value, which AppendUtf8 replaces with U+FFFD.
    AppendUtf8(out, static_cast<char32_t>(static_cast<std::make_unsigned_t<wchar_t>>(w)));
  }
  return out;
}

std::string FormatDouble(double value) {
  // Fixed notation of a double that small or that large takes over 300 digits.
  const double magnitude = std::fabs(value);
  // These bounds also keep fixed notation well inside the 64-byte buffer. The upper one is
  // exclusive, so 1e15 itself prints as "1e+15"; NaN and infinity fail the test and take the
  // general form.
  const bool plain = magnitude == 0 || (magnitude >= 1e-9 && magnitude < 1e15);
  char buffer[64];
  const auto result = plain ? std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed)
                            : std::to_chars(buffer, buffer + sizeof buffer, value);
  if (result.ec != std::errc{}) {
    return std::isnan(value) ? "nan" : value < 0 ? "-inf" : "inf";
  }
  return std::string(buffer, result.ptr);
}

std::string EscapeControls(std::string_view text) {
  constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size());
  const auto escape = [&](unsigned char byte) {
    out += "\\x";
    out += kHex[byte >> 4];
    out += kHex[byte & 0xF];
  };
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    if (lead == '\t') {
      out += "\\t";
      ++i;
      continue;
    }
    if (lead < 0x20 || lead == 0x7F) {
      escape(lead);
      ++i;
      continue;
    }
    if (lead < 0x80) {
      out += static_cast<char>(lead);
      ++i;
      continue;
    }
    // A whole, well-formed UTF-8 sequence passes, except the C1 controls (U+0080 to U+009F).
    const std::size_t length = (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3 : (lead & 0xF8) == 0xF0 ? 4 : 0;
    bool whole = length != 0 && i + length <= text.size();
    for (std::size_t k = 1; whole && k < length; ++k) {
      whole = (static_cast<unsigned char>(text[i + k]) & 0xC0) == 0x80;
    }
    if (whole) {
      const std::wstring decoded = Widen(text.substr(i, length));
      const auto c = static_cast<char32_t>(decoded.empty() ? kReplacement : decoded[0]);
      // Widen reports overlong forms, surrogates and values out of range as U+FFFD, which the bit
      // patterns tested above cannot tell apart.
      whole = c != kReplacement && !(c >= 0x80 && c <= 0x9F);
    }
    if (!whole) {
      // Only the lead byte is consumed; the continuation bytes then come round as leads of length
      // 0 and are escaped in turn, so C2 85 becomes \xc2\x85.
      escape(lead);
      ++i;
      continue;
    }
    out.append(text.substr(i, length));
    i += length;
  }
  return out;
}

std::int32_t MirrorAngle(std::int32_t a) {
  // The subtraction is done in 64 bits because a large negative angle would overflow 32. The
  // remainder turns 360000000 into 0 for an angle of 0, while 90000000 gives 270000000.
  constexpr std::int64_t kTurn = kFullTurn;
  return static_cast<std::int32_t>((kTurn - a) % kTurn);
}

std::string FormatValue(const Value& value) {
  if (const int* i = std::get_if<int>(&value)) {
    return std::to_string(*i);
  }
  if (const double* d = std::get_if<double>(&value)) {
    return FormatDouble(*d);
  }
  std::string out = "\"";
  // Escaping byte by byte after the conversion is sound because no byte of a multi-byte UTF-8
  // sequence equals a quote or backslash.
  for (char c : Narrow(std::get<std::wstring>(value))) {
    if (c == '"' || c == '\\') {
      out += '\\';
    }
    out += c;
  }
  out += '"';
  return out;
}

std::optional<std::int32_t> ParseInt(std::string_view text) {
  std::int32_t value = 0;
  const char* end = text.data() + text.size();
  const auto result = std::from_chars(text.data(), end, value, 10);
  // Comparing the stop position with the end refuses trailing text such as "12x"; a number too big
  // for 32 bits sets the error code.
  if (text.empty() || result.ec != std::errc{} || result.ptr != end) {
    return std::nullopt;
  }
  return value;
}

std::optional<double> ParseDouble(std::string_view text) {
  // from_chars accepts "inf" and "nan"; no angle or limit can hold them, so they are refused.
  double value = 0;
  const char* end = text.data() + text.size();
  const auto result = std::from_chars(text.data(), end, value, std::chars_format::general);
  if (text.empty() || result.ec != std::errc{} || result.ptr != end || !std::isfinite(value)) {
    return std::nullopt;
  }
  return value;
}

std::optional<std::int32_t> DegreesToMillionths(double degrees) {
  const double scaled = degrees * kMillionthsPerDegree;
  // Adding half with the value's own sign before truncating rounds halves outward: -2.5 becomes
  // -3.
  const double rounded = std::trunc(scaled + (scaled < 0 ? -0.5 : 0.5));
  // The range is tested while the value is still a double, since casting one that does not fit is
  // undefined behaviour.
  if (!std::isfinite(rounded) || rounded < std::numeric_limits<std::int32_t>::min() ||
      rounded > std::numeric_limits<std::int32_t>::max()) {
    return std::nullopt;
  }
  return static_cast<std::int32_t>(rounded);
}

}  // namespace shell
