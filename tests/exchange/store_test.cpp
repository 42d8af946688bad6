// Adding what files were read to a store: numbers by the table's rule, each
// row's vehicle found or made, key dates replaced, a dry run and a failure
// leaving the store as it was.
#include "tests/store/store_test_support.h"

#include "exchange/columns.h"
#include "exchange/export.h"
#include "exchange/import.h"
#include "exchange/records.h"
#include "exchange/text.h"

#include "store/record_store.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace vantorel::exchange {
namespace {

using vantorel::testing::Dump;
using vantorel::testing::OpenStore;
using vantorel::testing::TempFolder;

constexpr std::uint64_t kNow = 133'000'000'000'000'000;

VehicleNaming Named(std::u16string name)
{
    return {VehicleNaming::Kind::Name, std::move(name), {}};
}
VehicleNaming Ref(std::u16string name, std::u16string key)
{
    return {VehicleNaming::Kind::Ref, std::move(name), std::move(key)};
}

Draft Entry(TableId table, std::size_t line, VehicleNaming vehicle, std::u16string notes = u"")
{
    Draft draft;
    draft.line = line;
    draft.table = table;
    draft.vehicle = std::move(vehicle);
    draft.times[PositionOf(table, *FindColumn(table, "Date"))] = kNow;
    if (!notes.empty())
        draft.texts[PositionOf(table, *FindColumn(table, "Notes"))] = std::move(notes);
    return draft;
}

// "1001 Kia  K 1#3" for each record of the table: its number, vehicle and key.
std::vector<std::string> Rows(RecordStore& records, TableId table)
{
    std::vector<std::string> rows;
    const TableDescriptor& d = Describe(table);
    records.Scan(table, [&](const PropertyRecord& record) {
        const std::optional<RecordNumber> number = ReadRecordNumber(record);
        rows.push_back((number ? std::to_string(*number) + " " : std::string()) +
                       ToUtf8(TextAt(record, d.vehicle_name).value_or(u"?")) + "#" +
                       ToUtf8(TextAt(record, d.vehicle_key).value_or(u"?")));
    });
    return rows;
}

class ImportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::optional<ObjectStore> objects = OpenStore(folder_ / "store.db");
        ASSERT_TRUE(objects);
        std::ifstream dump(std::string(VANTOREL_SOURCE_DIR) +
                           "/tests/scenarios/vehicles/fixtures/three_vehicles.jsonl");
        ASSERT_TRUE(RestoreStore(*objects, dump).ok());
        records_.emplace(std::move(*objects));
        before_ = Dump(records_->objects());
    }

    Result<ImportCounts> Import(std::vector<Draft> drafts, ImportSettings settings = {})
    {
        settings.now = kNow;
        std::vector<ReadFile> files(1);
        files[0].name = "in.csv";
        files[0].reading.drafts = std::move(drafts);
        return AddToStore(*records_, files, settings);
    }

    bool Unchanged() { return Dump(records_->objects()) == before_; }

    TempFolder folder_;
    std::optional<RecordStore> records_;
    std::string before_;
};

TEST_F(ImportTest, RowsFindTheirVehiclesOrMakeThemAndTakeTheNextNumbers)
{
    Draft vehicles_row = VehicleFromName(u"Kia", u"K 1");  // a vehicles file's Kia, added anew
    vehicles_row.vehicle = Ref(u"Kia  K 1", u"3");
    Result<ImportCounts> counts = Import({
        Entry(TableId::Fuel, 2, Named(u"Honda")),                           // the store's Honda by its name
        Entry(TableId::Fuel, 3, Named(u"Golf")),                            // no Golf: one is made
        Entry(TableId::Repair, 4, Ref(u"Ford  XYZ 9", u"2")),               // ours, by display name and key
        Entry(TableId::Trip, 5, Ref(u"Mazda  M 1", u"9")),                  // ours but not in the store: made
        Entry(TableId::Fuel, 6, Named(u"Golf")),                            // the Golf made above
        vehicles_row, Entry(TableId::Expenses, 8, Ref(u"Kia  K 1", u"3")),  // follows the Kia added anew
    });
    ASSERT_TRUE(counts.ok()) << counts.message();
    EXPECT_EQ(counts->added, (std::array<std::size_t, kTableCount>{3, 3, 1, 0, 1, 1, 0}));
    EXPECT_EQ(Rows(*records_, TableId::Vehicle),
              (std::vector<std::string>{"1 Honda  ABC 123#1", "2 Ford  XYZ 9#2", "3 Kia  K 1#3", "4 Golf  #4",
                                        "5 Mazda  M 1#5", "6 Kia  K 1#6"}));
    const std::vector<std::string> fuel = Rows(*records_, TableId::Fuel);
    EXPECT_EQ(std::vector<std::string>(fuel.begin() + 4, fuel.end()),
              (std::vector<std::string>{"1005 Honda  ABC 123#1", "1006 Golf  #4", "1007 Golf  #4"}));
    EXPECT_EQ(Rows(*records_, TableId::Repair).back(), "4003 Ford  XYZ 9#2");
    EXPECT_EQ(Rows(*records_, TableId::Trip).back(), "16003 Mazda  M 1#5");
    EXPECT_EQ(Rows(*records_, TableId::Expenses).back(), "10003 Kia  K 1#6");

    // A vehicle made for a row is as the profile adds one with its name and plate.
    std::vector<PropertyRecord> mazda =
        records_->FindRecords(TableId::Vehicle, RecordMatch::Vehicle({u"Mazda  M 1", u"5"}));
    ASSERT_EQ(mazda.size(), 1u);
    EXPECT_EQ(mazda[0],
              (PropertyRecord{RecordNumberProperty(5), PropertyValue::Text(2, u"Mazda"), PropertyValue::Text(3, u"M 1"),
                              PropertyValue::Text(4, u""), PropertyValue::Text(5, u""), PropertyValue::Text(6, u""),
                              PropertyValue::Text(7, u""), PropertyValue::Text(8, u""), PropertyValue::Text(9, u""),
                              PropertyValue::Text(10, u"5"), PropertyValue::Time(11, kNow),
                              PropertyValue::Time(12, kNow), PropertyValue::Text(13, u"Mazda  M 1")}));
}

TEST_F(ImportTest, WhatCannotBeAddedLeavesTheStoreAsItWas)
{
    struct Case {
        const char* name;
        std::vector<Draft> drafts;
        std::optional<std::u16string> vehicle;
        std::string error;
    };
    Draft ford_twin = VehicleFromName(u"Ford", u"T 2");
    ford_twin.line = 2;
    ford_twin.vehicle = Ref(u"Ford  T 2", u"8");
    const Case cases[] = {
        {"a file that names no vehicle, without --vehicle",
         {Entry(TableId::Fuel, 2, Named(u"Honda")), Entry(TableId::Fuel, 3, {})},
         std::nullopt,
         "in.csv: line 3: the file names no vehicle: choose one with --vehicle KEY"},
        {"--vehicle with a key no vehicle has",
         {Entry(TableId::Fuel, 2, {})},
         u"7",
         "no vehicle has the key \"7\" (--vehicle)"},
        {"a name two vehicles share",
         {ford_twin, Entry(TableId::Repair, 4, Named(u"Ford"))},
         std::nullopt,
         "in.csv: line 4: several vehicles are named \"Ford\": choose one with --vehicle KEY"},
        {"--vehicle with a file of vehicles",
         {ford_twin},
         u"1",
         "in.csv: line 2: --vehicle does not go with a file of vehicles"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ImportSettings settings;
        settings.vehicle_key = c.vehicle;
        Result<ImportCounts> counts = Import(c.drafts, settings);
        EXPECT_FALSE(counts.ok());
        EXPECT_EQ(counts.message(), c.error);
        EXPECT_TRUE(Unchanged());
    }
}

TEST_F(ImportTest, VehicleOptionTakesEveryRowAndKeyDatesReplaceTheVehicles)
{
    Draft key_dates;
    key_dates.table = TableId::Keydates;
    key_dates.vehicle = Ref(u"Somebody else's", u"1");
    for (std::uint16_t position = 2; position <= 10; position += 2)
        key_dates.times[position] = kNow;
    ImportSettings settings;
    settings.vehicle_key = u"2";
    Result<ImportCounts> counts = Import({Entry(TableId::Fuel, 2, Named(u"Kia")), key_dates}, settings);
    ASSERT_TRUE(counts.ok()) << counts.message();
    EXPECT_EQ(Rows(*records_, TableId::Fuel).back(), "1005 Ford  XYZ 9#2");
    // Ford's key dates are replaced in place of being added to; Kia's stay.
    EXPECT_EQ(Rows(*records_, TableId::Keydates), (std::vector<std::string>{"Kia  K 1#3", "Ford  XYZ 9#2"}));
}

TEST_F(ImportTest, DryRunCountsAndWritesNothing)
{
    ImportSettings settings;
    settings.dry_run = true;
    Result<ImportCounts> counts =
        Import({Entry(TableId::Fuel, 2, Named(u"Golf")), Entry(TableId::Fuel, 3, Named(u"Golf"))}, settings);
    ASSERT_TRUE(counts.ok()) << counts.message();
    EXPECT_EQ(counts->added, (std::array<std::size_t, kTableCount>{1, 2, 0, 0, 0, 0, 0}));
    EXPECT_TRUE(Unchanged());
}

TEST_F(ImportTest, ExportThenImportIntoAnEmptyStoreGivesTheSameRecords)
{
    // Every text a form can hold, and some it cannot.
    Draft odd = Entry(TableId::Fuel, 2, Ref(u"Kia  K 1", u"3"), u"=1+2, \"quoted\"\r\nline two 'x' \u00e9\U0001F697");
    odd.texts[7] = u"-5";
    odd.texts[4] = u"Liter";
    ASSERT_TRUE(Import({odd}).ok());
    const std::string original = Dump(records_->objects());

    ExportSettings out;
    out.folder = folder_ / "export";
    Result<ExportCounts> written = ExportStore(records_->objects(), out);
    ASSERT_TRUE(written.ok()) << written.message();
    EXPECT_EQ(written->written, (std::array<std::size_t, kTableCount>{3, 5, 2, 2, 2, 2, 2}));

    std::optional<ObjectStore> empty = OpenStore(folder_ / "empty.db");
    RecordStore copy(std::move(*empty));
    std::vector<ReadFile> files;
    for (const TableColumns& table : AllTableColumns()) {
        std::ifstream in(out.folder / table.file, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        Result<FileReading> reading = ReadExchangeFile(bytes, {});
        ASSERT_TRUE(reading.ok()) << reading.message();
        EXPECT_TRUE(reading->refused.empty() && reading->warnings.empty()) << table.file;
        files.push_back({std::string(table.file), std::move(*reading)});
    }
    ImportSettings settings;
    settings.now = kNow;
    Result<ImportCounts> counts = AddToStore(copy, files, settings);
    ASSERT_TRUE(counts.ok()) << counts.message();
    EXPECT_EQ(Dump(copy.objects()), original);

    // A second export refuses to replace the files, unless forced.
    Result<ExportCounts> again = ExportStore(records_->objects(), out);
    EXPECT_FALSE(again.ok());
    EXPECT_NE(again.message().find("vehicles.csv exists; nothing was written (--force replaces it)"),
              std::string::npos);
    out.force = true;
    EXPECT_TRUE(ExportStore(records_->objects(), out).ok());
}

}  // namespace
}  // namespace vantorel::exchange
