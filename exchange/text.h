// Texts between the files we read and write, which are UTF-8, and the
// records, which hold UTF-16.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vantorel::exchange {

// None when `bytes` is not valid UTF-8 (overlong forms, surrogates and
// code points past U+10FFFF included).
std::optional<std::u16string> FromUtf8(std::string_view bytes);

// Whether `bytes` is valid UTF-8, as FromUtf8 takes it.
bool IsUtf8(std::string_view bytes);

// An unpaired surrogate, which UTF-8 cannot carry, becomes U+FFFD.
std::string ToUtf8(std::u16string_view text);

// `%uXXXX` escapes (JavaScript's escape()) made the characters they stand
// for, in UTF-8; a lone surrogate becomes U+FFFD.
std::string DecodePercentU(std::string_view text);

// ASCII only: for names, numbers and dates that we make ourselves.
std::u16string Widen(std::string_view ascii);

}  // namespace vantorel::exchange
