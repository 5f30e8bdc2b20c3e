/*
 * Derives the offset by turning the local and UTC broken-down times back through mktime; returns 0
 * on failure.
 */
#include <ctime>

#include "LocalTime.h"

int64_t LocalUtcOffsetSeconds(int64_t utcSeconds) {
  time_t t = static_cast<time_t>(utcSeconds);
  struct tm lt {}, gt {};
  if (localtime_s(&lt, &t) != 0 || gmtime_s(&gt, &t) != 0) return 0;
  gt.tm_isdst = lt.tm_isdst;
  return static_cast<int64_t>(difftime(mktime(&lt), mktime(&gt)));
}
