/*
 * Pins down the rules by which stores merge records, without opening a store: the text form of a
 * replica, the clock that hands out stamps, the choice between two versions, and the number a
 * record takes on arrival. The later tests follow a record between stores: the travelling part
 * drops what a store sets for itself, the digest ignores those same fields, and localizing fills
 * them with the receiver's values.
 */
#include "sync/rules.h"

#include "tests/sync/sync_fixtures.h"

#include <gtest/gtest.h>

namespace vantorel::sync {
namespace {

using fixtures::Replica;

const ReplicaId A = Replica(0x0A);
const ReplicaId B = Replica(0x0B);

TEST(ReplicaText, IsThirtyTwoLowercaseHexDigitsAndBack)
{
    ReplicaId replica{};
    // Byte i gets the high digit i and the low digit 15 - i: 0x0F, 0x1E, up to 0xF0. No two bytes
    // are equal, so a wrong byte or digit order changes the text.
    for (std::size_t i = 0; i < replica.size(); ++i)
        replica[i] = static_cast<std::uint8_t>(0x10 * i + 0x0F - i);
    EXPECT_EQ(ReplicaText(replica), "0f1e2d3c4b5a69788796a5b4c3d2e1f0");
    EXPECT_EQ(ParseReplicaText("0f1e2d3c4b5a69788796a5b4c3d2e1f0"), replica);
    // Empty, 31 digits, 33 digits, upper case, a letter past f, and a foreign folder name.
    // Refusing upper case leaves a replica one spelling, hence one folder name.
    for (const char* text : {"", "0f1e2d3c4b5a69788796a5b4c3d2e1f", "0f1e2d3c4b5a69788796a5b4c3d2e1f0a",
                             "0F1E2D3C4B5A69788796A5B4C3D2E1F0", "0f1e2d3c4b5a69788796a5b4c3d2e1g0", ".stfolder"}) {
        EXPECT_FALSE(ParseReplicaText(text)) << text;
    }
}

TEST(HybridClock, NextIsTheWallClockOrOnePastTheLast)
{
    // A stamp is the wall clock in milliseconds shifted left by 16, with a counter in the low 16
    // bits: 1000 is 0x3E8 and gives 0x3E80000. Counting on from 0x3E8FFFF carries into the
    // millisecond part and gives 0x3E90000, which is 1001 with counter 0. The time is held to 47
    // bits, so the top bit stays clear.
    struct Case {
        const char* what;
        Stamp last;
        std::uint64_t wall;
        Stamp next;
    } cases[] = {
        {"a fresh clock takes the wall clock", 0, 1000, 0x3E80000},
        {"within one millisecond the counter counts", 0x3E80005, 1000, 0x3E80006},
        {"a wall clock gone back never takes the clock back", 0x7D00000, 1000, 0x7D00001},
        {"a wall clock ahead resets the counter", 0x3E8FFFF, 1001, 0x3E90000},
        {"a full counter moves on into the next millisecond", 0x3E8FFFF, 1000, 0x3E90000},
        {"a wall clock past the range is held at its end", 0, std::uint64_t{1} << 60, 0x7FFFFFFFFFFF0000},
    };
    for (const Case& c : cases) {
        HybridClock clock(c.last);
        EXPECT_EQ(clock.Next(c.wall), c.next) << c.what;
        EXPECT_EQ(clock.last(), c.next) << c.what;
    }
}

TEST(HybridClock, StopsAtTheEndOfItsRange)
{
    HybridClock clock(0x7FFFFFFFFFFFFFFE);
    EXPECT_EQ(clock.Next(5), 0x7FFFFFFFFFFFFFFF);
    // With the range used up, Next gives nothing and last() stays put; wrapping round to 0 would
    // order new changes before old ones.
    EXPECT_FALSE(clock.Next(5));
    EXPECT_EQ(clock.last(), 0x7FFFFFFFFFFFFFFF);
}

TEST(HybridClock, AStampSeenElsewhereComesBeforeTheNextOne)
{
    HybridClock clock(0x3E80000);  // 1000 ms
    clock.Observe(0x13880003);     // 5000 ms, counter 3, from a clock ahead
    // The wall clock says 2000, but the observed 5000 is ahead, so only the counter moves, from 3
    // to 4, and the new stamp still sorts after the one seen.
    EXPECT_EQ(clock.Next(2000), 0x13880004);
    clock.Observe(0x3E80000);  // an older one changes nothing
    EXPECT_EQ(clock.Next(2000), 0x13880005);
    clock.Observe(0x8000000000000000);  // past the range: not taken
    EXPECT_EQ(clock.Next(2000), 0x13880006);
}

TEST(Version, OrdersByStampThenReplica)
{
    EXPECT_LT((Version{5, B}), (Version{6, A}));
    // Equal stamps are decided by the replica, so two machines comparing the same pair pick the
    // same winner.
    EXPECT_LT((Version{7, A}), (Version{7, B}));
    EXPECT_EQ((Version{7, A}), (Version{7, A}));
}

TEST(Resolve, TheLaterVersionWinsAndAVersionNotBuiltOnTheLoserIsAConflict)
{
    // VersionFacts holds the version, the version it was built on, and whether it is a delete. The
    // larger version wins. It is a conflict when the winner was not built on the loser, except
    // between two deletes or two versions of one machine. With {5, A} held and {10, B} built on
    // {3, A} coming in, 10 beats 5, so it is applied; its base {3, A} predates {5, A}, so A's edit
    // is lost and a conflict is reported.
    struct Case {
        const char* what;
        std::optional<VersionFacts> held;
        VersionFacts incoming;
        bool apply;
        bool conflict;
    } cases[] = {
        {"a new record", std::nullopt, {{10, B}, std::nullopt, false}, true, false},
        {"the same version again",
         VersionFacts{{10, B}, Version{5, A}, false},
         {{10, B}, Version{5, A}, false},
         false,
         false},
        {"an edit on top of ours",
         VersionFacts{{5, A}, std::nullopt, false},
         {{10, B}, Version{5, A}, false},
         true,
         false},
        {"an edit made beside ours, later",
         VersionFacts{{5, A}, std::nullopt, false},
         {{10, B}, Version{3, A}, false},
         true,
         true},
        {"an edit made beside ours, earlier",
         VersionFacts{{10, A}, Version{3, A}, false},
         {{5, B}, Version{3, A}, false},
         false,
         true},
        {"an older version ours was built on",
         VersionFacts{{10, A}, Version{5, B}, false},
         {{5, B}, Version{3, A}, false},
         false,
         false},
        {"equal stamps: the larger replica wins",
         VersionFacts{{7, A}, Version{2, A}, false},
         {{7, B}, Version{2, A}, false},
         true,
         true},
        {"equal stamps: the smaller replica loses",
         VersionFacts{{7, B}, Version{2, A}, false},
         {{7, A}, Version{2, A}, false},
         false,
         true},
        {"two deletes lose nothing",
         VersionFacts{{5, A}, Version{2, A}, true},
         {{10, B}, Version{2, A}, true},
         true,
         false},
        {"a delete beside an edit",
         VersionFacts{{5, A}, Version{2, A}, false},
         {{10, B}, Version{4, A}, true},
         true,
         true},
        {"an edit after a delete brings the record back",
         VersionFacts{{10, A}, Version{5, A}, true},
         {{12, B}, Version{5, A}, false},
         true,
         true},
        {"a later version of the same machine follows its earlier one",
         VersionFacts{{5, A}, std::nullopt, false},
         {{9, A}, Version{8, A}, false},
         true,
         false},
        {"an earlier version of the same machine came late",
         VersionFacts{{9, A}, Version{8, A}, false},
         {{4, A}, std::nullopt, false},
         false,
         false},
    };
    for (const Case& c : cases) {
        const Resolution resolution = Resolve(c.held, c.incoming);
        EXPECT_EQ(resolution.apply, c.apply) << c.what;
        EXPECT_EQ(resolution.conflict, c.conflict) << c.what;
    }
}

TEST(NumberForIncoming, KeepsItsNumberWhenFreeElseTakesTheNext)
{
    // A hint is kept if it is free, above the start value 1000 and at most 32767; otherwise the
    // next number is used. The hint is 32 bits wide, so a written value such as 40000 arrives
    // intact and can be turned down instead of being cut to 16 bits.
    struct Case {
        const char* what;
        std::optional<std::int32_t> hint;
        bool taken;
        std::optional<std::int16_t> next;
        std::optional<std::int16_t> number;
    } cases[] = {
        {"its own number is free", 1003, false, 1010, 1003},
        {"its own number is taken", 1003, true, 1010, 1010},
        {"the start value is not a number of the table", 1000, false, 1010, 1010},
        {"below the start value", 999, false, 1010, 1010},
        {"past 32767", 40000, false, 1010, 1010},
        {"negative", -5, false, 1010, 1010},
        {"32767 itself", 32767, false, 1010, 32767},
        {"none written", std::nullopt, false, 1010, 1010},
        {"taken, and the table full", 1003, true, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(NumberForIncoming(c.hint, c.taken, 1000, c.next), c.number) << c.what;
    }
}

// Builds a fuel record with properties 1 to 13 in id order. The number appears twice, as integer 1
// and text 9, while 12 and 13 carry the vehicle's name and key.
PropertyRecord FuelEntry(std::int32_t number, std::u16string number_text, std::u16string name, std::u16string key,
                         std::u16string amount)
{
    PropertyRecord record;
    record.push_back(PropertyValue::Integer(1, number));
    record.push_back(PropertyValue::Text(2, amount));
    for (std::uint16_t id = 3; id <= 8; ++id)
        record.push_back(PropertyValue::Text(id, u"x"));
    record.push_back(PropertyValue::Text(9, number_text));
    record.push_back(PropertyValue::Time(10, 125000000000000000));
    record.push_back(PropertyValue::Text(11, u"06/02/2003"));
    record.push_back(PropertyValue::Text(12, name));
    record.push_back(PropertyValue::Text(13, key));
    return record;
}

std::vector<std::uint16_t> Ids(const PropertyRecord& record)
{
    std::vector<std::uint16_t> ids;
    for (const PropertyValue& property : record)
        ids.push_back(property.id());
    return ids;
}

TEST(TravellingPart, LeavesOutWhatEachStoreSetsForItself)
{
    // Fuel loses its number (1 and 9) and its vehicle (12 and 13). A vehicle loses 1 and 10 but
    // keeps 13, its own name. Key dates lose only the vehicle, in 11 and 12.
    const PropertyRecord fuel = FuelEntry(1003, u"1003", u"Ford  AB-1", u"1", u"40");
    EXPECT_EQ(Ids(TravellingPart(Describe(TableId::Fuel), fuel)),
              (std::vector<std::uint16_t>{2, 3, 4, 5, 6, 7, 8, 10, 11}));

    PropertyRecord vehicle;
    for (std::uint16_t id = 1; id <= 13; ++id)
        vehicle.push_back(PropertyValue::Text(id, u"v"));
    EXPECT_EQ(Ids(TravellingPart(Describe(TableId::Vehicle), vehicle)),
              (std::vector<std::uint16_t>{2, 3, 4, 5, 6, 7, 8, 9, 11, 12, 13}));

    PropertyRecord dates;
    for (std::uint16_t id = 1; id <= 12; ++id)
        dates.push_back(PropertyValue::Text(id, u"d"));
    EXPECT_EQ(Ids(TravellingPart(Describe(TableId::Keydates), dates)),
              (std::vector<std::uint16_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
}

TEST(TravellingDigest, IsTheSameForARenameOrRenumberingAndChangesWithAField)
{
    const TableDescriptor& fuel = Describe(TableId::Fuel);
    const std::uint64_t before = TravellingDigest(fuel, FuelEntry(1003, u"1003", u"Ford  AB-1", u"1", u"40"));
    // The number, its text, the vehicle's name and its key all differ here, yet none of them
    // travels; the next check changes only the amount, from 40 to 41.
    EXPECT_EQ(TravellingDigest(fuel, FuelEntry(1011, u"1011", u"Ford  ZZ-9", u"4", u"40")), before);
    EXPECT_NE(TravellingDigest(fuel, FuelEntry(1003, u"1003", u"Ford  AB-1", u"1", u"41")), before);

    // The digest is kept in the store: its bytes are fixed. Count 1, then
    // the word 0x0002001F, 4 units, "Ford" in UTF-16LE, under FNV-1a.
    const PropertyRecord vehicle{PropertyValue::Integer(1, 3), PropertyValue::Text(2, u"Ford"),
                                 PropertyValue::Text(10, u"3")};
    // Properties 1 and 10 do not travel, which leaves property 2 alone and accounts for the count
    // of 1.
    EXPECT_EQ(TravellingDigest(Describe(TableId::Vehicle), vehicle), 0x0c58c2f0170abc7au);
}

TEST(Localize, GivesTheNumberAndTheVehicleAsThisStoreHasThem)
{
    const PropertyRecord incoming = FuelEntry(1003, u"1003", u"Ford  AB-1", u"1", u"40");
    // The last argument is the receiver's number, vehicle name and vehicle key. 1003 becomes 1011
    // in both property 1 and property 9, and the key 1 becomes 4.
    const PropertyRecord local = Localize(Describe(TableId::Fuel), incoming, {std::int16_t{1011}, u"Ford  AB-1", u"4"});
    EXPECT_EQ(local, FuelEntry(1011, u"1011", u"Ford  AB-1", u"4", u"40"));

    // A vehicle's key is its number; its display name is its own.
    PropertyRecord vehicle;
    vehicle.push_back(PropertyValue::Integer(1, 3));
    for (std::uint16_t id = 2; id <= 9; ++id)
        vehicle.push_back(PropertyValue::Text(id, u"v"));
    vehicle.push_back(PropertyValue::Text(10, u"3"));
    vehicle.push_back(PropertyValue::Text(11, u"v"));
    vehicle.push_back(PropertyValue::Text(12, u"v"));
    vehicle.push_back(PropertyValue::Text(13, u"Ford  AB-1"));
    PropertyRecord expected = vehicle;
    // Index 0 is property 1 and index 9 is property 10. Both take the number 7; the name and the
    // key 9 passed in go unused.
    expected[0] = PropertyValue::Integer(1, 7);
    expected[9] = PropertyValue::Text(10, u"7");
    EXPECT_EQ(Localize(Describe(TableId::Vehicle), vehicle, {std::int16_t{7}, u"other", u"9"}), expected);

    // Key dates carry no number; a record short of a position keeps its length.
    const PropertyRecord dates{PropertyValue::Text(11, u"Ford  AB-1"), PropertyValue::Text(12, u"1")};
    // The two properties sit at positions 0 and 1, so they are matched by id; the number 5 has no
    // place to go.
    EXPECT_EQ(Localize(Describe(TableId::Keydates), dates, {std::int16_t{5}, u"Ford  AB-1", u"2"}),
              (PropertyRecord{PropertyValue::Text(11, u"Ford  AB-1"), PropertyValue::Text(12, u"2")}));
    EXPECT_EQ(Localize(Describe(TableId::Keydates), PropertyRecord{}, {std::nullopt, u"n", u"k"}), PropertyRecord{});
}

}  // namespace
}  // namespace vantorel::sync
