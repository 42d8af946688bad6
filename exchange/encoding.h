// The character encodings of the files an import reads, and their texts made
// UTF-8 before any cell is read: UTF-8 with or without a byte-order mark,
// UTF-16 by its byte-order mark (a spreadsheet's "Unicode Text"), else
// Windows-1252, which a spreadsheet of a western locale writes and which
// reads every Latin-1 file the same.
#pragma once

#include "exchange/text_source.h"

#include "store/status.h"

#include <cstdint>
#include <istream>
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

// The encoding a file is read in, and the byte-order mark stepped over.
struct FileEncoding {
    Encoding encoding = Encoding::Utf8;
    std::size_t mark = 0;  // bytes
    // Taken because the file is not UTF-8 and has no mark.
    bool guessed = false;
};

// The encoding of the bytes of `in`, from its start. Given one, the file is
// read in it (UTF-16 in the byte order of its mark, where it has one). Not
// given: the mark's, else UTF-8 when every byte of the file is, which
// reads the file through once, in pieces; else Windows-1252. Fails only when
// the file cannot be read or is larger than `most_bytes`.
[[nodiscard]] Result<FileEncoding> FindEncoding(std::istream& in, std::optional<Encoding> given,
                                                std::uintmax_t most_bytes);

// The text of the bytes of `in`, from its start past the mark, as UTF-8, a
// piece at a time: what one piece of bytes makes, a sequence cut by the
// piece's end held back for the next. A byte not valid in the encoding fails,
// naming the line, as does a file that grows past `most_bytes`.
class Decoder final : public TextSource {
public:
    Decoder(std::istream& in, FileEncoding encoding, std::uintmax_t most_bytes);

    Result<bool> AppendPiece(std::string& out) override;
    // The failure was the file's reading (its size, the disk), not its bytes.
    bool cannot_read() const { return cannot_read_; }

private:
    // Counts the line ends of `text`, which follows what was counted before.
    void CountLines(std::string_view text);
    Status NotValid() const;
    // Decodes what `bytes_` holds to `out`, up to a sequence the piece cut.
    Status DecodeUtf8(std::string& out, bool last);
    Status DecodeUtf16(std::string& out, bool last);

    std::istream& in_;
    FileEncoding encoding_;
    std::uintmax_t most_bytes_;
    std::uintmax_t read_ = 0;
    std::string bytes_;  // read and not yet decoded
    std::size_t line_ = 1;
    bool after_cr_ = false;
    bool ended_ = false;
    bool cannot_read_ = false;
};

// A whole file's text as UTF-8, its byte-order mark left out, its encoding
// found as FindEncoding finds it. Given an encoding, a file that is not
// valid in it fails, naming the line.
[[nodiscard]] Result<DecodedText> DecodeFile(std::string_view bytes, std::optional<Encoding> given);

}  // namespace vantorel::exchange
