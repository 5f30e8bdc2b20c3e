#pragma once
// Numbers in files, form fields and protocol lines: written and read the
// same on every desktop. The C library's printf/strtod family follows
// LC_NUMERIC, which a German desktop sets to a decimal comma; nothing here
// looks at the locale.
#include <cstdint>
#include <string>
#include <string_view>

// Decimal integer, optional sign, surrounding blanks allowed; false on
// anything else or on overflow.
bool ParseInt64(std::string_view text, int64_t& out);
// Decimal floating-point number with a '.' (a single ',' is read as the
// decimal point too, as older files may have one); surrounding blanks
// allowed, no infinities or NaNs.
bool ParseDouble(std::string_view text, double& out);

// Fixed notation with `decimals` digits after a '.': 1.0, 12.50.
std::string FormatFixed(double value, int decimals);
// Up to `digits` significant digits, the shortest form that holds them
// ("%G" without the locale): 1.5, 45123.123, 1E20, 1.5E-7 (exponent
// without "+" and leading zeros). Zero and non-finite values give "0".
std::string FormatSignificant(double value, int digits);
