// Files of other trackers and of our own export, read into drafts: one case
// per file and way of reading it, over small fixtures with the awkward cells
// (quotes, line breaks, currency, thousands, both date orders, a bad row).
#include "exchange/columns.h"
#include "exchange/csv.h"
#include "exchange/drafts.h"
#include "exchange/encoding.h"
#include "exchange/text.h"
#include "exchange/values.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace vantorel::exchange {
namespace {

// The whole file comes back as raw bytes in one string, not yet decoded, so a fixture in UTF-16 or
// Windows-1252 reaches DecodeFile as it lies on disk. A file that can't be opened gives a test
// failure and an empty string, and the case that asked for it is still built and run.
std::string Fixture(const std::string& name)
{
    // Binary mode keeps each CR LF as two bytes on every platform; text mode on Windows would turn
    // it into a bare LF and could stop at a 0x1A byte, so the line-break cases would test
    // something else. The macro has to expand to the fixture directory without needing a slash at
    // its end.
    std::ifstream in(std::string(VANTOREL_EXCHANGE_FIXTURES) + "/" + name, std::ios::binary);
    // EXPECT and not ASSERT: a failed ASSERT does a plain return, which compiles only in a
    // function returning void, and this one returns a string. The name in the message tells which
    // fixture is missing.
    EXPECT_TRUE(in) << name;
    // The stream buffer iterators copy every byte, blanks and line ends included, where formatted
    // reading would skip white space. The default-constructed one marks the end of the stream.
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A draft's value under one of our column headers, as text: "Date" and the
// like as ISO 8601, "vehicle" as the vehicle it names.
std::string ValueOf(const Draft& draft, std::string_view header)
{
    // The lower-case word is this helper's own key for draft.vehicle, which is a member of the
    // draft and not one of its columns, so it has to be caught before the column lookup.
    if (header == "vehicle") {
        // Each of the three kinds returns. There is no default, so a kind added without a case
        // here would drop out of the switch and be looked up as a column called "vehicle".
        switch (draft.vehicle.kind) {
        case VehicleNaming::Kind::None:
            return "(none)";
        // A name given by the file is shown alone, even when it is only digits: the Simply Auto
        // case expects "1", without a number sign.
        case VehicleNaming::Kind::Name:
            return ToUtf8(draft.vehicle.name);
        // A reference shows name and key together, so a row of our own export with "Kia  K 1" and
        // key 3 reads "Kia  K 1 #3". The number sign is what tells it from a plain name in the
        // expected values, and the two spaces inside the name must survive.
        case VehicleNaming::Kind::Ref:
            return ToUtf8(draft.vehicle.name) + " #" + ToUtf8(draft.vehicle.key);
        }
    }
    // The lookup is made in the draft's own table, so the same cell of a foreign file is asked for
    // by different headers: a workshop is "Location" in a maintenance draft, a shop is "Merchant"
    // in an expense.
    const Column* column = FindColumn(draft.table, header);
    // A header the table lacks gives a text that matches no expected value, so a misspelt header
    // in a case fails as a readable comparison and not as a null dereference in the next
    // statement.
    if (column == nullptr)
        return "(no such column)";
    // One position indexes times, integers and texts alike. It is the property's number in the
    // catalogue, counted from 1, as the Columns test below checks.
    const std::uint16_t position = PositionOf(draft.table, *column);
    if (column->field == Field::DateTime) {
        // A date field is answered from times alone and never falls through to the texts. A cell
        // with a date but no time shows midnight, as in "2023-01-15T00:00:00".
        return draft.times[position] ? FormatIsoDateTime(*draft.times[position]) : "(unset)";
    }
    // The test is for presence, not for value, so a stored zero prints as "0" and stays apart from
    // "(unset)". An integer is preferred to a text at the same position.
    if (draft.integers[position])
        return std::to_string(*draft.integers[position]);
    // An empty text that was set prints as "", which differs from "(unset)": the cases rely on it,
    // with "Insurance due tag" expected as "" and an empty "Date text" cell of our own fuel file
    // as "(unset)".
    return draft.texts[position] ? ToUtf8(*draft.texts[position]) : "(unset)";
}

// One expected cell of one draft, compared as text through ValueOf.
struct Value {
    // Counts from 0 over the drafts of all tables together, in the order the reader hands them
    // over. In the Fuelio case draft 4 is the oil change as maintenance, draft 5 the reminder made
    // from the same cost and draft 6 the next cost, so a change in that order shifts the indexes
    // after it.
    std::size_t draft;
    // A view that owns nothing. The cases give it string literals, which live as long as the
    // program; a temporary string here would dangle before Check reads it.
    std::string_view header;
    std::string value;
};

// One file, the choices it is read with and the whole outcome expected. The cases fill it by
// position, so a new member belongs at the end or in every case; refused and warnings are
// neighbours of the same type, and swapping them would still compile.
struct FileCase {
    const char* name;
    // The undecoded bytes, held in a std::string because they may contain NUL, which a C string
    // could not carry.
    std::string bytes;
    // Which log the rows go to, where the file itself doesn't say. The LubeLogger repair fixture
    // is read with three choices and gives repair, maintenance or expense drafts from the same
    // bytes; the cases whose format settles this pass nullopt.
    std::optional<LogChoice> log;
    // With nullopt the reader must find the order of day and month from the file. A given order is
    // passed on as the user's choice.
    std::optional<DateOrder> order;
    std::string format;
    // Rows read, refused ones included, so it need not equal the number of drafts. The gallon
    // fixture of Fuelly has 3 rows, 2 drafts and 1 refusal, while Fuelio's 9 rows give 12 drafts,
    // as three costs also make a reminder each.
    std::size_t rows;
    // Drafts per table, compared exactly. A table without drafts must be left out, as an entry of
    // 0 would not match; an empty map means that no draft came at all.
    std::map<TableId, std::size_t> drafts;
    std::vector<std::size_t> refused;   // lines
    // In the order they are raised, once for each warning, so a line can stand here twice: {2, 2}
    // where a note is cut and then cut again for its flag. A warned row still gives its drafts.
    std::vector<std::size_t> warnings;  // lines
    std::vector<Value> values;
};

// Runs one case the way an import does: decode the bytes, survey the text, read it again with the
// survey, then compare format, counts, lines and chosen values. The ASSERTs return from this
// function only, so a case that breaks off doesn't keep the caller's loop from running the next
// one.
void Check(const FileCase& c)
{
    // Adds the case's name to every failure below. All cases share these lines, so without it a
    // failure would not tell which file it came from.
    SCOPED_TRACE(c.name);
    // Nothing is said about the encoding, so it has to be told from the bytes. The Windows-1252
    // cases depend on that: the byte E9 in "caf\xE9" must arrive as the two UTF-8 bytes C3 A9. The
    // decoded text has to stay alive through both reads.
    Result<DecodedText> text = DecodeFile(c.bytes, std::nullopt);
    // Has to be an ASSERT, since the following lines reach into the result, which holds no text
    // after a failure.
    ASSERT_TRUE(text.ok()) << text.message();
    ReadOptions options;
    // Both reads share these options, so the survey is made under the same order and log as the
    // reading that uses it.
    options.date_order = c.order;
    options.log = c.log;
    // As an import reads it: once for what the whole file says, then again.
    Result<FileReading> survey = ReadExchangeFile(text->utf8, options, [](Draft&&) {});
    // The survey is dereferenced in the next statement, so a failed first pass must end the case
    // here.
    ASSERT_TRUE(survey.ok()) << survey.message();
    // This stores a pointer into the first result, which must therefore outlive the second read.
    // It lets a later row decide an earlier one: in the en-US fuel case 3/16 settles month first,
    // and the first draft is already dated 2 March.
    options.survey = &survey->survey;
    // Filled only by the second pass; the first one throws its drafts away, or each would be
    // counted twice.
    std::vector<Draft> drafts;
    // The callback receives each draft as an rvalue and moves it into the vector, so the vector's
    // order is the order of delivery that Value::draft refers to.
    Result<FileReading> reading =
        ReadExchangeFile(text->utf8, options, [&drafts](Draft&& draft) { drafts.push_back(std::move(draft)); });
    ASSERT_TRUE(reading.ok()) << reading.message();
    // From here on the checks are EXPECTs, so one run shows all the differences of a case and not
    // just the first.
    EXPECT_EQ(reading->format, c.format);
    EXPECT_EQ(reading->rows, c.rows);
    // Entries come into being only when a draft of that table is counted, which is why tables
    // without drafts are missing on both sides of the comparison.
    std::map<TableId, std::size_t> tables;
    for (const Draft& draft : drafts)
        ++tables[draft.table];
    EXPECT_EQ(tables, c.drafts);
    // Only the lines are compared here. The wording of a refusal is checked in
    // MessagesShowNoRawBytes.
    std::vector<std::size_t> refused, warnings;
    for (const Notice& notice : reading->refused)
        refused.push_back(notice.line);
    for (const Notice& notice : reading->warnings)
        warnings.push_back(notice.line);
    EXPECT_EQ(refused, c.refused);
    EXPECT_EQ(warnings, c.warnings);
    // Values a case doesn't list are not looked at, so a new field can be filled without breaking
    // old cases, and a wrong value goes unnoticed until some case names it.
    for (const Value& value : c.values) {
        // The count of drafts was only an EXPECT, so there may be fewer than the case assumes;
        // this stops before the vector is indexed past its end.
        ASSERT_LT(value.draft, drafts.size());
        EXPECT_EQ(ValueOf(drafts[value.draft], value.header), value.value)
            << "draft " << value.draft << ", " << value.header;
    }
}

// Each table's columns hold every property of its records once, where the
// catalogue puts the identity, but the number text: that is the number again;
// and but a reminder's record identifier of the entries it has seen, which
// is the store's own.
TEST(Columns, EveryPropertyOnceButTheNumberText)
{
    // Goes through every table that has columns, so a table added to that list is covered without
    // a change here.
    for (const TableColumns& table : AllTableColumns()) {
        SCOPED_TRACE(table.file);
        const TableDescriptor& described = Describe(table.table);
        // Number of columns per property position. A position no column uses reads as 0 through
        // operator[], which is what the last check counts on.
        std::map<std::uint16_t, int> held;
        for (const Column& column : table.columns)
            ++held[PositionOf(table.table, column)];
        // The map is sorted by position, so its first and last keys are the lowest and highest in
        // use. These two checks are needed because the loop below visits only 1 to property_count
        // and would not see a column pointing outside that range.
        EXPECT_GE(held.begin()->first, 1);
        EXPECT_LE(held.rbegin()->first, described.property_count);
        for (std::uint16_t position = 1; position <= described.property_count; ++position) {
            // The number text is left out because it only repeats the number, except where the
            // same property is also the vehicle key: that one must keep its column.
            const bool number_text_only = position == described.number_text && position != described.vehicle_key;
            // The table is compared too, since positions start at 1 in each table and the same
            // number means another property elsewhere.
            const bool stores_own =
                table.table == TableId::Reminders && position == fields::reminder::kEntriesSeen.position;
            // The conditional binds more loosely than ||, so this reads as "either exception gives
            // 0, anything else 1". A property with two columns gives 2 and fails in both cases, as
            // does an excepted property that has a column after all.
            EXPECT_EQ(held[position], number_text_only || stores_own ? 0 : 1) << "property " << position;
        }
    }
}

// Small fixtures that put the awkward cells side by side, several of them read more than once with
// other choices. Where a file lacks a number it is derived: 36.75 over 10.5 gives the price 3.500,
// and 59.20 over 36.1 is 1.6399, expected as 1.640; the other way round, 10 times 3.199 gives the
// total 31.99.
TEST(ForeignFiles, EachRowBecomesTheRecordItsTrackerMeant)
{
    using T = TableId;
    // Given outright, the order decides cells that could be read both ways: with the day first
    // 03/01/2023 is 3 January, expected as 2023-01-03.
    const auto MDY = DateOrder::MonthDayYear, DMY = DateOrder::DayMonthYear;
    // Loaded once and copied into two cases: one is given the order, the other has to find it, and
    // both must date the second row 3 February.
    const std::string lube_fuel = Fixture("lubelogger_fuel.csv");
    const std::string lube_work = Fixture("lubelogger_repair.csv");
    const FileCase cases[] = {
        {"LubeLogger fuel, month first given",
         lube_fuel,
         std::nullopt,
         MDY,
         "LubeLogger fuel records",
         3,
         {{T::Fuel, 3}},
         {},
         {},
         {{0, "vehicle", "(none)"},
          {0, "Date", "2023-01-15T00:00:00"},
          {0, "Odometer", "12345"},
          {0, "Fuel amount", "10.5"},
          {0, "Unit", "Gallon"},
          {0, "Price", "3.500"},  // its cost over its amount
          {0, "Total cost", "36.75"},
          {0, "Notes", "Filled up at \"Joe's\", pump 4; tags: road trip"},
          {1, "Date", "2023-02-03T00:00:00"},
          {1, "Total cost", "1040.00"},
          {1, "Notes", "two\r\nlines"},  // as the notes field stores a line break
          {2, "Date", "2023-02-13T00:00:00"},
          {2, "Notes", "#partial #missed"}}},
        {"LubeLogger fuel, no order: 1/15/2023 settles month first for the whole file, 2/3/2023 too",
         lube_fuel,
         std::nullopt,
         std::nullopt,
         "LubeLogger fuel records",
         3,
         {{T::Fuel, 3}},
         {},
         {},
         {{1, "Date", "2023-02-03T00:00:00"}, {2, "Date", "2023-02-13T00:00:00"}}},
        {"LubeLogger repairs, day first given",
         lube_work,
         LogChoice::Repairs,
         DMY,
         "LubeLogger service, repair or upgrade records",
         3,
         {{T::Repair, 2}},
         {4},
         {},
         {{0, "Date", "2022-12-25T00:00:00"},
          {0, "Description", "Brake pads"},
          {0, "Total cost", "1234.50"},
          {0, "Odometer", "48200"},
          {0, "Location", "(unset)"},
          {0, "Notes", "front and rear"},
          {1, "Date", "2023-01-03T00:00:00"},
          {1, "Description", "Wiper blade, driver side"},
          {1, "Total cost", "12.00"}}},
        {"LubeLogger repairs, no order: the first row settles day first, 03/01/2023 too",
         lube_work,
         LogChoice::Repairs,
         std::nullopt,
         "LubeLogger service, repair or upgrade records",
         3,
         {{T::Repair, 2}},
         {4},
         {},
         {{1, "Date", "2023-01-03T00:00:00"}}},
        {"LubeLogger service file",
         lube_work,
         LogChoice::Maintenance,
         DMY,
         "LubeLogger service, repair or upgrade records",
         3,
         {{T::Maintain, 2}},
         {4},
         {},
         {{0, "Description", "Brake pads"}}},
        {"LubeLogger upgrade file",
         lube_work,
         LogChoice::Expenses,
         DMY,
         "LubeLogger service, repair or upgrade records",
         3,
         {{T::Expenses, 2}},
         {4},
         {},
         {{1, "Description", "Wiper blade, driver side"}, {1, "Merchant", "(unset)"}}},
        {"Fuelly fill-ups in gallons",
         Fixture("fuelly_fillups.csv"),
         std::nullopt,
         std::nullopt,
         "Fuelly web export, US units",
         3,
         {{T::Fuel, 2}},
         {4},
         {},
         {{0, "vehicle", "Civic"},
          {0, "Date", "2023-01-15T00:00:00"},
          {0, "Odometer", "23100"},
          {0, "Fuel amount", "10"},
          {0, "Unit", "Gallon"},
          {0, "Price", "3.199"},
          {0, "Total cost", "31.99"},  // as the form computes it
          {0, "Vendor", "Shell"},
          {0, "Notes", "cold, windy"},
          {1, "Price", "3.299"},
          {1, "Total cost", "34.64"},
          {1, "Vendor", "(unset)"}}},
        {"Fuelly fill-ups in litres",
         Fixture("fuelly_metric.csv"),
         std::nullopt,
         std::nullopt,
         "Fuelly web export, metric",
         2,
         {{T::Fuel, 2}},
         {},
         {},
         {{0, "vehicle", "Golf"},
          {0, "Odometer", "41250"},
          {0, "Fuel amount", "36.1"},
          {0, "Unit", "Liter"},
          {0, "Price", "1.640"},
          {0, "Total cost", "59.20"},
          {0, "Vendor", "Aral"},
          {1, "vehicle", "The family camper van of 2019"},  // cut by the import, apart from others
          {1, "Price", "1.659"},
          {1, "Total cost", "82.29"}}},
        {"Drivvo's sections",
         Fixture("drivvo.csv"),
         std::nullopt,
         std::nullopt,
         "Drivvo export",
         5,
         {{T::Fuel, 2}, {T::Maintain, 1}, {T::Expenses, 1}},
         {14},
         {16},
         {{0, "vehicle", "(none)"},
          {0, "Date", "2023-01-15T10:30:00"},
          {0, "Odometer", "15200"},
          {0, "Fuel amount", "40"},
          {0, "Unit", "Liter"},
          {0, "Price", "1.659"},
          {0, "Total cost", "66.36"},
          {0, "Vendor", "Aral"},
          {0, "Notes", "first fill-up\r\nin the new car; fuel: Gasoline"},
          {1, "Price", "1.699"},
          {2, "Description", "Oil change; Filter"},
          {2, "Location", "Garage Lima"},
          {2, "Total cost", "1250.00"},
          {3, "Merchant", "City Centre"},
          {3, "Description", "Parking"},
          {3, "Total cost", "12.50"}}},
        {"Simply Auto's log of three kinds",
         Fixture("Fuel_Log.csv"),
         std::nullopt,
         std::nullopt,
         "Simply Auto log",
         5,
         {{T::Fuel, 2}, {T::Maintain, 1}, {T::Expenses, 1}},
         {6},
         {},
         {{0, "vehicle", "1"},
          {0, "Date", "2023-06-05T00:00:00"},
          {0, "Odometer", "30500"},
          {0, "Fuel amount", "42.5"},
          {0, "Unit", "Gallon"},
          {0, "Price", "29.05"},
          {0, "Total cost", "1234.56"},
          {0, "Vendor", "BP, High Street"},
          {2, "Description", "Timing belt"},
          {2, "Location", "Main Garage"},
          {2, "Notes", "belt \"and\" pulley"},
          {2, "Total cost", "2500.00"},
          {3, "vehicle", "2"},
          {3, "Description", "Insurance"},
          {3, "Total cost", "300.00"}}},
    };
    // The cases are independent: Check builds its options, survey and drafts anew for each, so
    // their order doesn't matter.
    for (const FileCase& c : cases)
        Check(c);
}

// The exports as the apps write them (the layouts docs/data-exchange.md
// names the sources of; every value made up), and as a spreadsheet saves them
// again: each format's quirks, and what lands in which field.
TEST(RealLayouts, EachAppsExportGivesTheRecordsItMeant)
{
    using T = TableId;
    // Only service and repair files need a choice here. The tax and odometer exports go to
    // expenses and trips with none given.
    const auto Maintenance = LogChoice::Maintenance, Repairs = LogChoice::Repairs;
    // Text outside ASCII is written as UTF-8 bytes in hex escapes. Some literals are broken right
    // after an escape, as before "95; payment: ": a hex escape takes in every hex digit that
    // follows, so joining the pieces would swallow the 9 and 5. In the aCar case with settings,
    // "d/M/yyyy" makes 2/3/2024 the second of March, although its single row would fit both
    // orders.
    const FileCase cases[] = {
        {"LubeLogger fuel, en-US: 3/16 settles month first, flags into the notes",
         Fixture("lubelogger_gas_en-US.csv"),
         std::nullopt,
         std::nullopt,
         "LubeLogger fuel records",
         4,
         {{T::Fuel, 4}},
         {},
         {},
         {{0, "Date", "2024-03-02T00:00:00"},
          {0, "Odometer", "41200"},
          {0, "Fuel amount", "11.204"},
          {0, "Unit", "Gallon"},
          {0, "Price", "3.459"},
          {0, "Total cost", "38.75"},
          {0, "Notes", "First fill"},
          {2, "Notes", "partial, in a hurry; tags: shell highway #partial"},
          {3, "Notes", "#missed"}}},
        {"LubeLogger fuel, fr-FR: decimal commas, day first",
         Fixture("lubelogger_gas_fr-FR.csv"),
         std::nullopt,
         std::nullopt,
         "LubeLogger fuel records",
         2,
         {{T::Fuel, 2}},
         {},
         {},
         {{0, "Date", "2020-05-08T00:00:00"},
          {0, "Fuel amount", "42.31"},
          {0, "Total cost", "76.15"},
          {0, "Price", "1.800"},
          {1, "Notes", "Autoroute A6; tags: total"}}},
        {"LubeLogger fuel with extra fields",
         Fixture("lubelogger_gas_extrafields.csv"),
         std::nullopt,
         std::nullopt,
         "LubeLogger fuel records",
         2,
         {{T::Fuel, 2}},
         {},
         {},
         {{0, "Date", "2025-01-05T00:00:00"},
          {0, "Notes", "station: Mobil Main St; octane: 87"},
          {1, "Notes", "tags: work; octane: 91"}}},
        {"LubeLogger service, en-US, as maintenance",
         Fixture("lubelogger_service_en-US.csv"),
         Maintenance,
         std::nullopt,
         "LubeLogger service, repair or upgrade records",
         2,
         {{T::Maintain, 2}},
         {},
         {},
         {{0, "Date", "2024-01-15T00:00:00"},
          {0, "Description", "Oil change"},
          {0, "Total cost", "59.99"},
          {0, "Odometer", "41000"},
          {0, "Notes", "5W-30, filter; tags: oil maintenance"},
          {1, "Date", "2024-06-02T00:00:00"},
          {1, "Total cost", "1024.50"}}},
        {"LubeLogger service, en-IN, as repairs: lakh grouping",
         Fixture("lubelogger_service_en-IN.csv"),
         Repairs,
         std::nullopt,
         "LubeLogger service, repair or upgrade records",
         2,
         {{T::Repair, 2}},
         {},
         {},
         {{0, "Total cost", "4250.00"},
          {1, "Date", "2024-06-02T00:00:00"},
          {1, "Total cost", "123456.00"},
          {1, "Notes", "Big repair; tags: repair"}}},
        {"LubeLogger tax, de-DE: other expenses",
         Fixture("lubelogger_tax_de-DE.csv"),
         std::nullopt,
         std::nullopt,
         "LubeLogger tax records",
         2,
         {{T::Expenses, 2}},
         {},
         {},
         {{0, "Date", "2024-04-01T00:00:00"},
          {0, "Description", "Kfz-Steuer"},
          {0, "Total cost", "154.00"},
          {1, "Total cost", "1024.50"},
          {1, "Notes", "Hauptuntersuchung, AU"}}},
        {"LubeLogger tax, ja-JP: fullwidth yen",
         Fixture("lubelogger_tax_ja-JP.csv"),
         std::nullopt,
         std::nullopt,
         "LubeLogger tax records",
         2,
         {{T::Expenses, 2}},
         {},
         {},
         {{0, "Date", "2024-04-01T00:00:00"},
          {0, "Description", "\xE8\x87\xAA\xE5\x8B\x95\xE8\xBB\x8A\xE7\xA8\x8E"},
          {0, "Total cost", "36000.00"},
          {0, "Notes", "tags: tax"},
          {1, "Total cost", "8200.00"}}},
        {"LubeLogger odometer, ko-KR: trips",
         Fixture("lubelogger_odometer_ko-KR.csv"),
         std::nullopt,
         std::nullopt,
         "LubeLogger odometer records",
         2,
         {{T::Trip, 2}},
         {},
         {},
         {{0, "Date", "2020-05-08T00:00:00"},
          {0, "Odometer start", "204500"},
          {0, "Odometer end", "204836"},
          {0, "Trip odometer", "336"},
          {0, "Type", "Business"},
          {1, "Date", "2020-05-30T00:00:00"},
          {1, "Notes", "\xEC\xB6\x9C\xED\x87\xB4\xEA\xB7\xBC; tags: commute"}}},
        {"Fuelly web, US units: no total, flags",
         Fixture("fuelly_web_imperial.csv"),
         std::nullopt,
         std::nullopt,
         "Fuelly web export, US units",
         3,
         {{T::Fuel, 3}},
         {},
         {},
         {{0, "vehicle", "Tacoma"},
          {0, "Date", "2024-01-15T00:00:00"},
          {0, "Odometer", "61402"},
          {0, "Fuel amount", "10.82"},
          {0, "Unit", "Gallon"},
          {0, "Price", "3.499"},
          {0, "Total cost", "37.86"},
          {0, "Vendor", "Costco"},
          {0, "Notes", "Costco run; tags: commute, highway"},
          {1, "Total cost", "17.85"},
          {1, "Notes", "#partial"},
          {2, "Notes", "#missed"},
          {2, "Vendor", "Shell"}}},
        {"Fuelly web, metric",
         Fixture("fuelly_web_metric.csv"),
         std::nullopt,
         std::nullopt,
         "Fuelly web export, metric",
         2,
         {{T::Fuel, 2}},
         {},
         {},
         {{0, "Date", "2021-06-06T00:00:00"},
          {0, "Unit", "Liter"},
          {0, "Fuel amount", "44.160"},
          {0, "Total cost", "56.04"},
          {1, "Date", "2021-06-19T00:00:00"},
          {1, "Total cost", "58.33"},
          {1, "Vendor", "Esso"}}},
        {"Fuelly app: fill-ups and a service, money with its sign, a grouped odometer",
         Fixture("fuelly_app.csv"),
         std::nullopt,
         std::nullopt,
         "Fuelly app export",
         4,
         {{T::Fuel, 3}, {T::Maintain, 1}},
         {},
         {},
         {{0, "vehicle", "Civic"},
          {0, "Date", "2024-09-01T08:05:00"},
          {0, "Odometer", "10000"},
          {0, "Price", "3.259"},
          {0, "Fuel amount", "12.000"},
          {0, "Total cost", "39.11"},
          {0, "Vendor", "Shell"},
          {0, "Notes", "octane: 87; location: Main St; payment: Credit"},
          {1, "Date", "2024-09-04T18:30:00"},
          {1, "Odometer", "10150"},
          {1, "Notes", "octane: 87 #partial"},
          {3, "Date", "2024-09-20T10:00:00"},
          {3, "Description", "Oil Change"},
          {3, "Total cost", "59.99"},
          {3, "Notes", "made up; payment: Cash"}}},
        {"aCar's sections",
         Fixture("acar_sectioned.csv"),
         std::nullopt,
         std::nullopt,
         "aCar or Fuelly Android export",
         5,
         {{T::Vehicle, 1}, {T::Fuel, 3}, {T::Maintain, 1}},
         {},
         {},
         {{0, "vehicle", "Blue Wagon"},
          {0, "License plate", "ABC 123"},
          {1, "vehicle", "Blue Wagon"},
          {1, "Date", "2024-02-28T17:40:00"},
          {1, "Odometer", "106421"},
          {1, "Fuel amount", "14.210"},
          {1, "Unit", "Gallon"},
          {1, "Price", "3.969"},
          {1, "Total cost", "56.40"},
          {1, "Vendor", "Chevron"},
          {1, "Notes", "fuel: Gasoline - Regular (87); payment: Visa; station: 100 Center St Salem, OR 97301"},
          {2, "Notes", "fuel: Gasoline - Regular (87); payment: Cash #partial"},
          {3, "Notes", "fuel: Gasoline - Regular (87); payment: Visa #missed"},
          {4, "Date", "2024-01-10T10:43:00"},
          {4, "Description", "Engine Oil, Oil Filter"},
          {4, "Location", "Quick Lube"},
          {4, "Total cost", "1022.00"},
          {4, "Notes", "payment: Visa"}}},
        {"aCar's settings say the order of dates no row settles",
         "Metadata\n\"Date Format\",\"Time Format\"\n\"d/M/yyyy\",\"HH:mm\"\n\nFill-Up Records\n"
         "\"Vehicle\",\"Date\",\"Time\",\"Odometer Reading\",\"Volume\",\"Volume Unit\",\"Total Cost\"\n"
         "\"Van\",\"2/3/2024\",\"08:00\",\"1,000\",\"40\",\"L\",\"70\"\n",
         std::nullopt,
         std::nullopt,
         "aCar or Fuelly Android export",
         1,
         {{T::Fuel, 1}},
         {},
         {},
         {{0, "Date", "2024-03-02T08:00:00"}, {0, "Unit", "Liter"}, {0, "Odometer", "1000"}}},
        {"Drivvo Android: text after a header's closing quote, a station's bare quotes",
         Fixture("drivvo_android_en.csv"),
         std::nullopt,
         std::nullopt,
         "Drivvo export",
         5,
         {{T::Fuel, 2}, {T::Expenses, 1}, {T::Maintain, 2}},
         {},
         {},
         {{0, "vehicle", "(none)"},
          {0, "Odometer", "15320"},
          {0, "Date", "2024-06-18T17:42:08"},
          {0, "Fuel amount", "40"},
          {0, "Unit", "Liter"},
          {0, "Price", "1.859"},
          {0, "Total cost", "74.36"},
          {0, "Vendor", "Shell"},
          {0, "Notes", "fuel: Gasoline; payment: Card"},
          {1, "Vendor", "Aral \"Am Ring\""},
          {1, "Notes", "fuel: Gasoline #partial"},
          {2, "Total cost", "480.00"},
          {2, "Description", "Insurance"},
          {3, "Location", "Garage Nord"},
          {3, "Description", "Engine oil"},
          {3, "Total cost", "89.90"},
          {4, "Description", "Oil filter"},
          {4, "Total cost", "14.50"}}},
        {"Drivvo Android in Russian: translated columns, English markers",
         "##Refuelling\n"
         "\"\xD0\x9E\xD0\xB4\xD0\xBE\xD0\xBC\xD0\xB5\xD1\x82\xD1\x80 (\xD0\xBA\xD0\xBC)\","  // Одометр (км)
         "\"\xD0\x94\xD0\xB0\xD1\x82\xD0\xB0\","                                             // Дата
         "\"\xD0\xA6\xD0\xB5\xD0\xBD\xD0\xB0 / \xD0\xBB\","                                  // Цена / л
         "\"\xD0\x9E\xD0\xB1\xD1\x89\xD0\xB0\xD1\x8F "
         "\xD1\x81\xD1\x82\xD0\xBE\xD0\xB8\xD0\xBC\xD0\xBE\xD1\x81\xD1\x82\xD1\x8C\","  // Общая стоимость
         "\"\xD0\x9E\xD0\xB1\xD1\x8A\xD0\xB5\xD0\xBC\","                                // Объем
         "\"\xD0\x9F\xD0\xBE\xD0\xBB\xD0\xBD\xD1\x8B\xD0\xB9 \xD0\xB1\xD0\xB0\xD0\xBA\","  // Полный бак
         "\"\xD0\x97\xD0\xB0\xD0\xBF\xD1\x80\xD0\xB0\xD0\xB2\xD0\xBA\xD0\xB0\"\n"          // Заправка
         "\"40137.0\",\"2024-01-02 10:00:00\",\"55.5\",\"2220\",\"40\",\"\xD0\x9D\xD0\xB5\xD1\x82\","  // Нет
         "\"A \"Z\"\"\n",
         std::nullopt,
         std::nullopt,
         "Drivvo export",
         1,
         {{T::Fuel, 1}},
         {},
         {},
         {{0, "Odometer", "40137"},
          {0, "Date", "2024-01-02T10:00:00"},
          {0, "Price", "55.5"},
          {0, "Unit", "Liter"},
          {0, "Total cost", "2220.00"},
          {0, "Fuel amount", "40"},
          {0, "Vendor", "A \"Z\""},
          {0, "Notes", "#partial"}}},
        {"Drivvo Android in Russian, the real layout: three sections, the kind of a cost its Вид column",
         Fixture("drivvo_android_ru.csv"),
         std::nullopt,
         std::nullopt,
         "Drivvo export",
         5,
         {{T::Fuel, 2}, {T::Expenses, 1}, {T::Maintain, 2}},
         {},
         {},
         {{0, "Odometer", "120450"},
          {0, "Date", "2025-03-02T09:15:40"},
          {0, "Fuel amount", "40"},
          {0, "Unit", "Liter"},
          {0, "Price", "56.4"},
          {0, "Total cost", "2256.00"},
          {0, "Vendor", "\xD0\x9B\xD1\x83\xD0\xBA\xD0\xBE\xD0\xB9\xD0\xBB"},  // Лукойл
          // fuel: Бензин АИ95; payment: Карта
          {0, "Notes",
           "fuel: \xD0\x91\xD0\xB5\xD0\xBD\xD0\xB7\xD0\xB8\xD0\xBD \xD0\x90\xD0\x98"
           "95; payment: "
           "\xD0\x9A\xD0\xB0\xD1\x80\xD1\x82\xD0\xB0"},
          // после мойки; fuel: Бензин АИ95 #partial
          {1, "Notes",
           "\xD0\xBF\xD0\xBE\xD1\x81\xD0\xBB\xD0\xB5 \xD0\xBC\xD0\xBE\xD0\xB9\xD0\xBA\xD0\xB8; fuel: "
           "\xD0\x91\xD0\xB5\xD0\xBD\xD0\xB7\xD0\xB8\xD0\xBD \xD0\x90\xD0\x98"
           "95 #partial"},
          {2, "Total cost", "6800.00"},
          {2, "Description", "\xD0\xA2\xD0\xB5\xD1\x85\xD0\xBE\xD1\x81\xD0\xBC\xD0\xBE\xD1\x82\xD1\x80"},  // Техосмотр
          {2, "Merchant", "\xD0\x9F\xD1\x83\xD0\xBD\xD0\xBA\xD1\x82 \xD0\xA2\xD0\x9E"},  // Пункт ТО
          {3, "Odometer", "119800"},
          // Замена масла
          {3, "Description",
           "\xD0\x97\xD0\xB0\xD0\xBC\xD0\xB5\xD0\xBD\xD0\xB0 \xD0\xBC\xD0\xB0\xD1\x81\xD0\xBB\xD0\xB0"},
          {3, "Location",
           "\xD0\x90\xD0\xB2\xD1\x82\xD0\xBE\xD1\x81\xD0\xB5\xD1\x80\xD0\xB2\xD0\xB8\xD1\x81"},  // Автосервис
          {4, "Total cost", "900.00"}}},
        {"Drivvo Android of 2019: trailing commas",
         Fixture("drivvo_android_2019.csv"),
         std::nullopt,
         std::nullopt,
         "Drivvo export",
         4,
         {{T::Fuel, 2}, {T::Maintain, 1}, {T::Expenses, 1}},
         {},
         {},
         {{0, "Odometer", "52100"},
          {0, "Fuel amount", "40.825"},
          {0, "Vendor", "Posto Central"},
          {2, "Location", "Oficina X"},
          {2, "Total cost", "320.00"},
          {3, "Merchant", "Centro"},
          {3, "Description", "Parking"}}},
        {"Drivvo web, Portuguese, Latin-1: a leading vehicle column, %u escapes",
         Fixture("drivvo_web_pt.csv"),
         std::nullopt,
         std::nullopt,
         "Drivvo web export",
         4,
         {{T::Vehicle, 1}, {T::Fuel, 2}, {T::Maintain, 1}},
         {},
         {},
         {{0, "vehicle", "Fusca \xC3\x81gil"},
          {0, "License plate", "ABC1D23"},
          {1, "vehicle", "Fusca \xC3\x81gil"},
          {1, "Date", "2026-09-10T08:00:00"},
          {1, "Odometer", "40137"},
          {1, "Vendor", "Posto S\xC3\xA3o Jo\xC3\xA3o"},
          {1, "Unit", "Liter"},
          {2, "Notes", "meio tanque #partial"},
          {3, "Description", "Troca de \xC3\xB3leo"},
          {3, "Location", "Oficina Z"},
          {3, "Date", "2026-09-15T10:00:00"}}},
        {"Simply Auto's log: the vehicle's name, a comma in Record Desc",
         Fixture("simplyauto_Fuel_Log.csv"),
         std::nullopt,
         std::nullopt,
         "Simply Auto log",
         5,
         {{T::Fuel, 3}, {T::Maintain, 1}, {T::Expenses, 1}},
         {},
         {},
         {{0, "vehicle", "Honda Civic"},
          {0, "Date", "2024-03-14T00:00:00"},
          {0, "Price", "3.438"},
          {0, "Total cost", "38.50"},
          {0, "Vendor", "12 Main St"},
          {0, "Notes", "octane: 87; brand: Shell"},
          {1, "Notes", "octane: 87; brand: Kroger #partial"},
          {2, "Description", "Oil Change,Oil Filter"},
          {2, "Location", "Quick Lube"},
          {2, "Notes", "synthetic"},
          {3, "vehicle", "Work Van"},
          {3, "Total cost", "12.00"},
          {4, "Notes", "octane: 87; brand: Shell #missed"}}},
        {"Simply Auto's vehicles",
         Fixture("simplyauto_Vehicles.csv"),
         std::nullopt,
         std::nullopt,
         "Simply Auto vehicles",
         2,
         {{T::Vehicle, 2}},
         {},
         {},
         {{0, "vehicle", "Honda Civic"}, {0, "License plate", "7ABC123"}, {1, "vehicle", "Work Van"}}},
        {"Simply Auto's trips",
         Fixture("simplyauto_Trip_Log.csv"),
         std::nullopt,
         std::nullopt,
         "Simply Auto trips",
         1,
         {{T::Trip, 1}},
         {},
         {},
         {{0, "vehicle", "Work Van"},
          {0, "Date", "2024-02-27T08:05:00"},
          {0, "Odometer start", "52010"},
          {0, "Odometer end", "52085"},
          {0, "Trip odometer", "75"},
          {0, "Description", "Depot - Client A"},
          {0, "Notes", "parking: 12; toll: 3.5"},
          {0, "Type", "Business"}}},
        // The costs that remind and repeat are reminders too, last done one
        // repeat before they are next due: the oil change 133900 - 15000 and
        // 2025-01-20 less 12 months; the insurance by months alone, from its
        // own odometer (none); the timing belt 180000 - 60000 and 2030-07-31
        // less 48 months. The MOT reminds once, without repeating: a warning
        // (line 18). The car wash's 2011-01-01 is Fuelio's "no date".
        {"Fuelio's backup: its one vehicle, its units in the column names, its reminders",
         Fixture("fuelio_backup.csv"),
         std::nullopt,
         std::nullopt,
         "Fuelio backup",
         9,
         {{T::Vehicle, 1}, {T::Fuel, 3}, {T::Maintain, 2}, {T::Expenses, 3}, {T::Reminders, 3}},
         {},
         {18, 21, 24},
         {{0, "vehicle", "Golf"},
          {0, "License plate", "WX 12345"},
          {1, "vehicle", "Golf"},
          {1, "Date", "2024-03-10T16:01:00"},
          {1, "Odometer", "120480"},
          {1, "Fuel amount", "41.20"},
          {1, "Unit", "Liter"},
          {1, "Price", "1.699"},
          {1, "Total cost", "70.00"},
          {1, "Notes", "city: Warszawa"},
          {2, "Notes", "half tank #partial"},
          {3, "Notes", "#missed"},
          {4, "Description", "Oil change"},
          {4, "Total cost", "320.00"},
          {4, "Odometer", "118900"},
          {5, "vehicle", "Golf"},
          {5, "What", "Oil change"},
          {5, "Every distance", "15000"},
          {5, "Every months", "12"},
          {5, "Last done", "2024-01-20T00:00:00"},
          {5, "Last odometer", "118900"},
          {5, "Done by", ""},
          {6, "Description", "OC insurance"},
          {6, "Odometer", "(unset)"},
          {6, "Total cost", "1450.00"},
          {7, "What", "OC insurance"},
          {7, "Every distance", "0"},
          {7, "Every months", "12"},
          {7, "Last done", "2024-02-01T00:00:00"},
          {7, "Last odometer", "0"},
          {8, "Description", "MOT"},
          {9, "Description", "Car wash"},
          {10, "Description", "Timing belt"},
          {11, "What", "Timing belt"},
          {11, "Every distance", "60000"},
          {11, "Every months", "48"},
          {11, "Last done", "2026-07-31T00:00:00"},
          {11, "Last odometer", "120000"}}},
        {"Spritmonitor fuelings: semicolons, decimal commas",
         Fixture("spritmonitor_fuelings.csv"),
         std::nullopt,
         std::nullopt,
         "Spritmonitor fuelings",
         3,
         {{T::Fuel, 3}},
         {},
         {},
         {{0, "Date", "2024-10-16T00:00:00"},
          {0, "Odometer", "125600"},
          {0, "Fuel amount", "41.30"},
          {0, "Total cost", "70.17"},
          {0, "Price", "1.699"},
          {0, "Vendor", "Aral"},
          {0, "Notes", "location: M\xC3\xBCnchen"},
          {1, "Notes", "nur halb #partial"},
          {2, "Date", "2024-09-20T00:00:00"}}},
        {"Spritmonitor costs: a note of two lines with escaped quotes",
         Fixture("spritmonitor_costs.csv"),
         std::nullopt,
         std::nullopt,
         "Spritmonitor costs",
         2,
         {{T::Maintain, 1}, {T::Expenses, 1}},
         {},
         {},
         {{0, "Description", "Maintenance"},
          {0, "Total cost", "289.90"},
          {0, "Notes", "Inspektion\r\nmit \xC3\x96lwechsel \"5W-30\""},
          {1, "Odometer", "(unset)"},
          {1, "Total cost", "412.00"}}},
        {"Fuelly metric re-saved by a German spreadsheet: semicolons, decimal commas, long names",
         Fixture("resaved_fuelly_de.csv"),
         std::nullopt,
         std::nullopt,
         "Fuelly web export, metric",
         3,
         {{T::Fuel, 3}},
         {},
         {},
         {{0, "vehicle", "Grand Cherokee Limited 2014"},
          {0, "Date", "2024-03-14T00:00:00"},
          {0, "Fuel amount", "53.81"},
          {0, "Price", "1.789"},
          {0, "Total cost", "96.27"},
          {1, "vehicle", "Grand Cherokee Limited 2019"},
          {1, "Notes", "Kurzstrecke; Stadt #partial"},
          {2, "Notes", "#missed"}}},
        {"LubeLogger fuel as a spreadsheet's Unicode Text: UTF-16, tabs",
         Fixture("resaved_lubelogger_utf16.txt"),
         std::nullopt,
         std::nullopt,
         "LubeLogger fuel records",
         2,
         {{T::Fuel, 2}},
         {},
         {},
         {{0, "Date", "2020-05-08T00:00:00"}, {0, "Price", "3.685"}, {0, "Notes", "Stop at Caf\xC3\xA9 Nord"}}},
        {"LubeLogger fuel re-saved in Windows-1252",
         Fixture("resaved_lubelogger_cp1252.csv"),
         std::nullopt,
         std::nullopt,
         "LubeLogger fuel records",
         2,
         {{T::Fuel, 2}},
         {},
         {},
         {{0, "Notes", "Stop at Caf\xC3\xA9 Nord \xE2\x80\x93 2\xE2\x82\xAC tip"}}},
    };
    // A format that gains a new quirk needs only another entry above; nothing in this loop or in
    // Check depends on the format.
    for (const FileCase& c : cases)
        Check(c);
}

// Texts as the forms store them: no NUL, which no field takes, and line
// breaks as the notes field holds them (CR LF), spaces in a field of one line.
TEST(ForeignFiles, TextsAreStoredAsTheFormsStoreThem)
{
    using namespace std::string_literals;
    // The s suffix keeps the NULs, at which a plain literal would end. In the first case LF, CR
    // and CR LF each become one CR LF and the NUL goes, so c and d join. The limit is 250: "
    // #partial" takes 9 characters, so 241 of the note remain, while 245 plus the 9 of "; tags: x"
    // would make 254, and the tag is dropped instead of the note being cut. A flag thus outranks
    // the note, and the note outranks a column without a field.
    const FileCase cases[] = {
        {"NUL, bare LF and bare CR",
         "car_name,odometer,fuelup_date,gallons,price,notes,brand\n"
         "Golf,1,2023-01-01,1,1,\"a\nb\rc\0d\r\ne\",\"Sh\nell\0\"\n"s,
         std::nullopt,
         std::nullopt,
         "Fuelly web export, US units",
         1,
         {{TableId::Fuel, 1}},
         {},
         {},
         {{0, "Notes", "a\r\nb\r\ncd\r\ne"}, {0, "Vendor", "Sh ell"}}},
        {"notes past their 250 characters: the flag is kept, the text cut",
         "car_name,odometer,fuelup_date,gallons,price,notes,partial_fuelup\n"
         "Golf,1,2023-01-01,1,1," +
             std::string(260, 'n') + ",1\n",
         std::nullopt,
         std::nullopt,
         "Fuelly web export, US units",
         1,
         {{TableId::Fuel, 1}},
         {},
         {2, 2},  // cut to the field, then for the flag
         {{0, "Notes", std::string(241, 'n') + " #partial"}}},
        {"no room for a column without a field: dropped, and told",
         "car_name,odometer,fuelup_date,gallons,price,notes,tags\n"
         "Golf,1,2023-01-01,1,1," +
             std::string(245, 'n') + ",x\n",
         std::nullopt,
         std::nullopt,
         "Fuelly web export, US units",
         1,
         {{TableId::Fuel, 1}},
         {},
         {2},
         {{0, "Notes", std::string(245, 'n')}}},
    };
    for (const FileCase& c : cases)
        Check(c);
}

// A refusal shows a cell's control characters as escapes, never as they are.
TEST(ForeignFiles, MessagesShowNoRawBytes)
{
    // Collected only to show at the end that the refused row delivered nothing.
    std::vector<Draft> drafts;
    Result<FileReading> reading = ReadExchangeFile("Date,Odometer,FuelConsumed,Cost\n"
                                                   "2023-01-01,\"1\x01\n2\x7F\",1,1\n",
                                                   {}, [&](Draft&& draft) { drafts.push_back(std::move(draft)); });
    // A row that can't be read doesn't fail the file, even when it is the only one: the reading
    // succeeds and lists the refusal.
    ASSERT_TRUE(reading.ok()) << reading.message();
    // An ASSERT, because the next checks index the first refusal.
    ASSERT_EQ(reading->refused.size(), 1u);
    // The row is reported by the line it starts on, not the one its quoted cell ends on.
    EXPECT_EQ(reading->refused[0].line, 2u);
    // The doubled backslashes make the expected message hold a visible backslash followed by x01,
    // n or x7F. The cell is quoted in full, so the user can find it in the file.
    EXPECT_EQ(reading->refused[0].text, "odometer \"1\\x01\\n2\\x7F\" is not a number");
    EXPECT_TRUE(drafts.empty());
}

// Our own fuel file with one row after the header.
std::string OwnFuel(const std::string& row)
{
    return "Vehicle,Vehicle key,Fuel entry number,Date,Date text,Odometer,Fuel amount,Unit,Price,Total cost,Vendor,"
           "Notes\r\n" +
           row + "\r\n";
}

// Our own files are held to a stricter rule than foreign ones: dates must be ISO 8601, units must
// be among those offered and every cell must be there. A row that breaks this is refused and not
// repaired; only an overlong text is cut, with a warning.
TEST(OwnFiles, RowsAreTakenAsStoredOrRefusedWithTheirLine)
{
    using T = TableId;
    // Ten characters past the 250 that the notes hold, so the case expects exactly the first 250
    // back.
    const std::string long_notes(260, 'n');
    const FileCase cases[] = {
        {"a row as the export writes it",
         OwnFuel("Kia  K 1,3,1003,2003-05-03T08:15:00,05/03/2003,1200,10,Liter,1.50,"
                 "'-15.00,'=HYPERLINK(x),\"two\nlines\""),
         std::nullopt,
         std::nullopt,
         "Vantorel fuel.csv",
         1,
         {{T::Fuel, 1}},
         {},
         {},
         {{0, "vehicle", "Kia  K 1 #3"},
          {0, "Date", "2003-05-03T08:15:00"},
          {0, "Date text", "05/03/2003"},
          {0, "Unit", "Liter"},
          {0, "Total cost", "-15.00"},
          {0, "Vendor", "=HYPERLINK(x)"},
          {0, "Notes", "two\nlines"}}},
        {"a text past its field's limit is cut",
         OwnFuel("Kia  K 1,3,1,2003-05-03T00:00:00,,,,Gallon,,,," + long_notes),
         std::nullopt,
         std::nullopt,
         "Vantorel fuel.csv",
         1,
         {{T::Fuel, 1}},
         {},
         {2},
         {{0, "Notes", std::string(250, 'n')}, {0, "Date text", "(unset)"}}},
        {"a unit the selector does not offer",
         OwnFuel("Kia  K 1,3,1,2003-05-03T00:00:00,,,,Litre,,,,"),
         std::nullopt,
         std::nullopt,
         "Vantorel fuel.csv",
         1,
         {},
         {2},
         {},
         {}},
        {"a date that is not ISO 8601",
         OwnFuel("Kia  K 1,3,1,05/03/2003,,,,Gallon,,,,"),
         std::nullopt,
         std::nullopt,
         "Vantorel fuel.csv",
         1,
         {},
         {2},
         {},
         {}},
        {"a cell too few",
         OwnFuel("Kia  K 1,3,1,2003-05-03T00:00:00,,,,Gallon,,,"),
         std::nullopt,
         std::nullopt,
         "Vantorel fuel.csv",
         1,
         {},
         {2},
         {},
         {}},
        {"no vehicle",
         OwnFuel(",3,1,2003-05-03T00:00:00,,,,Gallon,,,,"),
         std::nullopt,
         std::nullopt,
         "Vantorel fuel.csv",
         1,
         {},
         {2},
         {},
         {}},
        {"a vehicle without a name",
         "Vehicle,Vehicle key,Vehicle number,Name,License plate,Current odometer,Registration expires,"
         "Insurance policy,Expiration,Agent,Agent (second field),Dealer phone,Location\n"
         "Kia  K 1,3,3,Kia,K 1,,2004-05-15T00:00:00,,2004-06-01T00:00:00,,,,\n"
         "  K 2,4,4,  ,K 2,,2004-05-15T00:00:00,,2004-06-01T00:00:00,,,,\n",
         std::nullopt,
         std::nullopt,
         "Vantorel vehicles.csv",
         2,
         {{T::Vehicle, 1}},
         {3},
         {},
         {{0, "vehicle", "Kia  K 1 #3"}, {0, "Name", "Kia"}, {0, "License plate", "K 1"}}},
        {"not UTF-8: read as Windows-1252",
         OwnFuel("Kia  K 1,3,1,2003-05-03T00:00:00,,,,Gallon,,,caf\xE9,"),
         std::nullopt,
         std::nullopt,
         "Vantorel fuel.csv",
         1,
         {{T::Fuel, 1}},
         {},
         {},
         {{0, "Vendor", "caf\xC3\xA9"}}},
        {"key dates with a tag of another row",
         "Vehicle,Vehicle key,Next oil change tag,Next oil change,Insurance due tag,Insurance due,Next service tag,"
         "Next service,Inspection tag,Inspection,Emission test tag,Emission test\n"
         "Kia  K 1,3,oil,2003-07-01T00:00:00,,2003-06-02T00:00:00,ser,2003-08-01T00:00:00,,2003-06-02T00:00:00,,"
         "2003-06-02T00:00:00\n"
         "Kia  K 1,3,ins,2003-07-01T00:00:00,,2003-06-02T00:00:00,,2003-08-01T00:00:00,,2003-06-02T00:00:00,,"
         "2003-06-02T00:00:00\n",
         std::nullopt,
         std::nullopt,
         "Vantorel key-dates.csv",
         2,
         {{T::Keydates, 1}},
         {3},
         {},
         {{0, "Next oil change tag", "oil"}, {0, "Insurance due tag", ""}, {0, "Next service", "2003-08-01T00:00:00"}}},
    };
    // Our own files go through the same two passes as foreign ones, with no order or log given,
    // since they need neither.
    for (const FileCase& c : cases)
        Check(c);
}

// These are faults of the file and not of a row, so the reading itself has to fail with a message
// instead of listing refusals. Check can't be used for them, as it asserts success.
TEST(Files, ThatAreNotOnesWeReadFailAsAWhole)
{
    // A smaller type than FileCase, since a failed reading has no counts, drafts or values to
    // compare.
    struct Case {
        const char* name;
        std::string bytes;
        // The complete message, compared word for word with its line number, so a change of
        // wording in the reader has to be made here too.
        std::string error;
    };
    const Case cases[] = {
        {"empty", "", "the file is empty"},
        {"only a byte-order mark and blank lines", "\xEF\xBB\xBF\r\n\r\n", "the file is empty"},
        {"an unknown header", "When,Where,What\n1,2,3\n",
         "line 1: the header \"When,Where,What\" is not one of a file Vantorel reads (see docs/data-exchange.md)"},
        {"a quote that never closes", OwnFuel("Kia  K 1,3,1,2003-05-03T00:00:00,,,,Gallon,,,,\"open"),
         "line 2: a quoted cell opens here and never closes"},
        {"Drivvo rows before a section",
         "##Refuelling\nOdometer,Date,Total cost\n1,2023-01-01,3\n##Service\n"
         "Odometer,Date\n",
         "line 5: this section's header has no total cost"},
    };
    for (const Case& c : cases) {
        // The callback drops whatever it is given; only the outcome of the whole reading is tested
        // here.
        Result<FileReading> reading = ReadExchangeFile(c.bytes, {}, [](Draft&&) {});
        // EXPECT lets the remaining cases run after a failure. There is no SCOPED_TRACE in this
        // loop, so each check adds the case's name itself.
        EXPECT_FALSE(reading.ok()) << c.name;
        EXPECT_EQ(reading.message(), c.error) << c.name;
    }
}

}  // namespace
}  // namespace vantorel::exchange
