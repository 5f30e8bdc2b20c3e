#pragma once
// printf-style formatting of the program's message templates; the
// compiler checks the arguments against the template.
#include <cstdarg>
#include <string>

#if defined(__GNUC__) || defined(__clang__)
#define NVX_PRINTF_FORMAT(fmtIndex, firstArg) __attribute__((format(printf, fmtIndex, firstArg)))
#else
#define NVX_PRINTF_FORMAT(fmtIndex, firstArg)
#endif

std::string Format(const char* fmt, ...) NVX_PRINTF_FORMAT(1, 2);
std::string FormatV(const char* fmt, va_list args) NVX_PRINTF_FORMAT(1, 0);
