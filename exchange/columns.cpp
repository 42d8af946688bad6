#include "columns.h"

#include "cost_rules.h"

namespace vantorel::exchange {
namespace {

// Every record's identity comes first: whose it is and its number, whose
// column's name tells our files apart by their headers alone.
constexpr Column kVehicleColumns[] = {
    {"Vehicle", Field::VehicleName},
    {"Vehicle key", Field::VehicleKey},
    {"Vehicle number", Field::Number},
    {"Name", Field::Text, kVehicleNamePosition, kVehicleNameLimit},
    {"License plate", Field::Text, kVehiclePlatePosition, kVehiclePlateLimit},
    {"Current odometer", Field::Text, 4, 8},
    {"Registration expires", Field::DateTime, 11},
    {"Insurance policy", Field::Text, 5, 20},
    {"Expiration", Field::DateTime, 12},
    {"Agent", Field::Text, 6, 25},
    {"Agent (second field)", Field::Text, 7, 20},
    {"Dealer phone", Field::Text, 8, 20},
    {"Location", Field::Text, 9, 50},
};

constexpr Column kFuelColumns[] = {
    {"Vehicle", Field::VehicleName},
    {"Vehicle key", Field::VehicleKey},
    {"Fuel entry number", Field::Number},
    {"Date", Field::DateTime, 10},
    {"Date text", Field::DateText},
    {"Odometer", Field::Text, 2, 8},
    {"Fuel amount", Field::Text, 3, kFuelAmountLimit},
    {"Unit", Field::Choice, 4, 0, {u"Gallon", u"Liter"}},
    {"Price", Field::Text, 5, kFuelPriceLimit},
    {"Total cost", Field::Text, 6, kTotalCostLimit},
    {"Vendor", Field::Text, 7, 30},
    {"Notes", Field::Text, 8, 250},
};

constexpr Column kRepairColumns[] = {
    {"Vehicle", Field::VehicleName},
    {"Vehicle key", Field::VehicleKey},
    {"Repair number", Field::Number},
    {"Date", Field::DateTime, 8},
    {"Date text", Field::DateText},
    {"Odometer", Field::Text, 2, 8},
    {"Location", Field::Text, 3, 40},
    {"Description", Field::Text, 4, 100},
    {"Total cost", Field::Text, 5, kTotalCostLimit},
    {"Notes", Field::Text, 6, 250},
};

constexpr Column kMaintenanceColumns[] = {
    {"Vehicle", Field::VehicleName},
    {"Vehicle key", Field::VehicleKey},
    {"Maintenance number", Field::Number},
    {"Date", Field::DateTime, 8},
    {"Date text", Field::DateText},
    {"Odometer", Field::Text, 2, 8},
    {"Location", Field::Text, 3, 40},
    {"Description", Field::Text, 4, 100},
    {"Total cost", Field::Text, 5, kTotalCostLimit},
    {"Notes", Field::Text, 6, 250},
};

constexpr Column kExpenseColumns[] = {
    {"Vehicle", Field::VehicleName},
    {"Vehicle key", Field::VehicleKey},
    {"Expense number", Field::Number},
    {"Date", Field::DateTime, 8},
    {"Date text", Field::DateText},
    {"Odometer", Field::Text, 2, 8},
    {"Merchant", Field::Text, 3, 40},
    {"Description", Field::Text, 4, 100},
    {"Total cost", Field::Text, 5, kTotalCostLimit},
    {"Notes", Field::Text, 6, 250},
};

constexpr Column kTripColumns[] = {
    {"Vehicle", Field::VehicleName},
    {"Vehicle key", Field::VehicleKey},
    {"Trip number", Field::Number},
    {"Date", Field::DateTime, 8},
    {"Date text", Field::DateText},
    {"Time", Field::DateTime, 13},
    {"Description", Field::Text, 2, 40},
    {"Odometer start", Field::Text, 3, kOdometerReadingLimit},
    {"Odometer end", Field::Text, 4, kOdometerReadingLimit},
    {"Trip odometer", Field::Text, 5, kOdometerReadingLimit},
    {"Mileage rate", Field::Text, 6, kMileageRateLimit},
    {"Total cost", Field::Text, 10, kTotalCostLimit},
    {"Type", Field::Choice, 11, 0, {u"Business", u"Personal"}},
    {"Notes", Field::Text, 12, 250},
};

constexpr Column kKeyDateColumns[] = {
    {"Vehicle", Field::VehicleName},
    {"Vehicle key", Field::VehicleKey},
    {"Next oil change tag", Field::Tag, 1, 0, {u"oil"}},
    {"Next oil change", Field::DateTime, 2},
    {"Insurance due tag", Field::Tag, 3, 0, {u"ins"}},
    {"Insurance due", Field::DateTime, 4},
    {"Next service tag", Field::Tag, 5, 0, {u"ser"}},
    {"Next service", Field::DateTime, 6},
    {"Inspection tag", Field::Tag, 7, 0, {u"insp"}},
    {"Inspection", Field::DateTime, 8},
    {"Emission test tag", Field::Tag, 9, 0, {u"emi"}},
    {"Emission test", Field::DateTime, 10},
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

const std::array<TableColumns, kTableCount>& AllTableColumns() { return kTables; }

const TableColumns& ColumnsOf(TableId table) { return kTables[static_cast<std::size_t>(table)]; }

std::uint16_t PositionOf(TableId table, const Column& column) {
    const TableDescriptor& described = Describe(table);
    switch (column.field) {
        case Field::Number: return kRecordNumberPosition;
        case Field::VehicleName: return described.vehicle_name;
        case Field::VehicleKey: return described.vehicle_key;
        case Field::DateText: return described.date_text;
        case Field::Text:
        case Field::Choice:
        case Field::Tag:
        case Field::DateTime: return column.position;
    }
    return 0;
}

const Column* FindColumn(TableId table, std::string_view header) {
    for (const Column& column : ColumnsOf(table).columns) {
        if (column.header == header) return &column;
    }
    return nullptr;
}

}  // namespace vantorel::exchange
