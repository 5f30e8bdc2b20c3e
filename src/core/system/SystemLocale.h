#pragma once
#include <cstdint>
#include <string>

// The locale identifier (LCID, e.g. 1031 for German - Germany) of the
// user's default locale; 1033 when the locale is "C"/"POSIX" or unknown.
int32_t SystemDefaultLocaleId();
// The same for a POSIX locale name such as "de_AT.UTF-8" or "fr".
int32_t LocaleIdFromPosixName(const std::string& name);
