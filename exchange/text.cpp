/*
 * Converts text between UTF-8 and UTF-16 one code point at a time, and expands %uXXXX escapes.
 * Reading UTF-8 is strict, so one bad sequence fails the whole text, while writing it puts U+FFFD
 * in place of a surrogate without its partner. The functions share no state and leave single
 * characters to the utf8 helpers.
 */
#include "exchange/text.h"

#include "store/utf8.h"

namespace vantorel::exchange {

std::optional<std::u16string> FromUtf8(std::string_view bytes)
{
    std::u16string text;
    // UTF-16 never needs more units than UTF-8 has bytes, so one reservation is enough.
    text.reserve(bytes.size());
    std::size_t i = 0;
    while (i < bytes.size()) {
        // Decode moves i past the character it read, which is what ends the loop.
        const std::optional<char32_t> code = utf8::Decode(bytes, i);
        if (!code)
            return std::nullopt;
        utf8::AppendUtf16(text, *code);
    }
    return text;
}

bool IsUtf8(std::string_view bytes)
{
    for (std::size_t i = 0; i < bytes.size();) {
        if (!utf8::Decode(bytes, i))
            return false;
    }
    return true;
}

std::string ToUtf8(std::u16string_view text)
{
    std::string bytes;
    bytes.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t code = text[i];
        if (utf8::IsHighSurrogate(code) && i + 1 < text.size() && utf8::IsLowSurrogate(text[i + 1])) {
            // The pair D83D DE00 gives 0x10000 + 0xF400 + 0x200, which is U+1F600.
            code = 0x10000 + ((code - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (utf8::IsHighSurrogate(code) || utf8::IsLowSurrogate(code)) {
            code = 0xFFFD;
        }
        utf8::Append(bytes, code);
    }
    return bytes;
}

std::string DecodePercentU(std::string_view text)
{
    const auto hex = [&](std::size_t at) -> std::optional<char32_t> {
        // The length is tested first, so an escape cut short by the end of the text is copied as
        // it stands.
        if (at + 6 > text.size() || text[at] != '%' || (text[at + 1] != 'u' && text[at + 1] != 'U'))
            return std::nullopt;
        char32_t value = 0;
        for (std::size_t i = at + 2; i < at + 6; ++i) {
            const char c = text[i];
            const int digit = c >= '0' && c <= '9'   ? c - '0'
                              : c >= 'a' && c <= 'f' ? c - 'a' + 10
                              : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                     : -1;
            if (digit < 0)
                return std::nullopt;
            value = value * 16 + static_cast<char32_t>(digit);
        }
        return value;
    };
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        std::optional<char32_t> code = hex(i);
        if (!code) {
            out.push_back(text[i++]);
            continue;
        }
        i += 6;
        if (utf8::IsHighSurrogate(*code)) {
            const std::optional<char32_t> low = hex(i);
            if (low && utf8::IsLowSurrogate(*low)) {
                code = 0x10000 + ((*code - 0xD800) << 10) + (*low - 0xDC00);
                i += 6;
            } else {
                // Here i is past the first escape only, so whatever follows is decoded on its own
                // in the next round.
                code = 0xFFFD;
            }
        } else if (utf8::IsLowSurrogate(*code)) {
            code = 0xFFFD;
        }
        utf8::Append(out, *code);
    }
    return out;
}

std::u16string Widen(std::string_view ascii)
{
    return std::u16string(ascii.begin(), ascii.end());
}

}  // namespace vantorel::exchange
