// UTF-8, strictly, between the files the store reads and writes and the
// UTF-16 texts of its records.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vantorel::utf8 {

constexpr bool IsHighSurrogate(char32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
constexpr bool IsLowSurrogate(char32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// The code point of the UTF-8 sequence at `pos`, which moves past it; none,
// with `pos` left where it was, for a sequence cut short, an overlong form, a
// surrogate or anything past U+10FFFF.
std::optional<char32_t> DecodeSequence(std::string_view bytes, std::size_t& pos);
// The same, with the one-byte case inline: nearly every byte of the files
// read is one.
inline std::optional<char32_t> Decode(std::string_view bytes, std::size_t& pos) {
    const auto lead = static_cast<unsigned char>(bytes[pos]);
    if (lead < 0x80) {
        ++pos;
        return lead;
    }
    return DecodeSequence(bytes, pos);
}

// `code`, a code point up to U+10FFFF that is not a surrogate, as UTF-8.
void Append(std::string& out, char32_t code);

// `code` as UTF-16: one unit, or a surrogate pair.
void AppendUtf16(std::u16string& out, char32_t code);

}  // namespace vantorel::utf8
