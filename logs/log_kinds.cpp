// The five log kinds as data.
#include "log_kind.h"
#include "resource.h"

using vantorel::TableId;

namespace {

// ---- Fuel --------------------------------------------------------------------

constexpr LogColumn kFuelColumns[] = {
    {u"Date", 80, 11},      {u"Odometer", 60, 2}, {u"Fuel Amount", 71, 3}, {u"Price", 80, 5},
    {u"Total Cost", 100, 6}, {u"Vendor", 120, 7}, {u"", 0, 9},
};

constexpr PropertySource kFuelLayout[] = {
    {Source::RecordNumber},
    {Source::Field, IDC_FUEL_ODOMETER, 8},
    {Source::Field, IDC_FUEL_AMOUNT, 10},
    {Source::Custom},  // the unit
    {Source::Field, IDC_FUEL_PRICE, 10},
    {Source::Field, IDC_FUEL_TOTAL, 50},
    {Source::Field, IDC_FUEL_VENDOR, 30},
    {Source::Field, IDC_FUEL_NOTES, 250},
    {Source::NumberText},
    {Source::Picker, IDC_FUEL_DATE},
    {Source::DateText},
    {Source::VehicleName},
    {Source::VehicleKey},
};

// ---- Repair, maintenance and other expenses: one layout, other ids ----------

constexpr LogColumn kRepairColumns[] = {
    {u"Date", 80, 9},          {u"Odometer", 60, 2},    {u"Location", 100, 3},
    {u"Description", 150, 4}, {u"Total Cost", 100, 5}, {u"", 0, 7},
};

constexpr LogColumn kExpensesColumns[] = {
    {u"Date", 80, 9},          {u"Odometer", 60, 2},    {u"Merchant", 100, 3},
    {u"Description", 150, 4}, {u"Total Cost", 100, 5}, {u"", 0, 7},
};

// Odometer, place, description, total cost and notes, then the number, the
// date and the vehicle.
constexpr std::array<PropertySource, 11> PlainLayout(int odometer, int place, int description, int total,
                                                     int notes, int date)
{
    return {{
        {Source::RecordNumber},
        {Source::Field, odometer, 8},
        {Source::Field, place, 40},
        {Source::Field, description, 100},
        {Source::Field, total, 50},
        {Source::Field, notes, 250},
        {Source::NumberText},
        {Source::Picker, date},
        {Source::DateText},
        {Source::VehicleName},
        {Source::VehicleKey},
    }};
}

constexpr auto kRepairLayout = PlainLayout(IDC_REPAIR_ODOMETER, IDC_REPAIR_LOCATION, IDC_REPAIR_DESCRIPTION,
                                           IDC_REPAIR_TOTAL, IDC_REPAIR_NOTES, IDC_REPAIR_DATE);
constexpr auto kMaintenanceLayout =
    PlainLayout(IDC_MAINTENANCE_ODOMETER, IDC_MAINTENANCE_LOCATION, IDC_MAINTENANCE_DESCRIPTION,
                IDC_MAINTENANCE_TOTAL, IDC_MAINTENANCE_NOTES, IDC_MAINTENANCE_DATE);
constexpr auto kExpensesLayout = PlainLayout(IDC_EXPENSES_ODOMETER, IDC_EXPENSES_MERCHANT, IDC_EXPENSES_DESCRIPTION,
                                             IDC_EXPENSES_TOTAL, IDC_EXPENSES_NOTES, IDC_EXPENSES_DATE);

// ---- Trip --------------------------------------------------------------------

constexpr LogColumn kTripColumns[] = {
    {u"Date", 80, 9},          {u"Description", 90, 2}, {u"Trip Odometer", 80, 5}, {u"Mileage Rate", 80, 6},
    {u"Total Cost", 100, 10}, {u"Type", 80, 11},       {u"", 0, 7},
};

constexpr PropertySource kTripLayout[] = {
    {Source::RecordNumber},
    {Source::Field, IDC_TRIP_DESCRIPTION, 40},
    {Source::Field, IDC_TRIP_START, 8},
    {Source::Field, IDC_TRIP_END, 8},
    {Source::Field, IDC_TRIP_TRIP_ODOMETER, 8},
    {Source::Field, IDC_TRIP_RATE, 20},
    {Source::NumberText},
    {Source::Picker, IDC_TRIP_DATE},
    {Source::DateText},
    {Source::Field, IDC_TRIP_TOTAL, 50},
    {Source::Custom},  // Business or Personal
    {Source::Field, IDC_TRIP_NOTES, 250},
    {Source::Picker, IDC_TRIP_TIME},
    {Source::VehicleName},
    {Source::VehicleKey},
};

// ---- The descriptors -----------------------------------------------------------

const LogKindDescriptor kDescriptors[kLogKindCount] = {
    {
        LogKind::Fuel, u"Fuel Entry", u"Fuel Entry", TableId::Fuel,
        IDD_FUEL_LIST, IDC_FUEL_LIST, IDC_FUEL_CAPTION, IDC_FUEL_NEW, IDC_FUEL_CLEAR, IDC_FUEL_LIST_CANCEL,
        ID_FUEL_EDIT, ID_FUEL_DELETE, 1, kFuelColumns,
        IDD_FUEL_FORM, IDC_FUEL_SAVE, IDC_FUEL_CANCEL, IDC_FUEL_VEHICLE, 0, IDC_FUEL_DATE, false, kFuelLayout,
        &kFuelHooks,
    },
    {
        LogKind::Repair, u"Repair", u"Repair", TableId::Repair,
        IDD_REPAIR_LIST, IDC_REPAIR_LIST, IDC_REPAIR_CAPTION, IDC_REPAIR_NEW, IDC_REPAIR_CLEAR,
        IDC_REPAIR_LIST_CANCEL, ID_REPAIR_EDIT, ID_REPAIR_DELETE, 2, kRepairColumns,
        IDD_REPAIR_FORM, IDC_REPAIR_SAVE, IDC_REPAIR_CANCEL, IDC_REPAIR_VEHICLE, 0, IDC_REPAIR_DATE, false,
        kRepairLayout, &kNoHooks,
    },
    {
        LogKind::Maintenance, u"Maintenance", u"Maintenance", TableId::Maintain,
        IDD_MAINTENANCE_LIST, IDC_MAINTENANCE_LIST, IDC_MAINTENANCE_CAPTION, IDC_MAINTENANCE_NEW,
        IDC_MAINTENANCE_CLEAR, IDC_MAINTENANCE_LIST_CANCEL, ID_MAINTENANCE_EDIT, ID_MAINTENANCE_DELETE, 3,
        kRepairColumns,
        IDD_MAINTENANCE_FORM, IDC_MAINTENANCE_SAVE, IDC_MAINTENANCE_CANCEL, IDC_MAINTENANCE_VEHICLE, 0,
        IDC_MAINTENANCE_DATE, false, kMaintenanceLayout, &kNoHooks,
    },
    {
        LogKind::OtherExpenses, u"Other Expenses", u"Expense", TableId::Expenses,
        IDD_EXPENSES_LIST, IDC_EXPENSES_LIST, IDC_EXPENSES_CAPTION, IDC_EXPENSES_NEW, IDC_EXPENSES_CLEAR,
        IDC_EXPENSES_LIST_CANCEL, ID_EXPENSES_EDIT, ID_EXPENSES_DELETE, 4, kExpensesColumns,
        IDD_EXPENSES_FORM, IDC_EXPENSES_SAVE, IDC_EXPENSES_CANCEL, IDC_EXPENSES_VEHICLE, 0, IDC_EXPENSES_DATE,
        false, kExpensesLayout, &kNoHooks,
    },
    {
        LogKind::Trip, u"Trip", u"Trip", TableId::Trip,
        IDD_TRIP_LIST, IDC_TRIP_LIST, IDC_TRIP_CAPTION, IDC_TRIP_NEW, IDC_TRIP_CLEAR, IDC_TRIP_LIST_CANCEL,
        ID_TRIP_EDIT, ID_TRIP_DELETE, 5, kTripColumns,
        IDD_TRIP_FORM, IDC_TRIP_SAVE, IDC_TRIP_CANCEL, IDC_TRIP_VEHICLE, 50, IDC_TRIP_DATE, true, kTripLayout,
        &kTripHooks,
    },
};

}  // namespace

const LogKindDescriptor& DescriptorOf(LogKind kind)
{
    return kDescriptors[static_cast<int>(kind)];
}
