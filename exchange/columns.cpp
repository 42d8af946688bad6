#include "exchange/columns.h"

#include "rules/reminders.h"

#include <algorithm>

namespace vantorel::exchange {
namespace {

// A column of a property the field catalogue places; the number, the
// vehicle and the date text need none.
constexpr Column TextColumn(std::string_view header, FieldDescriptor field)
{
    return {header, Field::Text, field.position, field.limit};
}
constexpr Column DateTimeColumn(std::string_view header, FieldDescriptor field)
{
    return {header, Field::DateTime, field.position};
}
constexpr Column ChoiceColumn(std::string_view header, FieldDescriptor field,
                              const std::array<std::u16string_view, 2>& choices)
{
    return {header, Field::Choice, field.position, 0, choices};
}
constexpr Column IntegerColumn(std::string_view header, FieldDescriptor field, std::int32_t most)
{
    return {header, Field::Integer, field.position, 0, {}, most};
}
// A log's number, under the header the log catalogue gives it.
constexpr Column NumberColumn(LogKind log)
{
    return {Describe(log).numberHeader, Field::Number};
}

// A key date's two columns: "Next oil change tag" and "Next oil change". The
// tag's header is made here once, at compile time, from the date's name.
template <std::size_t Row>
constexpr auto kTagHeader = [] {
    constexpr std::string_view name = fields::keydates::kRows[Row].name;
    constexpr std::string_view suffix = " tag";
    std::array<char, name.size() + suffix.size()> text{};
    std::copy(name.begin(), name.end(), text.begin());
    std::copy(suffix.begin(), suffix.end(), text.begin() + name.size());
    return text;
}();
template <std::size_t Row>
constexpr Column TagColumn()
{
    const fields::keydates::Row& row = fields::keydates::kRows[Row];
    return {{kTagHeader<Row>.data(), kTagHeader<Row>.size()}, Field::Tag, row.tag.position, 0, {row.tagText}};
}
template <std::size_t Row>
constexpr Column KeyDateColumn()
{
    return DateTimeColumn(fields::keydates::kRows[Row].name, fields::keydates::kRows[Row].date);
}

namespace vehicle = fields::vehicle;
namespace fuel = fields::fuel;
namespace cost = fields::cost;
namespace trip = fields::trip;

// Every record's identity comes first: whose it is and its number, whose
// column's name tells our files apart by their headers alone.
constexpr Column kVehicleColumns[] = {
    {"Vehicle", Field::VehicleName},
    {"Vehicle key", Field::VehicleKey},
    {"Vehicle number", Field::Number},
    TextColumn("Name", vehicle::kName),
    TextColumn("License plate", vehicle::kPlate),
    TextColumn("Current odometer", vehicle::kOdometer),
    DateTimeColumn("Registration expires", vehicle::kRegistrationExpires),
    TextColumn("Insurance policy", vehicle::kPolicy),
    DateTimeColumn("Expiration", vehicle::kInsuranceExpires),
    TextColumn("Agent", vehicle::kAgent),
    TextColumn("Agent (second field)", vehicle::kAgentSecond),
    TextColumn("Dealer phone", vehicle::kDealerPhone),
    TextColumn("Location", vehicle::kLocation),
};

constexpr Column kFuelColumns[] = {
    {"Vehicle", Field::VehicleName},          {"Vehicle key", Field::VehicleKey},
    NumberColumn(LogKind::Fuel),              DateTimeColumn("Date", fuel::kDate),
    {"Date text", Field::DateText},           TextColumn("Odometer", fuel::kOdometer),
    TextColumn("Fuel amount", fuel::kAmount), ChoiceColumn("Unit", fuel::kUnit, fields::kFuelUnits),
    TextColumn("Price", fuel::kPrice),        TextColumn("Total cost", fuel::kTotal),
    TextColumn("Vendor", fuel::kVendor),      TextColumn("Notes", fuel::kNotes),
};

// Repairs, maintenance and other expenses share one layout; their files differ
// in the name of the number's column and of the place's.
constexpr std::array<Column, 10> CostColumns(LogKind log, std::string_view placeHeader)
{
    return {{
        {"Vehicle", Field::VehicleName},
        {"Vehicle key", Field::VehicleKey},
        NumberColumn(log),
        DateTimeColumn("Date", cost::kDate),
        {"Date text", Field::DateText},
        TextColumn("Odometer", cost::kOdometer),
        TextColumn(placeHeader, cost::kPlace),
        TextColumn("Description", cost::kDescription),
        TextColumn("Total cost", cost::kTotal),
        TextColumn("Notes", cost::kNotes),
    }};
}

constexpr auto kRepairColumns = CostColumns(LogKind::Repair, "Location");
constexpr auto kMaintenanceColumns = CostColumns(LogKind::Maintenance, "Location");
constexpr auto kExpenseColumns = CostColumns(LogKind::OtherExpenses, "Merchant");

constexpr Column kTripColumns[] = {
    {"Vehicle", Field::VehicleName},
    {"Vehicle key", Field::VehicleKey},
    NumberColumn(LogKind::Trip),
    DateTimeColumn("Date", trip::kDate),
    {"Date text", Field::DateText},
    DateTimeColumn("Time", trip::kTime),
    TextColumn("Description", trip::kDescription),
    TextColumn("Odometer start", trip::kStart),
    TextColumn("Odometer end", trip::kEnd),
    TextColumn("Trip odometer", trip::kTripOdometer),
    TextColumn("Mileage rate", trip::kRate),
    TextColumn("Total cost", trip::kTotal),
    ChoiceColumn("Type", trip::kType, fields::kTripTypes),
    TextColumn("Notes", trip::kNotes),
};

constexpr Column kKeyDateColumns[] = {
    {"Vehicle", Field::VehicleName},
    {"Vehicle key", Field::VehicleKey},
    TagColumn<0>(),
    KeyDateColumn<0>(),
    TagColumn<1>(),
    KeyDateColumn<1>(),
    TagColumn<2>(),
    KeyDateColumn<2>(),
    TagColumn<3>(),
    KeyDateColumn<3>(),
    TagColumn<4>(),
    KeyDateColumn<4>(),
};

namespace flags = fields::expiry_flags;
namespace reminder = fields::reminder;

// 1 when the user picked the expiry in the vehicle's profile, else 0.
constexpr Column kExpiryFlagColumns[] = {
    {"Vehicle", Field::VehicleName},
    {"Vehicle key", Field::VehicleKey},
    IntegerColumn("Registration expiry picked", flags::kRegistrationPicked, 1),
    IntegerColumn("Insurance expiry picked", flags::kInsurancePicked, 1),
};

// A schedule repeats within a hundred years. Which log entry moved a reminder on last is kept as its
// text; the record identifiers the done rule counts from are the store's
// own and stay out of the file: an imported reminder counts from none.
using reminder::kMostDistance;
constexpr Column kReminderColumns[] = {
    {"Vehicle", Field::VehicleName},
    {"Vehicle key", Field::VehicleKey},
    {"Reminder number", Field::Number},
    TextColumn("What", reminder::kWhat),
    IntegerColumn("Every distance", reminder::kEveryDistance, kMostDistance),
    IntegerColumn("Every months", reminder::kEveryMonths, kMostMonths),
    DateTimeColumn("Last done", reminder::kLastDone),
    IntegerColumn("Last odometer", reminder::kLastOdometer, kMostDistance),
    TextColumn("Done by", reminder::kDoneBy),
    TextColumn("Notes", reminder::kNotes),
};

// A log's file and the words that count its records, as the log catalogue names them.
constexpr TableColumns LogColumns(LogKind kind, std::span<const Column> columns)
{
    const LogDescriptor& log = Describe(kind);
    return {log.table, log.file, log.singular, log.plural, columns};
}

constexpr std::array<TableColumns, kAllTableCount> kTables{{
    {TableId::Vehicle, "vehicles.csv", "vehicle", "vehicles", kVehicleColumns},
    LogColumns(LogKind::Fuel, kFuelColumns),
    LogColumns(LogKind::Repair, kRepairColumns),
    LogColumns(LogKind::Maintenance, kMaintenanceColumns),
    LogColumns(LogKind::OtherExpenses, kExpenseColumns),
    LogColumns(LogKind::Trip, kTripColumns),
    {TableId::Keydates, "key-dates.csv", "vehicle's key dates", "vehicles' key dates", kKeyDateColumns},
    {TableId::ExpiryFlags, "expiry-flags.csv", "vehicle's expiry flags", "vehicles' expiry flags", kExpiryFlagColumns},
    {TableId::Reminders, "reminders.csv", "reminder", "reminders", kReminderColumns},
}};
static_assert([] {
    for (std::size_t i = 0; i < kTables.size(); ++i)
        if (kTables[i].table != static_cast<TableId>(i))
            return false;
    return true;
}());

}  // namespace

const std::array<TableColumns, kAllTableCount>& AllTableColumns()
{
    return kTables;
}

const TableColumns& ColumnsOf(TableId table)
{
    return kTables[static_cast<std::size_t>(table)];
}

std::uint16_t PositionOf(TableId table, const Column& column)
{
    const TableDescriptor& described = Describe(table);
    switch (column.field) {
    case Field::Number:
        return kRecordNumberPosition;
    case Field::VehicleName:
        return described.vehicle_name;
    case Field::VehicleKey:
        return described.vehicle_key;
    case Field::DateText:
        return described.date_text;
    case Field::Text:
    case Field::Choice:
    case Field::Tag:
    case Field::DateTime:
    case Field::Integer:
        return column.position;
    }
    return 0;
}

const Column* FindColumn(TableId table, std::string_view header)
{
    for (const Column& column : ColumnsOf(table).columns) {
        if (column.header == header)
            return &column;
    }
    return nullptr;
}

}  // namespace vantorel::exchange
