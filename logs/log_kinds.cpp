// The five log kinds as data.
#include "cost_rules.h"
#include "log_kind.h"
#include "resource.h"

using vantorel::Describe;
using vantorel::TableId;

namespace {

// Every list opens with the date text and ends with the hidden number text,
// where the catalogue puts them; the layouts below are checked against the
// catalogue by the logs' tests.
constexpr int DateTextOf(TableId table) { return Describe(table).date_text; }
constexpr int NumberTextOf(TableId table) { return Describe(table).number_text; }

// ---- Fuel --------------------------------------------------------------------

constexpr LogColumn kFuelColumns[] = {
    {u"Date", 80, DateTextOf(TableId::Fuel)},
    {u"Odometer", 60, 2},
    {u"Fuel Amount", 71, 3},
    {u"Price", 80, 5},
    {u"Total Cost", 100, 6},
    {u"Vendor", 120, 7},
    {u"", 0, NumberTextOf(TableId::Fuel)},
};

constexpr PropertySource kFuelLayout[] = {
    {Source::RecordNumber},
    {Source::Field, IDC_FUEL_ODOMETER, 8},
    {Source::Field, IDC_FUEL_AMOUNT, vantorel::kFuelAmountLimit},
    {Source::Custom},  // the unit
    {Source::Field, IDC_FUEL_PRICE, vantorel::kFuelPriceLimit},
    {Source::Field, IDC_FUEL_TOTAL, vantorel::kTotalCostLimit},
    {Source::Field, IDC_FUEL_VENDOR, 30},
    {Source::Field, IDC_FUEL_NOTES, 250},
    {Source::NumberText},
    {Source::Picker, IDC_FUEL_DATE},
    {Source::DateText},
    {Source::VehicleName},
    {Source::VehicleKey},
};

// ---- Repair, maintenance and other expenses: one layout, other ids ----------

// The repair list's columns serve the maintenance list too: their tables
// keep the same positions.
constexpr LogColumn kLocationColumns[] = {
    {u"Date", 80, DateTextOf(TableId::Repair)},
    {u"Odometer", 60, 2},
    {u"Location", 100, 3},
    {u"Description", 150, 4},
    {u"Total Cost", 100, 5},
    {u"", 0, NumberTextOf(TableId::Repair)},
};

constexpr LogColumn kMerchantColumns[] = {
    {u"Date", 80, DateTextOf(TableId::Expenses)},
    {u"Odometer", 60, 2},
    {u"Merchant", 100, 3},
    {u"Description", 150, 4},
    {u"Total Cost", 100, 5},
    {u"", 0, NumberTextOf(TableId::Expenses)},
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
    {u"Date", 80, DateTextOf(TableId::Trip)},
    {u"Description", 90, 2},
    {u"Trip Odometer", 80, 5},
    {u"Mileage Rate", 80, 6},
    {u"Total Cost", 100, 10},
    {u"Type", 80, 11},
    {u"", 0, NumberTextOf(TableId::Trip)},
};

constexpr PropertySource kTripLayout[] = {
    {Source::RecordNumber},
    {Source::Field, IDC_TRIP_DESCRIPTION, 40},
    {Source::Field, IDC_TRIP_START, vantorel::kOdometerReadingLimit},
    {Source::Field, IDC_TRIP_END, vantorel::kOdometerReadingLimit},
    {Source::Field, IDC_TRIP_TRIP_ODOMETER, vantorel::kOdometerReadingLimit},
    {Source::Field, IDC_TRIP_RATE, vantorel::kMileageRateLimit},
    {Source::NumberText},
    {Source::Picker, IDC_TRIP_DATE},
    {Source::DateText},
    {Source::Field, IDC_TRIP_TOTAL, vantorel::kTotalCostLimit},
    {Source::Custom},  // Business or Personal
    {Source::Field, IDC_TRIP_NOTES, 250},
    {Source::Picker, IDC_TRIP_TIME},
    {Source::VehicleName},
    {Source::VehicleKey},
};

// ---- The descriptors -----------------------------------------------------------

// In LogKind order.
const LogKindDescriptor kDescriptors[kLogKindCount] = {
    {
        .kind = LogKind::Fuel,
        .title = u"Fuel Entry",
        .deleteQuestion = u"Do you want to Delete the Fuel Entry Details dated ",
        .clearQuestion = u"Do you want to Delete All the Fuel Entry Details for the vehicle",
        .table = TableId::Fuel,
        .listTemplate = IDD_FUEL_LIST,
        .listView = IDC_FUEL_LIST,
        .caption = IDC_FUEL_CAPTION,
        .newButton = IDC_FUEL_NEW,
        .clearButton = IDC_FUEL_CLEAR,
        .listCancel = IDC_FUEL_LIST_CANCEL,
        .editCommand = ID_FUEL_EDIT,
        .deleteCommand = ID_FUEL_DELETE,
        .rowIcon = 1,
        .columns = kFuelColumns,
        .formTemplate = IDD_FUEL_FORM,
        .save = IDC_FUEL_SAVE,
        .formCancel = IDC_FUEL_CANCEL,
        .vehicleField = IDC_FUEL_VEHICLE,
        .vehicleFieldLimit = 0,
        .datePicker = IDC_FUEL_DATE,
        .dateShownAsText = false,
        .layout = kFuelLayout,
        .hooks = &kFuelHooks,
    },
    {
        .kind = LogKind::Repair,
        .title = u"Repair",
        .deleteQuestion = u"Do you want to Delete the Repair Details dated ",
        .clearQuestion = u"Do you want to Delete All the Repair Details for the vehicle",
        .table = TableId::Repair,
        .listTemplate = IDD_REPAIR_LIST,
        .listView = IDC_REPAIR_LIST,
        .caption = IDC_REPAIR_CAPTION,
        .newButton = IDC_REPAIR_NEW,
        .clearButton = IDC_REPAIR_CLEAR,
        .listCancel = IDC_REPAIR_LIST_CANCEL,
        .editCommand = ID_REPAIR_EDIT,
        .deleteCommand = ID_REPAIR_DELETE,
        .rowIcon = 2,
        .columns = kLocationColumns,
        .formTemplate = IDD_REPAIR_FORM,
        .save = IDC_REPAIR_SAVE,
        .formCancel = IDC_REPAIR_CANCEL,
        .vehicleField = IDC_REPAIR_VEHICLE,
        .vehicleFieldLimit = 0,
        .datePicker = IDC_REPAIR_DATE,
        .dateShownAsText = false,
        .layout = kRepairLayout,
        .hooks = &kNoHooks,
    },
    {
        .kind = LogKind::Maintenance,
        .title = u"Maintenance",
        .deleteQuestion = u"Do you want to Delete the Maintenance Details dated ",
        .clearQuestion = u"Do you want to Delete All the Maintenance Details for the vehicle",
        .table = TableId::Maintain,
        .listTemplate = IDD_MAINTENANCE_LIST,
        .listView = IDC_MAINTENANCE_LIST,
        .caption = IDC_MAINTENANCE_CAPTION,
        .newButton = IDC_MAINTENANCE_NEW,
        .clearButton = IDC_MAINTENANCE_CLEAR,
        .listCancel = IDC_MAINTENANCE_LIST_CANCEL,
        .editCommand = ID_MAINTENANCE_EDIT,
        .deleteCommand = ID_MAINTENANCE_DELETE,
        .rowIcon = 3,
        .columns = kLocationColumns,
        .formTemplate = IDD_MAINTENANCE_FORM,
        .save = IDC_MAINTENANCE_SAVE,
        .formCancel = IDC_MAINTENANCE_CANCEL,
        .vehicleField = IDC_MAINTENANCE_VEHICLE,
        .vehicleFieldLimit = 0,
        .datePicker = IDC_MAINTENANCE_DATE,
        .dateShownAsText = false,
        .layout = kMaintenanceLayout,
        .hooks = &kNoHooks,
    },
    {
        .kind = LogKind::OtherExpenses,
        .title = u"Other Expenses",
        .deleteQuestion = u"Do you want to Delete the Expense Details dated ",
        .clearQuestion = u"Do you want to Delete All the Expense Details for the vehicle",
        .table = TableId::Expenses,
        .listTemplate = IDD_EXPENSES_LIST,
        .listView = IDC_EXPENSES_LIST,
        .caption = IDC_EXPENSES_CAPTION,
        .newButton = IDC_EXPENSES_NEW,
        .clearButton = IDC_EXPENSES_CLEAR,
        .listCancel = IDC_EXPENSES_LIST_CANCEL,
        .editCommand = ID_EXPENSES_EDIT,
        .deleteCommand = ID_EXPENSES_DELETE,
        .rowIcon = 4,
        .columns = kMerchantColumns,
        .formTemplate = IDD_EXPENSES_FORM,
        .save = IDC_EXPENSES_SAVE,
        .formCancel = IDC_EXPENSES_CANCEL,
        .vehicleField = IDC_EXPENSES_VEHICLE,
        .vehicleFieldLimit = 0,
        .datePicker = IDC_EXPENSES_DATE,
        .dateShownAsText = false,
        .layout = kExpensesLayout,
        .hooks = &kNoHooks,
    },
    {
        .kind = LogKind::Trip,
        .title = u"Trip",
        .deleteQuestion = u"Do you want to Delete the Trip Details dated ",
        .clearQuestion = u"Do you want to Delete All the Trip Details for the vehicle",
        .table = TableId::Trip,
        .listTemplate = IDD_TRIP_LIST,
        .listView = IDC_TRIP_LIST,
        .caption = IDC_TRIP_CAPTION,
        .newButton = IDC_TRIP_NEW,
        .clearButton = IDC_TRIP_CLEAR,
        .listCancel = IDC_TRIP_LIST_CANCEL,
        .editCommand = ID_TRIP_EDIT,
        .deleteCommand = ID_TRIP_DELETE,
        .rowIcon = 5,
        .columns = kTripColumns,
        .formTemplate = IDD_TRIP_FORM,
        .save = IDC_TRIP_SAVE,
        .formCancel = IDC_TRIP_CANCEL,
        .vehicleField = IDC_TRIP_VEHICLE,
        .vehicleFieldLimit = 50,
        .datePicker = IDC_TRIP_DATE,
        .dateShownAsText = true,
        .layout = kTripLayout,
        .hooks = &kTripHooks,
    },
};

}  // namespace

const LogKindDescriptor& DescriptorOf(LogKind kind)
{
    return kDescriptors[static_cast<int>(kind)];
}
