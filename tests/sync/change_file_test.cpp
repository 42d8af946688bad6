/*
 * Checks the change file format from both ends: names, exact bytes, writing, reading back and
 * refusing. Files from WriteChangeFile are read again, cut short or altered, which tests the
 * checksums. Files put together by Frame, ChangeBody and ForgedFile have correct checksums and
 * wrong contents, which gets the reader as far as its checks on the fields. A file is eight bytes
 * of magic and format, a header frame (kind 1), change frames (kind 2) and an end frame (kind 3)
 * with the count and a sum over all before it.
 */
#include "sync/change_file.h"

#include "tests/store/store_test_support.h"

#include "tests/sync/sync_fixtures.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <sys/stat.h>
#include <unistd.h>

namespace vantorel::sync {
namespace {

using testing::ReadBytes;
using testing::TempFolder;
using testing::WriteBytes;

using fixtures::Replica;

const ReplicaId A = Replica(0x0A);
const ReplicaId B = Replica(0x0B);

std::string Hex(const std::string& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    // Unsigned, because a plain char such as 0x84 can be negative and would index before the start
    // of `digits`.
    for (unsigned char c : bytes) {
        hex.push_back(digits[c >> 4]);
        hex.push_back(digits[c & 0xF]);
    }
    return hex;
}

// The first change has every optional field set and the second, a delete, has none, so a round
// trip covers each field both present and absent. The base is older than its change, as the reader
// demands.
std::vector<Change> TwoChanges()
{
    Change entry;
    entry.table = u"Tarrowvindle_Fuel";
    entry.identity = {B, 17};
    entry.stamp = 0x3E80002;
    entry.base = Version{0x3E80000, B};
    entry.vehicle = Identity{B, 3};
    entry.number = 1004;
    entry.properties = {PropertyValue::Integer(1, 1004), PropertyValue::Text(2, u"40.5"),
                        PropertyValue::Time(10, 125000000000000000)};
    Change gone;
    gone.table = u"Tarrowvindle_Vehicle";
    gone.identity = {A, 1};
    gone.stamp = 0x3E80003;
    gone.deleted = true;
    return {entry, gone};
}

// A frame as a writer of our own or a forger would make it.
std::string Frame(std::uint8_t kind, const std::string& body)
{
    std::string frame;
    // The length counts the kind byte and the body, not itself or the sum: a header's body of 16 +
    // 8 bytes gives 25, or 0x19.
    const std::uint32_t length = static_cast<std::uint32_t>(body.size() + 1);
    for (int i = 0; i < 4; ++i)
        frame.push_back(static_cast<char>(length >> (8 * i)));
    frame.push_back(static_cast<char>(kind));
    frame += body;
    // Taken over the length and kind as well as the body, so a change in any of them shows.
    const auto crc = static_cast<std::uint32_t>(
        ::crc32(0, reinterpret_cast<const Bytef*>(frame.data()), static_cast<uInt>(frame.size())));
    for (int i = 0; i < 4; ++i)
        frame.push_back(static_cast<char>(crc >> (8 * i)));
    return frame;
}

// Lowest byte first, as all numbers in the file: Little(1004, 4) is ec 03 00 00. Higher bytes that
// do not fit in `count` are lost.
std::string Little(std::uint64_t value, int count)
{
    std::string bytes;
    for (int i = 0; i < count; ++i)
        bytes.push_back(static_cast<char>(value >> (8 * i)));
    return bytes;
}

std::string ReplicaBytes(const ReplicaId& replica)
{
    return std::string(replica.begin(), replica.end());
}

// A whole file of B's number 1 around change frames' bodies, its sums right.
std::string ForgedFile(const std::vector<std::string>& bodies, std::optional<std::uint64_t> count = std::nullopt)
{
    // The length 8 is needed, since the text has a zero byte inside and would otherwise end there.
    std::string file = std::string("VTSYNC\0\1", 8) + Frame(1, ReplicaBytes(B) + Little(1, 8));
    for (const std::string& body : bodies)
        file += Frame(2, body);
    // The second sum covers everything from the magic to the last change frame. `count` lets a
    // test state a wrong number of changes under correct sums.
    const auto crc = static_cast<std::uint32_t>(
        ::crc32(0, reinterpret_cast<const Bytef*>(file.data()), static_cast<uInt>(file.size())));
    return file + Frame(3, Little(count.value_or(bodies.size()), 8) + Little(crc, 4));
}

// The body of a change frame: a fuel entry B made, then `rest`.
std::string ChangeBody(std::uint8_t flags, const std::string& rest, std::uint64_t stamp = 0x3E80002,
                       std::uint32_t serial = 17)
{
    // The order is flags, table name with its length in UTF-16 units, replica, serial, stamp. What
    // follows depends on the flags: 1 marks a delete, 2 puts a base (stamp and replica) in `rest`,
    // 8 a record number of four bytes. The properties come last.
    std::string body(1, static_cast<char>(flags));
    const std::u16string table = u"Tarrowvindle_Fuel";
    body += Little(table.size(), 2);
    for (char16_t unit : table)
        body += Little(unit, 2);
    return body + ReplicaBytes(B) + Little(serial, 4) + Little(stamp, 8) + rest;
}

// Count 1, property 2 text "4".
const std::string kOneProperty = std::string("\x01\x00\x1f\x00\x02\x00\x01\x00\x00\x00\x34\x00", 12);

// Hands a refusal back as the result, and an error in any change discards those read before it.
Result<std::vector<Change>> ReadAll(const std::filesystem::path& file, const ReplicaId& writer, std::uint64_t number)
{
    Result<ChangeFileReader> reader = ChangeFileReader::Open(file, writer, number);
    if (!reader)
        return reader.status();
    std::vector<Change> changes;
    for (;;) {
        Result<std::optional<Change>> change = reader->Next();
        if (!change)
            return change.status();
        if (!*change)
            return changes;
        changes.push_back(std::move(**change));
    }
}

TEST(ChangeFileName, IsSixteenDigitsFromOne)
{
    EXPECT_EQ(ChangeFileName(1), "0000000000000001.vtsync");
    EXPECT_EQ(ChangeFileName(1234567), "0000000001234567.vtsync");
    // Exactly sixteen digits and the ending, and not zero. The sign is tried because common number
    // parsers accept one. The long names are a conflict copy and temporary files, as Syncthing or
    // the writer leave them, which must not pass for change files.
    struct Case {
        const char* name;
        std::optional<std::uint64_t> number;
    } cases[] = {
        {"0000000000000001.vtsync", 1},
        {"9999999999999999.vtsync", 9999999999999999},
        {"0000000000000000.vtsync", std::nullopt},
        {"000000000000001.vtsync", std::nullopt},
        {"00000000000000001.vtsync", std::nullopt},
        {"000000000000000a.vtsync", std::nullopt},
        {"+000000000000001.vtsync", std::nullopt},
        {"0000000000000001.vtsync.tmp", std::nullopt},
        {".0000000000000001.vtsync.tmp", std::nullopt},
        {"0000000000000001.sync-conflict-20260101-120000-ABCDEFG.vtsync", std::nullopt},
        {".syncthing.0000000000000001.vtsync.tmp", std::nullopt},
        {"machine", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseChangeFileName(c.name), c.number) << c.name;
}

TEST(ChangeFile, AnEmptyFileIsItsHeaderAndItsEnd)
{
    // Pins the bytes themselves, so a change of layout fails here even if writer and reader agree
    // on it. The frames are 0x19 = 1 + 16 + 8 and 0x0d = 1 + 8 + 4 bytes long; with their lengths
    // and sums and the magic the file has 8 + 33 + 21 = 62 bytes.
    Result<std::vector<std::uint8_t>> bytes = EncodeChangeFile(A, 1, {});
    ASSERT_TRUE(bytes) << bytes.message();
    EXPECT_EQ(Hex(std::string(bytes->begin(), bytes->end())),
              "565453594e4300"
              "01"  // magic, format 1
              "19000000"
              "01"
              "0a000000000000000000000000000000"
              "0100000000000000"
              "84345022"
              "0d000000"
              "03"
              "0000000000000000"
              "b6a59ed1"
              "7af5279f");
}

TEST(ChangeFile, WrittenAndReadBackWhole)
{
    TempFolder folder;
    const std::vector<Change> changes = TwoChanges();
    ASSERT_TRUE(WriteChangeFile(folder.path(), B, 7, changes));
    const std::filesystem::path file = folder / "0000000000000007.vtsync";
    Result<std::vector<Change>> read = ReadAll(file, B, 7);
    ASSERT_TRUE(read) << read.message();
    EXPECT_EQ(*read, changes);
    EXPECT_EQ(CheckChangeFile(file, B, 7).value(), 2u);

    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    // Only the file itself is left, under its name.
    std::vector<std::string> names;
    // The iterator lists names with a leading dot too, so a temporary file left behind would be
    // seen.
    for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
        names.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(names, std::vector<std::string>{"0000000000000007.vtsync"});
}

TEST(ChangeFile, ANameThereIsNeverWrittenAgain)
{
    TempFolder folder;
    ASSERT_TRUE(WriteChangeFile(folder.path(), B, 1, TwoChanges()));
    const std::string before = ReadBytes(folder / "0000000000000001.vtsync");
    // The second write has no changes, so if it replaced the file the bytes would differ.
    const Status again = WriteChangeFile(folder.path(), B, 1, {});
    EXPECT_FALSE(again);
    EXPECT_NE(again.message().find("is there already"), std::string::npos) << again.message();
    EXPECT_EQ(ReadBytes(folder / "0000000000000001.vtsync"), before);
    EXPECT_FALSE(std::filesystem::exists(folder / ".0000000000000001.vtsync.tmp"));
}

TEST(ChangeFile, EveryTornOrDamagedFileIsRefusedWhole)
{
    TempFolder folder;
    ASSERT_TRUE(WriteChangeFile(folder.path(), B, 1, TwoChanges()));
    const std::string sound = ReadBytes(folder / "0000000000000001.vtsync");
    const std::filesystem::path file = folder / "0000000000000001.vtsync";
    // Cut short anywhere, as a file the sync tool is still carrying.
    for (std::size_t length = 0; length < sound.size(); ++length) {
        WriteBytes(file, sound.substr(0, length));
        EXPECT_FALSE(CheckChangeFile(file, B, 1)) << "cut at " << length;
    }
    // Any byte changed.
    for (std::size_t at = 0; at < sound.size(); ++at) {
        std::string damaged = sound;
        // Flipping a bit always alters the byte, and each round starts from the sound file, so one
        // byte at a time is wrong.
        damaged[at] = static_cast<char>(damaged[at] ^ 0x10);
        WriteBytes(file, damaged);
        EXPECT_FALSE(CheckChangeFile(file, B, 1)) << "byte " << at;
    }
}

TEST(ChangeFile, SaysWhyAFileIsRefused)
{
    TempFolder folder;
    ASSERT_TRUE(WriteChangeFile(folder.path(), B, 1, TwoChanges()));
    const std::string sound = ReadBytes(folder / "0000000000000001.vtsync");
    const std::string header = std::string("VTSYNC\0\1", 8) + Frame(1, ReplicaBytes(B) + Little(1, 8));
    // `writer` and `number` are what the caller expects, `why` a part of the message. Near cases
    // must be told apart: a length of 0xffffffff is impossible, while 1000 could be true and so
    // reads as cut short. The name of 60000 units (60 ea, or 0xEA60) is refused for its length
    // before the missing bytes matter.
    struct Case {
        const char* what;
        std::string bytes;
        ReplicaId writer;
        std::uint64_t number;
        const char* why;
    } cases[] = {
        {"empty", "", B, 1, "cut short"},
        {"another program's", "SQLite format 3" + std::string(50, '\0'), B, 1, "not a change file"},
        {"a newer format", "VTSYNC" + std::string("\0\2", 2) + sound.substr(8), B, 1, "format this program"},
        {"in another replica's folder", sound, A, 1, "written by 0b000000000000000000000000000000, not"},
        {"under another number", sound, B, 2, "numbered 1, not as its name"},
        {"bytes after the end", sound + "x", B, 1, "bytes after its end"},
        {"two files in one", sound + sound, B, 1, "bytes after its end"},
        {"a frame claims 4 GiB", header + "\xff\xff\xff\xff", B, 1, "impossible length"},
        {"a frame claims more than is there", header + Little(1000, 4) + "\x02", B, 1, "cut short"},
        {"no end", header + Frame(2, ChangeBody(0, kOneProperty)), B, 1, "cut short"},
        {"a frame of a kind unknown", header + Frame(9, "x"), B, 1, "unknown kind"},
        {"the end counts one too many", ForgedFile({ChangeBody(0, kOneProperty)}, 2), B, 1, "another number"},
        {"unknown flags", ForgedFile({ChangeBody(0x40, kOneProperty)}), B, 1, "unknown kind"},
        {"record 0", ForgedFile({ChangeBody(0, kOneProperty, 0x3E80002, 0)}), B, 1, "record 0"},
        {"a time past the clock's range", ForgedFile({ChangeBody(0, kOneProperty, 0x8000000000000000)}), B, 1, "range"},
        {"a base not older than the change",
         ForgedFile({ChangeBody(2, Little(0x3E80002, 8) + ReplicaBytes(B) + kOneProperty)}), B, 1, "older than"},
        {"a delete with properties", ForgedFile({ChangeBody(1, kOneProperty)}), B, 1, "delete carries"},
        {"properties that do not decode", ForgedFile({ChangeBody(0, kOneProperty + "x")}), B, 1, "do not decode"},
        {"cut inside its fields", ForgedFile({ChangeBody(8, "")}), B, 1, "cut short"},
        {"a table name of 60000 units", ForgedFile({std::string("\0\x60\xea", 3) + std::string(40, 'x')}), B, 1,
         "table name"},
    };
    const std::filesystem::path file = folder / "0000000000000001.vtsync";
    for (const Case& c : cases) {
        WriteBytes(file, c.bytes);
        Result<std::uint64_t> checked = CheckChangeFile(file, c.writer, c.number);
        ASSERT_FALSE(checked) << c.what;
        EXPECT_NE(checked.message().find(c.why), std::string::npos) << c.what << ": " << checked.message();
        EXPECT_NE(checked.message().find(file.string()), std::string::npos) << c.what << ": " << checked.message();
    }
}

TEST(ChangeFile, AForgedFileWithSoundSumsIsRead)
{
    // The reader's checks, not the writer, make a file sound.
    TempFolder folder;
    const std::filesystem::path file = folder / "0000000000000001.vtsync";
    // Flag 8 promises a number, so four bytes of it come before the one property. Base and vehicle
    // have no flag and stay empty.
    WriteBytes(file, ForgedFile({ChangeBody(8, Little(1004, 4) + kOneProperty)}));
    Result<std::vector<Change>> read = ReadAll(file, B, 1);
    ASSERT_TRUE(read) << read.message();
    ASSERT_EQ(read->size(), 1u);
    EXPECT_EQ((*read)[0].table, u"Tarrowvindle_Fuel");
    EXPECT_EQ((*read)[0].identity, (Identity{B, 17}));
    EXPECT_EQ((*read)[0].number, 1004);
    EXPECT_EQ((*read)[0].properties, PropertyRecord{PropertyValue::Text(2, u"4")});
}

TEST(ChangeFile, NoLinkFolderOrPipeIsRead)
{
    TempFolder folder;
    ASSERT_TRUE(WriteChangeFile(folder.path(), B, 1, TwoChanges()));
    const std::filesystem::path link = folder / "0000000000000002.vtsync";
    std::filesystem::create_symlink(folder / "0000000000000001.vtsync", link);
    EXPECT_FALSE(CheckChangeFile(link, B, 2));
    const std::filesystem::path pipe = folder / "0000000000000003.vtsync";
    // Opening a pipe for reading normally blocks until something opens it for writing, which
    // nothing here does, so such an open would hang the test.
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    Result<std::uint64_t> piped = CheckChangeFile(pipe, B, 3);  // returns at once, never waits for a writer
    ASSERT_FALSE(piped);
    EXPECT_NE(piped.message().find("not a regular file"), std::string::npos) << piped.message();
    std::filesystem::create_directory(folder / "0000000000000004.vtsync");
    EXPECT_FALSE(CheckChangeFile(folder / "0000000000000004.vtsync", B, 4));
}

}  // namespace
}  // namespace vantorel::sync
