/*
 * Fills a store with made-up records for a benchmark. The contents are worked out from entry and
 * vehicle numbers, without clock or chance, so a shape gives the same records on every run.
 * MakeStore creates the tables, then writes vehicles, log entries and key dates in one
 * transaction. Log entries and key dates refer to a vehicle by the name and key text that
 * VehicleOf gives, which the vehicle's own record holds too. Two vehicles are special:
 * kRenameVehicle gets a set share of the log entries, and the floor vehicle gets the first entry
 * of each log table.
 */
#include "bench/bench_store.h"

#include "platform/platform.h"
#include "schema/fields.h"
#include "schema/logs.h"
#include "store/object_store.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string_view>
#include <vector>

namespace bench {

using vantorel::PropertyRecord;
using vantorel::PropertyValue;
using vantorel::RecordNumber;
using vantorel::Status;
using vantorel::TableId;

namespace {

// Chosen by vehicle number modulo 8, both for the make field and for the display name, so the two
// agree: vehicle 1 is a Ford, vehicle 8 a Honda.
constexpr std::array<std::u16string_view, 8> kMakes = {u"Honda", u"Ford", u"Toyota", u"Volvo",
                                                       u"Mazda", u"Saab", u"Subaru", u"Kia"};
// One entry in four has a note of this length, as people write them.
constexpr std::u16string_view kNote = u"Paid by card; receipt kept in the glove box with the others.";

// Widens byte by byte, which is right for ASCII alone; UTF-8 beyond it would not be decoded.
std::u16string Text(const std::string& ascii)
{
    return std::u16string(ascii.begin(), ascii.end());
}

// Pads but does not cut: 7 at width 2 gives "07", 123 at width 2 stays "123".
std::u16string Padded(int value, int width)
{
    std::string digits = std::to_string(value);
    if (static_cast<int>(digits.size()) < width)
        digits.insert(0, static_cast<std::size_t>(width - static_cast<int>(digits.size())), '0');
    return Text(digits);
}

// A day of 2000 and the years after it, one entry a day or so.
struct Day {
    SYSTEMTIME time{};
    std::u16string text;  // MM/dd/yyyy
};

// Uses 28 days of every month, so each date is valid; a year takes 336 entries and the dates
// repeat after 30 years. Index 400 gives year 2000 + 1, month 14 % 12 + 1 = 3 and day 8 + 1 = 9:
// "03/09/2001".
Day DayOf(int index)
{
    static constexpr int kMonthDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    int year = 2000 + (index / 336) % 30;
    int month = (index / 28) % 12 + 1;
    int day = index % 28 + 1;
    Day result;
    result.time.wYear = static_cast<std::uint16_t>(year);
    result.time.wMonth = static_cast<std::uint16_t>(month);
    result.time.wDay = static_cast<std::uint16_t>(std::min(day, kMonthDays[month - 1]));
    result.text = Padded(month, 2) + u"/" + Padded(result.time.wDay, 2) + u"/" + Text(std::to_string(year));
    return result;
}

// The next numbers of a table: from its start value up to 32767, then from 1.
class Numbers {
public:
    explicit Numbers(int start) : start_(start), next_(start + 1) {}
    RecordNumber Next()
    {
        // `next_` is an int so that it can step past the largest number before it is tested. From
        // a start of 100 the numbers run from 101 to the largest, then from 1 to 100; one more
        // would repeat 101, and the check below aborts.
        if (next_ > kLargestTable) {
            next_ = 1;
            wrapped_ = true;
        }
        const int number = next_++;
        if (wrapped_ && number > start_)
            std::abort();  // more records than 16-bit numbers: a shape the bench never asks for
        return static_cast<RecordNumber>(number);
    }

private:
    int start_;
    int next_;
    bool wrapped_ = false;
};

// Name and key come from VehicleOf, as they do in the log entries, so the references match this
// record.
PropertyRecord VehicleRecord(int number)
{
    namespace at = vantorel::fields::vehicle;
    const vantorel::VehicleRef vehicle = VehicleOf(number);
    SYSTEMTIME registration = DayOf(number).time;
    PropertyRecord record;
    record.push_back(vantorel::RecordNumberProperty(static_cast<RecordNumber>(number)));
    record.push_back(PropertyValue::Text(at::kName.position, std::u16string(kMakes[number % kMakes.size()])));
    record.push_back(PropertyValue::Text(at::kPlate.position, PlateOf(number, false)));
    // Multiplication and remainder go before the sum, so the reading stays between 20000 and
    // 109999.
    record.push_back(PropertyValue::Text(at::kOdometer.position, Text(std::to_string(20000 + number * 13 % 90000))));
    record.push_back(PropertyValue::Text(at::kPolicy.position, u"POL-" + Padded(number, 8)));
    record.push_back(PropertyValue::Text(at::kAgent.position, u"Miller Insurance"));
    record.push_back(PropertyValue::Text(at::kAgentSecond.position, u"Main Street"));
    record.push_back(PropertyValue::Text(at::kDealerPhone.position, u"555-0100"));
    record.push_back(PropertyValue::Text(at::kLocation.position, u"Garage"));
    record.push_back(PropertyValue::Text(at::kKey.position, vehicle.key));
    record.push_back(PropertyValue::Time(at::kRegistrationExpires.position, SystemTimeToFileTime(registration)));
    record.push_back(PropertyValue::Time(at::kInsuranceExpires.position, SystemTimeToFileTime(registration)));
    record.push_back(PropertyValue::Text(at::kDisplayName.position, vehicle.name));
    return record;
}

PropertyRecord KeyDatesRecord(int vehicleNumber)
{
    namespace keydates = vantorel::fields::keydates;
    const vantorel::VehicleRef vehicle = VehicleOf(vehicleNumber);
    PropertyRecord record;
    for (std::size_t i = 0; i < keydates::kRows.size(); ++i) {
        const keydates::Row& row = keydates::kRows[i];
        // Sets every other tag, starting with the first row for even vehicles and the second for
        // odd ones. Rows without a tag still get a date, so all records have the same number of
        // properties.
        const bool set = (vehicleNumber + static_cast<int>(i)) % 2 == 0;
        record.push_back(PropertyValue::Text(row.tag.position, set ? std::u16string(row.tagText) : u""));
        // Rows lie 40 entries apart, so neighbouring rows of a vehicle get different dates.
        record.push_back(PropertyValue::Time(
            row.date.position, SystemTimeToFileTime(DayOf(vehicleNumber + 40 * static_cast<int>(i)).time)));
    }
    record.push_back(PropertyValue::Text(keydates::kVehicleName.position, vehicle.name));
    record.push_back(PropertyValue::Text(keydates::kVehicleKey.position, vehicle.key));
    return record;
}

// Entry `index` of a log table, numbered `number`, of `vehicle`, laid out as the kind's form writes it.
PropertyRecord LogRecord(TableId table, int index, RecordNumber number, const vantorel::VehicleRef& vehicle)
{
    const Day day = DayOf(index);
    const std::u16string odometer = Text(std::to_string(10000 + index * 37 % 150000));
    const std::u16string numberText = vantorel::RecordNumberText(number);
    const std::u16string note = index % 4 == 0 ? std::u16string(kNote) : u"";
    const std::uint64_t ticks = SystemTimeToFileTime(day.time);
    PropertyRecord record;
    // The position is the count of properties so far plus one, so the order of the calls below is
    // the table's layout: a call added or moved shifts every field after it. The record number is
    // already in, so the first call gets position 2.
    auto text = [&record](std::u16string value) {
        record.push_back(PropertyValue::Text(static_cast<std::uint16_t>(record.size() + 1), std::move(value)));
    };
    auto time = [&record](std::uint64_t value) {
        record.push_back(PropertyValue::Time(static_cast<std::uint16_t>(record.size() + 1), value));
    };
    record.push_back(vantorel::RecordNumberProperty(number));
    switch (table) {
    case TableId::Fuel:
        // The figures agree with each other: 11.5 units at 1.45 come to 16.68.
        text(odometer);
        text(u"11.5");
        text(std::u16string(vantorel::fields::kFuelUnits[index % 3 == 0 ? 1 : 0]));
        text(u"1.45");
        text(u"16.68");
        text(u"Shell Station");
        text(note);
        text(numberText);
        time(ticks);
        text(day.text);
        break;
    case TableId::Trip:
        text(u"Client visit");
        text(odometer);
        // The same term as in `odometer` with a base 40 higher, so the end reading is the start
        // plus the distance of 40, and 40 at 0.36 makes the 14.40 below.
        text(Text(std::to_string(10040 + index * 37 % 150000)));
        text(u"40");
        text(u"0.36");
        text(numberText);
        time(ticks);
        text(day.text);
        text(u"14.40");
        text(std::u16string(vantorel::fields::kTripTypes[index % 2 == 0 ? 0 : 1]));
        text(note);
        // Nine hours after the entry's midnight, in the 100-nanosecond ticks of a FILETIME.
        time(ticks + 9 * 3600 * 10'000'000ULL);
        break;
    default:  // repair, maintenance, other expenses
        text(odometer);
        text(u"Corner Garage");
        text(u"Front brake pads and discs");
        text(u"245.80");
        text(note);
        text(numberText);
        time(ticks);
        text(day.text);
        break;
    }
    // Name and key close every layout, so their positions differ from table to table.
    text(vehicle.name);
    text(vehicle.key);
    return record;
}

// The owner of entry `index` of a log table: the rename's vehicle for an even
// fifth of kRenameChildren, the other owners in turn for the rest.
class Owners {
public:
    Owners(int records, int owners) : records_(records), owners_(owners) {}
    int Next(int index)
    {
        // The rename's entries are split evenly over the log tables.
        const int share = kRenameChildren / static_cast<int>(vantorel::kLogKindCount);
        // True where the scaled index steps to the next whole number, which spreads the share over
        // the table. With a share of 2 in 10 records, index 4 (8 / 10 = 0, 10 / 10 = 1) and index
        // 9 (18 / 10 = 1, 20 / 10 = 2) are the rename's.
        if (owners_ >= kRenameVehicle && (index * share) / records_ != ((index + 1) * share) / records_)
            return kRenameVehicle;
        // Cycles through one owner fewer than there are, and the next line moves those from
        // kRenameVehicle on up by one to leave it out: were it 2 of 4 owners, the turns 1, 2, 3
        // would become 1, 3, 4. `turn_` advances on this path alone, so the rename's entries do
        // not upset the cycle. A single owner gets everything.
        int owner = turn_++ % (owners_ > 1 ? owners_ - 1 : 1) + 1;
        return owner >= kRenameVehicle && owners_ > 1 ? owner + 1 : owner;
    }

private:
    int records_;
    int owners_;
    int turn_ = 0;
};

Status WriteAll(vantorel::RecordStore& records, TableId table, const std::vector<PropertyRecord>& rows)
{
    vantorel::CEOID id = records.table_identifier(table);
    vantorel::DatabaseHandle handle = vantorel::CeOpenDatabase(records.objects(), id, vantorel::Describe(table).name);
    for (const PropertyRecord& row : rows) {
        // Object id 0 adds a new record, as in the Windows CE call of that name. The first failure
        // ends the table, and MakeStore then returns without committing.
        auto written = vantorel::CeWriteRecordProps(handle, 0, row);
        if (!written)
            return written.status();
    }
    vantorel::CloseHandle(handle);
    return Status::Ok();
}

}  // namespace

// 5000 records of 20 owners read "5000 x 20"; the number of vehicles is not shown.
std::string StoreShape::Name() const
{
    std::string name = std::to_string(records) + " x " + std::to_string(owners);
    if (AllTablesFull())
        name += ", all seven tables full";
    return name;
}

// Both prefixes have three characters, so a rename changes the text but not its length: BV-00042
// becomes RN-00042.
std::u16string PlateOf(int number, bool renamed)
{
    return (renamed ? u"RN-" : u"BV-") + Padded(number, 5);
}

// The key depends on the number alone and stays the same through a rename; just the display name
// changes.
vantorel::VehicleRef RenamedVehicle(int number, bool renamed)
{
    return {vantorel::DisplayName(kMakes[static_cast<std::size_t>(number) % kMakes.size()], PlateOf(number, renamed)),
            vantorel::RecordNumberText(static_cast<RecordNumber>(number))};
}

vantorel::VehicleRef VehicleOf(int number)
{
    return RenamedVehicle(number, false);
}

// Gives a vehicle outside the owners' cycle, as long as there are at least as many vehicles as
// owners: 50 vehicles with 20 owners give 50, while 20 with 20 give 21, one more than the shape
// names.
int FloorVehicle(const StoreShape& shape)
{
    return shape.vehicles > shape.owners ? shape.vehicles : shape.vehicles + 1;
}

Status MakeStore(const std::filesystem::path& file, const StoreShape& shape, std::uint32_t format)
{
    vantorel::StoreOpenOptions options;
    options.format = format;
    auto opened = vantorel::OpenProgramStore(file, options);
    if (!opened)
        return opened.status();
    vantorel::RecordStore records(std::move(*opened));
    if (Status created = records.CreateTables(); !created)
        return created;
    // One transaction spans all the records, so SQLite need not commit them one by one. Every
    // early return below leaves it uncommitted.
    auto transaction = records.objects().BeginTransaction();
    if (!transaction)
        return transaction.status();

    std::vector<PropertyRecord> rows;
    // Runs to the floor vehicle, which can be one past shape.vehicles, so that the log entries
    // given to it have a vehicle record.
    for (int number = 1; number <= FloorVehicle(shape); ++number)
        rows.push_back(VehicleRecord(number));
    if (Status written = WriteAll(records, TableId::Vehicle, rows); !written)
        return written;

    for (const vantorel::LogDescriptor& log : vantorel::kLogCatalogue) {
        const TableId table = log.table;
        rows.clear();
        // Both counters start afresh for each table, so the owners come in the same order in all
        // of them. The table must have a start value, which is read here without a test.
        Numbers numbers(*vantorel::Describe(table).start_value);
        Owners owners(shape.records, shape.owners);
        for (int index = 0; index < shape.records; ++index)
            rows.push_back(LogRecord(table, index, numbers.Next(),
                                     VehicleOf(index == 0 ? FloorVehicle(shape) : owners.Next(index))));
        if (Status written = WriteAll(records, table, rows); !written)
            return written;
    }

    rows.clear();
    // The rename vehicle and the floor vehicle are left without key dates. The loop ends at
    // shape.vehicles, so a floor vehicle added beyond it is not reached anyway.
    for (int number = 1; number <= shape.vehicles; ++number)
        if (number != kRenameVehicle && number != FloorVehicle(shape))
            rows.push_back(KeyDatesRecord(number));
    if (Status written = WriteAll(records, TableId::Keydates, rows); !written)
        return written;
    return transaction->Commit();
}

}  // namespace bench
