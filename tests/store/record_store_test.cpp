// The record store: tables, record numbers, and a vehicle's records in every
// table.
#include "tests/store/store_test_support.h"

#include "store/record_store.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vantorel {
namespace {

using testing::Dump;
using testing::OpenReader;
using testing::OpenStore;
using testing::TempFolder;

// Keys must be decimal numbers, because VehicleRecord parses the key to get the record number. The
// Ford and its twin differ in the key alone, so an operation that matched by name only would touch
// both and fail the tests.
const VehicleRef kFord{u"Ford  AB-1", u"1"};
const VehicleRef kTwin{u"Ford  AB-1", u"2"};  // same display name, another vehicle
const VehicleRef kAudi{u"Audi  ZZ-9", u"3"};

// Widens each char to one UTF-16 unit without decoding, which is right for ASCII only.
std::u16string Text(std::string_view ascii) { return std::u16string(ascii.begin(), ascii.end()); }

// A record in the table's layout: its number at 1 and as number text, the
// vehicle's name and key, the date text, a date-time at the position before
// the date text, and `tag` in every other position.
PropertyRecord MakeRecord(TableId table, const VehicleRef& vehicle, int number,
                          std::u16string_view date = u"06/02/2003", std::u16string_view tag = u"") {
    const TableDescriptor& d = Describe(table);
    PropertyRecord record;
    // Properties are appended in position order from 1, so position p ends up at index p - 1.
    // Renamed and the tests that overwrite record[0] rely on this.
    for (std::uint16_t position = 1; position <= d.property_count; ++position) {
        // The first branch that fits decides. A table without a start value has no number
        // property, so its position 1 goes on to the branches below like the others.
        if (position == kRecordNumberPosition && d.start_value) {
            record.push_back(RecordNumberProperty(static_cast<RecordNumber>(number)));
        } else if (position == d.vehicle_name) {
            record.push_back(PropertyValue::Text(position, vehicle.name));
        } else if (position == d.vehicle_key) {
            record.push_back(PropertyValue::Text(position, vehicle.key));
        } else if (position == d.number_text) {
            record.push_back(PropertyValue::Text(position, Text(std::to_string(number))));
        } else if (position == d.date_text) {
            record.push_back(PropertyValue::Text(position, std::u16string(date)));
        } else if (d.date_text != 0 && position + 1 == d.date_text) {
            record.push_back(PropertyValue::Time(position, 126990363000000000));
        } else {
            // The filler names its own position, such as "p5", so two properties that changed
            // places would not compare equal. The tag comes after it and tells records of the same
            // layout apart.
            record.push_back(PropertyValue::Text(position, Text("p" + std::to_string(position)) + std::u16string(tag)));
        }
    }
    return record;
}

PropertyRecord VehicleRecord(const VehicleRef& vehicle, std::u16string_view tag = u"") {
    // The record number is the key read as a number, so the twin with key "2" gets number 2.
    // std::stoi throws on a key that does not start with a number. The date text is left empty.
    return MakeRecord(TableId::Vehicle, vehicle, std::stoi(std::string(vehicle.key.begin(), vehicle.key.end())), u"",
                      tag);
}

// The opened object store is moved into the record store, which owns it from then on. Callers must
// check the optional before use, as a failed open gives none.
std::optional<RecordStore> OpenRecords(const std::filesystem::path& file) {
    std::optional<ObjectStore> store = OpenStore(file);
    if (!store) return std::nullopt;
    return RecordStore(std::move(*store));
}

// Copies the records in the order the scan hands them out. The tests compare these vectors whole,
// so they check the order of the records as well as their contents.
std::vector<PropertyRecord> All(RecordStore& records, TableId table) {
    std::vector<PropertyRecord> all;
    records.Scan(table, [&all](const PropertyRecord& record) { all.push_back(record); });
    return all;
}

// The helper returns nothing because ASSERT_TRUE needs a void function. A failed assertion leaves
// only this helper, and the calling test runs on with the failure recorded.
void Add(RecordStore& records, TableId table, const PropertyRecord& record) {
    const Status added = records.AddRecord(table, record);
    ASSERT_TRUE(added.ok()) << added.message();
}

// The seven and the tables of our own.
std::vector<TableDescriptor> AllTables() {
    // The order matters: several tests fill a vector by walking this list and then index it with
    // the numeric table id. Position in the list and id must therefore agree, with the ids of our
    // own tables following on from the seven.
    std::vector<TableDescriptor> all(kTableCatalogue.begin(), kTableCatalogue.end());
    all.insert(all.end(), kOwnTableCatalogue.begin(), kOwnTableCatalogue.end());
    return all;
}

// Three vehicles, two of them with the same display name, with records in
// every table, the tables of our own included, interleaved.
void Populate(RecordStore& records) {
    for (const VehicleRef& vehicle : {kFord, kTwin, kAudi}) Add(records, TableId::Vehicle, VehicleRecord(vehicle));
    // One counter runs through all the tables. A table takes at most six consecutive values, and
    // these stay distinct modulo 50, so no number occurs twice within a table.
    int number = 0;
    for (const TableDescriptor& table : AllTables()) {
        if (table.id == TableId::Vehicle) continue;
        for (int round = 0; round < 2; ++round) {
            // The Ford and its twin are kept apart by the Audi, so removing or rewriting the
            // Ford's records has to pick them out from between others.
            for (const VehicleRef& vehicle : {kFord, kAudi, kTwin}) {
                // These two tables get one record for each vehicle, three in all. The others get
                // two rounds and so six records.
                const bool one_each = table.id == TableId::Keydates || table.id == TableId::ExpiryFlags;
                if (one_each && round > 0) continue;
                const int n = table.start_value.value_or(0) + 1 + number++ % 50;
                Add(records, table.id, MakeRecord(table.id, vehicle, n, u"06/02/2003", vehicle.key));
            }
        }
    }
}

// Name and key must both be equal. With the name alone the twin's records would count as the
// Ford's, and the expectations built from this would be wrong.
bool BelongsTo(TableId table, const PropertyRecord& record, const VehicleRef& vehicle) {
    const TableDescriptor& d = Describe(table);
    return TextAt(record, d.vehicle_name) == vehicle.name && TextAt(record, d.vehicle_key) == vehicle.key;
}

// The record with its vehicle name and key replaced.
PropertyRecord Renamed(TableId table, PropertyRecord record, const VehicleRef& renamed) {
    // The record came by value, so the caller's copy stays as it was. The positions from the
    // descriptor count from 1, hence the - 1, and the record must be long enough to hold both.
    const TableDescriptor& d = Describe(table);
    record[d.vehicle_name - 1] = PropertyValue::Text(d.vehicle_name, renamed.name);
    record[d.vehicle_key - 1] = PropertyValue::Text(d.vehicle_key, renamed.key);
    return record;
}

class RecordStoreTest : public ::testing::Test {
protected:
    // Each test starts with its own store in which the seven tables exist and are empty. A fatal
    // failure here makes GoogleTest skip the test body, so the tests can use records_ without
    // checking it.
    void SetUp() override {
        records_ = OpenRecords(folder_ / "store.db");
        ASSERT_TRUE(records_.has_value());
        const Status created = records_->CreateTables();
        ASSERT_TRUE(created.ok()) << created.message();
    }

    // Declared before records_ and so destroyed after it: the store is closed by the time its
    // folder goes away. Swapping the two members would reverse that.
    TempFolder folder_;
    std::optional<RecordStore> records_;
};

// ---- Tables ------------------------------------------------------------------

TEST(RecordStoreTables, FirstRunReadsEmptyThenCreatesTheSevenTables) {
    TempFolder folder;
    std::optional<RecordStore> records = OpenRecords(folder / "store.db");
    ASSERT_TRUE(records.has_value());

    // Before the tables exist every read is empty and numbering starts.
    EXPECT_TRUE(All(*records, TableId::Vehicle).empty());
    // A table that does not exist yet counts as one without entries, so asking is no error at this
    // stage.
    EXPECT_FALSE(records->HasEntries(TableId::Fuel, kFord));
    Result<NewRecordNumber> first = records->NumberNewRecord(TableId::Vehicle);
    ASSERT_TRUE(first.ok());
    EXPECT_EQ(first->number, 1);
    EXPECT_EQ(first->text, u"1");
    // The seven are not made by their first record, unlike the tables of our own. Until
    // CreateTables has run, adding to one of them fails, though a number can already be asked for.
    EXPECT_FALSE(records->AddRecord(TableId::Vehicle, VehicleRecord(kFord)).ok());

    ASSERT_TRUE(records->CreateTables().ok());
    Result<std::vector<TableEntry>> tables = records->objects().Tables();
    ASSERT_TRUE(tables.ok());
    ASSERT_EQ(tables->size(), kTableCount);
    // The store lists the tables in catalogue order, and the identifiers that the record store
    // remembers from creating them are the ones the object store reports.
    for (std::size_t i = 0; i < kTableCount; ++i) {
        EXPECT_EQ((*tables)[i].name, kTableCatalogue[i].name);
        EXPECT_EQ(records->table_identifier(kTableCatalogue[i].id), (*tables)[i].id);
        EXPECT_TRUE(All(*records, kTableCatalogue[i].id).empty());
    }
    // The same record that was refused before the tables existed is now accepted.
    Add(*records, TableId::Vehicle, VehicleRecord(kFord));
}

TEST(RecordStoreTables, TheNextStartKeepsTablesAndLooksThemUpByName) {
    TempFolder folder;
    CEOID vehicles = 0;
    {
        // The inner scope closes the first store before the file is opened again, so what follows
        // can only come from disk.
        std::optional<RecordStore> records = OpenRecords(folder / "store.db");
        ASSERT_TRUE(records.has_value());
        ASSERT_TRUE(records->CreateTables().ok());
        vehicles = records->table_identifier(TableId::Vehicle);
        Add(*records, TableId::Vehicle, VehicleRecord(kFord));
    }
    std::optional<RecordStore> records = OpenRecords(folder / "store.db");
    ASSERT_TRUE(records.has_value());
    ASSERT_TRUE(records->CreateTables().ok());
    // CreateTables finds the tables in place and does not look up their identifiers, so all still
    // read 0. The scan below is the first use of the vehicle table and resolves it by name, after
    // which its identifier is the one from the first run.
    for (const TableDescriptor& table : kTableCatalogue) EXPECT_EQ(records->table_identifier(table.id), 0u);
    EXPECT_EQ(All(*records, TableId::Vehicle), std::vector<PropertyRecord>{VehicleRecord(kFord)});
    EXPECT_EQ(records->table_identifier(TableId::Vehicle), vehicles);
    Result<std::vector<TableEntry>> tables = records->objects().Tables();
    ASSERT_TRUE(tables.ok());
    // Still the same number of tables: the second CreateTables added no duplicates.
    EXPECT_EQ(tables->size(), kTableCount);
}

// The seven, as every fresh store dumps them.
constexpr std::string_view kSevenEmptyTables = R"({"format":"vantorel-store","version":1}
{"table":"Tarrowvindle_Vehicle"}
{"table":"Tarrowvindle_Fuel"}
{"table":"Tarrowvindle_Repair"}
{"table":"Tarrowvindle_Maintain"}
{"table":"Tarrowvindle_Expenses"}
{"table":"Tarrowvindle_Trip"}
{"table":"Tarrowvindle_Keydates"}
)";

TEST(RecordStoreTables, ATableOfOurOwnIsMadeByItsFirstRecordAndDumpedOnlyWhileItHoldsSome) {
    TempFolder folder;
    std::optional<RecordStore> records = OpenRecords(folder / "store.db");
    ASSERT_TRUE(records.has_value());
    ASSERT_TRUE(records->CreateTables().ok());
    EXPECT_EQ(Dump(records->objects()), kSevenEmptyTables);
    // Reading a table of our own must not create it; the store lists seven tables until the first
    // record is added.
    EXPECT_TRUE(All(*records, TableId::Reminders).empty());
    EXPECT_FALSE(records->HasEntries(TableId::ExpiryFlags, kFord));
    // Deleting and renaming reach the tables that are not there yet.
    ASSERT_TRUE(records->DeleteVehicle(kAudi).ok());
    // Neither vehicle has any records, so both calls succeed without changing anything. In
    // particular they must not create the missing tables on their way through, which the next dump
    // would show.
    ASSERT_TRUE(records->RenameVehicle(kAudi, kTwin).ok());
    EXPECT_EQ(Dump(records->objects()), kSevenEmptyTables);

    // Written out by hand, since MakeRecord would put filler text where this record has integers.
    // The name and key stand at 3 and 4, where the delete further down has to find them.
    const PropertyRecord flags = {PropertyValue::Integer(1, 1), PropertyValue::Integer(2, 0),
                                  PropertyValue::Text(3, kFord.name), PropertyValue::Text(4, kFord.key)};
    Add(*records, TableId::ExpiryFlags, flags);
    EXPECT_EQ(Dump(records->objects()), std::string(kSevenEmptyTables) + R"({"table":"Vantorel_ExpiryFlags"}
{"props":[[1,"i4",1],[2,"i4",0],[3,"text","Ford  AB-1"],[4,"text","1"]]}
)");
    Result<std::vector<TableEntry>> tables = records->objects().Tables();
    ASSERT_TRUE(tables.ok());
    // The seven and the one just made. The other tables of our own have had no record and so are
    // not listed.
    ASSERT_EQ(tables->size(), 8u);
    EXPECT_EQ(tables->back().name, u"Vantorel_ExpiryFlags");

    // Emptied by the vehicle's delete, it is there but out of the dump.
    ASSERT_TRUE(records->DeleteVehicle(kFord).ok());
    EXPECT_EQ(Dump(records->objects()), kSevenEmptyTables);
}

// ---- Record numbers ------------------------------------------------------------

TEST(RecordNumbers, WrittenWithTheHighHalfZeroAndReadFromTheLowHalf) {
    EXPECT_EQ(RecordNumberProperty(1001), PropertyValue::Integer(1, 1001));
    // Only the low 16 bits count: 0x7FFF0000 | 1005 reads as 1005. They are taken as a signed
    // number, so 0x8000 below reads as -32768 and not 32768.
    const PropertyRecord high = {PropertyValue::Integer(1, 0x7FFF0000 | 1005)};
    EXPECT_EQ(ReadRecordNumber(high), 1005);
    const PropertyRecord negative = {PropertyValue::Integer(1, 0x8000)};
    EXPECT_EQ(ReadRecordNumber(negative), -32768);
    // A text at position 1 gives no number even when it spells one. Readers have to handle the
    // empty result.
    EXPECT_EQ(ReadRecordNumber(PropertyRecord{PropertyValue::Text(1, u"1")}), std::nullopt);
    EXPECT_EQ(RecordNumberText(16001), u"16001");
}

TEST(RecordNumbers, NextNumberOfATable) {
    struct Case {
        const char* name;
        TableId table;
        std::vector<std::int32_t> stored;  // property 1 as stored
        std::optional<int> expected;       // none: numbering fails
    };
    // The next number is one above the largest stored, and gaps stay open until the largest is
    // 32767. Then the lowest free number is given: with 1001, 1002, 1004 and 32767 stored that is
    // 1003. Stored 0xFFFF reads as -1, so 1001 remains the largest and 1002 follows.
    const std::vector<Case> cases = {
        {"empty vehicle table", TableId::Vehicle, {}, 1},
        {"empty fuel table", TableId::Fuel, {}, 1001},
        {"empty repair table", TableId::Repair, {}, 4001},
        {"empty maintenance table", TableId::Maintain, {}, 7001},
        {"empty expenses table", TableId::Expenses, {}, 10001},
        {"empty trip table", TableId::Trip, {}, 16001},
        {"one more than the largest", TableId::Fuel, {1001, 1002, 1003, 1004, 1005}, 1006},
        {"a gap below is not refilled", TableId::Fuel, {1001, 1002, 1004, 1005}, 1006},
        {"largest wherever it stands", TableId::Vehicle, {3, 9, 2}, 10},
        {"high 16 bits ignored", TableId::Fuel, {0x00010000 | 1005, 1001}, 1006},
        {"at 32767 the first free number above the start", TableId::Fuel, {1001, 1002, 32767, 1004}, 1003},
        {"at 32767 in an otherwise empty table", TableId::Repair, {32767}, 4001},
        {"a low half above 32767 reads negative", TableId::Fuel, {1001, 0xFFFF}, 1002},
        {"key dates carry no number", TableId::Keydates, {}, std::nullopt},
    };
    for (const Case& c : cases) {
        TempFolder folder;
        std::optional<RecordStore> records = OpenRecords(folder / "store.db");
        ASSERT_TRUE(records.has_value());
        ASSERT_TRUE(records->CreateTables().ok());
        for (std::int32_t stored : c.stored) {
            PropertyRecord record = MakeRecord(c.table, kFord, 0);
            // The raw value is put in directly because RecordNumberProperty writes the high half
            // as zero, and some cases need it set. The number text was made for 0 and is not
            // corrected, so numbering has to go by property 1 alone.
            record[0] = PropertyValue::Integer(1, stored);
            Add(*records, c.table, record);
        }
        Result<NewRecordNumber> next = records->NumberNewRecord(c.table);
        // A failed result holds no value, so the case ends here, before the lines that read the
        // number.
        if (!c.expected) {
            EXPECT_FALSE(next.ok()) << c.name;
            continue;
        }
        ASSERT_TRUE(next.ok()) << c.name << ": " << next.message();
        EXPECT_EQ(next->number, *c.expected) << c.name;
        EXPECT_EQ(next->text, Text(std::to_string(*c.expected))) << c.name;
    }
}

// Many numbers at once are those that numbering and adding one record at a
// time would give, also where the numbers reach 32767 and fill gaps.
TEST(RecordNumbers, ManyAtOnceAsOneAfterAnother) {
    struct Case {
        const char* name;
        TableId table;
        std::vector<std::int32_t> stored;
        std::size_t count;
        std::vector<int> expected;  // empty: numbering fails
    };
    // In the third case 32765 is the largest, so 32766 and 32767 come first and then the gaps 1002
    // and 1004. In the last, 16001 to 32767 are 16767 numbers, one of them taken. Asking for 16767
    // is one too many and fails as a whole instead of giving a shorter list.
    const std::vector<Case> cases = {
        {"an empty table", TableId::Repair, {}, 3, {4001, 4002, 4003}},
        {"after the largest", TableId::Vehicle, {3, 9, 2}, 2, {10, 11}},
        {"up to 32767 and on in the gaps", TableId::Fuel, {1001, 1003, 32765}, 4, {32766, 32767, 1002, 1004}},
        {"only gaps once 32767 is taken", TableId::Fuel, {1002, 32767}, 3, {1001, 1003, 1004}},
        {"more than are free", TableId::Trip, {32766}, 16767, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        std::optional<RecordStore> records = OpenRecords(folder / "store.db");
        ASSERT_TRUE(records.has_value());
        ASSERT_TRUE(records->CreateTables().ok());
        for (std::int32_t stored : c.stored) {
            PropertyRecord record = MakeRecord(c.table, kFord, 0);
            record[0] = PropertyValue::Integer(1, stored);
            Add(*records, c.table, record);
        }
        // Numbering only works out the numbers and stores nothing. The loop below therefore starts
        // from the same table and must arrive at the same list.
        Result<std::vector<NewRecordNumber>> batch = records->NumberNewRecords(c.table, c.count);
        if (c.expected.empty()) {
            EXPECT_FALSE(batch.ok());
            continue;
        }
        ASSERT_TRUE(batch.ok()) << batch.message();
        std::vector<int> numbers, one_by_one;
        for (const NewRecordNumber& number : *batch) numbers.push_back(number.number);
        EXPECT_EQ(numbers, c.expected);
        for (std::size_t i = 0; i < c.count; ++i) {
            Result<NewRecordNumber> next = records->NumberNewRecord(c.table);
            ASSERT_TRUE(next.ok());
            one_by_one.push_back(next->number);
            // Each number has to be stored before the next is asked for, or the same one would be
            // given again.
            Add(*records, c.table, MakeRecord(c.table, kFord, next->number));
        }
        EXPECT_EQ(one_by_one, c.expected);
    }
}

TEST_F(RecordStoreTest, NumbersRunAcrossVehiclesAndStartAgainOnceTheTableIsEmpty) {
    // The numbers 1001 to 1005 go to the owners in this order: Ford 1001, Audi 1002, Ford 1003,
    // twin 1004, Audi 1005. The count belongs to the table and not to a vehicle.
    const VehicleRef owners[] = {kFord, kAudi, kFord, kTwin, kAudi};
    for (int i = 0; i < 5; ++i) Add(*records_, TableId::Fuel, MakeRecord(TableId::Fuel, owners[i], 1001 + i));
    EXPECT_EQ(records_->NumberNewRecord(TableId::Fuel)->number, 1006);

    Result<std::size_t> deleted =
        records_->DeleteMatching(TableId::Fuel, RecordMatch::Entry(kFord, u"06/02/2003", u"1003"));
    ASSERT_TRUE(deleted.ok());
    EXPECT_EQ(*deleted, 1u);
    // Deleting 1003 leaves a gap, but 1005 is still the largest, so the next number stays 1006.
    EXPECT_EQ(records_->NumberNewRecord(TableId::Fuel)->number, 1006);

    for (const VehicleRef& vehicle : {kFord, kAudi, kTwin}) {
        ASSERT_TRUE(records_->DeleteMatching(TableId::Fuel, RecordMatch::Vehicle(vehicle)).ok());
    }
    EXPECT_TRUE(All(*records_, TableId::Fuel).empty());
    EXPECT_EQ(records_->NumberNewRecord(TableId::Fuel)->number, 1001);
}

TEST_F(RecordStoreTest, NumberingFailsOnlyWhenEveryNumberIsTaken) {
    {
        // The 16767 adds share one transaction, so they are committed once together and not one by
        // one.
        Result<StoreTransaction> transaction = records_->objects().BeginTransaction();
        ASSERT_TRUE(transaction.ok());
        for (int n = 16001; n <= 32767; ++n) Add(*records_, TableId::Trip, MakeRecord(TableId::Trip, kFord, n));
        ASSERT_TRUE(transaction->Commit().ok());
    }
    EXPECT_FALSE(records_->NumberNewRecord(TableId::Trip).ok());

    // With all numbers from 16001 to 32767 taken, deleting 20000 leaves exactly one free, and that
    // is the one numbering has to find.
    ASSERT_TRUE(records_->DeleteMatching(TableId::Trip, RecordMatch::Entry(kFord, u"06/02/2003", u"20000")).ok());
    Result<NewRecordNumber> next = records_->NumberNewRecord(TableId::Trip);
    ASSERT_TRUE(next.ok()) << next.message();
    EXPECT_EQ(next->number, 20000);
}

// Once 32767 is taken, the look for the first free number starts where the
// last one found it: lower where a delete or an edit here let a number go,
// and at the start again after a commit of another connection or a rollback
// of the numbers taken.
TEST(RecordNumbers, TheFirstFreeNumberIsFoundAgainOnceOneBelowIsFreed) {
    // The program's store, whose numbers are indexed.
    TempFolder folder;
    Result<ObjectStore> opened = OpenProgramStore(folder / "store.db");
    ASSERT_TRUE(opened.ok()) << opened.message();
    std::optional<RecordStore> records_(std::move(*opened));
    ASSERT_TRUE(records_->CreateTables().ok());
    {
        Result<StoreTransaction> transaction = records_->objects().BeginTransaction();
        ASSERT_TRUE(transaction.ok());
        // 20000 and 25000 are left out. As 32767 is taken, numbering looks for the lowest gap from
        // the outset, and the second gap shows whether it moves on once the first is filled.
        for (int n = 16001; n <= 32767; ++n) {
            if (n != 20000 && n != 25000) Add(*records_, TableId::Trip, MakeRecord(TableId::Trip, kFord, n));
        }
        ASSERT_TRUE(transaction->Commit().ok());
    }
    // The lambda returns a value, so it cannot use ASSERT_TRUE. A failure is recorded and gives 0,
    // which equals none of the numbers expected below.
    auto next = [&records_] {
        Result<NewRecordNumber> number = records_->NumberNewRecord(TableId::Trip);
        EXPECT_TRUE(number.ok()) << number.message();
        return number ? int{number->number} : 0;
    };
    EXPECT_EQ(next(), 20000);
    Add(*records_, TableId::Trip, MakeRecord(TableId::Trip, kFord, 20000));
    EXPECT_EQ(next(), 25000);

    // Another connection frees 18000.
    {
        // The second connection lives in its own scope and is closed before the first goes on. Its
        // delete does not pass through the first store, which has to notice by itself that the
        // table has changed.
        std::optional<ObjectStore> beside = OpenReader(folder / "store.db");
        ASSERT_TRUE(beside.has_value());
        RecordStore other(std::move(*beside));
        Result<std::size_t> deleted =
            other.DeleteMatching(TableId::Trip, RecordMatch::Entry(kFord, u"06/02/2003", u"18000"));
        ASSERT_TRUE(deleted.ok()) << deleted.message();
        EXPECT_EQ(*deleted, 1u);
    }
    // The last search ended at 25000. Going on from there would miss 18000, so the earlier result
    // must have been dropped.
    EXPECT_EQ(next(), 18000);
    Add(*records_, TableId::Trip, MakeRecord(TableId::Trip, kFord, 18000));
    EXPECT_EQ(next(), 25000);

    // This one frees 17000.
    ASSERT_TRUE(records_->DeleteMatching(TableId::Trip, RecordMatch::Entry(kFord, u"06/02/2003", u"17000")).ok());
    EXPECT_EQ(next(), 17000);

    // 17000 taken in a transaction that is rolled back is free again.
    {
        Result<StoreTransaction> transaction = records_->objects().BeginTransaction();
        ASSERT_TRUE(transaction.ok());
        Add(*records_, TableId::Trip, MakeRecord(TableId::Trip, kFord, 17000));
        // Inside the transaction 17000 counts as taken, so the search moves past it to 25000.
        // After the rollback it has to come back down, or 17000 would stay unused.
        EXPECT_EQ(next(), 25000);
        transaction->Rollback();
    }
    EXPECT_EQ(next(), 17000);
    Add(*records_, TableId::Trip, MakeRecord(TableId::Trip, kFord, 17000));
    EXPECT_EQ(next(), 25000);

    // An edit that gives 16500's record the number 25000 frees 16500.
    const PropertyRecord number{RecordNumberProperty(25000)};
    Result<std::size_t> renumbered =
        records_->OverwriteMatching(TableId::Trip, RecordMatch::Entry(kFord, u"06/02/2003", u"16500"), number);
    ASSERT_TRUE(renumbered.ok()) << renumbered.message();
    EXPECT_EQ(*renumbered, 1u);
    // The gaps at 17000, 18000 and 20000 have been filled and the edit has taken 25000, which
    // leaves 16500 as the only free number.
    EXPECT_EQ(next(), 16500);

    // 16600 carried twice: deleting one of them leaves it taken.
    Add(*records_, TableId::Trip, MakeRecord(TableId::Trip, kFord, 16500));
    // The Ford already has a record numbered 16600, so the Audi's is a second one, and deleting it
    // must not count the number as free. With 16500 filled again no number is left, and numbering
    // has to fail.
    Add(*records_, TableId::Trip, MakeRecord(TableId::Trip, kAudi, 16600));
    ASSERT_TRUE(records_->DeleteMatching(TableId::Trip, RecordMatch::Entry(kAudi, u"06/02/2003", u"16600")).ok());
    EXPECT_FALSE(records_->NumberNewRecord(TableId::Trip).ok());

    // Twenty deletes, 16820 down to 16801: more than lower it one by one.
    for (int n = 16820; n >= 16801; --n) {
        // The numbers go downwards, so each delete frees one lower than the last and the lowest,
        // 16801, comes at the end. All twenty are free then, and numbering must give the lowest.
        const std::u16string text = Text(std::to_string(n));
        ASSERT_TRUE(records_->DeleteMatching(TableId::Trip, RecordMatch::Entry(kFord, u"06/02/2003", text)).ok());
    }
    EXPECT_EQ(next(), 16801);
}

// The identifiers reserved for a transaction are given to its records in
// turn; past them, and after it, each record takes its own again.
TEST_F(RecordStoreTest, ReservedRecordIdentifiersAreGivenInTurn) {
    EXPECT_FALSE(records_->objects().ReserveRecordIds(3).ok());  // outside a transaction
    {
        Result<StoreTransaction> transaction = records_->objects().BeginTransaction();
        ASSERT_TRUE(transaction.ok());
        // Two identifiers are reserved for three records, so the third record has to get one
        // beyond the reservation within the same transaction.
        ASSERT_TRUE(records_->objects().ReserveRecordIds(2).ok());
        for (int n = 1001; n <= 1003; ++n) Add(*records_, TableId::Fuel, MakeRecord(TableId::Fuel, kFord, n));
        ASSERT_TRUE(transaction->Commit().ok());
    }
    Add(*records_, TableId::Fuel, MakeRecord(TableId::Fuel, kFord, 1004));
    {
        // Reserved and rolled back: the identifiers are taken again.
        Result<StoreTransaction> transaction = records_->objects().BeginTransaction();
        ASSERT_TRUE(transaction.ok());
        // Five are reserved and one is used before the rollback. Neither the used one nor the four
        // left may be in the way of the records added afterwards.
        ASSERT_TRUE(records_->objects().ReserveRecordIds(5).ok());
        Add(*records_, TableId::Fuel, MakeRecord(TableId::Fuel, kFord, 1005));
        transaction->Rollback();
    }
    // Each takes an identifier no other record has, or the add fails.
    for (int n = 1005; n <= 1010; ++n) Add(*records_, TableId::Fuel, MakeRecord(TableId::Fuel, kFord, n));
    std::vector<int> numbers;
    for (const PropertyRecord& record : All(*records_, TableId::Fuel)) numbers.push_back(*ReadRecordNumber(record));
    // The records come back in the order they were added. 1005 appears once, since its first add
    // was rolled back, and no record is missing or has taken the place of another.
    EXPECT_EQ(numbers, (std::vector<int>{1001, 1002, 1003, 1004, 1005, 1006, 1007, 1008, 1009, 1010}));
}

// ---- A vehicle's records -------------------------------------------------------

TEST_F(RecordStoreTest, ChecksForEntriesByExactNameAndKey) {
    Add(*records_, TableId::Repair, MakeRecord(TableId::Repair, kFord, 4001));
    struct Case {
        const char* name;
        VehicleRef vehicle;
        bool expected;
    };
    // The stored name has to equal the one asked for unit by unit: another case, a mere beginning
    // or one more space at the end is a different vehicle.
    const Case cases[] = {
        {"the vehicle", kFord, true},
        {"same name, other key", kTwin, false},
        {"other case", {u"ford  AB-1", u"1"}, false},
        {"a part of the name", {u"Ford", u"1"}, false},
        {"trailing space", {u"Ford  AB-1 ", u"1"}, false},
    };
    for (const Case& c : cases) EXPECT_EQ(records_->HasEntries(TableId::Repair, c.vehicle), c.expected) << c.name;
    // The vehicle has a repair record, but only the table asked about counts.
    EXPECT_FALSE(records_->HasEntries(TableId::Fuel, kFord));
}

TEST_F(RecordStoreTest, DeletingAVehicleRemovesItFromEveryTableAndNothingElse) {
    Populate(*records_);
    // What should remain is worked out from a scan before the delete: each table's records without
    // the Ford's, in their order. Comparing against it also catches a record that was lost,
    // changed or moved.
    std::vector<std::vector<PropertyRecord>> expected;
    for (const TableDescriptor& table : AllTables()) {
        std::vector<PropertyRecord> kept;
        for (const PropertyRecord& record : All(*records_, table.id)) {
            if (!BelongsTo(table.id, record, kFord)) kept.push_back(record);
        }
        expected.push_back(kept);
    }

    const Status deleted = records_->DeleteVehicle(kFord);
    ASSERT_TRUE(deleted.ok()) << deleted.message();
    for (const TableDescriptor& table : AllTables()) {
        EXPECT_EQ(All(*records_, table.id), expected[static_cast<std::size_t>(table.id)]) << Dump(records_->objects());
        EXPECT_FALSE(records_->HasEntries(table.id, kFord));
        // The twin shares the Ford's name, so its entries survive only if the delete also compares
        // the key.
        EXPECT_TRUE(records_->HasEntries(table.id, kTwin));
    }
}

TEST_F(RecordStoreTest, RenamingAVehicleRewritesOnlyNameAndKeyOfItsChildRecords) {
    Populate(*records_);
    const VehicleRef renamed{u"Ford  CD-2", u"1"};
    std::vector<std::vector<PropertyRecord>> expected;
    for (const TableDescriptor& table : AllTables()) {
        std::vector<PropertyRecord> after;
        for (const PropertyRecord& record : All(*records_, table.id)) {
            // RenameVehicle leaves the record in the vehicle table alone, even though it carries
            // the old name. The records in the other tables change, and in them only the name and
            // the key.
            const bool child = table.id != TableId::Vehicle && BelongsTo(table.id, record, kFord);
            after.push_back(child ? Renamed(table.id, record, renamed) : record);
        }
        expected.push_back(after);
    }

    const Status done = records_->RenameVehicle(kFord, renamed);
    ASSERT_TRUE(done.ok()) << done.message();
    for (const TableDescriptor& table : AllTables()) {
        EXPECT_EQ(All(*records_, table.id), expected[static_cast<std::size_t>(table.id)]) << Dump(records_->objects());
    }
}

TEST_F(RecordStoreTest, EditingAVehicleRewritesItsRecordInPlaceAndRenamesItEverywhere) {
    Populate(*records_);
    const VehicleRef renamed{u"Ford  CD-2", u"1"};
    // The new record keeps key "1", and so also its number, but has another name and a tag in its
    // filler positions.
    PropertyRecord edited = VehicleRecord(renamed, u"edited");
    std::vector<std::vector<PropertyRecord>> expected;
    for (const TableDescriptor& table : AllTables()) {
        std::vector<PropertyRecord> after;
        for (const PropertyRecord& record : All(*records_, table.id)) {
            if (!BelongsTo(table.id, record, kFord)) {
                after.push_back(record);
            } else {
                // The vehicle's own record is replaced as a whole by the edited one. Its records
                // in the other tables keep their contents apart from name and key, and all of them
                // keep their place.
                after.push_back(table.id == TableId::Vehicle ? edited : Renamed(table.id, record, renamed));
            }
        }
        expected.push_back(after);
    }

    // Only the old name and key are passed beside the record; the new ones are read from the
    // edited record itself.
    const Status done = records_->EditVehicle(kFord, edited);
    ASSERT_TRUE(done.ok()) << done.message();
    for (const TableDescriptor& table : AllTables()) {
        EXPECT_EQ(All(*records_, table.id), expected[static_cast<std::size_t>(table.id)]) << Dump(records_->objects());
    }
}

TEST_F(RecordStoreTest, ActsOnTheMatchingLogEntryOnly) {
    Add(*records_, TableId::Repair, MakeRecord(TableId::Repair, kFord, 4001, u"06/02/2003"));
    Add(*records_, TableId::Repair, MakeRecord(TableId::Repair, kFord, 4002, u"06/02/2003"));
    Add(*records_, TableId::Repair, MakeRecord(TableId::Repair, kTwin, 4003, u"06/02/2003"));
    Add(*records_, TableId::Repair, MakeRecord(TableId::Repair, kFord, 4004, u"07/01/2003"));
    // An entry is found by name, key, date text and number text together. The other three records
    // each miss at least one: 4001 has another number, 4003 another vehicle as well, and 4004
    // another date.
    const RecordMatch entry = RecordMatch::Entry(kFord, u"06/02/2003", u"4002");

    const std::vector<PropertyRecord> found = records_->FindRecords(TableId::Repair, entry);
    EXPECT_EQ(found, std::vector<PropertyRecord>{MakeRecord(TableId::Repair, kFord, 4002)});
    // Matching by vehicle ignores date and number: 4001, 4002 and 4004 are the Ford's, 4003 is the
    // twin's.
    EXPECT_EQ(records_->FindRecords(TableId::Repair, RecordMatch::Vehicle(kFord)).size(), 3u);

    const PropertyRecord edited = MakeRecord(TableId::Repair, kFord, 4002, u"08/15/2003", u"edited");
    Result<std::size_t> overwritten = records_->OverwriteMatching(TableId::Repair, entry, edited);
    ASSERT_TRUE(overwritten.ok());
    EXPECT_EQ(*overwritten, 1u);
    EXPECT_EQ(All(*records_, TableId::Repair)[1], edited);  // same place

    // The entry still asks for 06/02/2003, while the record now has 08/15/2003. Finding nothing is
    // no error: the call succeeds with a count of 0, so callers have to look at the count to know
    // whether anything was written.
    Result<std::size_t> none = records_->OverwriteMatching(TableId::Repair, entry, edited);  // its date has changed
    ASSERT_TRUE(none.ok());
    EXPECT_EQ(*none, 0u);

    Result<std::size_t> deleted =
        records_->DeleteMatching(TableId::Repair, RecordMatch::Entry(kFord, u"06/02/2003", u"4001"));
    ASSERT_TRUE(deleted.ok());
    EXPECT_EQ(*deleted, 1u);
    const std::vector<PropertyRecord> left = {edited, MakeRecord(TableId::Repair, kTwin, 4003),
                                              MakeRecord(TableId::Repair, kFord, 4004, u"07/01/2003")};
    EXPECT_EQ(All(*records_, TableId::Repair), left);
}

TEST_F(RecordStoreTest, ReplacingTheKeyDatesRecordPutsTheNewOneLast) {
    Add(*records_, TableId::Keydates, MakeRecord(TableId::Keydates, kFord, 0, u"", u"old"));
    Add(*records_, TableId::Keydates, MakeRecord(TableId::Keydates, kAudi, 0, u"", u"audi"));
    const PropertyRecord replacement = MakeRecord(TableId::Keydates, kFord, 0, u"", u"new");
    const Status replaced = records_->ReplaceVehicleRecord(TableId::Keydates, kFord, replacement);
    ASSERT_TRUE(replaced.ok()) << replaced.message();
    // The Ford's old record stood first, and the new one does not take over its place but follows
    // the Audi's. This differs from OverwriteMatching, which keeps the place.
    const std::vector<PropertyRecord> expected = {MakeRecord(TableId::Keydates, kAudi, 0, u"", u"audi"), replacement};
    EXPECT_EQ(All(*records_, TableId::Keydates), expected);
}

TEST_F(RecordStoreTest, ReplacingAVehiclesRecordsByNumberKeepsThoseThatStay) {
    const auto reminder = [](const VehicleRef& vehicle, int number, std::u16string_view tag) {
        return MakeRecord(TableId::Reminders, vehicle, number, u"", tag);
    };
    for (int number : {1, 2, 3}) Add(*records_, TableId::Reminders, reminder(kFord, number, u""));
    // The Audi's reminder has number 1 as well. Records are compared by number within one vehicle,
    // so this one must be left alone.
    Add(*records_, TableId::Reminders, reminder(kAudi, 1, u""));
    // 1 as it is, 2 gone, 3 changed, 4 new.
    const std::vector<PropertyRecord> wanted = {reminder(kFord, 1, u""), reminder(kFord, 3, u"edited"),
                                                reminder(kFord, 4, u"")};
    const Status replaced = records_->ReplaceVehicleRecordsByNumber(TableId::Reminders, kFord, wanted);
    ASSERT_TRUE(replaced.ok()) << replaced.message();
    // 1 and 3 in their places before the Audi's, the new one after it.
    const std::vector<PropertyRecord> expected = {reminder(kFord, 1, u""), reminder(kFord, 3, u"edited"),
                                                  reminder(kAudi, 1, u""), reminder(kFord, 4, u"")};
    EXPECT_EQ(All(*records_, TableId::Reminders), expected);
}

TEST_F(RecordStoreTest, EditingNeedsTheNewNameAndKeyInTheRecord) {
    Populate(*records_);
    const std::string before = Dump(records_->objects());
    PropertyRecord without_key = VehicleRecord(kFord);
    // Only positions 1 to 9 remain, which cuts off the key. The test depends on the key standing
    // after position 9 in the vehicle table; if the layout moves it, the cut has to move too.
    without_key.erase(without_key.begin() + 9, without_key.end());
    EXPECT_FALSE(records_->EditVehicle(kFord, without_key).ok());
    // The edit is refused before anything is written, so the vehicle's records in the other tables
    // have not been renamed halfway either.
    EXPECT_EQ(Dump(records_->objects()), before);
}

// ---- All or nothing ------------------------------------------------------------

struct Operation {
    const char* name;
    // Each operation runs against a populated store and may be run again after a failure, so it
    // must not keep state of its own between runs.
    std::function<Status(RecordStore&)> run;
};

const Operation kOperations[] = {
    {"delete vehicle", [](RecordStore& r) { return r.DeleteVehicle(kFord); }},
    {"rename vehicle",
     [](RecordStore& r) {
         return r.RenameVehicle(kFord, {u"Ford  CD-2", u"1"});
     }},
    {"replace key dates",
     [](RecordStore& r) {
         return r.ReplaceVehicleRecord(TableId::Keydates, kFord, MakeRecord(TableId::Keydates, kFord, 0, u"", u"new"));
     }},
    {"edit vehicle",
     [](RecordStore& r) {
         return r.EditVehicle(kFord, VehicleRecord({u"Ford  CD-2", u"1"}, u"edited"));
     }},
    {"add a record to a table of our own, making it",
     [](RecordStore& r) {
         return r.AddRecord(TableId::Reminders, MakeRecord(TableId::Reminders, kFord, 9, u"", u"new"));
     }},
    {"number and add an entry",
     [](RecordStore& r) {
         // The number is worked out and handed to the callback, which builds the record with it,
         // so numbering and adding fail or succeed as one. The result is reduced to its status to
         // fit the common signature.
         return r
             .AddNumberedRecord(TableId::Fuel,
                                [](const NewRecordNumber& number) {
                                    return MakeRecord(TableId::Fuel, kFord, number.number, u"01/02/2004", u"new");
                                })
             .status();
     }},
};

// Fails the operation at each write in turn: every failure leaves the store
// as it was, in the running store and on disk; the run that finally succeeds
// gives what an undisturbed run gives.
TEST(RecordStoreFailures, EveryOperationIsAllOrNothing) {
    testing::WriteFailureOff off;
    for (const Operation& operation : kOperations) {
        std::string expected;
        {
            // The undisturbed run has a folder and a store of its own, and its final dump is the
            // measure for the disturbed run below.
            TempFolder folder;
            std::optional<RecordStore> records = OpenRecords(folder / "store.db");
            ASSERT_TRUE(records.has_value());
            ASSERT_TRUE(records->CreateTables().ok());
            Populate(*records);
            ASSERT_TRUE(operation.run(*records).ok()) << operation.name;
            expected = Dump(records->objects());
        }

        TempFolder folder;
        std::optional<RecordStore> records = OpenRecords(folder / "store.db");
        ASSERT_TRUE(records.has_value());
        ASSERT_TRUE(records->CreateTables().ok());
        Populate(*records);
        const std::string before = Dump(records->objects());
        int failures = 0;
        // With 0 writes allowed the first one fails, with 1 the second, and so on. An operation of
        // three writes would fail for 0, 1 and 2 and succeed at 3. The loop has no upper limit and
        // ends when the operation succeeds or an assertion fails.
        for (long long allowed = 0;; ++allowed) {
            FailWritesAfter(allowed);
            const Status done = operation.run(*records);
            // Failing is switched off before the dumps and the second connection, so that they are
            // not disturbed and only the operation itself meets the failures.
            SetWriteFailure(false);
            if (done) break;
            ++failures;
            ASSERT_EQ(Dump(records->objects()), before) << operation.name << ", failing after " << allowed;
            // A second connection reads what is in the file. The dump above comes from the running
            // store, and the two could differ if a failure were undone in only one of them.
            std::optional<ObjectStore> on_disk = OpenReader(folder / "store.db");
            ASSERT_TRUE(on_disk.has_value());
            ASSERT_EQ(Dump(*on_disk), before) << operation.name << " on disk, failing after " << allowed;
        }
        // At least one attempt has to fail. Otherwise the operation passed without meeting a
        // failed write, and the checks in the loop have never run.
        EXPECT_GT(failures, 0) << operation.name;
        // All attempts use the same store, so whatever a failed one left behind would show here.
        // This includes record numbers: the numbered entry must get the number it gets in the
        // undisturbed run, with none used up by the failures.
        EXPECT_EQ(Dump(records->objects()), expected) << operation.name;
    }
}

}  // namespace
}  // namespace vantorel
