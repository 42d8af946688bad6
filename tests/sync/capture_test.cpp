// What a joined store captures of its changes and sends, and that a store
// that never joins is untouched.
#include "sync/capture.h"

#include "store/record_store.h"
#include "sync/change_file.h"
#include "sync/folder.h"
#include "tests/store/store_test_support.h"

#include "tests/sync/sync_fixtures.h"

#include <gtest/gtest.h>

#include <set>

namespace vantorel::sync {
namespace {

using testing::Dump;
using testing::TempFolder;
using testing::WriteBytes;

using fixtures::Replica;

const ReplicaId A = Replica(0x0A);

// A vehicle: number and key, display name; every other field a short text.
PropertyRecord Vehicle(std::int32_t number, std::u16string key, std::u16string name)
{
    PropertyRecord record{PropertyValue::Integer(1, number)};
    for (std::uint16_t id = 2; id <= 9; ++id)
        record.push_back(PropertyValue::Text(id, u"v"));
    record.push_back(PropertyValue::Text(10, key));
    record.push_back(PropertyValue::Text(11, u"v"));
    record.push_back(PropertyValue::Text(12, u"v"));
    record.push_back(PropertyValue::Text(13, name));
    return record;
}

// Number, number text, name and key are separate arguments and nothing ties them together. The
// caller keeps them in step, and can write out an expected change with the same call that made the
// record.
PropertyRecord Fuel(std::int32_t number, std::u16string number_text, std::u16string name, std::u16string key,
                    std::u16string amount)
{
    PropertyRecord record{PropertyValue::Integer(1, number), PropertyValue::Text(2, amount)};
    for (std::uint16_t id = 3; id <= 8; ++id)
        record.push_back(PropertyValue::Text(id, u"f"));
    record.push_back(PropertyValue::Text(9, number_text));
    record.push_back(PropertyValue::Time(10, 126990363000000000));
    record.push_back(PropertyValue::Text(11, u"06/02/2003"));
    record.push_back(PropertyValue::Text(12, name));
    record.push_back(PropertyValue::Text(13, key));
    return record;
}

// Reads one of A's files to its end, which Next reports as an empty optional. An error fails the
// test and gives back only the changes before it, so a comparison fails as well.
std::vector<Change> ReadFile(const std::filesystem::path& own, std::uint64_t number)
{
    std::vector<Change> changes;
    Result<ChangeFileReader> reader = ChangeFileReader::Open(own / ChangeFileName(number), A, number);
    EXPECT_TRUE(reader) << reader.message();
    if (!reader)
        return changes;
    for (;;) {
        Result<std::optional<Change>> change = reader->Next();
        EXPECT_TRUE(change) << change.message();
        if (!change || !*change)
            return changes;
        changes.push_back(std::move(**change));
    }
}

// Lists tables, indexes, triggers and views alike, so anything the sync adds to the schema shows
// up. A set, because the order of creation does not matter.
std::set<std::string> SchemaNames(ObjectStore& store)
{
    std::set<std::string> names;
    Result<sqlite::Statement> query = store.connection().Prepare("SELECT name FROM sqlite_schema");
    EXPECT_TRUE(query);
    while (query && query->Step().value()) {
        const std::span<const std::uint8_t> name = query->ColumnBlob(0);
        names.emplace(name.begin(), name.end());
    }
    return names;
}

// The whole schema of a store outside the sync. SQLite itself makes the sqlite_autoindex entry,
// for a uniqueness rule on "tables". A new table or index in the store has to be added here, or
// the tests of never joining and of leaving fail.
const std::set<std::string> kPlainStore{
    "tables", "sqlite_autoindex_tables_1", "records", "records_by_vehicle", "records_by_number", "next_record_id"};

// Despite its name the fixture does not join the store: it only makes the shared folder and A's
// own folder in it. Each test calls Join when it needs to, so records can also be made before
// joining.
class Joined : public ::testing::Test {
protected:
    void SetUp() override
    {
        Result<ObjectStore> store = OpenProgramStore(folder_ / "store.db");
        ASSERT_TRUE(store) << store.message();
        records_.emplace(std::move(*store));
        ASSERT_TRUE(records_->CreateTables());
        std::filesystem::create_directory(folder_ / "sync");
        Result<std::filesystem::path> own = MakeOwnFolder(folder_ / "sync", A, "desktop");
        ASSERT_TRUE(own) << own.message();
        own_ = *own;
    }

    Sent Send(std::uint64_t wall)
    {
        Result<Sent> sent = SendChanges(records_->objects(), own_, wall);
        EXPECT_TRUE(sent) << sent.message();
        return sent ? *sent : Sent{};
    }

    TempFolder folder_;
    std::optional<RecordStore> records_;
    std::filesystem::path own_;
};

TEST_F(Joined, ANewStoreThatNeverJoinsHoldsNothingOfTheSync)
{
    const VehicleRef ford{u"Ford  AB-1", u"1"};
    ASSERT_TRUE(records_->AddRecord(TableId::Vehicle, Vehicle(1, u"1", ford.name)));
    ASSERT_TRUE(records_->AddRecord(TableId::Fuel, Fuel(1001, u"1001", ford.name, u"1", u"40")));
    ASSERT_TRUE(records_->DeleteVehicle(ford));
    EXPECT_EQ(SchemaNames(records_->objects()), kPlainStore);
    Result<std::optional<Membership>> membership = ReadMembership(records_->objects());
    ASSERT_TRUE(membership) << membership.message();
    EXPECT_FALSE(*membership);
    // The tables are listed without a record, so deleting the vehicle took its fuel entry along.
    EXPECT_EQ(Dump(records_->objects()), "{\"format\":\"vantorel-store\",\"version\":1}\n"
                                         "{\"table\":\"Tarrowvindle_Vehicle\"}\n"
                                         "{\"table\":\"Tarrowvindle_Fuel\"}\n"
                                         "{\"table\":\"Tarrowvindle_Repair\"}\n"
                                         "{\"table\":\"Tarrowvindle_Maintain\"}\n"
                                         "{\"table\":\"Tarrowvindle_Expenses\"}\n"
                                         "{\"table\":\"Tarrowvindle_Trip\"}\n"
                                         "{\"table\":\"Tarrowvindle_Keydates\"}\n");
}

// Follows one vehicle and one entry through three sendings. Serials count up in the order the
// records were made, {A, 1} and {A, 2}, and stay with them for good. Stamps are the wall time
// times 65536 plus the place in the sending: 1000 gives 0x3E80000 for the vehicle and 0x3E80001
// for the entry.
TEST_F(Joined, EveryChangeIsSentOnceWithItsVehicleAndTheVersionItReplaced)
{
    ASSERT_TRUE(Join(records_->objects(), folder_ / "sync", A));
    const VehicleRef ford{u"Ford  AB-1", u"1"};
    ASSERT_TRUE(records_->AddRecord(TableId::Vehicle, Vehicle(1, u"1", ford.name)));
    ASSERT_TRUE(records_->AddRecord(TableId::Fuel, Fuel(1001, u"1001", ford.name, u"1", u"40")));

    Sent sent = Send(1000);
    EXPECT_EQ(sent.files, 1u);
    EXPECT_EQ(sent.changes, 2u);
    Change vehicle{u"Tarrowvindle_Vehicle",    {A, 1}, 0x3E80000, std::nullopt, false, std::nullopt, 1,
                   Vehicle(1, u"1", ford.name)};
    // The entry names its vehicle by identity, {A, 1}, since key "1" may mean another vehicle in
    // another store.
    Change fuel{u"Tarrowvindle_Fuel",
                {A, 2},
                0x3E80001,
                std::nullopt,
                false,
                Identity{A, 1},
                1001,
                Fuel(1001, u"1001", ford.name, u"1", u"40")};
    EXPECT_EQ(ReadFile(own_, 1), (std::vector<Change>{vehicle, fuel}));

    // Nothing more to send.
    sent = Send(1500);
    // No empty file is written and no number is used up: the next sending makes file 2.
    EXPECT_EQ(sent.files, 0u);

    // A rename rewrites the entry's copy of the name, which does not travel:
    // only the vehicle goes.
    const VehicleRef renamed{u"Ford  CD-2", u"1"};
    ASSERT_TRUE(records_->EditVehicle(ford, Vehicle(1, u"1", renamed.name)));
    sent = Send(2000);
    EXPECT_EQ(sent.changes, 1u);
    // The identity stays, and the base names the version replaced: the stamp of the first sending
    // and its writer.
    Change edited{u"Tarrowvindle_Vehicle",       {A, 1}, 0x7D00000, Version{0x3E80000, A}, false, std::nullopt, 1,
                  Vehicle(1, u"1", renamed.name)};
    EXPECT_EQ(ReadFile(own_, 2), std::vector<Change>{edited});

    // The vehicle's delete reaches its entry: both travel as markers.
    ASSERT_TRUE(records_->DeleteVehicle(renamed));
    sent = Send(3000);
    EXPECT_EQ(sent.changes, 2u);
    // A marker carries identity, stamp and base, but no vehicle, number or properties. The
    // vehicle's base is the rename, 0x7D00000. The entry's is still 0x3E80001, which shows that
    // the rewritten name did not count as a new version of it.
    Change vehicle_gone{
        u"Tarrowvindle_Vehicle", {A, 1}, 0xBB80000, Version{0x7D00000, A}, true, std::nullopt, std::nullopt, {}};
    Change fuel_gone{u"Tarrowvindle_Fuel", {A, 2},       0xBB80001, Version{0x3E80001, A}, true,
                     std::nullopt,         std::nullopt, {}};
    EXPECT_EQ(ReadFile(own_, 3), (std::vector<Change>{vehicle_gone, fuel_gone}));
}

// The block ends without a Commit, so the transaction rolls back and number 1 is free to be used
// again below. A record made and deleted between two sendings was never known elsewhere, so not
// even a marker goes out.
TEST_F(Joined, WhatNeverLeftIsNotSent)
{
    ASSERT_TRUE(Join(records_->objects(), folder_ / "sync", A));
    const VehicleRef audi{u"Audi  ZZ-9", u"1"};
    {
        // Rolled back: its marks go with it.
        Result<StoreTransaction> transaction = records_->objects().BeginTransaction();
        ASSERT_TRUE(transaction);
        ASSERT_TRUE(records_->AddRecord(TableId::Vehicle, Vehicle(1, u"1", audi.name)));
    }
    // Made and deleted again before any sending.
    ASSERT_TRUE(records_->AddRecord(TableId::Vehicle, Vehicle(1, u"1", audi.name)));
    ASSERT_TRUE(records_->DeleteVehicle(audi));
    const Sent sent = Send(1000);
    EXPECT_EQ(sent.files, 0u);
    EXPECT_EQ(sent.changes, 0u);
    // The only replica listed is A, whose folder SetUp made.
    EXPECT_TRUE(ListSyncFolder(folder_ / "sync")->replicas[0].files.empty());
}

// A record older than the membership has no change of its own to send; without the marking the
// others would never get it.
TEST_F(Joined, JoiningMarksEveryRecordTheStoreHolds)
{
    ASSERT_TRUE(records_->AddRecord(TableId::Vehicle, Vehicle(1, u"1", u"Ford  AB-1")));
    ASSERT_TRUE(Join(records_->objects(), folder_ / "sync", A));
    EXPECT_FALSE(Join(records_->objects(), folder_ / "sync", A));  // once
    Result<std::optional<Membership>> membership = ReadMembership(records_->objects());
    ASSERT_TRUE(membership && *membership);
    EXPECT_EQ((*membership)->replica, A);
    EXPECT_EQ((*membership)->folder, folder_ / "sync");

    // A file of this number is there already (its store's commit was lost):
    // the next takes the number after it.
    WriteBytes(own_ / ChangeFileName(4), "left by a crash");
    // The number follows the highest one present, so 5 is used although 1 to 3 are free. ReadFile
    // also checks that the header says 5.
    EXPECT_EQ(Send(1000).changes, 1u);
    EXPECT_EQ(ReadFile(own_, 5).size(), 1u);
}

TEST_F(Joined, LeavingTakesAwayWhatJoiningMade)
{
    ASSERT_TRUE(Join(records_->objects(), folder_ / "sync", A));
    ASSERT_TRUE(records_->AddRecord(TableId::Vehicle, Vehicle(1, u"1", u"Ford  AB-1")));
    ASSERT_TRUE(Leave(records_->objects()));
    EXPECT_EQ(SchemaNames(records_->objects()), kPlainStore);
    // Writing must still work after leaving: anything left that captures changes would act on this
    // record. The vehicle added before, never sent, is kept too.
    ASSERT_TRUE(records_->AddRecord(TableId::Vehicle, Vehicle(2, u"2", u"Audi  ZZ-9")));
    std::size_t vehicles = 0;
    records_->Scan(TableId::Vehicle, [&vehicles](const PropertyRecord&) { ++vehicles; });
    EXPECT_EQ(vehicles, 2u);
}

}  // namespace
}  // namespace vantorel::sync
