// The change files a store writes into its own subfolder of the sync folder,
// and the reader of every other store's files (docs/sync.md, "A change file").
//
//   file  = magic "VTSYNC" 0x00 0x01, header frame, change frame*, end frame
//   frame = length:u32 (of kind and body), kind:u8, body, crc32:u32
//
// All numbers little-endian; each frame's CRC-32 covers its length, kind and
// body; the end frame holds how many changes came before it and the CRC-32
// of every byte before it. A file is written under a temporary name,
// flushed, renamed and its folder flushed, so that a reader sees it whole or
// not at all.
//
// Every file read is hostile: lengths are checked against the frame's and
// the file's bounds before anything is taken, and a file that fails any
// check anywhere gives no change at all, only the reason.
#pragma once

#include "store/property.h"
#include "store/status.h"
#include "sync/rules.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace vantorel::sync {

// A record's identity in every store: the replica where it was made and the
// record identifier it got there.
struct Identity {
    ReplicaId origin{};
    CEOID serial = 0;
    auto operator<=>(const Identity&) const = default;
};

// One version of one record, as it travels. Its version's replica is the
// file's writer.
struct Change {
    std::u16string table;
    Identity identity;
    Stamp stamp = 0;
    std::optional<Version> base;
    bool deleted = false;
    std::optional<Identity> vehicle;
    std::optional<std::int32_t> number;  // its number where it was written
    PropertyRecord properties;           // none for a delete

    bool operator==(const Change&) const = default;
};

inline constexpr std::size_t kMaxFrameBytes = 4u << 20;
inline constexpr std::uint64_t kMaxFileBytes = 64u << 20;
inline constexpr std::size_t kMaxTableNameUnits = 256;

// NNNNNNNNNNNNNNNN.vtsync (16 decimal digits), from 1.
std::string ChangeFileName(std::uint64_t sequence);
// The number a change file's name gives; none for any other name.
std::optional<std::uint64_t> ParseChangeFileName(std::string_view name);

// The bytes of a whole change file. Fails for a change too large for a frame.
[[nodiscard]] Result<std::vector<std::uint8_t>> EncodeChangeFile(const ReplicaId& writer, std::uint64_t sequence,
                                                                 std::span<const Change> changes);

// Writes the file `sequence` of `writer` into `folder` (which must exist) as
// its temporary name, flushed, then renamed and the folder flushed; 0600.
// A file of that name already there is refused and left as it is.
[[nodiscard]] Status WriteChangeFile(const std::filesystem::path& folder, const ReplicaId& writer,
                                     std::uint64_t sequence, std::span<const Change> changes);

// Reads a change file a frame at a time: memory stays bounded by one frame
// whatever the file holds. The file must be `writer`'s number `sequence`.
class ChangeFileReader {
public:
    [[nodiscard]] static Result<ChangeFileReader> Open(const std::filesystem::path& file, const ReplicaId& writer,
                                                       std::uint64_t sequence);
    ChangeFileReader(ChangeFileReader&& other) noexcept;
    ChangeFileReader& operator=(ChangeFileReader&&) = delete;
    ~ChangeFileReader();

    // The next change; none past the last, once the end frame and the file's
    // sums are checked. Any failure names the file and where in it.
    [[nodiscard]] Result<std::optional<Change>> Next();

private:
    ChangeFileReader(std::FILE* file, std::filesystem::path path, std::uint64_t size);
    [[nodiscard]] Status Fail(const std::string& why) const;
    // Reads the next frame into body_; its kind.
    [[nodiscard]] Result<std::uint8_t> ReadFrame();

    std::FILE* file_;
    std::filesystem::path path_;
    std::uint64_t size_;
    std::uint64_t offset_ = 0;
    std::uint32_t crc_ = 0;  // of every byte read so far
    std::uint64_t changes_ = 0;
    ReplicaId writer_{};
    bool ended_ = false;
    std::vector<std::uint8_t> body_;
};

// Reads the whole file through the reader, keeping nothing: ok when it is a
// sound change file of `writer`'s number `sequence`, and how many changes it
// holds.
[[nodiscard]] Result<std::uint64_t> CheckChangeFile(const std::filesystem::path& file, const ReplicaId& writer,
                                                    std::uint64_t sequence);

}  // namespace vantorel::sync
