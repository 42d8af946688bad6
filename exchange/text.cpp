#include "exchange/text.h"

#include "store/utf8.h"

namespace vantorel::exchange {

std::optional<std::u16string> FromUtf8(std::string_view bytes)
{
    std::u16string text;
    text.reserve(bytes.size());
    std::size_t i = 0;
    while (i < bytes.size()) {
        const std::optional<char32_t> code = utf8::Decode(bytes, i);
        if (!code)
            return std::nullopt;
        utf8::AppendUtf16(text, *code);
    }
    return text;
}

std::string ToUtf8(std::u16string_view text)
{
    std::string bytes;
    bytes.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t code = text[i];
        if (utf8::IsHighSurrogate(code) && i + 1 < text.size() && utf8::IsLowSurrogate(text[i + 1])) {
            code = 0x10000 + ((code - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (utf8::IsHighSurrogate(code) || utf8::IsLowSurrogate(code)) {
            code = 0xFFFD;
        }
        utf8::Append(bytes, code);
    }
    return bytes;
}

std::u16string Widen(std::string_view ascii)
{
    return std::u16string(ascii.begin(), ascii.end());
}

}  // namespace vantorel::exchange
