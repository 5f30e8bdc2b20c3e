/*
 * Converts between day-number date-times, calendar parts, Unix seconds and the text forms the
 * files hold. Encoding and decoding go through day counts relative to 1970, shifted by
 * kUnixEpochDays. The Unix conversions add or remove this computer's UTC offset at the instant
 * concerned. ParseFileDate tries the German form first and the fixed-position form second.
 * FileDate reads a file's modification time and rounds it down to even seconds.
 */
#include "DateUtil.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>

#include "base/FileUtil.h"
#include "system/LocalTime.h"

namespace {
constexpr int64_t kMsPerDay = 86400000;
constexpr int64_t kUnixEpochDays = 25569;  // 01.01.1970 as day number

// Gives the days from 1970-01-01 to a proleptic Gregorian date, counting in 400-year eras whose
// years start in March so the leap day comes last. For example, (1970,1,1) gives 0 and (1970,3,1)
// gives 59.
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;  // days since 1970-01-01
}

// The inverse of DaysFromCivil. For example, z = -1 gives 1969-12-31.
void CivilFromDays(int64_t z, int& y, int& m, int& d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t yy = static_cast<int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = static_cast<int>(yy + (m <= 2));
}

bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int DaysInMonth(int y, int m) {
  static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && IsLeap(y) ? 29 : kDays[m - 1];
}

int64_t LocalOffsetAt(int64_t utcSeconds) { return LocalUtcOffsetSeconds(utcSeconds); }

// Reads exactly n digits at a fixed place. It fails if the text is too short or any character is
// not a digit.
bool Digits(std::string_view s, size_t at, size_t n, int& out) {
  if (at + n > s.size()) return false;
  out = 0;
  for (size_t i = at; i < at + n; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    out = out * 10 + (s[i] - '0');
  }
  return true;
}

// Reads 1 or 2 digits (up to max digits) starting at i.
bool Number(std::string_view s, size_t& i, int maxDigits, int& out) {
  size_t start = i;
  out = 0;
  while (i < s.size() && i - start < static_cast<size_t>(maxDigits) && s[i] >= '0' && s[i] <= '9')
    out = out * 10 + (s[i++] - '0');
  return i > start;
}

// "d.M.yyyy[ h:m[:s]]"
bool ParseGerman(std::string_view s, TDateTime& out) {
  size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  DateTimeParts p;
  if (!Number(s, i, 2, p.day) || i >= s.size() || s[i++] != '.') return false;
  if (!Number(s, i, 2, p.month) || i >= s.size() || s[i++] != '.') return false;
  size_t ys = i;
  if (!Number(s, i, 4, p.year)) return false;
  // Years of one or two digits are put into a century: 49 becomes 2049 and 50 becomes 1950. Years
  // of three or four digits stay as written.
  if (i - ys <= 2) p.year += p.year < 50 ? 2000 : 1900;
  while (i < s.size() && s[i] == ' ') ++i;
  // Only a time or trailing spaces may follow the date. Hours need minutes, and seconds are
  // optional.
  if (i < s.size()) {
    if (!Number(s, i, 2, p.hour) || i >= s.size() || s[i++] != ':') return false;
    if (!Number(s, i, 2, p.minute)) return false;
    if (i < s.size() && s[i] == ':') {
      ++i;
      if (!Number(s, i, 2, p.second)) return false;
    }
    while (i < s.size() && s[i] == ' ') ++i;
    if (i != s.size()) return false;
  }
  return TryEncodeDateTime(p, out);
}

// Fixed positions: yyyy-MM-ddThh:mm:ss.zzz with an optional +hh:mm offset.
bool ParseFixed(std::string_view s, TDateTime& out) {
  // Only lengths 26 and 29 are accepted, and the separators are not checked. In the 26-character
  // form, the three characters after the milliseconds are not read.
  if (s.size() != 26 && s.size() != 29) return false;
  DateTimeParts p;
  auto dig = [&](size_t at, size_t n) {
    int v;
    // So a bad month or day fails the encode, while a bad hour, minute or second becomes 0.
    return Digits(s, at, n, v) ? v : 0;  // invalid digits count as 0
  };
  p.year = dig(0, 4);
  p.month = dig(5, 2);
  p.day = dig(8, 2);
  p.hour = dig(11, 2);
  p.minute = dig(14, 2);
  p.second = dig(17, 2);
  p.msec = dig(20, 3);
  int64_t offsetMin = 0;
  if (s.size() == 29) {
    // For example, "+02:30" gives 150 minutes. The character at position 23 decides the sign.
    offsetMin = dig(24, 2) * 60 + dig(27, 2);
    if (s[23] == '-') offsetMin = -offsetMin;
  }
  TDateTime v;
  if (!TryEncodeDateTime(p, v)) return false;
  // To UTC by the stated offset, then to this computer's local time.
  double utc = v - static_cast<double>(offsetMin) / 1440.0;
  int64_t utcSec = static_cast<int64_t>(std::floor((utc - kUnixEpochDays) * 86400.0));
  // The offset is looked up at that UTC instant, so each date gets the offset in force on its own
  // day.
  out = utc + static_cast<double>(LocalOffsetAt(utcSec)) / 86400.0;
  return true;
}
}  // namespace

bool TryEncodeDateTime(const DateTimeParts& p, TDateTime& out) {
  if (p.year < 1 || p.year > 9999 || p.month < 1 || p.month > 12 || p.day < 1 ||
      p.day > DaysInMonth(p.year, p.month) || p.hour < 0 || p.hour > 23 || p.minute < 0 || p.minute > 59 ||
      p.second < 0 || p.second > 59 || p.msec < 0 || p.msec > 999)
    return false;
  // For example, 01.01.1970 gives 0 + 25569 = 25569.
  int64_t days = DaysFromCivil(p.year, static_cast<unsigned>(p.month), static_cast<unsigned>(p.day)) + kUnixEpochDays;
  double frac = (((p.hour * 60.0 + p.minute) * 60.0 + p.second) * 1000.0 + p.msec) / kMsPerDay;
  // Before 30.12.1899 the day part is negative and the time still adds.
  out = days >= 0 ? static_cast<double>(days) + frac : static_cast<double>(days) - frac;
  return true;
}

DateTimeParts DecodeDateTime(TDateTime value) {
  DateTimeParts p;
  // Values that are not finite or are out of range decode as the default parts, 30.12.1899 00:00.
  if (!std::isfinite(value) || std::fabs(value) > 2958466.0) return p;
  double dayPart = std::trunc(value);
  int64_t ms = std::llround(std::fabs(value - dayPart) * kMsPerDay);
  int64_t days = static_cast<int64_t>(dayPart);
  // Rounding to whole milliseconds can reach a full day. For example, 1.9999999999 becomes day 2
  // at 00:00, and for negative values the carry moves away from zero.
  if (ms >= kMsPerDay) {
    ms -= kMsPerDay;
    days += value >= 0 ? 1 : -1;
  }
  CivilFromDays(days - kUnixEpochDays, p.year, p.month, p.day);
  p.hour = static_cast<int>(ms / 3600000);
  p.minute = static_cast<int>(ms / 60000 % 60);
  p.second = static_cast<int>(ms / 1000 % 60);
  p.msec = static_cast<int>(ms % 1000);
  return p;
}

TDateTime LocalDateTimeFromUnix(int64_t unixSeconds) {
  int64_t local = unixSeconds + LocalOffsetAt(unixSeconds);
  // Floor division, so a local time of -1 gives day -1 and secs 86399, which is 31.12.1969
  // 23:59:59.
  int64_t days = local >= 0 ? local / 86400 : -((-local + 86399) / 86400);
  int64_t secs = local - days * 86400;
  days += kUnixEpochDays;
  double frac = static_cast<double>(secs) / 86400.0;
  return days >= 0 ? static_cast<double>(days) + frac : static_cast<double>(days) - frac;
}

int64_t UnixFromLocalDateTime(TDateTime value) {
  DateTimeParts p = DecodeDateTime(value);
  int64_t local = (DaysFromCivil(p.year, static_cast<unsigned>(p.month), static_cast<unsigned>(p.day))) * 86400 +
                  p.hour * 3600 + p.minute * 60 + p.second;
  // The first guess reads the local time as UTC to get an offset. The offset at that guess is the
  // one applied, which settles the result near an offset change. Milliseconds are dropped.
  int64_t guess = local - LocalOffsetAt(local);
  return local - LocalOffsetAt(guess);
}

TDateTime NowLocal() {
  using namespace std::chrono;
  auto now = system_clock::now();
  int64_t ms = duration_cast<milliseconds>(now.time_since_epoch()).count();
  // Rounds toward the past, so the milliseconds added below are never negative.
  int64_t sec = ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
  return LocalDateTimeFromUnix(sec) + static_cast<double>(ms - sec * 1000) / kMsPerDay;
}

std::string FormatFileDate(TDateTime value) {
  DateTimeParts p = DecodeDateTime(value);
  char buf[40];
  // Midnight prints the date only, so a file date without a time round-trips through ParseGerman.
  if (p.hour == 0 && p.minute == 0 && p.second == 0 && p.msec == 0)
    std::snprintf(buf, sizeof buf, "%02d.%02d.%04d", p.day, p.month, p.year);
  else
    std::snprintf(buf, sizeof buf, "%02d.%02d.%04d %02d:%02d:%02d", p.day, p.month, p.year, p.hour, p.minute,
                  p.second);
  return buf;
}

TDateTime ParseFileDate(std::string_view text) {
  TDateTime v;
  if (ParseGerman(text, v)) return v;
  if (ParseFixed(text, v)) return v;
  // Text that fits neither form gives the day-number origin, 30.12.1899.
  return 0;
}

TDateTime FileDate(const std::string& fileName) {
  std::error_code ec;
  auto ftime = std::filesystem::last_write_time(U8Path(fileName), ec);
  // A missing file or any other filesystem error gives 0.
  if (ec) return 0;
  auto sys = std::chrono::file_clock::to_sys(ftime);
  return FileDateOfUnixNs(std::chrono::duration_cast<std::chrono::nanoseconds>(sys.time_since_epoch()).count());
}

TDateTime FileDateOfUnixNs(int64_t modifiedNs) {
  constexpr int64_t kNsPerSecond = 1000000000;
  const int64_t secs = modifiedNs >= 0 ? modifiedNs / kNsPerSecond : -((-modifiedNs + kNsPerSecond - 1) / kNsPerSecond);
  // The local time, rounded down to the two-second steps of DOS dates.
  TDateTime local = LocalDateTimeFromUnix(secs);
  DateTimeParts p = DecodeDateTime(local);
  // For example, 13:45:37 becomes 13:45:36.
  p.second -= p.second % 2;
  p.msec = 0;
  TDateTime r;
  // If the rounded parts do not encode, the unrounded local value is returned.
  return TryEncodeDateTime(p, r) ? r : local;
}
