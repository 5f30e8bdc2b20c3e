#pragma once
// Date-time values as the files hold them: days since 30.12.1899 with the
// time of day as fraction, in local time.
#include <cstdint>
#include <string>
#include <string_view>

using TDateTime = double;

struct DateTimeParts {
  int year = 1899, month = 12, day = 30, hour = 0, minute = 0, second = 0, msec = 0;
};

bool TryEncodeDateTime(const DateTimeParts& p, TDateTime& out);
DateTimeParts DecodeDateTime(TDateTime value);
TDateTime NowLocal();
// Seconds since the Unix epoch <-> local date-time of this computer.
TDateTime LocalDateTimeFromUnix(int64_t unixSeconds);
int64_t UnixFromLocalDateTime(TDateTime value);

// "dd.MM.yyyy hh:mm:ss"; the time is left out at exactly midnight.
std::string FormatFileDate(TDateTime value);
// The date forms a file may hold: "dd.MM.yyyy[ hh:mm[:ss]]" and the fixed
// positions "yyyy-MM-ddThh:mm:ss.zzz[+hh:mm]". 0 when none fits.
TDateTime ParseFileDate(std::string_view text);

// Last-write time of a file in local time, rounded down to even seconds;
// 0 if missing.
TDateTime FileDate(const std::string& fileName);
// The same for a modification time already known (nanoseconds since 1970).
TDateTime FileDateOfUnixNs(int64_t modifiedNs);
