// Fuzz target: the runtime's number readers and writers, on any UTF-16 text
// (the input's bytes taken two at a time, little-endian). Each result is held
// against the C library's own conversions in the "C" locale, which the
// readers imitate, and the writers must read back as what they wrote.
#include "tests/fuzz/fuzz_check.h"
#include "rules/runtime_numbers.h"

#include <cerrno>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// The units as 8-bit text for the C library: a unit past ASCII ends a number
// in both readers, so it becomes a character that ends one too.
std::string Narrow(std::u16string_view text)
{
    std::string narrow;
    for (char16_t unit : text)
        narrow += unit < 0x80 ? static_cast<char>(unit) : '#';
    return narrow;
}

// Forms the C library reads and the runtime does not: infinities, NaNs and
// hexadecimal numbers.
bool CLibraryReadsMore(const std::string& text)
{
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r')))
        ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        ++i;
    if (i >= text.size())
        return false;
    const char c = text[i];
    return c == 'i' || c == 'I' || c == 'n' || c == 'N' ||
           (c == '0' && i + 1 < text.size() && (text[i + 1] == 'x' || text[i + 1] == 'X'));
}

void CheckDouble(std::u16string_view text)
{
    const double value = vantorel::TextToDouble(text);
    FUZZ_CHECK(!std::isnan(value));
    const std::string narrow = Narrow(text);
    if (!CLibraryReadsMore(narrow)) {
        errno = 0;
        const double expected = std::strtod(narrow.c_str(), nullptr);
        const bool underflow = errno == ERANGE && std::fabs(expected) < 2.2250738585072014e-308;
        // Too small a value reads as 0 where the C library may keep a subnormal.
        FUZZ_CHECK(value == expected || (underflow && value == 0));
        FUZZ_CHECK(underflow || std::signbit(value) == std::signbit(expected));
    }
    const std::u16string written = vantorel::FormatTwoDecimals(value);
    if (std::isinf(value)) {
        FUZZ_CHECK(written == (value > 0 ? u"1.#J" : u"-1.#J"));
        return;
    }
    char printed[400];
    std::snprintf(printed, sizeof printed, "%.2f", value);
    FUZZ_CHECK(written == std::u16string(printed, printed + std::char_traits<char>::length(printed)));
}

void CheckInteger(std::u16string_view text)
{
    const std::int32_t value = vantorel::TextToInteger(text);
    const std::string narrow = Narrow(text);
    errno = 0;
    const long long wide = std::strtoll(narrow.c_str(), nullptr, 10);
    const long long clamped = wide > INT32_MAX ? INT32_MAX : wide < INT32_MIN ? INT32_MIN : wide;
    FUZZ_CHECK(value == clamped);
    FUZZ_CHECK(vantorel::TextToInteger(vantorel::IntegerToText(value)) == value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::u16string text(size / 2, u'\0');
    for (std::size_t i = 0; i < text.size(); ++i)
        text[i] = static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));
    CheckDouble(text);
    CheckInteger(text);
    return 0;
}
