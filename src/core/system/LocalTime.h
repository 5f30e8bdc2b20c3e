#pragma once
#include <cstdint>

// Offset of this computer's local time from UTC, in seconds, at the given
// UTC instant (daylight saving time included).
int64_t LocalUtcOffsetSeconds(int64_t utcSeconds);
