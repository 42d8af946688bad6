// The character encodings of the files an import reads, and their texts made
// UTF-8 before any cell is read: UTF-8 with or without a byte-order mark,
// UTF-16 by its byte-order mark (a spreadsheet's "Unicode Text"), else
// Windows-1252, which a spreadsheet of a western locale writes and which
// reads every Latin-1 file the same.
#pragma once

#include "store/status.h"

#include <optional>
#include <string>
#include <string_view>

namespace vantorel::exchange {

enum class Encoding { Utf8, Utf16LittleEndian, Utf16BigEndian, Windows1252 };

// By the names --encoding takes, in any case: utf-8, utf-16 (by its mark,
// else little-endian), utf-16le, utf-16be, windows-1252 (also cp1252),
// latin1 (also iso-8859-1, read as Windows-1252). None for another name.
std::optional<Encoding> EncodingNamed(std::string_view name);
// The names, for messages and --help.
inline constexpr std::string_view kEncodingNames = "utf-8, utf-16, utf-16le, utf-16be, windows-1252 or latin1";
std::string_view NameOf(Encoding encoding);

struct DecodedText {
    std::string utf8;
    Encoding encoding = Encoding::Utf8;
    // The encoding was taken because the file is not UTF-8 and has no mark.
    bool guessed = false;
};

// The file's text as UTF-8, its byte-order mark left out. Given an
// encoding, the file is read in it; a file that is not valid in it fails,
// naming the line. Not given, the encoding is found as above.
[[nodiscard]] Result<DecodedText> DecodeFile(std::string_view bytes, std::optional<Encoding> given);

}  // namespace vantorel::exchange
