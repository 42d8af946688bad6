/*
 * Turns lists of record changes into framed, checksummed files and reads them back one change at a
 * time. Writing builds the whole file in memory, wraps each change's body in a frame, and puts the
 * bytes on disk under a dot name before linking them to the final one. Reading starts with Open,
 * which checks the magic and the header, and goes on with repeated Next calls that load and decode
 * one frame each. The reader carries a running CRC, an offset and a change count from frame to
 * frame, and compares them with the end frame.
 */
#include "sync/change_file.h"

#include "store/record_codec.h"

#include <zlib.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vantorel::sync {

namespace {

constexpr std::uint8_t kMagic[8] = {'V', 'T', 'S', 'Y', 'N', 'C', 0x00, 0x01};
constexpr std::uint8_t kHeaderFrame = 1;
constexpr std::uint8_t kChangeFrame = 2;
constexpr std::uint8_t kEndFrame = 3;

constexpr std::uint8_t kDeleted = 1;
constexpr std::uint8_t kHasBase = 2;
constexpr std::uint8_t kHasVehicle = 4;
constexpr std::uint8_t kHasNumber = 8;
// Any bit outside this set makes DecodeChange refuse the change. A new flag belongs here and in
// both EncodeChange and DecodeChange, at the same place in the field order, because the optional
// fields carry no tags of their own.
constexpr std::uint8_t kKnownFlags = kDeleted | kHasBase | kHasVehicle | kHasNumber;

constexpr std::size_t kNameDigits = 16;
constexpr std::string_view kSuffix = ".vtsync";

// Passing an earlier result as `crc` continues that sum, so Crc(Crc(0, a), b) is the sum of a
// followed by b; 0 starts a new one.
std::uint32_t Crc(std::uint32_t crc, std::span<const std::uint8_t> bytes)
{
    // zlib takes a length of uInt; a frame is far below its limit.
    return static_cast<std::uint32_t>(::crc32(crc, bytes.data(), static_cast<uInt>(bytes.size())));
}

std::string Quoted(const std::filesystem::path& path)
{
    return "\"" + path.string() + "\"";
}

Status SystemError(const std::string& doing, const std::filesystem::path& path, int error)
{
    return Status::Error(doing + " " + Quoted(path) + ": " + std::strerror(error));
}

struct Writer {
    std::vector<std::uint8_t> bytes;
    void U8(std::uint8_t value) { bytes.push_back(value); }
    void Little(std::uint64_t value, int count)
    {
        // Lowest byte first, whatever the machine's own order: 0x0102 with a count of 2 gives 02
        // 01. Bytes of `value` above `count` are dropped, so the caller must pick a width that
        // holds it.
        for (int i = 0; i < count; ++i)
            bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    }
    void Bytes(std::span<const std::uint8_t> more) { bytes.insert(bytes.end(), more.begin(), more.end()); }
    void Identity(const sync::Identity& identity)
    {
        Bytes(identity.origin);
        Little(identity.serial, 4);
    }
};

// Takes fields from a span it does not own, so the bytes must outlive it. The first read that runs
// past the end clears `ok`, and every later read then gives zeros without moving `at`, so a caller
// can read several fields and test `ok` once.
struct Reader {
    std::span<const std::uint8_t> bytes;
    std::size_t at = 0;
    bool ok = true;

    // `at` moves only after this has said yes, so it never passes bytes.size() and the subtraction
    // cannot wrap.
    bool Has(std::size_t count) const { return ok && bytes.size() - at >= count; }
    std::uint64_t Little(int count)
    {
        if (!Has(static_cast<std::size_t>(count))) {
            ok = false;
            return 0;
        }
        std::uint64_t value = 0;
        // Each byte is widened to 64 bits before the shift; as a plain int, shifts of 32 and more
        // would be undefined.
        for (int i = 0; i < count; ++i)
            value |= std::uint64_t{bytes[at + i]} << (8 * i);
        at += static_cast<std::size_t>(count);
        return value;
    }
    ReplicaId Replica()
    {
        ReplicaId replica{};
        if (!Has(replica.size())) {
            ok = false;
            return replica;
        }
        std::memcpy(replica.data(), bytes.data() + at, replica.size());
        at += replica.size();
        return replica;
    }
    sync::Identity Identity()
    {
        sync::Identity identity;
        identity.origin = Replica();
        identity.serial = static_cast<CEOID>(Little(4));
        return identity;
    }
};

// A frame around `body`, its CRC-32 after it.
void AppendFrame(std::vector<std::uint8_t>& file, std::uint8_t kind, std::span<const std::uint8_t> body)
{
    Writer frame;
    // The length counts the kind byte and the body, but neither itself nor the CRC: an end frame's
    // 12-byte body gives 13, and the whole frame takes 4 + 13 + 4 = 21 bytes.
    frame.Little(body.size() + 1, 4);
    frame.U8(kind);
    frame.Bytes(body);
    const std::uint32_t crc = Crc(0, frame.bytes);
    frame.Little(crc, 4);
    file.insert(file.end(), frame.bytes.begin(), frame.bytes.end());
}

// Lays out one body: flags, table name, identity, stamp, then the optional fields whose flags are
// set, and last the properties, which carry no length and run to the end of the body. DecodeChange
// reads in the same order, so the two must change together.
Result<std::vector<std::uint8_t>> EncodeChange(const Change& change)
{
    if (change.table.empty() || change.table.size() > kMaxTableNameUnits) {
        return Result<std::vector<std::uint8_t>>::Error("a change's table name is empty or too long");
    }
    Writer body;
    std::uint8_t flags = 0;
    if (change.deleted)
        flags |= kDeleted;
    if (change.base)
        flags |= kHasBase;
    if (change.vehicle)
        flags |= kHasVehicle;
    if (change.number)
        flags |= kHasNumber;
    body.U8(flags);
    body.Little(change.table.size(), 2);
    for (char16_t unit : change.table)
        body.Little(unit, 2);
    body.Identity(change.identity);
    body.Little(change.stamp, 8);
    if (change.base) {
        body.Little(change.base->stamp, 8);
        body.Bytes(change.base->replica);
    }
    if (change.vehicle)
        body.Identity(*change.vehicle);
    // Going through uint32 keeps the sign within 4 bytes: -1 is stored as FF FF FF FF, and
    // DecodeChange casts it back.
    if (change.number)
        body.Little(static_cast<std::uint32_t>(*change.number), 4);
    if (!change.deleted) {
        Result<std::vector<std::uint8_t>> properties = EncodeRecord(change.properties);
        if (!properties)
            return properties.status();
        body.Bytes(*properties);
    }
    // The extra 1 is the kind byte, which AppendFrame counts in the length; ReadFrame refuses
    // lengths above the same limit.
    if (body.bytes.size() + 1 > kMaxFrameBytes) {
        return Result<std::vector<std::uint8_t>>::Error("a change is too large for a change file");
    }
    return std::move(body.bytes);
}

// The change a frame's body holds; none when it is not one.
std::optional<Change> DecodeChange(std::span<const std::uint8_t> bytes, const ReplicaId& writer, std::string& why)
{
    Reader in{bytes};
    Change change;
    // An empty body reads as flags 0 here and is refused by the table name check below, since the
    // failed Reader gives 0 units as well.
    const auto flags = static_cast<std::uint8_t>(in.Little(1));
    if (flags & ~kKnownFlags) {
        why = "a change of an unknown kind";
        return std::nullopt;
    }
    const auto units = static_cast<std::size_t>(in.Little(2));
    // Checked before the reserve and the loop, so the whole name is known to lie within the body;
    // each unit takes two bytes.
    if (units == 0 || units > kMaxTableNameUnits || !in.Has(units * 2)) {
        why = "a change's table name is empty, too long or cut short";
        return std::nullopt;
    }
    change.table.reserve(units);
    for (std::size_t i = 0; i < units; ++i)
        change.table.push_back(static_cast<char16_t>(in.Little(2)));
    change.identity = in.Identity();
    change.stamp = in.Little(8);
    change.deleted = (flags & kDeleted) != 0;
    if (flags & kHasBase) {
        Version base;
        base.stamp = in.Little(8);
        base.replica = in.Replica();
        change.base = base;
    }
    if (flags & kHasVehicle)
        change.vehicle = in.Identity();
    if (flags & kHasNumber)
        change.number = static_cast<std::int32_t>(static_cast<std::uint32_t>(in.Little(4)));
    // One test covers the fixed and optional fields above, because `ok` stays false after the
    // first short read. It must come before the value checks, which would otherwise judge zeros
    // that were never in the file.
    if (!in.ok) {
        why = "a change cut short";
        return std::nullopt;
    }
    if (change.identity.serial == 0 || (change.vehicle && change.vehicle->serial == 0)) {
        why = "a change names record 0";
        return std::nullopt;
    }
    if (!IsValidStamp(change.stamp)) {
        why = "a change's time is past the clock's range";
        return std::nullopt;
    }
    // The base must come strictly before this change's own version, which is its stamp with the
    // file's writer as replica; an equal base is refused too.
    if (change.base && !(*change.base < Version{change.stamp, writer})) {
        why = "a change is older than the version it replaced";
        return std::nullopt;
    }
    const std::span<const std::uint8_t> rest = bytes.subspan(in.at);
    if (change.deleted) {
        if (!rest.empty()) {
            why = "a delete carries properties";
            return std::nullopt;
        }
        return change;
    }
    std::optional<PropertyRecord> properties = DecodeRecord(rest);
    if (!properties) {
        why = "a change's properties do not decode";
        return std::nullopt;
    }
    change.properties = std::move(*properties);
    return change;
}

}  // namespace

// Zero padding makes the order of names match the order of numbers: 42 gives
// 0000000000000042.vtsync.
std::string ChangeFileName(std::uint64_t sequence)
{
    std::string digits = std::to_string(sequence);
    if (digits.size() < kNameDigits)
        digits.insert(0, kNameDigits - digits.size(), '0');
    return digits + std::string(kSuffix);
}

std::optional<std::uint64_t> ParseChangeFileName(std::string_view name)
{
    // The size is tested first, so substr cannot start past the end of a short name.
    if (name.size() != kNameDigits + kSuffix.size() || name.substr(kNameDigits) != kSuffix)
        return std::nullopt;
    std::uint64_t sequence = 0;
    const char* first = name.data();
    const char* last = name.data() + kNameDigits;
    for (const char* c = first; c != last; ++c) {
        if (*c < '0' || *c > '9')
            return std::nullopt;
    }
    const auto [end, error] = std::from_chars(first, last, sequence);
    // Sixteen digits reach at most 9999999999999999, which fits in 64 bits. Number 0 is refused
    // because sequences start at 1.
    if (error != std::errc() || end != last || sequence == 0)
        return std::nullopt;
    return sequence;
}

Result<std::vector<std::uint8_t>> EncodeChangeFile(const ReplicaId& writer, std::uint64_t sequence,
                                                   std::span<const Change> changes)
{
    std::vector<std::uint8_t> file(std::begin(kMagic), std::end(kMagic));
    Writer header;
    header.Bytes(writer);
    header.Little(sequence, 8);
    AppendFrame(file, kHeaderFrame, header.bytes);
    for (const Change& change : changes) {
        Result<std::vector<std::uint8_t>> body = EncodeChange(change);
        if (!body)
            return body.status();
        AppendFrame(file, kChangeFrame, *body);
        // The 64 bytes held back leave room for the 21 of the end frame, so a file that passes
        // here also stays within the limit Open enforces.
        if (file.size() > kMaxFileBytes - 64) {
            return Result<std::vector<std::uint8_t>>::Error("the changes are too many for one change file");
        }
    }
    Writer end;
    end.Little(changes.size(), 8);
    // Taken before the end frame is appended, so it covers the magic and all frames so far, their
    // own CRCs included.
    end.Little(Crc(0, file), 4);
    AppendFrame(file, kEndFrame, end.bytes);
    return file;
}

Status WriteChangeFile(const std::filesystem::path& folder, const ReplicaId& writer, std::uint64_t sequence,
                       std::span<const Change> changes)
{
    Result<std::vector<std::uint8_t>> bytes = EncodeChangeFile(writer, sequence, changes);
    if (!bytes)
        return bytes.status();
    const std::string name = ChangeFileName(sequence);
    const std::filesystem::path target = folder / name;
    // The leading dot keeps an unfinished file out of the listing, as ListSyncFolder passes over
    // such names.
    const std::filesystem::path part = folder / ("." + name + ".tmp");
    ::unlink(part.c_str());  // left by a write that was cut short
    const int fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return SystemError("cannot create", part, errno);
    std::size_t written = 0;
    int error = 0;
    // write may take only part of the buffer, so the loop goes on from what was written; a call
    // interrupted by a signal is repeated.
    while (written < bytes->size()) {
        const ssize_t count = ::write(fd, bytes->data() + written, bytes->size() - written);
        if (count < 0) {
            if (errno == EINTR)
                continue;
            error = errno;
            break;
        }
        written += static_cast<std::size_t>(count);
    }
    // The contents are flushed before the final name exists, so a crash cannot leave that name on
    // lost data. The first error is the one kept, and the descriptor is closed either way.
    if (error == 0 && ::fsync(fd) != 0)
        error = errno;
    if (::close(fd) != 0 && error == 0)
        error = errno;
    if (error != 0) {
        ::unlink(part.c_str());
        return SystemError("cannot write", part, error);
    }
    // A hard link never replaces a name that is there.
    if (::link(part.c_str(), target.c_str()) != 0) {
        // Saved before the unlink, which could overwrite errno.
        error = errno;
        ::unlink(part.c_str());
        if (error == EEXIST)
            return Status::Error("a change file " + Quoted(target) + " is there already");
        return SystemError("cannot name", target, error);
    }
    ::unlink(part.c_str());
    // Flushing the folder makes the new name itself durable. The file already bears that name, so
    // an error from here on is reported without taking the file back.
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
        return SystemError("cannot open", folder, errno);
    error = ::fsync(dir) != 0 ? errno : 0;
    ::close(dir);
    if (error != 0)
        return SystemError("cannot write", folder, error);
    return Status::Ok();
}

// ---- Reading ---------------------------------------------------------------------

ChangeFileReader::ChangeFileReader(std::FILE* file, std::filesystem::path path, std::uint64_t size)
    : file_(file), path_(std::move(path)), size_(size)
{
}

// Open hands its reader out inside a Result, so it gets moved. Clearing the source's file_ leaves
// one owner of the stream, and the source's destructor then closes nothing.
ChangeFileReader::ChangeFileReader(ChangeFileReader&& other) noexcept
    : file_(std::exchange(other.file_, nullptr)), path_(std::move(other.path_)), size_(other.size_),
      offset_(other.offset_), crc_(other.crc_), changes_(other.changes_), writer_(other.writer_), ended_(other.ended_),
      body_(std::move(other.body_))
{
}

ChangeFileReader::~ChangeFileReader()
{
    if (file_)
        std::fclose(file_);
}

Status ChangeFileReader::Fail(const std::string& why) const
{
    // `offset_` moves only once a frame's sum has matched. A damaged frame is therefore reported
    // at its start, but a change that does not decode at the byte just past its frame.
    return Status::Error(Quoted(path_) + " is no sound change file: " + why + " (at byte " + std::to_string(offset_) +
                         ")");
}

Result<ChangeFileReader> ChangeFileReader::Open(const std::filesystem::path& file, const ReplicaId& writer,
                                                std::uint64_t sequence)
{
    // O_NONBLOCK keeps the open from hanging on a FIFO, which the regular file check below then
    // refuses.
    const int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return SystemError("cannot open", file, errno);
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        const int error = errno;
        ::close(fd);
        return SystemError("cannot read", file, error);
    }
    if (!S_ISREG(info.st_mode)) {
        ::close(fd);
        return Status::Error(Quoted(file) + " is not a regular file");
    }
    std::FILE* stream = ::fdopen(fd, "rb");
    if (!stream) {
        const int error = errno;
        ::close(fd);
        return SystemError("cannot read", file, error);
    }
    // From here the reader owns the stream and closes it on every return; the returns above had to
    // close the descriptor themselves.
    ChangeFileReader reader(stream, file, static_cast<std::uint64_t>(info.st_size));
    reader.writer_ = writer;
    if (reader.size_ > kMaxFileBytes)
        return reader.Fail("larger than a change file can be");
    std::uint8_t magic[sizeof kMagic];
    if (reader.size_ < sizeof magic || std::fread(magic, 1, sizeof magic, stream) != sizeof magic) {
        return reader.Fail("cut short");
    }
    // The first six bytes tell a foreign file from one of another format, so each gets its own
    // message.
    if (std::memcmp(magic, kMagic, 6) != 0)
        return reader.Fail("not a change file");
    if (std::memcmp(magic, kMagic, sizeof magic) != 0)
        return reader.Fail("of a format this program does not read");
    reader.crc_ = Crc(0, magic);
    reader.offset_ = sizeof magic;
    Result<std::uint8_t> kind = reader.ReadFrame();
    if (!kind)
        return kind.status();
    // The exact size is checked here, so the two header reads below cannot run short.
    if (*kind != kHeaderFrame || reader.body_.size() != writer.size() + 8)
        return reader.Fail("no header");
    Reader header{reader.body_};
    const ReplicaId written_by = header.Replica();
    const std::uint64_t number = header.Little(8);
    if (written_by != writer)
        return reader.Fail("written by " + ReplicaText(written_by) + ", not by its folder's");
    if (number != sequence)
        return reader.Fail("numbered " + std::to_string(number) + ", not as its name");
    return reader;
}

Result<std::uint8_t> ChangeFileReader::ReadFrame()
{
    std::uint8_t length_bytes[4];
    if (size_ - offset_ < sizeof length_bytes || std::fread(length_bytes, 1, 4, file_) != 4) {
        return Fail("cut short");
    }
    const std::uint32_t length = std::uint32_t{length_bytes[0]} | std::uint32_t{length_bytes[1]} << 8 |
                                 std::uint32_t{length_bytes[2]} << 16 | std::uint32_t{length_bytes[3]} << 24;
    if (length == 0 || length > kMaxFrameBytes)
        return Fail("a frame of an impossible length");
    // The check above found at least 4 bytes past offset_, so the subtraction cannot wrap.
    // Together with the length limit this bounds the buffer before it is allocated.
    if (size_ - offset_ - 4 < std::uint64_t{length} + 4)
        return Fail("cut short");
    std::vector<std::uint8_t> frame(length + 4);
    if (std::fread(frame.data(), 1, frame.size(), file_) != frame.size())
        return Fail("cut short");
    std::uint32_t crc = Crc(0, length_bytes);
    crc = Crc(crc, std::span(frame).first(length));
    const std::uint32_t stored = std::uint32_t{frame[length]} | std::uint32_t{frame[length + 1]} << 8 |
                                 std::uint32_t{frame[length + 2]} << 16 | std::uint32_t{frame[length + 3]} << 24;
    if (crc != stored)
        return Fail("a frame's sum does not match: damaged");
    // The file's sum also takes in the frame's stored CRC, as the writer's does, while the frame's
    // own sum above leaves it out.
    crc_ = Crc(Crc(crc_, length_bytes), frame);
    offset_ += 4 + frame.size();
    const std::uint8_t kind = frame[0];
    // With a length of 13 the buffer holds 17 bytes: the kind at 0, the body at 1 to 12 and the
    // CRC at 13 to 16. The previous body is overwritten.
    body_.assign(frame.begin() + 1, frame.begin() + length);
    return kind;
}

// Changes are handed out before the end frame has been seen, so only the empty result shows that
// the count, the sum and the size of the whole file matched.
Result<std::optional<Change>> ChangeFileReader::Next()
{
    if (ended_)
        return std::optional<Change>();
    // ReadFrame adds the end frame to crc_, but the writer's sum stops before that frame, so the
    // earlier value is kept for the comparison.
    const std::uint32_t before = crc_;
    Result<std::uint8_t> kind = ReadFrame();
    if (!kind)
        return kind.status();
    if (*kind == kChangeFrame) {
        std::string why;
        std::optional<Change> change = DecodeChange(body_, writer_, why);
        if (!change)
            return Fail(why);
        ++changes_;
        return change;
    }
    // A second header frame is refused here too, as is an end frame of the wrong size.
    if (*kind != kEndFrame || body_.size() != 12)
        return Fail("a frame of an unknown kind");
    Reader end{body_};
    const std::uint64_t count = end.Little(8);
    const auto crc = static_cast<std::uint32_t>(end.Little(4));
    if (count != changes_)
        return Fail("its end counts another number of changes");
    if (crc != before)
        return Fail("its sum does not match: damaged");
    // size_ dates from the opening of the file; the extra fgetc also catches bytes appended since.
    if (offset_ != size_ || std::fgetc(file_) != EOF)
        return Fail("bytes after its end");
    ended_ = true;
    return std::optional<Change>();
}

Result<std::uint64_t> CheckChangeFile(const std::filesystem::path& file, const ReplicaId& writer,
                                      std::uint64_t sequence)
{
    Result<ChangeFileReader> reader = ChangeFileReader::Open(file, writer, sequence);
    if (!reader)
        return reader.status();
    std::uint64_t count = 0;
    for (;;) {
        Result<std::optional<Change>> change = reader->Next();
        // There are two layers here: an error in the outer Result is a failed check, while an
        // empty optional inside a good one is the verified end of the file.
        if (!change)
            return change.status();
        if (!*change)
            return count;
        ++count;
    }
}

}  // namespace vantorel::sync
