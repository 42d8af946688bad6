// Reading numbers from text and writing them as text, as the device's C
// runtime does, on UTF-16 text. None of these looks at the C locale: the
// decimal point is always ".", and the results are the same under any locale.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vantorel {

// As wcstod: leading white space, an optional sign, digits with an optional
// decimal point (at least one digit in all), an optional exponent ("e" or
// "E", an optional sign, digits); whatever follows is ignored. Text that does
// not begin so reads as 0; "inf", "nan" and hexadecimal forms are not
// numbers. Too large a value gives an infinity of its sign, too small a 0.
double TextToDouble(std::u16string_view text);

// As _wtol: leading white space, an optional sign, then decimal digits up to
// the first other character; no digits read as 0. A value past the 32-bit
// range gives the nearest end of it.
std::int32_t TextToInteger(std::u16string_view text);

// As _itow in base 10 and as "%d": plain decimal digits, "-" for a negative.
std::u16string IntegerToText(std::int32_t value);

// As "%.2f": the value correctly rounded to two decimals, every digit of a
// large value written out (1e300 gives all 301 digits). An infinity gives
// what the device's runtime writes for it, "1.#J" or "-1.#J".
std::u16string FormatTwoDecimals(double value);

}  // namespace vantorel
