/*
 * Loads a store into VehicleRecords in two stages. Open takes a snapshot, lists the damaged
 * records and builds the vehicles from their own table; expiry flags, key dates and reminders are
 * then attached through an index of vehicle name and key, so the vehicle table has to be read
 * first. ReadLogs later fills the five logs of one vehicle with filtered reads, and ReleaseLogs
 * frees them, which lets a caller go through a store without holding every log. Tables are read
 * through ReadTable, which passes records to a callback and returns the first error.
 */
#include "report/vehicle_records.h"

#include "schema/fields.h"
#include "store/object_store.h"

#include <functional>
#include <map>
#include <utility>

namespace vantorel::report {
namespace {

// Where the texts and dates the report reads stand in each record: the
// field catalogue's positions.
namespace vehicle_at = fields::vehicle;
namespace fuel_at = fields::fuel;
namespace cost_at = fields::cost;  // repair, maintenance and other expenses share one layout
namespace trip_at = fields::trip;
namespace keydates_at = fields::keydates;

// File times count 100-nanosecond ticks: 86,400 seconds times 10,000,000.
constexpr std::uint64_t kTicksPerDay = 864'000'000'000ULL;

// A missing text comes back empty, so callers cannot tell it from one stored empty. The result
// owns its characters and outlives the record.
std::u16string Text(const PropertyRecord& record, std::uint16_t position)
{
    return std::u16string(TextAt(record, position).value_or(u""));
}
std::u16string Text(const PropertyRecord& record, FieldDescriptor field)
{
    return Text(record, field.position);
}

std::optional<std::uint64_t> Ticks(const PropertyRecord& record, FieldDescriptor field)
{
    const PropertyValue* property = PropertyAt(record, field.position);
    return property ? property->AsFileTime() : std::nullopt;
}

// An entry without a date-time gets an invalid QDate, which callers can test with isValid().
QDate Date(const PropertyRecord& record, FieldDescriptor field)
{
    std::optional<std::uint64_t> ticks = Ticks(record, field);
    return ticks ? DateOfFileTime(*ticks) : QDate();
}

// Every record of the table in stored order, or those the filter lets
// through; a table that is not there has none, a read that fails is the
// error. Damaged records are stepped over (StoreReader lists them).
Status ReadTable(ObjectStore& objects, TableId table, const std::function<void(const PropertyRecord&, CEOID)>& visit,
                 std::optional<RecordFilter> filter = std::nullopt)
{
    CEOID identifier = 0;
    std::u16string_view name = Describe(table).name;
    Result<DatabaseHandle> handle = objects.OpenTable(identifier, name);
    if (!handle)
        return handle.status();
    // The filter has to be in place before the first read, or records of other vehicles would
    // reach the callback.
    if (filter)
        handle->Only(std::move(*filter));
    // One record object serves the whole loop, so a callback must copy whatever it keeps.
    PropertyRecord record;
    for (;;) {
        Result<CEOID> next = handle->ReadNext(record);
        if (!next)
            return next.status();
        // Identifier 0 marks the end of the table and is not a record.
        if (*next == 0)
            return Status::Ok();
        visit(record, *next);
    }
}

using VehicleIndex = std::map<std::pair<std::u16string, std::u16string>, std::size_t>;

// The vehicle a record of `table` belongs to; null for a record of no vehicle.
VehicleRecords* OwnerOf(std::vector<VehicleRecords>& vehicles, const VehicleIndex& index, TableId table,
                        const PropertyRecord& record)
{
    // The name and key columns are looked up per table, since their positions come from that
    // table's own layout. The pointer returned points into the vector and holds only while no
    // vehicle is added; Open calls this after the vehicle table is complete.
    const TableDescriptor& layout = Describe(table);
    auto found = index.find({Text(record, layout.vehicle_name), Text(record, layout.vehicle_key)});
    return found == index.end() ? nullptr : &vehicles[found->second];
}

// The three cost tables share their field positions except for the number text, which is taken
// from the table's description.
CostEntry ReadCost(TableId table, const PropertyRecord& record, CEOID id)
{
    return {
        Date(record, cost_at::kDate),  Text(record, cost_at::kOdometer),          Text(record, cost_at::kDescription),
        Text(record, cost_at::kTotal), Text(record, Describe(table).number_text), id};
}

}  // namespace

QDate DateOfFileTime(std::uint64_t ticks)
{
    // Whole-number division drops the time of day: 1,296,000,000,000 ticks are a day and a half
    // and give 1601-01-02.
    return QDate(1601, 1, 1).addDays(static_cast<qint64>(ticks / kTicksPerDay));
}

std::uint64_t FileTimeOfDate(const QDate& date)
{
    const qint64 days = QDate(1601, 1, 1).daysTo(date);
    // Invalid dates and dates up to 1601-01-01 give 0, as the unsigned ticks cannot go below the
    // epoch. 1601-01-03 is 2 days, so 1,728,000,000,000 ticks.
    return date.isValid() && days > 0 ? static_cast<std::uint64_t>(days) * kTicksPerDay : 0;
}

std::string DamagedRecordText(const DamagedRecord& record)
{
    return "table " + QString::fromStdU16String(record.table_name).toStdString() + ", record " +
           std::to_string(record.record) + ", " + std::to_string(record.bytes) + " bytes";
}

StoreReader::StoreReader(ObjectStore store, StoreReadSnapshot snapshot)
    : store_(std::move(store)), snapshot_(std::move(snapshot))
{
}

Result<StoreReader> StoreReader::Open(ObjectStore store)
{
    // Every table is read as it stood at one moment, while the program may
    // be writing to it.
    Result<StoreReadSnapshot> snapshot = store.ReadSnapshot();
    if (!snapshot)
        return snapshot.status();
    // The snapshot is taken before the store moves into the reader. From here on the reads use
    // reader.store_, because `store` has been moved from.
    StoreReader reader(std::move(store), std::move(*snapshot));
    ObjectStore& objects = reader.store_;
    // Damaged records do not stop the opening; only a failure to list them does.
    Result<std::vector<DamagedRecord>> damaged = objects.FindDamagedRecords();
    if (!damaged)
        return damaged.status();
    reader.damaged_ = std::move(*damaged);

    std::vector<VehicleRecords>& vehicles = reader.vehicles_;
    VehicleIndex index;
    const TableDescriptor& vehicleLayout = Describe(TableId::Vehicle);
    Status read = ReadTable(objects, TableId::Vehicle, [&](const PropertyRecord& record, CEOID) {
        VehicleRef ref{Text(record, vehicleLayout.vehicle_name), Text(record, vehicleLayout.vehicle_key)};
        if (index.contains({ref.name, ref.key}))
            return;  // a second record of one vehicle adds nothing the first does not
        // The index keeps positions rather than pointers, because push_back may move the vehicles.
        // The size before the push is the new vehicle's position, 0 for the first. This must come
        // before `ref` is moved away below.
        index.emplace(std::pair(ref.name, ref.key), vehicles.size());
        VehicleRecords vehicle;
        vehicle.vehicle = std::move(ref);
        vehicle.registration_expires = Date(record, vehicle_at::kRegistrationExpires);
        vehicle.insurance_expires = Date(record, vehicle_at::kInsuranceExpires);
        const std::optional<std::uint64_t> registration = Ticks(record, vehicle_at::kRegistrationExpires);
        const std::optional<std::uint64_t> insurance = Ticks(record, vehicle_at::kInsuranceExpires);
        // The rule needs both expiries; with either one missing, the default of both picked
        // stands. A record of the expiry flags table, read next, replaces either outcome.
        if (registration && insurance)
            vehicle.expiries_picked = FlagsByTheExpiries(*registration, *insurance);
        vehicles.push_back(std::move(vehicle));
    });
    if (!read)
        return read;
    // What the profile form knew, where it was kept: the last record stands.
    read = ReadTable(objects, TableId::ExpiryFlags, [&](const PropertyRecord& record, CEOID) {
        VehicleRecords* owner = OwnerOf(vehicles, index, TableId::ExpiryFlags, record);
        const std::optional<ExpiryFlags> flags = ReadExpiryFlags(record);
        // A record of no known vehicle, or one whose flags cannot be read, leaves the earlier
        // value in place.
        if (owner && flags)
            owner->expiries_picked = *flags;
    });
    if (!read)
        return read;
    // As the key-dates form loads them: each record of the vehicle in turn
    // sets all five rows, so the last one's stand.
    read = ReadTable(objects, TableId::Keydates, [&](const PropertyRecord& record, CEOID) {
        VehicleRecords* owner = OwnerOf(vehicles, index, TableId::Keydates, record);
        if (!owner)
            return;
        for (std::size_t row = 0; row < kKeyDateCount; ++row) {
            const keydates_at::Row& stored = keydates_at::kRows[row];
            // A row counts as checked only when its stored tag equals the expected text. An
            // unchecked row clears what an earlier record set, and a checked row without a
            // date-time holds an invalid date, not an empty optional.
            bool set = TextAt(record, stored.tag.position) == stored.tagText;
            owner->key_dates[row] = set ? std::optional(Date(record, stored.date)) : std::nullopt;
        }
    });
    if (!read)
        return read;
    read = ReadTable(objects, TableId::Reminders, [&](const PropertyRecord& record, CEOID) {
        VehicleRecords* owner = OwnerOf(vehicles, index, TableId::Reminders, record);
        if (owner) {
            ReminderShown shown;
            shown.reminder = ReadReminder(record);
            // The whole record is copied beside the parsed reminder, since the loop reuses the
            // original.
            shown.stored = record;
            owner->reminders.push_back(std::move(shown));
        }
    });
    if (!read)
        return read;
    return reader;
}

Status StoreReader::ReadLogs(VehicleRecords& vehicle)
{
    // Emptied first so that a second call does not double the entries. After a failed read, the
    // entries gathered up to then stay in the vehicle.
    vehicle.fuel.clear();
    vehicle.repairs.clear();
    vehicle.maintenance.clear();
    vehicle.expenses.clear();
    vehicle.trips.clear();
    const auto readLog = [&](TableId table, const std::function<void(const PropertyRecord&, CEOID)>& add) {
        const TableDescriptor& layout = Describe(table);
        RecordFilter only;
        // These are the same two columns OwnerOf matches on, used here as a filter so that the
        // callback needs no owner lookup.
        only.texts = {{layout.vehicle_name, vehicle.vehicle.name}, {layout.vehicle_key, vehicle.vehicle.key}};
        return ReadTable(store_, table, add, std::move(only));
    };
    Status read = readLog(TableId::Fuel, [&](const PropertyRecord& record, CEOID) {
        vehicle.fuel.push_back({Date(record, fuel_at::kDate), Text(record, fuel_at::kOdometer),
                                Text(record, fuel_at::kAmount), Text(record, fuel_at::kUnit),
                                Text(record, fuel_at::kPrice), Text(record, fuel_at::kTotal),
                                Text(record, fuel_at::kVendor), Text(record, fuel_at::kNotes)});
    });
    // Pairing each table with its destination lets one loop fill all three cost logs.
    const std::pair<TableId, std::vector<CostEntry>*> costLogs[] = {
        {TableId::Repair, &vehicle.repairs},
        {TableId::Maintain, &vehicle.maintenance},
        {TableId::Expenses, &vehicle.expenses},
    };
    for (const auto& [table, entries] : costLogs) {
        // Once a read fails, the remaining tables are skipped and that first error is what the
        // method returns.
        if (read)
            read = readLog(table, [entries, table](const PropertyRecord& record, CEOID id) {
                entries->push_back(ReadCost(table, record, id));
            });
    }
    if (read) {
        read = readLog(TableId::Trip, [&](const PropertyRecord& record, CEOID) {
            vehicle.trips.push_back({Date(record, trip_at::kDate), Text(record, trip_at::kDescription),
                                     Text(record, trip_at::kStart), Text(record, trip_at::kEnd),
                                     Text(record, trip_at::kTripOdometer), Text(record, trip_at::kRate),
                                     Text(record, trip_at::kTotal), Text(record, trip_at::kType)});
        });
    }
    return read;
}

void ReleaseLogs(VehicleRecords& vehicle)
{
    // Swapping with an empty temporary hands the buffer over to be freed at the end of the
    // statement; clear() would keep the capacity. Dates and reminders stay, and ReadLogs can fill
    // the logs again.
    std::vector<FuelEntry>().swap(vehicle.fuel);
    std::vector<CostEntry>().swap(vehicle.repairs);
    std::vector<CostEntry>().swap(vehicle.maintenance);
    std::vector<CostEntry>().swap(vehicle.expenses);
    std::vector<TripEntry>().swap(vehicle.trips);
}

}  // namespace vantorel::report
