/*
 * Parses and prints numbers byte by byte with std::from_chars and std::to_chars, so the result
 * never depends on the process locale. Parsing needs the whole trimmed text to be consumed, and
 * the output value changes only on success.
 */
#include "Numbers.h"

#include <charconv>
#include <cmath>
#include <system_error>

#include "Text.h"

bool ParseInt64(std::string_view text, int64_t& out) {
  std::string_view t = TrimView(text);
  // from_chars does not accept a leading '+', so it is dropped here; a lone "+" becomes empty and
  // fails.
  if (!t.empty() && t.front() == '+') t.remove_prefix(1);
  if (t.empty()) return false;
  auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), out);
  // Requiring end to reach the last character rejects "12abc"; overflow gives result_out_of_range,
  // which also returns false.
  return ec == std::errc() && end == t.data() + t.size();
}

bool ParseDouble(std::string_view text, double& out) {
  std::string t(TrimView(text));
  if (!t.empty() && t.front() == '+') t.erase(0, 1);
  // Only one comma and no dot counts as a decimal comma: "1,5" becomes "1.5", while "1.000,5"
  // stays as it is and fails.
  if (const size_t comma = t.find(','); comma != std::string::npos && t.find(',', comma + 1) == std::string::npos &&
                                        t.find('.') == std::string::npos)
    t[comma] = '.';
  if (t.empty()) return false;
  double d = 0;
  auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), d, std::chars_format::general);
  if (ec != std::errc() || end != t.data() + t.size() || !std::isfinite(d)) return false;
  out = d;
  return true;
}

std::string FormatFixed(double value, int decimals) {
  if (!std::isfinite(value)) value = 0;
  // The largest finite double needs 309 digits before the point in fixed form; if the buffer is
  // still too small, to_chars reports it and "0" is returned.
  char buf[400];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
  if (ec != std::errc()) return "0";
  return std::string(buf, end);
}

std::string FormatSignificant(double value, int digits) {
  if (value == 0 || !std::isfinite(value)) return "0";
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, digits);
  if (ec != std::errc()) return "0";
  std::string s(buf, end);
  // to_chars writes "1e+20" or "1.5e-07"; the steps below turn these into "1E20" and "1.5E-7".
  const size_t e = s.find('e');
  if (e == std::string::npos) return s;
  std::string exponent = s.substr(e + 1);
  bool negative = false;
  if (!exponent.empty() && (exponent[0] == '+' || exponent[0] == '-')) {
    negative = exponent[0] == '-';
    exponent.erase(0, 1);
  }
  while (exponent.size() > 1 && exponent[0] == '0') exponent.erase(0, 1);
  return s.substr(0, e) + "E" + (negative ? "-" : "") + exponent;
}
