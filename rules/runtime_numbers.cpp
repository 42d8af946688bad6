#include "rules/runtime_numbers.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <system_error>

namespace vantorel {
namespace {

bool IsSpace(char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); }
bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

std::size_t SkipSpace(std::u16string_view text) {
    std::size_t i = 0;
    while (i < text.size() && IsSpace(text[i])) ++i;
    return i;
}

// Reads an optional sign at `i`; true for "-".
bool TakeSign(std::u16string_view text, std::size_t& i) {
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) return text[i++] == u'-';
    return false;
}

std::u16string Widen(const char* begin, const char* end) { return std::u16string(begin, end); }

// The decimal form of a number as wcstod reads it, without its sign, and
// where its first significant digit stands.
struct DecimalText {
    std::string chars;  // digits, ".", exponent: what from_chars reads
    bool any_digit = false;
    bool all_zero = true;
    long long exponent = 0;  // of the first significant digit, 0 for the units
};

DecimalText ReadDecimal(std::u16string_view text, std::size_t i) {
    DecimalText number;
    long long integer_digits = 0;
    long long leading_fraction_zeros = 0;
    for (; i < text.size() && IsDigit(text[i]); ++i) {
        number.chars += static_cast<char>(text[i]);
        if (text[i] != u'0' || !number.all_zero) ++integer_digits;
        if (text[i] != u'0') number.all_zero = false;
        number.any_digit = true;
    }
    if (i < text.size() && text[i] == u'.') {
        number.chars += '.';
        for (++i; i < text.size() && IsDigit(text[i]); ++i) {
            number.chars += static_cast<char>(text[i]);
            if (number.all_zero && text[i] == u'0') ++leading_fraction_zeros;
            if (text[i] != u'0') number.all_zero = false;
            number.any_digit = true;
        }
    }
    if (!number.any_digit) return number;

    // An exponent counts only when digits follow its letter and sign.
    long long exponent = 0;
    if (i < text.size() && (text[i] == u'e' || text[i] == u'E')) {
        std::size_t j = i + 1;
        const bool negative = TakeSign(text, j);
        if (j < text.size() && IsDigit(text[j])) {
            number.chars += negative ? "e-" : "e";
            for (; j < text.size() && IsDigit(text[j]); ++j) {
                number.chars += static_cast<char>(text[j]);
                // Far past any double's range either way: no need to count on.
                if (exponent < 1'000'000'000) exponent = exponent * 10 + (text[j] - u'0');
            }
            if (negative) exponent = -exponent;
        }
    }
    number.exponent = (integer_digits > 0 ? integer_digits - 1 : -leading_fraction_zeros - 1) + exponent;
    return number;
}

}  // namespace

double TextToDouble(std::u16string_view text) {
    std::size_t i = SkipSpace(text);
    const bool negative = TakeSign(text, i);
    const DecimalText number = ReadDecimal(text, i);
    if (!number.any_digit) return 0.0;

    double value = 0.0;
    const char* begin = number.chars.data();
    const auto [end, error] = std::from_chars(begin, begin + number.chars.size(), value, std::chars_format::general);
    if (error == std::errc::result_out_of_range) {
        // Out of range is either side: a first digit at or above the units
        // means too large, below them too small.
        value = number.exponent >= 0 ? std::numeric_limits<double>::infinity() : 0.0;
    }
    return negative ? -value : value;
}

std::int32_t TextToInteger(std::u16string_view text) {
    std::size_t i = SkipSpace(text);
    const bool negative = TakeSign(text, i);
    constexpr long long kLimit = 1LL << 31;  // past either end of the range
    long long magnitude = 0;
    for (; i < text.size() && IsDigit(text[i]); ++i) {
        if (magnitude < kLimit) magnitude = magnitude * 10 + (text[i] - u'0');
    }
    const long long value = negative ? -magnitude : magnitude;
    if (value > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
    if (value < std::numeric_limits<std::int32_t>::min()) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(value);
}

std::u16string IntegerToText(std::int32_t value) {
    char digits[16];
    const auto result = std::to_chars(digits, digits + sizeof digits, value);
    return Widen(digits, result.ptr);
}

std::u16string FormatTwoDecimals(double value) {
    if (std::isinf(value)) return value > 0 ? u"1.#J" : u"-1.#J";
    // The largest double has 309 digits before the point.
    char digits[400];
    const auto result = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, 2);
    return Widen(digits, result.ptr);
}

}  // namespace vantorel
