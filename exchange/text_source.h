// Text handed on a piece at a time, so that a reader holds what one row
// needs and never the whole file: a file decoded as it is read
// (encoding.h), or a text held by the caller.
#pragma once

#include "store/status.h"

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

namespace vantorel::exchange {

// The size of the pieces a file is read in.
inline constexpr std::size_t kPieceSize = 64 << 10;

class TextSource {
public:
    virtual ~TextSource() = default;
    // Appends the next piece to `out`: true while there was one, false once
    // the text has ended. Fails when the text cannot be read further (bytes
    // not valid in the file's encoding), naming the line.
    [[nodiscard]] virtual Result<bool> AppendPiece(std::string& out) = 0;
};

// A text the caller holds (and keeps while it is read), in pieces of `piece`
// characters.
class TextInPieces final : public TextSource {
public:
    explicit TextInPieces(std::string_view text, std::size_t piece = kPieceSize)
        : text_(text), piece_(std::max<std::size_t>(piece, 1))
    {
    }

    Result<bool> AppendPiece(std::string& out) override
    {
        if (pos_ >= text_.size())
            return false;
        const std::string_view next = text_.substr(pos_, piece_);
        out.append(next);
        pos_ += next.size();
        return true;
    }

private:
    std::string_view text_;
    std::size_t piece_;
    std::size_t pos_ = 0;
};

}  // namespace vantorel::exchange
