// Adding what files were read to a store: numbers by the table's rule, each
// row's vehicle found or made, key dates replaced, a dry run and a failure
// leaving the store as it was.
#include "tests/store/store_test_support.h"

#include "exchange/columns.h"
#include "exchange/export.h"
#include "exchange/import.h"
#include "exchange/records.h"
#include "exchange/text.h"
#include "exchange/values.h"

#include "store/dump.h"
#include "store/expiry_flags.h"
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

// One fixed moment for the imports here, so that what they write does not depend on the clock of
// the machine.
constexpr std::uint64_t kNow = 133'000'000'000'000'000;

// "1001 Kia  K 1#3" for each record of the table: its number, vehicle and key.
std::vector<std::string> Rows(RecordStore& records, TableId table)
{
    // The rows come in the order the scan visits the records. Tests rely on that: they take the
    // newest records from the end of the list.
    std::vector<std::string> rows;
    const TableDescriptor& d = Describe(table);
    records.Scan(table, [&](const PropertyRecord& record) {
        // Records without a number, such as key dates, are listed without the number and its
        // space: "Kia  K 1#3" in place of "1001 Kia  K 1#3".
        const std::optional<RecordNumber> number = ReadRecordNumber(record);
        // A question mark stands for a name or key the record does not hold, so a missing text
        // shows in the failure message and is not taken for an empty one.
        rows.push_back((number ? std::to_string(*number) + " " : std::string()) +
                       ToUtf8(TextAt(record, d.vehicle_name).value_or(u"?")) + "#" +
                       ToUtf8(TextAt(record, d.vehicle_key).value_or(u"?")));
    });
    return rows;
}

// The columns of our own vehicle file. A row needs all 13 cells, empty ones included, which is why
// the rows below end in a run of commas.
constexpr std::string_view kVehiclesHeader =
    "Vehicle,Vehicle key,Vehicle number,Name,License plate,Current odometer,Registration expires,Insurance policy,"
    "Expiration,Agent,Agent (second field),Dealer phone,Location\r\n";
// The vehicle's name and key lead each expense row, so a row can be tied to its vehicle even when
// the import holds no vehicle file with that vehicle in it.
constexpr std::string_view kExpensesHeader =
    "Vehicle,Vehicle key,Expense number,Date,Date text,Odometer,Merchant,Description,Total cost,Notes\r\n";
// Another tracker's columns: the vehicle is given by name alone, with neither key nor plate, so
// the import has to look it up among the vehicles of the store.
constexpr std::string_view kFuellyHeader = "car_name,odometer,fuelup_date,gallons,price\n";

// Tables left out count as zero, so a comparison with the result also proves that nothing was
// counted for the other tables. If a table is given twice, the last count stands.
std::array<std::size_t, kAllTableCount> Counts(std::initializer_list<std::pair<TableId, std::size_t>> counts)
{
    std::array<std::size_t, kAllTableCount> all{};
    for (const auto& [table, count] : counts)
        all[static_cast<std::size_t>(table)] = count;
    return all;
}

// Each test starts from its own folder and a store restored from the same fixture: Honda, Ford and
// Kia under the keys 1, 2 and 3, and four fuel entries. The record numbers the tests expect follow
// from that content, so a change to the fixture changes them too.
class ImportTest : public ::testing::Test {
protected:
    // A failed ASSERT here ends the set-up, and GoogleTest then skips the test body, so no test
    // runs with records_ empty.
    void SetUp() override
    {
        std::optional<ObjectStore> objects = OpenStore(folder_ / "store.db");
        ASSERT_TRUE(objects);
        std::ifstream dump(std::string(VANTOREL_SOURCE_DIR) +
                           "/tests/scenarios/vehicles/fixtures/three_vehicles.jsonl");
        ASSERT_TRUE(RestoreStore(*objects, dump).ok());
        // The record store takes the opened store over, so from here on it is reached through
        // records_->objects(). The dump for later comparison is taken that way too.
        records_.emplace(std::move(*objects));
        before_ = Dump(records_->objects());
    }

    // The name may lead through a folder, as in "export/vehicles.csv", which is made first. A file
    // of the same name is replaced, so a test can import several texts in turn as in.csv.
    std::filesystem::path Write(const std::string& name, std::string_view text)
    {
        const std::filesystem::path path = folder_ / name;
        std::filesystem::create_directories(path.parent_path());
        // Binary mode keeps line ends as the test spells them, since some files end lines in CRLF
        // and others in LF. The unnamed stream closes at the end of the statement, so the file is
        // complete before the path is returned.
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    // The path may be one file or a folder of files. Whatever time the caller put into the options
    // is replaced by kNow.
    Result<ImportSummary> Import(const std::filesystem::path& from, ImportOptions options = {},
                                 const ImportProgress& progress = {})
    {
        options.now = kNow;
        return ImportFiles(*records_, from, options, progress);
    }
    // A file of this text, in.csv.
    Result<ImportSummary> ImportText(std::string_view text, ImportOptions options = {})
    {
        return Import(Write("in.csv", text), std::move(options));
    }

    // Compares with the dump taken in SetUp, so it only suits tests in which no earlier import was
    // meant to write.
    bool Unchanged() { return Dump(records_->objects()) == before_; }

    // Declared before records_ and so destroyed after it: the store is closed while the folder
    // that holds its file still exists.
    TempFolder folder_;
    // Optional because the store can only be opened in SetUp, after the fixture has been
    // constructed.
    std::optional<RecordStore> records_;
    std::string before_;
};

// The second import builds on the first: the Golf made by the first takes vehicle number 4, so the
// Mazda of the second gets 5.
TEST_F(ImportTest, RowsFindTheirVehiclesOrMakeThemAndTakeTheNextNumbers)
{
    // Another tracker's vehicles by name: the store's Honda, a Golf made once.
    Result<ImportSummary> fuelly = ImportText(std::string(kFuellyHeader) + "Honda,100,2023-01-01,10,3\n"
                                                                           "Golf,200,2023-01-02,10,3\n"
                                                                           "Golf,300,2023-01-03,10,3\n");
    ASSERT_TRUE(fuelly.ok()) << fuelly.message();
    EXPECT_EQ(fuelly->added, Counts({{TableId::Vehicle, 1}, {TableId::Fuel, 3}}));
    // A display name is name, two spaces and plate. The other tracker gives no plate, so the name
    // ends in the two spaces. The Golf appears once here although two rows name it.
    EXPECT_EQ(fuelly->vehicles_made, std::vector<std::u16string>{u"Golf  "});
    EXPECT_EQ(fuelly->vehicles_matched, std::vector<std::u16string>{u"Honda  ABC 123"});
    // The vehicle made has no expiry a user picked; the one matched keeps
    // what it had (no record: it goes by its dates).
    EXPECT_EQ(FindExpiryFlags(*records_, {u"Golf  ", u"4"}), ExpiryFlags{});
    EXPECT_EQ(FindExpiryFlags(*records_, {u"Honda  ABC 123", u"1"}), std::nullopt);
    const std::vector<std::string> fuel = Rows(*records_, TableId::Fuel);
    // Skips the four entries of the fixture, 1001 to 1004. The new ones follow in the order of the
    // file's rows.
    EXPECT_EQ(std::vector<std::string>(fuel.begin() + 4, fuel.end()),
              (std::vector<std::string>{"1005 Honda  ABC 123#1", "1006 Golf  #4", "1007 Golf  #4"}));

    // Our own files: a vehicle of the same display name is the store's, one
    // not there is made under the next number and its rows follow it.
    Write("export/vehicles.csv", std::string(kVehiclesHeader) +
                                     "Kia  K 1,7,7,Kia,K 1,,2004-05-15T00:00:00,,2004-06-01T00:00:00,,,,\r\n"
                                     "Mazda  M 1,9,9,Mazda,M 1,,2004-05-15T00:00:00,,2004-06-01T00:00:00,,,,\r\n");
    // The keys 7 and 9 belong to the store that wrote the files. Here the Kia has key 3 and the
    // Mazda will get 5, so a row that kept its file's key would point at the wrong vehicle or at
    // none.
    Write("export/expenses.csv", std::string(kExpensesHeader) +
                                     "Kia  K 1,7,1,2003-05-03T00:00:00,,,,Parking,2.00,\r\n"
                                     "Mazda  M 1,9,2,2003-05-03T00:00:00,,,,Parking,3.00,\r\n"
                                     "Ford  XYZ 9,2,3,2003-05-03T00:00:00,,,,Parking,4.00,\r\n");
    // Both files are imported in one go, which lets the expenses of the Mazda find the vehicle
    // that vehicles.csv adds.
    Result<ImportSummary> own = Import(folder_ / "export");
    ASSERT_TRUE(own.ok()) << own.message();
    EXPECT_EQ(own->added, Counts({{TableId::Vehicle, 1}, {TableId::Expenses, 3}}));
    // The Kia counts as already there although its key and number differ from the store's: the
    // display name decides.
    EXPECT_EQ(own->already_there, Counts({{TableId::Vehicle, 1}}));
    EXPECT_EQ(Rows(*records_, TableId::Vehicle),
              (std::vector<std::string>{"1 Honda  ABC 123#1", "2 Ford  XYZ 9#2", "3 Kia  K 1#3", "4 Golf  #4",
                                        "5 Mazda  M 1#5"}));
    const std::vector<std::string> expenses = Rows(*records_, TableId::Expenses);
    // The expense numbers 1 to 3 in the file are not kept; the rows take the next free ones of
    // this store. The Ford's row finds its vehicle in the store, as vehicles.csv does not list it.
    EXPECT_EQ(std::vector<std::string>(expenses.end() - 3, expenses.end()),
              (std::vector<std::string>{"10003 Kia  K 1#3", "10004 Mazda  M 1#5", "10005 Ford  XYZ 9#2"}));

    // A vehicle of our file is made as the file has it.
    std::vector<PropertyRecord> mazda =
        records_->FindRecords(TableId::Vehicle, RecordMatch::Vehicle({u"Mazda  M 1", u"5"}));
    // An ASSERT, since the next check reads the first element.
    ASSERT_EQ(mazda.size(), 1u);
    // The number and the key text at position 10 are both 5, this store's own, in place of the
    // file's 9. Empty cells are stored as empty texts and not left out.
    EXPECT_EQ(mazda[0],
              (PropertyRecord{RecordNumberProperty(5), PropertyValue::Text(2, u"Mazda"), PropertyValue::Text(3, u"M 1"),
                              PropertyValue::Text(4, u""), PropertyValue::Text(5, u""), PropertyValue::Text(6, u""),
                              PropertyValue::Text(7, u""), PropertyValue::Text(8, u""), PropertyValue::Text(9, u""),
                              PropertyValue::Text(10, u"5"), PropertyValue::Time(11, *ParseIsoDateTime("2004-05-15")),
                              PropertyValue::Time(12, *ParseIsoDateTime("2004-06-01")),
                              PropertyValue::Text(13, u"Mazda  M 1")}));
}

// Both names have 27 characters and share their first 20, so plain cutting would merge two
// vehicles into one. The second gives up two more characters for "~2": "Grand Cherokee Lim~2" is
// again 20 long. The third row must find the first vehicle by its full name.
TEST_F(ImportTest, NamesCutToAVehiclesLengthStayApart)
{
    Result<ImportSummary> summary =
        ImportText(std::string(kFuellyHeader) + "Grand Cherokee Limited 2014,100,2023-01-01,10,3\n"
                                                "Grand Cherokee Limited 2019,200,2023-01-02,10,3\n"
                                                "Grand Cherokee Limited 2014,300,2023-01-03,10,3\n");
    ASSERT_TRUE(summary.ok()) << summary.message();
    EXPECT_EQ(summary->vehicles_made,
              (std::vector<std::u16string>{u"Grand Cherokee Limit  ", u"Grand Cherokee Lim~2  "}));
    const std::vector<std::string> fuel = Rows(*records_, TableId::Fuel);
    EXPECT_EQ(std::vector<std::string>(fuel.begin() + 4, fuel.end()),
              (std::vector<std::string>{"1005 Grand Cherokee Limit  #4", "1006 Grand Cherokee Lim~2  #5",
                                        "1007 Grand Cherokee Limit  #4"}));
    // Three rows but two warnings: one for each name that was shortened, not one for each row that
    // uses it.
    ASSERT_EQ(summary->warnings.size(), 2u);
    EXPECT_EQ(summary->warnings[1].line, 3u);
    // A shortened vehicle name is reported as a warning only; it does not count as a cut text of a
    // record.
    EXPECT_EQ(summary->cut, Counts({}));
    EXPECT_EQ(summary->warnings[1].text,
              "the vehicle \"Grand Cherokee Limited 2019\" is named \"Grand Cherokee Lim~2\", the longest name a "
              "vehicle has (20 characters)");
}

TEST_F(ImportTest, WhatCannotBeAddedLeavesTheStoreAsItWas)
{
    struct Case {
        const char* name;
        std::string file;
        std::optional<std::u16string> vehicle;
        std::string error;
    };
    const std::string lube = "Date,Odometer,FuelConsumed,Cost\n2023-01-01,1,2,3\n";
    // The errors are written with the bare "in.csv", because the folder is only known at run time;
    // the loop puts the full path in front of the rest.
    const Case cases[] = {
        {"a file that names no vehicle, without --vehicle", lube, std::nullopt,
         "in.csv: line 2: the file names no vehicle: choose one with --vehicle KEY"},
        {"--vehicle with a key no vehicle has", lube, u"7", "no vehicle has the key \"7\" (--vehicle)"},
        {"--vehicle with a file of two vehicles",
         std::string(kFuellyHeader) + "Honda,100,2023-01-01,10,3\nGolf,200,2023-01-02,10,3\n", u"1",
         "in.csv: line 3: the file names more than one vehicle, and --vehicle puts a file of one vehicle into one "
         "of ours"},
        {"a file without a record", "Date,Odometer,FuelConsumed,Cost\r\n\r\n", u"1",
         "in.csv: the file holds no record that can be imported (0 rows read)"},
    };
    // The cases share one store, so each has to leave it untouched for the next one as well.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ImportOptions options;
        // An empty optional means that --vehicle was not given.
        options.vehicle_key = c.vehicle;
        Result<ImportSummary> summary = ImportText(c.file, options);
        EXPECT_FALSE(summary.ok());
        // Messages name the file as the import was given it.
        const std::string expected =
            c.error.starts_with("in.csv") ? (folder_ / "in.csv").string() + c.error.substr(6) : c.error;
        EXPECT_EQ(summary.message(), expected);
        EXPECT_TRUE(Unchanged());
    }
}

// Refused rows are not a failure of the import: the result is ok and carries the refusals. Still,
// nothing is written, not even the good first row or the Golf it would need, so the file can be
// corrected and imported whole.
TEST_F(ImportTest, RefusedRowsComeBackCountedByTableAndWriteNothing)
{
    Result<ImportSummary> summary = ImportText("car_name,odometer,fuelup_date,gallons,price,notes\n"
                                               "Golf,100,2023-01-01,10,3," +
                                               std::string(260, 'n') +
                                               "\n"
                                               "Golf,200,2023-02-30,10,3,\n"
                                               "Golf,300,2023-03-01,ten,3,\n");
    ASSERT_TRUE(summary.ok()) << summary.message();
    EXPECT_FALSE(summary->written);
    EXPECT_EQ(summary->rows_refused, 2u);
    EXPECT_EQ(summary->refused, Counts({{TableId::Fuel, 2}}));
    // The 260 characters of notes in the first row are too long for the field. The row is counted
    // as cut but not refused.
    EXPECT_EQ(summary->cut, Counts({{TableId::Fuel, 1}}));
    ASSERT_EQ(summary->refusals.size(), 2u);
    EXPECT_EQ(summary->refusals[0].line, 3u);
    EXPECT_EQ(summary->refusals[0].text, "refused: fuelup_date \"2023-02-30\" is not a date");
    EXPECT_EQ(summary->refusals[1].text, "refused: gallons \"ten\" is not a number");
    EXPECT_TRUE(Unchanged());
}

TEST_F(ImportTest, ANameTwoVehiclesShareIsRefused)
{
    // This adds a "Ford  T 2" beside the store's "Ford  XYZ 9". Our own file gives the full
    // display name, so it is a new vehicle and not a match.
    ASSERT_TRUE(ImportText(std::string(kVehiclesHeader) +
                           "Ford  T 2,8,8,Ford,T 2,,2004-05-15T00:00:00,,2004-06-01T00:00:00,,,,\r\n")
                    .ok());
    // The bare name "Ford" now fits two vehicles, and the import stops instead of picking one.
    Result<ImportSummary> summary = ImportText(std::string(kFuellyHeader) + "Ford,100,2023-01-01,10,3\n");
    EXPECT_FALSE(summary.ok());
    EXPECT_EQ(summary.message(), (folder_ / "in.csv").string() +
                                     ": line 2: several vehicles are named \"Ford\": choose one with --vehicle KEY");
}

TEST_F(ImportTest, VehicleOptionTakesEveryRowAndKeyDatesReplaceTheVehicles)
{
    ImportOptions options;
    // The key of the Ford. It outranks the vehicle a row names: the fuel entry below says Kia and
    // still goes to the Ford.
    options.vehicle_key = u"2";
    ASSERT_TRUE(ImportText(std::string(kFuellyHeader) + "Kia,100,2023-01-01,10,3\n", options).ok());
    EXPECT_EQ(Rows(*records_, TableId::Fuel).back(), "1005 Ford  XYZ 9#2");
    // Neither the name nor the key in this row is the Ford's; key 1 is the Honda's. Both have to
    // give way to the option.
    const std::string key_dates =
        "Vehicle,Vehicle key,Next oil change tag,Next oil change,Insurance due tag,Insurance due,Next service tag,"
        "Next service,Inspection tag,Inspection,Emission test tag,Emission test\n"
        "Somebody else's,1,oil,2003-07-01T00:00:00,,2003-06-02T00:00:00,,2003-08-01T00:00:00,,2003-06-02T00:00:00,,"
        "2003-06-02T00:00:00\n";
    Result<ImportSummary> summary = ImportText(key_dates, options);
    ASSERT_TRUE(summary.ok()) << summary.message();
    // Ford's key dates are replaced in place of being added to; Kia's stay.
    EXPECT_EQ(Rows(*records_, TableId::Keydates), (std::vector<std::string>{"Kia  K 1#3", "Ford  XYZ 9#2"}));
    // The same again is there already.
    summary = ImportText(key_dates, options);
    ASSERT_TRUE(summary.ok()) << summary.message();
    // Only identical key dates count as already there; the import before this one had different
    // dates to replace.
    EXPECT_EQ(summary->already_there, Counts({{TableId::Keydates, 1}}));
}

// The counts are those a real import would report, including the vehicle it would make; only the
// written flag and the store itself tell the two apart.
TEST_F(ImportTest, DryRunCountsAndWritesNothing)
{
    ImportOptions options;
    options.dry_run = true;
    Result<ImportSummary> summary =
        ImportText(std::string(kFuellyHeader) + "Golf,100,2023-01-01,10,3\nGolf,200,2023-01-02,10,3\n", options);
    ASSERT_TRUE(summary.ok()) << summary.message();
    EXPECT_EQ(summary->added, Counts({{TableId::Vehicle, 1}, {TableId::Fuel, 2}}));
    EXPECT_FALSE(summary->written);
    EXPECT_TRUE(Unchanged());
}

TEST_F(ImportTest, ANewerExportOfTheSameAppAddsOnlyWhatIsNew)
{
    // These two rows become 1005 and 1006 and make the Golf, which the second import then finds.
    const std::string first = std::string(kFuellyHeader) + "Golf,100,2023-01-01,10,3\nGolf,200,2023-01-02,10,3\n";
    ASSERT_TRUE(ImportText(first).ok());
    // Re-saved by a spreadsheet: the same numbers written otherwise.
    Result<ImportSummary> again = ImportText("car_name;odometer;fuelup_date;gallons;price\r\n"
                                             "Golf;100,0;2023-01-01;10,00;3\r\nGolf;200,0;2023-01-02;10,00;3\r\n"
                                             "Golf;300,0;2023-01-03;10,50;3\r\n");
    ASSERT_TRUE(again.ok()) << again.message();
    // Rows are compared by value and not by spelling: with semicolons between the cells, "100,0"
    // is the number 100 and "10,00" is 10. Only the third row is new, and no vehicle is added.
    EXPECT_EQ(again->added, Counts({{TableId::Fuel, 1}}));
    EXPECT_TRUE(again->written);
    EXPECT_EQ(again->already_there, Counts({{TableId::Fuel, 2}}));
    // The two rows already there use up no numbers, so the new entry follows 1006 directly.
    EXPECT_EQ(Rows(*records_, TableId::Fuel).back(), "1007 Golf  #4");
}

TEST_F(ImportTest, MoreRowsThanTheLogTakesAreRefusedInTheUsersWords)
{
    // The fuel log holds 1001 to 1004; 1005 to 32767 are left: 31763.
    std::string file(kFuellyHeader);
    // One row more than fits, to test the exact limit. The odometer differs from row to row, so no
    // two rows are the same entry.
    for (int i = 0; i < 31764; ++i)
        file += "Honda," + std::to_string(i) + ",2023-01-01,1,1\n";
    Result<ImportSummary> summary = ImportText(file);
    EXPECT_FALSE(summary.ok());
    EXPECT_EQ(summary.message(), "the fuel entries can take 31763 more, and the import has 31764 new ones");
    // The import does not fill the log up to its limit: the 31763 rows that would fit stay out
    // too.
    EXPECT_TRUE(Unchanged());
}

TEST_F(ImportTest, ACancelledImportWritesNothing)
{
    std::string file(kFuellyHeader);
    for (int i = 0; i < 600; ++i)
        file += "Golf," + std::to_string(i) + ",2023-01-01,1,1\n";
    // Counts the calls of the progress function, to show that the import stops asking once it has
    // been told to stop.
    std::size_t asked = 0;
    // The total is the 600 data rows without the header. Returning false cancels, here at the
    // first call that reports 512 rows or more.
    Result<ImportSummary> summary = Import(Write("in.csv", file), {}, [&asked](std::size_t done, std::size_t total) {
        EXPECT_EQ(total, 600u);
        ++asked;
        return done < 512;
    });
    EXPECT_FALSE(summary.ok());
    EXPECT_EQ(summary.message(), "the import was cancelled");
    // One call below 512 that lets the import go on, and one that ends it.
    EXPECT_EQ(asked, 2u);
    EXPECT_TRUE(Unchanged());
}

// The added fuel entry carries what a CSV file easily loses: a leading apostrophe and equals sign,
// commas, doubled quotes, a line break inside a cell, and a character that takes four bytes in
// UTF-8 and two units in UTF-16.
TEST_F(ImportTest, ExportThenImportIntoAnEmptyStoreGivesTheSameRecords)
{
    // Every text a form can hold, and some it cannot.
    ASSERT_TRUE(ImportText("Vehicle,Vehicle key,Fuel entry number,Date,Date text,Odometer,Fuel amount,Unit,Price,"
                           "Total cost,Vendor,Notes\r\n"
                           "Kia  K 1,3,1,2003-05-03T00:00:00,,,,Liter,,'-5,,\"=1+2, \"\"quoted\"\"\r\nline two 'x' "
                           "\xC3\xA9\xF0\x9F\x9A\x97\"\r\n")
                    .ok());
    // Taken after the entry was added, so before_ would not do here.
    const std::string original = Dump(records_->objects());

    ExportSettings out;
    out.folder = folder_ / "export";
    Result<ExportCounts> written = ExportStore(records_->objects(), out);
    ASSERT_TRUE(written.ok()) << written.message();
    // In the order of TableId: 3 vehicles, then 5 fuel entries, the fixture's four and the one
    // just added. The two zeros are the expiry flags and the reminders.
    EXPECT_EQ(written->written, (std::array<std::size_t, kAllTableCount>{3, 5, 2, 2, 2, 2, 2, 0, 0}));
    // The tables of our own hold nothing: the seven files alone.
    EXPECT_EQ(written->files, (std::vector<TableId>{TableId::Vehicle, TableId::Fuel, TableId::Repair, TableId::Maintain,
                                                    TableId::Expenses, TableId::Trip, TableId::Keydates}));
    EXPECT_FALSE(std::filesystem::exists(out.folder / "reminders.csv"));

    std::optional<ObjectStore> empty = OpenStore(folder_ / "empty.db");
    RecordStore copy(std::move(*empty));
    ImportOptions options;
    options.now = kNow;
    Result<ImportSummary> summary = ImportFiles(copy, out.folder, options);
    ASSERT_TRUE(summary.ok()) << summary.message();
    EXPECT_EQ(summary->warning_count + summary->rows_refused, 0u);
    // Comparing whole dumps covers numbers, keys and dates as well as texts, so any value changed
    // on the way out or back in shows.
    EXPECT_EQ(Dump(copy.objects()), original);

    // A second export refuses to replace the files, unless forced.
    Result<ExportCounts> again = ExportStore(records_->objects(), out);
    EXPECT_FALSE(again.ok());
    // Only a part is searched for, as the full path of the file comes before it.
    EXPECT_NE(again.message().find("vehicles.csv exists; nothing was written (--force replaces it)"),
              std::string::npos);
    out.force = true;
    EXPECT_TRUE(ExportStore(records_->objects(), out).ok());
}

// A file's whole text.
std::string FileText(const std::filesystem::path& path)
{
    // Binary, so that the CRLF line ends reach the comparison. A file that cannot be opened reads
    // as an empty text, and the comparison then fails.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST_F(ImportTest, TablesOfOurOwnGoOutAsFilesOfTheirOwnAndComeBack)
{
    const VehicleRef honda{u"Honda  ABC 123", u"1"};
    const VehicleRef kia{u"Kia  K 1", u"3"};
    // Registration picked, insurance not: the "1,0" at the end of the Honda's row in the exported
    // file.
    ASSERT_TRUE(WriteExpiryFlags(*records_, honda, {true, false}).ok());
    const std::uint64_t march = *ParseFileTime("2025-03-01T00:00:00.0000000");
    // Builds the same reminder with a different count of entries seen: 4242 for the one stored
    // here, 0 for the one expected after the import.
    const auto reminder = [&](std::int32_t entries_seen) {
        namespace at = fields::reminder;
        return PropertyRecord{
            RecordNumberProperty(1),
            PropertyValue::Text(at::kWhat.position, u"Oil change"),
            PropertyValue::Integer(at::kEveryDistance.position, 8000),
            PropertyValue::Integer(at::kEveryMonths.position, 12),
            PropertyValue::Time(at::kLastDone.position, march),
            PropertyValue::Integer(at::kLastOdometer.position, 52000),
            PropertyValue::Text(at::kDoneBy.position, u"Maintenance 7002"),
            PropertyValue::Integer(at::kEntriesSeen.position, entries_seen),
            PropertyValue::Text(at::kNotes.position, u"synthetic, 5W-30"),
            PropertyValue::Text(at::kVehicleName.position, kia.name),
            PropertyValue::Text(at::kVehicleKey.position, kia.key),
        };
    };
    ASSERT_TRUE(records_->AddRecord(TableId::Reminders, reminder(4242)).ok());

    ExportSettings out;
    out.folder = folder_ / "export";
    Result<ExportCounts> written = ExportStore(records_->objects(), out);
    ASSERT_TRUE(written.ok()) << written.message();
    // The fuel table has its four fixture entries in this test, and the last two tables now hold
    // one record each, so nine files are written and not seven.
    EXPECT_EQ(written->written, (std::array<std::size_t, kAllTableCount>{3, 4, 2, 2, 2, 2, 2, 1, 1}));
    EXPECT_EQ(written->files.size(), 9u);
    EXPECT_EQ(FileText(out.folder / "expiry-flags.csv"),
              "Vehicle,Vehicle key,Registration expiry picked,Insurance expiry picked\r\n"
              "Honda  ABC 123,1,1,0\r\n");
    // The record identifier of the entries it has seen is this store's own
    // and stays here.
    EXPECT_EQ(FileText(out.folder / "reminders.csv"),
              "Vehicle,Vehicle key,Reminder number,What,Every distance,Every months,Last done,Last odometer,Done "
              "by,Notes\r\n"
              "Kia  K 1,3,1,Oil change,8000,12,2025-03-01T00:00:00,52000,Maintenance 7002,\"synthetic, 5W-30\"\r\n");

    // Into an empty store: the vehicles of our own file come with the flags
    // the file gives (none for the Ford and the Kia, which then go by their
    // dates as before), the reminder counts from no entry seen.
    std::optional<ObjectStore> empty = OpenStore(folder_ / "empty.db");
    RecordStore copy(std::move(*empty));
    ImportOptions options;
    options.now = kNow;
    Result<ImportSummary> summary = ImportFiles(copy, out.folder, options);
    ASSERT_TRUE(summary.ok()) << summary.message();
    EXPECT_EQ(summary->rows_refused, 0u);
    // Three vehicles come in but only one flags record, the Honda's. The import adds none for
    // vehicles from our own file that have no row in expiry-flags.csv.
    EXPECT_EQ(summary->added, Counts({{TableId::Vehicle, 3},
                                      {TableId::Fuel, 4},
                                      {TableId::Repair, 2},
                                      {TableId::Maintain, 2},
                                      {TableId::Expenses, 2},
                                      {TableId::Trip, 2},
                                      {TableId::Keydates, 2},
                                      {TableId::ExpiryFlags, 1},
                                      {TableId::Reminders, 1}}));
    // The keys of the original store can be used for the lookup, since the vehicles get the
    // numbers 1 to 3 again in the empty one.
    EXPECT_EQ(copy.FindRecords(TableId::ExpiryFlags, RecordMatch::Vehicle(honda)),
              std::vector<PropertyRecord>{ExpiryFlagsRecord(honda, {true, false})});
    EXPECT_TRUE(copy.FindRecords(TableId::ExpiryFlags, RecordMatch::Vehicle({u"Ford  XYZ 9", u"2"})).empty());
    EXPECT_EQ(copy.FindRecords(TableId::Reminders, RecordMatch::Vehicle(kia)),
              std::vector<PropertyRecord>{reminder(0)});

    // Again into the same store: all of it is there already.
    Result<ImportSummary> again = ImportFiles(copy, out.folder, options);
    ASSERT_TRUE(again.ok()) << again.message();
    // No table gains a record, and for the two tables of our own the checks below make sure that
    // their rows were recognised and not just dropped.
    EXPECT_EQ(again->added, Counts({}));
    EXPECT_EQ(again->already_there[static_cast<std::size_t>(TableId::ExpiryFlags)], 1u);
    EXPECT_EQ(again->already_there[static_cast<std::size_t>(TableId::Reminders)], 1u);
}

TEST_F(ImportTest, ARowOfOurOwnTablesOutOfBoundsIsRefusedNamingItsLine)
{
    const std::string header = "Vehicle,Vehicle key,Reminder number,What,Every distance,Every months,Last done,Last "
                               "odometer,Done by,Notes\r\n";
    // One row for each way to miss the bounds: one above the upper limit, below zero, a space
    // inside the digits, and an empty cell where a number is required.
    const struct {
        const char* row;
        const char* refusal;
    } cases[] = {
        {"Kia  K 1,3,1,Oil change,8000,1201,2025-03-01T00:00:00,52000,,\r\n",
         "Every months \"1201\" is not a whole number from 0 to 1200"},
        {"Kia  K 1,3,1,Oil change,-5,12,2025-03-01T00:00:00,52000,,\r\n",
         "Every distance \"-5\" is not a whole number from 0 to 99999999"},
        {"Kia  K 1,3,1,Oil change,8 000,12,2025-03-01T00:00:00,52000,,\r\n",
         "Every distance \"8 000\" is not a whole number from 0 to 99999999"},
        {"Kia  K 1,3,1,Oil change,8000,12,2025-03-01T00:00:00,,,\r\n",
         "Last odometer \"\" is not a whole number from 0 to 99999999"},
    };
    for (const auto& c : cases) {
        Result<ImportSummary> summary =
            ImportText(header + "Kia  K 1,3,2,Tyres,10000,0,2025-01-01T00:00:00,1,,\r\n" + c.row);
        ASSERT_TRUE(summary.ok()) << summary.message();
        EXPECT_EQ(summary->rows_refused, 1u) << c.row;
        ASSERT_EQ(summary->refusals.size(), 1u) << c.row;
        EXPECT_EQ(summary->refusals[0].line, 3u) << c.row;
        EXPECT_EQ(summary->refusals[0].text, std::string("refused: ") + c.refusal) << c.row;
        EXPECT_FALSE(summary->written);
        EXPECT_TRUE(Unchanged()) << c.row;
    }
    // The flags are read as whole numbers with the bounds 0 and 1, so a 2 is refused with the same
    // wording as the reminder fields.
    Result<ImportSummary> flags =
        ImportText("Vehicle,Vehicle key,Registration expiry picked,Insurance expiry picked\r\n"
                   "Kia  K 1,3,2,0\r\n");
    ASSERT_TRUE(flags.ok()) << flags.message();
    ASSERT_EQ(flags->refusals.size(), 1u);
    EXPECT_EQ(flags->refusals[0].text, "refused: Registration expiry picked \"2\" is not a whole number from 0 to 1");
    EXPECT_TRUE(Unchanged());
}

}  // namespace
}  // namespace vantorel::exchange
