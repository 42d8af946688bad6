// The stored byte form of a record: exact, and safe against any bytes.
#include "store/record_codec.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>
#include <vector>

namespace vantorel {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A failed encoding is reported without ending the test, and the caller gets an empty vector. That
// cannot pass for a record, because even a record without properties has its two count bytes and
// DecodeRecord refuses empty input.
Bytes Encode(const PropertyRecord& record) {
    Result<Bytes> bytes = EncodeRecord(record);
    EXPECT_TRUE(bytes.ok()) << bytes.message();
    return bytes.ok() ? *bytes : Bytes{};
}

TEST(RecordCodec, LaysOutPropertiesAsDocumented) {
    const PropertyRecord record = {PropertyValue::Integer(1, -2), PropertyValue::Text(2, u"A\xD800"),
                                   PropertyValue::Time(11, 0x0102030405060708)};
    // Numbers stand low byte first, which is why -2 begins with 0xFE and the time appears
    // reversed. Each property is a two-byte type, a two-byte id and its value. A text's length is
    // four bytes and counts UTF-16 units, not bytes: 2 here, followed by four bytes and no
    // terminator.
    const Bytes expected = {
        3,    0,                                         // three properties
        0x03, 0x00, 0x01, 0x00, 0xFE, 0xFF, 0xFF, 0xFF,  // id 1, type 3: -2
        0x1F, 0x00, 0x02, 0x00, 2,    0,    0,    0,     // id 2, type 31: two units
        0x41, 0x00, 0x00, 0xD8,                          // "A", an unpaired surrogate
        0x40, 0x00, 0x0B, 0x00,                          // id 11, type 64
        0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01,
    };
    EXPECT_EQ(Encode(record), expected);
}

TEST(RecordCodec, RoundTripsEveryKindOfValue) {
    // The edges of each kind: no properties, an empty text, the smallest and largest integer, time
    // and id, and surrogates in the wrong order. The last record uses id 3 twice, so both
    // properties must come back, in order, with neither replacing the other.
    const std::vector<PropertyRecord> records = {
        {},
        {PropertyValue::Text(7, u"")},
        {PropertyValue::Integer(0, std::numeric_limits<std::int32_t>::min()),
         PropertyValue::Integer(0xFFFF, std::numeric_limits<std::int32_t>::max())},
        {PropertyValue::Time(1, 0), PropertyValue::Time(2, std::numeric_limits<std::uint64_t>::max())},
        {PropertyValue::Text(3, u"\xDC00\xD800 \U0001F697 \"\\\n\x01"), PropertyValue::Text(3, u"twice")},
    };
    for (const PropertyRecord& record : records) {
        const std::optional<PropertyRecord> decoded = DecodeRecord(Encode(record));
        ASSERT_TRUE(decoded.has_value());
        EXPECT_EQ(*decoded, record);
    }
}

TEST(RecordCodec, RefusesMalformedBytes) {
    const Bytes valid = Encode({PropertyValue::Integer(1, 5), PropertyValue::Text(2, u"abc")});
    struct Case {
        const char* name;
        Bytes bytes;
    };
    // The oversized text claims 0xFFFFFFFF units, a length whose size in bytes no longer fits 32
    // bits, while one unit follows. The oversized count claims 65535 properties where one follows.
    // Both must be refused by comparison with the bytes at hand.
    std::vector<Case> cases = {
        {"empty", {}},
        {"unknown type code", {1, 0, 0x04, 0x00, 0x01, 0x00, 0, 0, 0, 0}},
        {"text longer than the bytes", {1, 0, 0x1F, 0x00, 0x01, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x41, 0x00}},
        {"count larger than the bytes", {0xFF, 0xFF, 0x03, 0x00, 0x01, 0x00, 0, 0, 0, 0}},
    };
    Bytes trailing = valid;
    trailing.push_back(0);
    cases.push_back({"a byte left over", trailing});
    // Each proper prefix is tried. The valid record has 24 bytes, 2 for the count, 8 for the
    // integer and 14 for the text, so the cuts run from 0 to 23 bytes.
    for (std::size_t size = 0; size < valid.size(); ++size) {
        cases.push_back({"cut short", Bytes(valid.begin(), valid.begin() + static_cast<std::ptrdiff_t>(size))});
    }
    for (const Case& c : cases) {
        EXPECT_FALSE(DecodeRecord(c.bytes).has_value()) << c.name << " (" << c.bytes.size() << " bytes)";
    }
}

TEST(RecordCodec, MatchesTextsOnTheEncodedBytes) {
    const Bytes record = Encode({PropertyValue::Integer(1, 1001), PropertyValue::Text(2, u"Ford  AB-12"),
                                 PropertyValue::Text(3, u"1"), PropertyValue::Text(4, u"")});
    struct Case {
        const char* name;
        std::vector<EncodedText> wanted;
        EncodedMatch expected;
    };
    // Positions count from 1, so 0 and 5 match nothing in this record of four, not even an empty
    // text. All wanted pairs must hold together, and texts compare whole and by exact case.
    const Case cases[] = {
        {"nothing wanted", {}, EncodedMatch::Matches},
        {"name and key", {{2, u"Ford  AB-12"}, {3, u"1"}}, EncodedMatch::Matches},
        {"an empty text", {{4, u""}}, EncodedMatch::Matches},
        {"the same position twice", {{3, u"1"}, {3, u"1"}}, EncodedMatch::Matches},
        {"another key", {{2, u"Ford  AB-12"}, {3, u"10"}}, EncodedMatch::Differs},
        {"a prefix of the text", {{2, u"Ford"}}, EncodedMatch::Differs},
        {"another case", {{2, u"ford  ab-12"}}, EncodedMatch::Differs},
        {"two texts at one position", {{3, u"1"}, {3, u"2"}}, EncodedMatch::Differs},
        {"an integer there", {{1, u"1001"}}, EncodedMatch::Differs},
        {"past the last property", {{5, u""}}, EncodedMatch::Differs},
        {"position 0", {{0, u""}}, EncodedMatch::Differs},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MatchEncodedTexts(record, c.wanted), c.expected) << c.name;
    }
    // A record damaged after the texts that match is still damaged.
    Bytes damaged = record;
    damaged.push_back(0);
    EXPECT_EQ(MatchEncodedTexts(damaged, std::vector<EncodedText>{{2, u"Ford  AB-12"}}), EncodedMatch::Damaged);
    // The record has no position 9, so the whole record would give Differs. Getting Damaged for
    // each cut shows that damage takes precedence over a text that is not found.
    for (std::size_t size = 0; size < record.size(); ++size) {
        const Bytes cut(record.begin(), record.begin() + static_cast<std::ptrdiff_t>(size));
        EXPECT_EQ(MatchEncodedTexts(cut, std::vector<EncodedText>{{9, u"x"}}), EncodedMatch::Damaged) << size;
    }
}

TEST(RecordCodec, DecodesTheFirstPropertiesOnlyWhenAskedAndChecksTheRest) {
    const Bytes bytes = Encode({PropertyValue::Integer(1, 7), PropertyValue::Text(2, u"x"), PropertyValue::Time(3, 9)});
    // The target starts with two properties of its own, more than are asked for, so that anything
    // kept from before shows in the comparison.
    PropertyRecord record = {PropertyValue::Text(5, u"left from before"), PropertyValue::Text(6, u"and more")};
    ASSERT_TRUE(DecodeRecordInto(bytes, record, 1));
    EXPECT_EQ(record, (PropertyRecord{PropertyValue::Integer(1, 7)}));
    Bytes damaged = bytes;
    // Setting the last byte only changes the time's highest byte, which still reads as a time. The
    // zero appended after it is what makes the bytes malformed, beyond the one property asked for.
    // The target must then be empty, without even the first property.
    damaged.back() = 0xFF;
    damaged.push_back(0);
    EXPECT_FALSE(DecodeRecordInto(damaged, record, 1));
    EXPECT_TRUE(record.empty());
}

// Random and mutated blobs: the decoder never misreads, and whatever it
// accepts is exactly the encoding of what it returns.
TEST(RecordCodec, AcceptsOnlyCanonicalBytes) {
    // The fixed seed gives the same sequence on each run, so the round number in a message is
    // enough to find a failing input again.
    std::mt19937 random(20030602);
    const Bytes seed = Encode({PropertyValue::Integer(1, 1001), PropertyValue::Text(2, u"Ford  AB-12"),
                               PropertyValue::Time(3, 126990363000000000)});
    for (int round = 0; round < 20000; ++round) {
        Bytes bytes = seed;
        // Even rounds are 0 to 63 random bytes, odd rounds are the valid record with one to four
        // bytes overwritten. The latter mostly keep the structure, and so reach checks that pure
        // noise seldom gets to.
        if (round % 2 == 0) {
            bytes.resize(random() % 64);
            for (std::uint8_t& byte : bytes) byte = static_cast<std::uint8_t>(random());
            if (bytes.size() >= 2) bytes[1] = 0;  // keep counts small enough to be plausible
        } else {
            const int flips = 1 + static_cast<int>(random() % 4);
            for (int i = 0; i < flips; ++i) bytes[random() % bytes.size()] = static_cast<std::uint8_t>(random());
        }
        const std::optional<PropertyRecord> decoded = DecodeRecord(bytes);
        if (decoded) {
            EXPECT_EQ(Encode(*decoded), bytes) << "round " << round;
        }
        // The match on the bytes agrees with the decoder on what is damaged.
        const EncodedText wanted[] = {{2, u"Ford  AB-12"}};
        EXPECT_EQ(MatchEncodedTexts(bytes, wanted) == EncodedMatch::Damaged, !decoded) << "round " << round;
    }
}

}  // namespace
}  // namespace vantorel
