// Two stores joined to one folder, each used offline, then synced: the
// merge's rules as the stores meet them.
#include "sync/apply.h"

#include "store/record_store.h"
#include "sync/capture.h"
#include "sync/change_file.h"
#include "sync/folder.h"
#include "tests/store/store_test_support.h"

#include "tests/sync/sync_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>

namespace vantorel::sync {
namespace {

using testing::ReadBytes;
using testing::TempFolder;
using testing::WriteBytes;

using fixtures::Replica;

using fixtures::Vehicle;

// The record number stands twice, as property 1 and as text in 9, and the vehicle as name and key
// in 12 and 13; Fills reads these same ids. The date in 11 is fixed, so a test can find an entry
// again by vehicle, date and number text.
PropertyRecord Fuel(RecordNumber number, const VehicleRef& vehicle, std::u16string amount)
{
    PropertyRecord record{RecordNumberProperty(number), PropertyValue::Text(2, std::move(amount))};
    for (std::uint16_t id = 3; id <= 8; ++id)
        record.push_back(PropertyValue::Text(id, u"f"));
    record.push_back(PropertyValue::Text(9, RecordNumberText(number)));
    record.push_back(PropertyValue::Time(10, 126990363000000000));
    record.push_back(PropertyValue::Text(11, u"06/02/2003"));
    record.push_back(PropertyValue::Text(12, vehicle.name));
    record.push_back(PropertyValue::Text(13, vehicle.key));
    return record;
}

// One machine: its store, joined to the shared folder.
class Machine {
public:
    // The store joins while it is still empty, so a test's changes are captured from the first one
    // on. A constructor cannot hold gtest's fatal ASSERT, hence EXPECT throughout.
    Machine(const std::filesystem::path& store, const std::filesystem::path& folder, const ReplicaId& replica)
        : folder_(folder)
    {
        Result<ObjectStore> opened = OpenProgramStore(store);
        EXPECT_TRUE(opened) << opened.message();
        records_.emplace(std::move(*opened));
        EXPECT_TRUE(records_->CreateTables());
        EXPECT_TRUE(Join(records_->objects(), folder, replica));
        own_ = MakeOwnFolder(folder, replica, "machine").value();
    }

    RecordStore& records() { return *records_; }

    // Sends, then applies what the others sent.
    Applied Sync(std::uint64_t wall)
    {
        // Own changes go out, stamped from `wall`, before the others' are read. A local change
        // therefore already has its stamp when it meets a rival, and the tests count on this to
        // decide which side is later.
        Result<Sent> sent = SendChanges(records_->objects(), own_, wall);
        EXPECT_TRUE(sent) << sent.message();
        Result<Applied> applied = ApplyChanges(records_->objects(), folder_);
        EXPECT_TRUE(applied) << applied.message();
        return applied ? *applied : Applied{};
    }

    // The store picks the number and the callback builds the record around it; in an empty store
    // the first vehicle gets key "1". The reference returned is a copy and does not follow a later
    // rename.
    VehicleRef AddVehicle(std::u16string name)
    {
        Result<NewRecordNumber> number = records_->AddNumberedRecord(
            TableId::Vehicle, [&](const NewRecordNumber& given) { return Vehicle(given.number, name); });
        EXPECT_TRUE(number) << number.message();
        return {name, number ? number->text : u""};
    }

    // Each store counts fuel numbers from 1001 on its own, so two machines offline hand out the
    // same ones. A failure gives 0.
    RecordNumber AddFuel(const VehicleRef& vehicle, std::u16string amount)
    {
        Result<NewRecordNumber> number = records_->AddNumberedRecord(
            TableId::Fuel, [&](const NewRecordNumber& given) { return Fuel(given.number, vehicle, amount); });
        EXPECT_TRUE(number) << number.message();
        return number ? number->number : 0;
    }

    // Each vehicle as (display name, key), in stored order.
    std::vector<std::pair<std::u16string, std::u16string>> Vehicles()
    {
        std::vector<std::pair<std::u16string, std::u16string>> all;
        records_->Scan(TableId::Vehicle, [&all](const PropertyRecord& record) {
            all.emplace_back(std::u16string(*TextAt(record, 13)), std::u16string(*TextAt(record, 10)));
        });
        return all;
    }

    // Each fill-up as (amount, number, number text, vehicle name, key),
    // sorted by amount.
    std::vector<std::tuple<std::u16string, int, std::u16string, std::u16string, std::u16string>> Fills()
    {
        std::vector<std::tuple<std::u16string, int, std::u16string, std::u16string, std::u16string>> all;
        records_->Scan(TableId::Fuel, [&all](const PropertyRecord& record) {
            all.emplace_back(std::u16string(*TextAt(record, 2)), *ReadRecordNumber(record),
                             std::u16string(*TextAt(record, 9)), std::u16string(*TextAt(record, 12)),
                             std::u16string(*TextAt(record, 13)));
        });
        // One entry can have different numbers in two stores, so the order is fixed by amount, the
        // tuple's first member. Amounts compare as text: "9" would sort after "10", so tests use
        // two digits.
        std::sort(all.begin(), all.end());
        return all;
    }

    // Asks the database directly, for tables such as sync_conflicts. Gives -1 when the query fails
    // or has no result, which no count(*) can equal.
    std::int64_t Count(const char* sql)
    {
        Result<sqlite::Statement> query = records_->objects().connection().Prepare(sql);
        EXPECT_TRUE(query);
        Result<std::optional<std::int64_t>> count = query->RunForInt();
        return count && *count ? **count : -1;
    }

    const std::filesystem::path& own() const { return own_; }

private:
    std::filesystem::path folder_;
    std::optional<RecordStore> records_;
    std::filesystem::path own_;
};

// Two machines on one local directory, so a file that one sends is there for the other at once.
// Nothing syncs by itself: the order of the Sync calls and the time given to each decide every
// outcome.
class TwoMachines : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::filesystem::create_directory(folder_ / "sync");
        std::filesystem::create_directory(folder_ / "sync" / ".stfolder");
        a_.emplace(folder_ / "a.db", folder_ / "sync", Replica(0x0A));
        b_.emplace(folder_ / "b.db", folder_ / "sync", Replica(0x0B));
    }

    TempFolder folder_;
    std::optional<Machine> a_;
    std::optional<Machine> b_;
};

using Fill = std::tuple<std::u16string, int, std::u16string, std::u16string, std::u16string>;

// A number belongs to a store, not to the entry, so two entries that both took 1002 are both kept
// and no conflict is listed. B sends 30, then reads 20, finds 1002 taken and gives it 1003. A
// reads 30 last and, with 20 at 1002, gives that one 1003. The same entries end under swapped
// numbers.
TEST_F(TwoMachines, FillUpsMadeOfflineOnBothSidesAreAllKeptEachNumberedAsItsStoreNumbers)
{
    const VehicleRef ford = a_->AddVehicle(u"Ford  AB-1");
    a_->AddFuel(ford, u"10");
    a_->Sync(1000);
    EXPECT_EQ(b_->Sync(2000).changes, 2u);
    EXPECT_EQ(b_->Fills(), (std::vector<Fill>{{u"10", 1001, u"1001", u"Ford  AB-1", u"1"}}));

    // Both offline: each takes 1002.
    a_->AddFuel(ford, u"20");
    b_->AddFuel(ford, u"30");
    a_->Sync(3000);
    b_->Sync(4000);
    a_->Sync(5000);
    EXPECT_EQ(a_->Fills(), (std::vector<Fill>{{u"10", 1001, u"1001", u"Ford  AB-1", u"1"},
                                              {u"20", 1002, u"1002", u"Ford  AB-1", u"1"},
                                              {u"30", 1003, u"1003", u"Ford  AB-1", u"1"}}));
    EXPECT_EQ(b_->Fills(), (std::vector<Fill>{{u"10", 1001, u"1001", u"Ford  AB-1", u"1"},
                                              {u"20", 1003, u"1003", u"Ford  AB-1", u"1"},
                                              {u"30", 1002, u"1002", u"Ford  AB-1", u"1"}}));
    EXPECT_EQ(a_->Count("SELECT count(*) FROM sync_conflicts"), 0);
    EXPECT_EQ(b_->Count("SELECT count(*) FROM sync_conflicts"), 0);
    // Nothing new: nothing applied again.
    EXPECT_EQ(a_->Sync(6000).changes, 0u);
}

// Both stores gave their first vehicle key 1 and its fill-up 1001. What is there stays and what
// arrives moves: on B the Audi gets key 2. Its fill-up must take that key too, or 11 would point
// at the Kia, which has key 1 there.
TEST_F(TwoMachines, AVehicleWhoseKeyIsTakenGetsTheNextAndItsEntriesFollow)
{
    const VehicleRef audi = a_->AddVehicle(u"Audi  ZZ-9");
    a_->AddFuel(audi, u"11");
    const VehicleRef kia = b_->AddVehicle(u"Kia  K-2");
    b_->AddFuel(kia, u"22");
    a_->Sync(1000);
    b_->Sync(2000);
    a_->Sync(3000);
    using Vehicles = std::vector<std::pair<std::u16string, std::u16string>>;
    EXPECT_EQ(a_->Vehicles(), (Vehicles{{u"Audi  ZZ-9", u"1"}, {u"Kia  K-2", u"2"}}));
    EXPECT_EQ(b_->Vehicles(), (Vehicles{{u"Kia  K-2", u"1"}, {u"Audi  ZZ-9", u"2"}}));
    EXPECT_EQ(a_->Fills(), (std::vector<Fill>{{u"11", 1001, u"1001", u"Audi  ZZ-9", u"1"},
                                              {u"22", 1002, u"1002", u"Kia  K-2", u"2"}}));
    EXPECT_EQ(b_->Fills(), (std::vector<Fill>{{u"11", 1002, u"1002", u"Audi  ZZ-9", u"2"},
                                              {u"22", 1001, u"1001", u"Kia  K-2", u"1"}}));
}

// B adds its entry under the old name. At 4000 it sends the entry, then applies the rename, which
// rewrites the name in it. At 5000 A places the entry with the name its own vehicle has by then,
// not the one the entry was made with.
TEST_F(TwoMachines, ARenameOnOneReachesTheEntriesTheOtherAdded)
{
    const VehicleRef ford = a_->AddVehicle(u"Ford  AB-1");
    a_->Sync(1000);
    b_->Sync(2000);
    ASSERT_TRUE(a_->records().EditVehicle(ford, Vehicle(1, u"Ford  CD-2")));
    b_->AddFuel(ford, u"40");
    a_->Sync(3000);
    b_->Sync(4000);
    a_->Sync(5000);
    for (Machine* machine : {&*a_, &*b_}) {
        EXPECT_EQ(machine->Fills(), (std::vector<Fill>{{u"40", 1001, u"1001", u"Ford  CD-2", u"1"}}));
    }
}

// Both edits start from the version sent at 1000, so neither knew of the other. Later means the
// stamp given at sending, 3000 against 4000, not the order of the edits. The winning side records
// the loser too.
TEST_F(TwoMachines, TheLaterEditWinsAndTheOtherIsListedOnBoth)
{
    const VehicleRef ford = a_->AddVehicle(u"Ford  AB-1");
    a_->AddFuel(ford, u"10");
    a_->Sync(1000);
    b_->Sync(2000);
    const RecordMatch entry = RecordMatch::Entry(ford, u"06/02/2003", u"1001");
    ASSERT_EQ(a_->records().OverwriteMatching(TableId::Fuel, entry, Fuel(1001, ford, u"11")).value(), 1u);
    ASSERT_EQ(b_->records().OverwriteMatching(TableId::Fuel, entry, Fuel(1001, ford, u"12")).value(), 1u);
    a_->Sync(3000);  // A's edit at 3000, B's at 4000: B's wins
    EXPECT_EQ(b_->Sync(4000).conflicts, 1u);
    EXPECT_EQ(a_->Sync(5000).conflicts, 1u);
    for (Machine* machine : {&*a_, &*b_}) {
        EXPECT_EQ(machine->Fills(), (std::vector<Fill>{{u"12", 1001, u"1001", u"Ford  AB-1", u"1"}}));
        // A stamp is the wall time times 65536 plus a count in the low bits: 3000 is 0xBB8, so A's
        // losing edit has 0xBB80000, and 4000 gives B's 0xFA00000. deleted = 0 says the loser was
        // an edit.
        EXPECT_EQ(machine->Count("SELECT count(*) FROM sync_conflicts WHERE stamp = 0xBB80000 AND winner_stamp = "
                                 "0xFA00000 AND deleted = 0"),
                  1);
    }
}

// The delete is stamped at 3000 and the edit at 4000, so the edit wins as it would over another
// edit. B keeps its entry; A has to make it again from the change, and 1001 is free there since
// the delete.
TEST_F(TwoMachines, AnEditAfterADeleteElsewhereBringsTheEntryBack)
{
    const VehicleRef ford = a_->AddVehicle(u"Ford  AB-1");
    a_->AddFuel(ford, u"10");
    a_->Sync(1000);
    b_->Sync(2000);
    const RecordMatch entry = RecordMatch::Entry(ford, u"06/02/2003", u"1001");
    ASSERT_EQ(a_->records().DeleteMatching(TableId::Fuel, entry).value(), 1u);
    ASSERT_EQ(b_->records().OverwriteMatching(TableId::Fuel, entry, Fuel(1001, ford, u"15")).value(), 1u);
    a_->Sync(3000);
    b_->Sync(4000);
    a_->Sync(5000);
    for (Machine* machine : {&*a_, &*b_}) {
        EXPECT_EQ(machine->Fills(), (std::vector<Fill>{{u"15", 1001, u"1001", u"Ford  AB-1", u"1"}}));
        EXPECT_EQ(machine->Count("SELECT count(*) FROM sync_conflicts WHERE deleted = 1"), 1);
    }
}

// A deletes without having seen B's edit, so this is a conflict and not a plain replacement, and
// the losing edit is listed. The round at 6000 shows that the older edit is not taken up again.
TEST_F(TwoMachines, AnOlderEditLosesToADeleteAndNothingComesBack)
{
    const VehicleRef ford = a_->AddVehicle(u"Ford  AB-1");
    a_->AddFuel(ford, u"10");
    a_->Sync(1000);
    b_->Sync(2000);
    const RecordMatch entry = RecordMatch::Entry(ford, u"06/02/2003", u"1001");
    ASSERT_EQ(b_->records().OverwriteMatching(TableId::Fuel, entry, Fuel(1001, ford, u"15")).value(), 1u);
    b_->Sync(3000);
    ASSERT_EQ(a_->records().DeleteMatching(TableId::Fuel, entry).value(), 1u);
    a_->Sync(4000);  // sends its delete before it reads B's edit: the delete is later
    b_->Sync(5000);
    a_->Sync(6000);
    for (Machine* machine : {&*a_, &*b_}) {
        EXPECT_TRUE(machine->Fills().empty());
        EXPECT_EQ(machine->Count("SELECT count(*) FROM sync_conflicts WHERE deleted = 0"), 1);
    }
}

// B's fill-up is stamped at 4000, after the vehicle's delete at 3000, and goes all the same: an
// entry does not outlive its vehicle. B drops the one it holds when the delete arrives; A gets it
// at 5000 and must not place it.
TEST_F(TwoMachines, AVehiclesDeleteReachesTheEntriesAddedElsewhereBeforeItWasSeen)
{
    const VehicleRef ford = a_->AddVehicle(u"Ford  AB-1");
    a_->AddFuel(ford, u"10");
    a_->Sync(1000);
    b_->Sync(2000);
    ASSERT_TRUE(a_->records().DeleteVehicle(ford));
    b_->AddFuel(ford, u"20");
    a_->Sync(3000);
    b_->Sync(4000);
    a_->Sync(5000);
    for (Machine* machine : {&*a_, &*b_}) {
        EXPECT_TRUE(machine->Vehicles().empty());
        EXPECT_TRUE(machine->Fills().empty());
        EXPECT_EQ(machine->Count("SELECT count(*) FROM records"), 0);
    }
}

TEST_F(TwoMachines, AFileThatIsNotSoundIsPassedOverWholeAndNamedUntilItIs)
{
    const VehicleRef ford = a_->AddVehicle(u"Ford  AB-1");
    a_->AddFuel(ford, u"10");
    a_->Sync(1000);
    const std::filesystem::path file = a_->own() / ChangeFileName(1);
    const std::string sound = ReadBytes(file);
    // The end frame is 21 bytes long, so losing five leaves both changes intact and hurts only the
    // end. Even so, neither may be applied.
    WriteBytes(file, sound.substr(0, sound.size() - 5));  // still being carried
    Applied applied = b_->Sync(2000);
    EXPECT_EQ(applied.changes, 0u);
    ASSERT_EQ(applied.skipped.size(), 1u);
    EXPECT_EQ(applied.skipped[0].path, file);
    EXPECT_NE(applied.skipped[0].why.find("cut short"), std::string::npos) << applied.skipped[0].why;
    EXPECT_TRUE(b_->Vehicles().empty());

    WriteBytes(file, sound);
    applied = b_->Sync(3000);
    // The refused file was not taken as read, so the same name and number now bring both changes.
    EXPECT_EQ(applied.changes, 2u);
    EXPECT_TRUE(applied.skipped.empty());
    EXPECT_EQ(b_->Fills(), (std::vector<Fill>{{u"10", 1001, u"1001", u"Ford  AB-1", u"1"}}));
}

TEST_F(TwoMachines, AnEntryThatComesBeforeItsVehicleWaitsForIt)
{
    // C has A's vehicle and adds an entry; B sees C's file before A's.
    TempFolder other;
    const VehicleRef ford = a_->AddVehicle(u"Ford  AB-1");
    a_->Sync(1000);
    Machine c(folder_ / "c.db", folder_ / "sync", Replica(0x0C));
    c.Sync(2000);
    // C's store was empty, so the vehicle got key 1 there as well and A's reference fits.
    c.AddFuel(ford, u"30");
    c.Sync(3000);
    const std::filesystem::path a_file = a_->own() / ChangeFileName(1);
    std::filesystem::rename(a_file, other / "away");
    Applied applied = b_->Sync(4000);
    // The entry is held back, not dropped: the next sync tries it again.
    EXPECT_EQ(applied.waiting, 1u);
    EXPECT_TRUE(b_->Fills().empty());
    std::filesystem::rename(other / "away", a_file);
    applied = b_->Sync(5000);
    EXPECT_EQ(applied.waiting, 0u);
    EXPECT_EQ(b_->Fills(), (std::vector<Fill>{{u"30", 1001, u"1001", u"Ford  AB-1", u"1"}}));
}

// A trip has its number text, time and date in properties 7 to 9 and its vehicle in 14 and 15,
// where a fuel entry has them in 9 to 11 and in 12 and 13.
PropertyRecord Trip(RecordNumber number, const VehicleRef& vehicle, std::u16string purpose)
{
    PropertyRecord record{RecordNumberProperty(number), PropertyValue::Text(2, std::move(purpose))};
    for (std::uint16_t id = 3; id <= 6; ++id)
        record.push_back(PropertyValue::Text(id, u"t"));
    record.push_back(PropertyValue::Text(7, RecordNumberText(number)));
    record.push_back(PropertyValue::Time(8, 126990363000000000));
    record.push_back(PropertyValue::Text(9, u"06/02/2003"));
    for (std::uint16_t id = 10; id <= 13; ++id)
        record.push_back(PropertyValue::Text(id, u"t"));
    record.push_back(PropertyValue::Text(14, vehicle.name));
    record.push_back(PropertyValue::Text(15, vehicle.key));
    return record;
}

// With every number in use on B, the arriving trip cannot move to another one as a fill-up does.
// It must wait with its reason stored, and neither replace B's 16001 nor be lost.
TEST_F(TwoMachines, ARecordPastItsTablesNumbersWaitsUntilThereIsRoom)
{
    const VehicleRef ford = a_->AddVehicle(u"Ford  AB-1");
    a_->Sync(1000);
    b_->Sync(2000);
    {
        // Every trip number of B's taken, 16001 to 32767.
        Result<StoreTransaction> transaction = b_->records().objects().BeginTransaction();
        ASSERT_TRUE(transaction);
        // Both bounds count: 32767 - 16001 + 1 = 16767 trips. The counter is an int, so the step
        // past 32767 ends the loop whatever RecordNumber can hold.
        for (int number = 16001; number <= 32767; ++number) {
            ASSERT_TRUE(b_->records().AddRecord(TableId::Trip, Trip(static_cast<RecordNumber>(number), ford, u"b")));
        }
        ASSERT_TRUE(transaction->Commit());
    }
    b_->Sync(3000);
    ASSERT_TRUE(a_->records().AddRecord(TableId::Trip, Trip(16001, ford, u"from a")));
    a_->Sync(4000);
    Applied applied = b_->Sync(5000);
    EXPECT_EQ(applied.waiting, 1u);
    // SQLite never finds a text equal to a blob, so the reason, stored as a blob, needs the cast
    // to be matched.
    EXPECT_EQ(b_->Count("SELECT count(*) FROM sync_records WHERE waiting_why = CAST('no number of its table is free' "
                        "AS BLOB)"),
              1);
    EXPECT_EQ(b_->Count("SELECT count(*) FROM records WHERE number = 16001"), 1);

    // A delete makes room: the trip takes the number freed.
    ASSERT_EQ(b_->records().DeleteMatching(TableId::Trip, RecordMatch::Entry(ford, u"06/02/2003", u"20000")).value(),
              1u);
    // A has sent nothing since 4000: the trip is placed from what B's own store kept of it.
    applied = b_->Sync(6000);
    EXPECT_EQ(applied.waiting, 0u);
    std::optional<PropertyRecord> placed;
    b_->records().ScanMatching(TableId::Trip, RecordMatch::Entry(ford, u"06/02/2003", u"20000"),
                               [&placed](const PropertyRecord& record) { placed = record; });
    ASSERT_TRUE(placed);
    EXPECT_EQ(*TextAt(*placed, 2), u"from a");
    // Full again: 16767 trips, less the one deleted, plus the one placed.
    EXPECT_EQ(b_->Count("SELECT count(*) FROM records WHERE table_id = (SELECT id FROM tables WHERE name = "
                        "CAST(X'54006100720072006F007700760069006E0064006C0065005F005400720069007000' AS BLOB))"),
              16767);
}

}  // namespace
}  // namespace vantorel::sync
