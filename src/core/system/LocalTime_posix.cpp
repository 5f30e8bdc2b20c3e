/*
 * Returns localtime_r's tm_gmtoff, or 0 when the conversion fails.
 */
#include <ctime>

#include "LocalTime.h"

int64_t LocalUtcOffsetSeconds(int64_t utcSeconds) {
  time_t t = static_cast<time_t>(utcSeconds);
  struct tm lt {};
  if (!localtime_r(&t, &lt)) return 0;
  return lt.tm_gmtoff;
}
