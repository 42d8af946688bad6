#include "exchange/columns.h"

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
constexpr Column TagColumn(std::string_view header, const fields::keydates::Row& row)
{
    return {header, Field::Tag, row.tag.position, 0, {row.tagText}};
}

namespace vehicle = fields::vehicle;
namespace fuel = fields::fuel;
namespace cost = fields::cost;
namespace trip = fields::trip;
using fields::keydates::kRows;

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
    {"Fuel entry number", Field::Number},     DateTimeColumn("Date", fuel::kDate),
    {"Date text", Field::DateText},           TextColumn("Odometer", fuel::kOdometer),
    TextColumn("Fuel amount", fuel::kAmount), ChoiceColumn("Unit", fuel::kUnit, fields::kFuelUnits),
    TextColumn("Price", fuel::kPrice),        TextColumn("Total cost", fuel::kTotal),
    TextColumn("Vendor", fuel::kVendor),      TextColumn("Notes", fuel::kNotes),
};

// Repairs, maintenance and other expenses share one layout; their files differ
// in the name of the number's column and of the place's.
constexpr std::array<Column, 10> CostColumns(std::string_view numberHeader, std::string_view placeHeader)
{
    return {{
        {"Vehicle", Field::VehicleName},
        {"Vehicle key", Field::VehicleKey},
        {numberHeader, Field::Number},
        DateTimeColumn("Date", cost::kDate),
        {"Date text", Field::DateText},
        TextColumn("Odometer", cost::kOdometer),
        TextColumn(placeHeader, cost::kPlace),
        TextColumn("Description", cost::kDescription),
        TextColumn("Total cost", cost::kTotal),
        TextColumn("Notes", cost::kNotes),
    }};
}

constexpr auto kRepairColumns = CostColumns("Repair number", "Location");
constexpr auto kMaintenanceColumns = CostColumns("Maintenance number", "Location");
constexpr auto kExpenseColumns = CostColumns("Expense number", "Merchant");

constexpr Column kTripColumns[] = {
    {"Vehicle", Field::VehicleName},
    {"Vehicle key", Field::VehicleKey},
    {"Trip number", Field::Number},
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
    TagColumn("Next oil change tag", kRows[0]),
    DateTimeColumn("Next oil change", kRows[0].date),
    TagColumn("Insurance due tag", kRows[1]),
    DateTimeColumn("Insurance due", kRows[1].date),
    TagColumn("Next service tag", kRows[2]),
    DateTimeColumn("Next service", kRows[2].date),
    TagColumn("Inspection tag", kRows[3]),
    DateTimeColumn("Inspection", kRows[3].date),
    TagColumn("Emission test tag", kRows[4]),
    DateTimeColumn("Emission test", kRows[4].date),
};

constexpr std::array<TableColumns, kTableCount> kTables{{
    {TableId::Vehicle, "vehicles.csv", "vehicle", "vehicles", kVehicleColumns},
    {TableId::Fuel, "fuel.csv", "fuel entry", "fuel entries", kFuelColumns},
    {TableId::Repair, "repairs.csv", "repair", "repairs", kRepairColumns},
    {TableId::Maintain, "maintenance.csv", "maintenance entry", "maintenance entries", kMaintenanceColumns},
    {TableId::Expenses, "expenses.csv", "expense", "expenses", kExpenseColumns},
    {TableId::Trip, "trips.csv", "trip", "trips", kTripColumns},
    {TableId::Keydates, "key-dates.csv", "vehicle's key dates", "vehicles' key dates", kKeyDateColumns},
}};

}  // namespace

const std::array<TableColumns, kTableCount>& AllTableColumns()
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
