/*
 * Turns a file's bytes into UTF-8 text, one piece at a time. FindEncoding settles the encoding and
 * the mark's length from the first three bytes or, with no mark and no encoding given, by running
 * a Decoder over the file. A second Decoder on the same stream then seeks past the mark and yields
 * the text. Between pieces the decoder carries the bytes of a cut sequence and the line count, so
 * neither depends on where a piece ends. DecodeFile runs both steps over bytes in memory.
 */
#include "exchange/encoding.h"

#include "store/utf8.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <sstream>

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

// Cannot fail, since each byte has a character: 0x80 becomes U+20AC by the table, while 0xE9 is
// above it and is its own code point, U+00E9.
void AppendWindows1252(std::string& out, std::string_view bytes)
{
    for (char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80)
            out.push_back(c);
        else if (byte < 0xA0)
            utf8::Append(out, kWindows1252High[byte - 0x80]);
        else
            utf8::Append(out, byte);
    }
}

}  // namespace

std::optional<Encoding> EncodingNamed(std::string_view name)
{
    std::string lower(name);
    // The lambda takes an unsigned char because std::tolower is undefined for a negative char.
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

Result<FileEncoding> FindEncoding(std::istream& in, std::optional<Encoding> given, std::uintmax_t most_bytes)
{
    char start[3] = {};
    in.read(start, sizeof start);
    if (in.bad())
        return Status::Error("the file cannot be read");
    const std::string_view first(start, static_cast<std::size_t>(in.gcount()));
    // A file shorter than three bytes leaves the end and fail flags set, and seekg does nothing on
    // a failed stream, so they are cleared first.
    in.clear();
    in.seekg(0);
    const bool utf8_mark = first.starts_with(kUtf8Mark);
    const bool little_mark = first.starts_with(kUtf16LittleMark);
    const bool big_mark = first.starts_with(kUtf16BigMark);
    if (given) {
        switch (*given) {
        case Encoding::Utf8:
            return FileEncoding{*given, utf8_mark ? kUtf8Mark.size() : 0};
        case Encoding::Utf16LittleEndian:
        case Encoding::Utf16BigEndian: {
            // "utf-16" follows the mark where there is one.
            const bool big = big_mark || (!little_mark && *given == Encoding::Utf16BigEndian);
            // The mark outranks the order asked for: utf-16be on a file that starts FF FE is read
            // little-endian, with two bytes stepped over.
            return FileEncoding{big ? Encoding::Utf16BigEndian : Encoding::Utf16LittleEndian,
                                little_mark || big_mark ? kUtf16BigMark.size() : 0};
        }
        case Encoding::Windows1252:
            // No mark is stepped over here, so EF BB BF would come out as three characters of
            // text.
            return FileEncoding{*given, 0};
        }
    }
    if (utf8_mark)
        return FileEncoding{Encoding::Utf8, kUtf8Mark.size()};
    if (little_mark || big_mark)
        return FileEncoding{big_mark ? Encoding::Utf16BigEndian : Encoding::Utf16LittleEndian, kUtf16BigMark.size()};
    // UTF-8 when the whole file is.
    Decoder utf8(in, FileEncoding{Encoding::Utf8, 0}, most_bytes);
    std::string piece;
    Result<bool> more = true;
    // Only validity matters here, so each decoded piece is dropped and memory stays at about one
    // piece.
    while ((more = utf8.AppendPiece(piece)) && *more)
        piece.clear();
    // A failed read or an oversized file says nothing about the encoding, so it is returned
    // instead of falling through to Windows-1252.
    if (!more && utf8.cannot_read())
        return more.status();
    in.clear();
    in.seekg(0);
    // Tests that the reading succeeded, not the bool it holds, which is false at the end of the
    // file.
    if (more)
        return FileEncoding{Encoding::Utf8, 0};
    return FileEncoding{Encoding::Windows1252, 0, true};
}

Decoder::Decoder(std::istream& in, FileEncoding encoding, std::uintmax_t most_bytes)
    : in_(in), encoding_(encoding), most_bytes_(most_bytes)
{
    in_.clear();
    in_.seekg(static_cast<std::streamoff>(encoding.mark));
}

// A CR, an LF or a CR LF pair counts as one line end. after_cr_ outlives the call, so a pair split
// between two pieces still counts once.
void Decoder::CountLines(std::string_view text)
{
    for (char c : text) {
        if (c == '\r' || (c == '\n' && !after_cr_))
            ++line_;
        after_cr_ = c == '\r';
    }
}

Status Decoder::NotValid() const
{
    return Status::Error("line " + std::to_string(line_) + ": the text is not valid " +
                         std::string(NameOf(encoding_.encoding)) + " (--encoding names the file's encoding)");
}

Status Decoder::DecodeUtf8(std::string& out, bool last)
{
    std::size_t pos = 0;
    bool valid = true;
    while (pos < bytes_.size()) {
        if (static_cast<unsigned char>(bytes_[pos]) < 0x80) {
            ++pos;
            continue;
        }
        std::size_t next = pos;
        if (utf8::Decode(bytes_, next)) {
            pos = next;
            continue;
        }
        // A sequence the piece's end cut is whole, or still wrong, with the
        // next piece's bytes.
        if (!last && bytes_.size() - pos < 4)
            break;
        valid = false;
        break;
    }
    // The valid text before a bad byte is counted before NotValid runs, so the message names that
    // byte's line. The view points into bytes_, so the erase has to come last.
    const std::string_view text(bytes_.data(), pos);
    out.append(text);
    CountLines(text);
    bytes_.erase(0, pos);
    return valid ? Status::Ok() : NotValid();
}

Status Decoder::DecodeUtf16(std::string& out, bool last)
{
    const bool big = encoding_.encoding == Encoding::Utf16BigEndian;
    const auto unit = [&](std::size_t i) -> char32_t {
        const auto a = static_cast<unsigned char>(bytes_[i]), b = static_cast<unsigned char>(bytes_[i + 1]);
        return big ? (a << 8 | b) : (b << 8 | a);
    };
    const std::size_t start = out.size();
    std::size_t i = 0;
    bool valid = true;
    for (; i + 1 < bytes_.size(); i += 2) {
        char32_t code = unit(i);
        if (utf8::IsHighSurrogate(code)) {
            // The low half needs bytes i + 2 and i + 3. Without them the high half stays in bytes_
            // for the next piece, or is an error at the end of the file.
            if (i + 3 >= bytes_.size()) {
                valid = !last;  // its pair may be in the next piece
                break;
            }
            if (!utf8::IsLowSurrogate(unit(i + 2))) {
                valid = false;
                break;
            }
            // For D83D DE00: 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The extra step of two below
            // passes the low half.
            code = 0x10000 + ((code - 0xD800) << 10) + (unit(i + 2) - 0xDC00);
            i += 2;
        } else if (utf8::IsLowSurrogate(code)) {
            valid = false;
            break;
        }
        utf8::Append(out, code);
    }
    // Lines are counted in the UTF-8 just appended, from start on, as out may already hold earlier
    // text.
    CountLines(std::string_view(out).substr(start));
    bytes_.erase(0, i);
    // At the end of the file a single byte left over is half a unit, so the text is not valid.
    if (!valid || (last && !bytes_.empty()))
        return NotValid();
    return Status::Ok();
}

Result<bool> Decoder::AppendPiece(std::string& out)
{
    if (ended_)
        return false;
    const std::size_t held = bytes_.size();
    bytes_.resize(held + kPieceSize);
    in_.read(bytes_.data() + held, static_cast<std::streamsize>(kPieceSize));
    const auto got = static_cast<std::size_t>(in_.gcount());
    bytes_.resize(held + got);
    if (in_.bad()) {
        cannot_read_ = ended_ = true;
        return Status::Error("the file cannot be read");
    }
    read_ += got;
    if (read_ > most_bytes_) {
        cannot_read_ = ended_ = true;
        return Status::Error("the file is larger than " + std::to_string(most_bytes_ >> 20) + " MiB");
    }
    // A short read marks the end. A file that is an exact multiple of kPieceSize takes one more
    // read, of no bytes, which then fails any sequence still held.
    const bool last = got < kPieceSize;
    Status decoded = Status::Ok();
    switch (encoding_.encoding) {
    case Encoding::Utf8:
        decoded = DecodeUtf8(out, last);
        break;
    case Encoding::Utf16LittleEndian:
    case Encoding::Utf16BigEndian:
        decoded = DecodeUtf16(out, last);
        break;
    case Encoding::Windows1252:
        AppendWindows1252(out, bytes_);
        bytes_.clear();
        break;
    }
    if (!decoded) {
        // After a failure, later calls return false like a normal end, so a caller has to act on
        // the first error.
        ended_ = true;
        return decoded;
    }
    ended_ = last;
    return got > 0 || held > 0;
}

Result<DecodedText> DecodeFile(std::string_view bytes, std::optional<Encoding> given)
{
    std::istringstream in{std::string(bytes)};
    // With the largest possible limit, the size check in AppendPiece can never fail.
    constexpr std::uintmax_t kAny = UINTMAX_MAX;
    Result<FileEncoding> encoding = FindEncoding(in, given, kAny);
    if (!encoding)
        return encoding.status();
    Decoder decoder(in, *encoding, kAny);
    DecodedText text{{}, encoding->encoding, encoding->guessed};
    while (true) {
        Result<bool> more = decoder.AppendPiece(text.utf8);
        if (!more)
            return more.status();
        if (!*more)
            return text;
    }
}

}  // namespace vantorel::exchange
