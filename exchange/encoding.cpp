#include "exchange/encoding.h"

#include "store/utf8.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace vantorel::exchange {
namespace {

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LittleMark = "\xFF\xFE";
constexpr std::string_view kUtf16BigMark = "\xFE\xFF";

// Windows-1252's 0x80 to 0x9F; the five it leaves out read as U+FFFD.
constexpr std::array<char16_t, 32> kWindows1252High = {
    0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD, 0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178,
};

// The line of the byte at `pos`, counting line feeds and lone carriage returns.
std::size_t LineAt(std::string_view text, std::size_t pos)
{
    std::size_t line = 1;
    for (std::size_t i = 0; i < pos; ++i) {
        if (text[i] == '\n' || (text[i] == '\r' && (i + 1 >= text.size() || text[i + 1] != '\n')))
            ++line;
    }
    return line;
}

Status NotValid(std::size_t line, Encoding encoding)
{
    return Status::Error("line " + std::to_string(line) + ": the text is not valid " + std::string(NameOf(encoding)) +
                         " (--encoding names the file's encoding)");
}

Result<std::string> FromUtf8(std::string_view bytes)
{
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        if (!utf8::Decode(bytes, pos))
            return NotValid(LineAt(bytes, pos), Encoding::Utf8);
    }
    return std::string(bytes);
}

Result<std::string> FromUtf16(std::string_view bytes, bool big_endian)
{
    const auto unit = [&](std::size_t i) -> char32_t {
        const auto a = static_cast<unsigned char>(bytes[i]), b = static_cast<unsigned char>(bytes[i + 1]);
        return big_endian ? (a << 8 | b) : (b << 8 | a);
    };
    const Encoding encoding = big_endian ? Encoding::Utf16BigEndian : Encoding::Utf16LittleEndian;
    std::string out;
    out.reserve(bytes.size() / 2);
    std::size_t line = 1;
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        char32_t code = unit(i);
        if (utf8::IsHighSurrogate(code)) {
            if (i + 3 >= bytes.size() || !utf8::IsLowSurrogate(unit(i + 2)))
                return NotValid(line, encoding);
            code = 0x10000 + ((code - 0xD800) << 10) + (unit(i + 2) - 0xDC00);
            i += 2;
        } else if (utf8::IsLowSurrogate(code)) {
            return NotValid(line, encoding);
        }
        if (code == '\n' || (code == '\r' && !(i + 3 < bytes.size() && unit(i + 2) == '\n')))
            ++line;
        utf8::Append(out, code);
    }
    if (bytes.size() % 2 != 0)
        return NotValid(line, encoding);
    return out;
}

std::string FromWindows1252(std::string_view bytes)
{
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 8);
    for (char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x80 && byte < 0xA0)
            utf8::Append(out, kWindows1252High[byte - 0x80]);
        else
            utf8::Append(out, byte);
    }
    return out;
}

Result<DecodedText> Decoded(Result<std::string> text, Encoding encoding, bool guessed = false)
{
    if (!text)
        return text.status();
    return DecodedText{std::move(*text), encoding, guessed};
}

}  // namespace

std::optional<Encoding> EncodingNamed(std::string_view name)
{
    std::string lower(name);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (lower == "utf-8" || lower == "utf8")
        return Encoding::Utf8;
    if (lower == "utf-16" || lower == "utf16" || lower == "utf-16le" || lower == "utf16le")
        return Encoding::Utf16LittleEndian;
    if (lower == "utf-16be" || lower == "utf16be")
        return Encoding::Utf16BigEndian;
    if (lower == "windows-1252" || lower == "cp1252" || lower == "latin1" || lower == "latin-1" ||
        lower == "iso-8859-1")
        return Encoding::Windows1252;
    return std::nullopt;
}

std::string_view NameOf(Encoding encoding)
{
    switch (encoding) {
    case Encoding::Utf8:
        return "UTF-8";
    case Encoding::Utf16LittleEndian:
        return "UTF-16 (little-endian)";
    case Encoding::Utf16BigEndian:
        return "UTF-16 (big-endian)";
    case Encoding::Windows1252:
        return "Windows-1252";
    }
    return "";
}

Result<DecodedText> DecodeFile(std::string_view bytes, std::optional<Encoding> given)
{
    const bool little_mark = bytes.starts_with(kUtf16LittleMark);
    const bool big_mark = bytes.starts_with(kUtf16BigMark);
    if (given) {
        switch (*given) {
        case Encoding::Utf8:
            return Decoded(FromUtf8(bytes.starts_with(kUtf8Mark) ? bytes.substr(3) : bytes), *given);
        case Encoding::Utf16LittleEndian:
        case Encoding::Utf16BigEndian: {
            // "utf-16" follows the mark where there is one.
            const bool big = big_mark || (!little_mark && *given == Encoding::Utf16BigEndian);
            return Decoded(FromUtf16(little_mark || big_mark ? bytes.substr(2) : bytes, big),
                           big ? Encoding::Utf16BigEndian : Encoding::Utf16LittleEndian);
        }
        case Encoding::Windows1252:
            return Decoded(FromWindows1252(bytes), *given);
        }
    }
    if (bytes.starts_with(kUtf8Mark))
        return Decoded(FromUtf8(bytes.substr(3)), Encoding::Utf8);
    if (little_mark || big_mark)
        return Decoded(FromUtf16(bytes.substr(2), big_mark),
                       big_mark ? Encoding::Utf16BigEndian : Encoding::Utf16LittleEndian);
    if (Result<std::string> text = FromUtf8(bytes))
        return Decoded(std::move(text), Encoding::Utf8);
    return Decoded(FromWindows1252(bytes), Encoding::Windows1252, true);
}

}  // namespace vantorel::exchange
