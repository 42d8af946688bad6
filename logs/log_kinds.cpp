// The five log kinds as data.
#include "logs/log_kind.h"
#include "schema/fields.h"
#include "resources/resource.h"

#include <span>

using vantorel::Describe;
namespace fields = vantorel::fields;

namespace {

// Positions and limits come from the field catalogue. A layout lists the
// properties in position order, as the form writes them; each is checked
// here, and the identity against the table catalogue by the logs' tests.
constexpr bool InPositionOrder(std::span<const PropertySource> layout)
{
    // Positions count from 1 and the index from 0, so entry i must hold property i + 1. That one
    // test rejects a gap, a duplicate and a swap alike: with properties 4 and 5 exchanged, index 3
    // holds 5 instead of 4 and the answer is false. The static_asserts below run it at compile
    // time, so a layout out of order does not build.
    for (std::size_t i = 0; i < layout.size(); ++i)
        if (layout[i].position != static_cast<int>(i + 1))
            return false;
    // Only the order is proved. A layout that stops early, or is empty, passes too, so a property
    // added at the end of a table has to be added to its layout by hand.
    return true;
}

// ---- Fuel --------------------------------------------------------------------

namespace fuel = fields::fuel;

// This is the order on screen, which need not follow the stored positions because each column
// names its property. The list screen reads a tapped row's identity back from column 0 and from
// the last column, here index 6, so new columns go between those two. The zero width hides the
// number text but leaves it readable.
constexpr LogColumn kFuelColumns[] = {
    {u"Date", 80, fuel::kDateText.position},      {u"Odometer", 60, fuel::kOdometer.position},
    {u"Fuel Amount", 71, fuel::kAmount.position}, {u"Price", 80, fuel::kPrice.position},
    {u"Total Cost", 100, fuel::kTotal.position},  {u"Vendor", 120, fuel::kVendor.position},
    {u"", 0, fuel::kNumberText.position},
};

// Thirteen properties at positions 1 to 13. The number is stored as an integer and again as text,
// and the date as the picker's value and again as text. The unit at position 4 is Custom and names
// no control, so loading and reading it falls to kFuelHooks.
constexpr PropertySource kFuelLayout[] = {
    From(Source::RecordNumber, fuel::kNumber),
    From(Source::Field, fuel::kOdometer, IDC_FUEL_ODOMETER),
    From(Source::Field, fuel::kAmount, IDC_FUEL_AMOUNT),
    From(Source::Custom, fuel::kUnit),
    From(Source::Field, fuel::kPrice, IDC_FUEL_PRICE),
    From(Source::Field, fuel::kTotal, IDC_FUEL_TOTAL),
    From(Source::Field, fuel::kVendor, IDC_FUEL_VENDOR),
    From(Source::Field, fuel::kNotes, IDC_FUEL_NOTES),
    From(Source::NumberText, fuel::kNumberText),
    From(Source::Picker, fuel::kDate, IDC_FUEL_DATE),
    From(Source::DateText, fuel::kDateText),
    From(Source::VehicleName, fuel::kVehicleName),
    From(Source::VehicleKey, fuel::kVehicleKey),
};
// A property inserted in the middle of the field catalogue shifts the later positions, and the
// build stops here until the layout follows.
static_assert(InPositionOrder(kFuelLayout));

// ---- Repair, maintenance and other expenses: one layout, other ids ----------

namespace cost = fields::cost;

// The repair list's columns serve the maintenance list too: their tables
// keep the same positions.
constexpr LogColumn kLocationColumns[] = {
    {u"Date", 80, cost::kDateText.position},     {u"Odometer", 60, cost::kOdometer.position},
    {u"Location", 100, cost::kPlace.position},   {u"Description", 150, cost::kDescription.position},
    {u"Total Cost", 100, cost::kTotal.position}, {u"", 0, cost::kNumberText.position},
};

// Differs from kLocationColumns only in the third header. Both show cost::kPlace, property 3, so a
// merchant is stored where the repair and maintenance logs store a location.
constexpr LogColumn kMerchantColumns[] = {
    {u"Date", 80, cost::kDateText.position},     {u"Odometer", 60, cost::kOdometer.position},
    {u"Merchant", 100, cost::kPlace.position},   {u"Description", 150, cost::kDescription.position},
    {u"Total Cost", 100, cost::kTotal.position}, {u"", 0, cost::kNumberText.position},
};

// Odometer, place, description, total cost and notes, then the number, the
// date and the vehicle.
constexpr std::array<PropertySource, 11> PlainLayout(int odometer, int place, int description, int total, int notes,
                                                     int date)
{
    // The lines fill properties 1 to 11 in turn: place is 3, total 5, the date text 9. The array's
    // size is fixed, so taking a line out leaves a last entry with position 0, which
    // InPositionOrder rejects. The parameters are all plain ints, so swapped control ids still
    // compile; only their order in the call ties a control to its property.
    return {{
        From(Source::RecordNumber, cost::kNumber),
        From(Source::Field, cost::kOdometer, odometer),
        From(Source::Field, cost::kPlace, place),
        From(Source::Field, cost::kDescription, description),
        From(Source::Field, cost::kTotal, total),
        From(Source::Field, cost::kNotes, notes),
        From(Source::NumberText, cost::kNumberText),
        From(Source::Picker, cost::kDate, date),
        From(Source::DateText, cost::kDateText),
        From(Source::VehicleName, cost::kVehicleName),
        From(Source::VehicleKey, cost::kVehicleKey),
    }};
}

// Limits and positions come with the cost fields, so a call gives only control ids, in the order
// of PlainLayout's parameters: IDC_REPAIR_LOCATION is second and so feeds property 3.
constexpr auto kRepairLayout = PlainLayout(IDC_REPAIR_ODOMETER, IDC_REPAIR_LOCATION, IDC_REPAIR_DESCRIPTION,
                                           IDC_REPAIR_TOTAL, IDC_REPAIR_NOTES, IDC_REPAIR_DATE);
// A new edit control in PlainLayout needs an id from each of the three calls, and so a control in
// each of the three forms.
constexpr auto kMaintenanceLayout =
    PlainLayout(IDC_MAINTENANCE_ODOMETER, IDC_MAINTENANCE_LOCATION, IDC_MAINTENANCE_DESCRIPTION, IDC_MAINTENANCE_TOTAL,
                IDC_MAINTENANCE_NOTES, IDC_MAINTENANCE_DATE);
constexpr auto kExpensesLayout = PlainLayout(IDC_EXPENSES_ODOMETER, IDC_EXPENSES_MERCHANT, IDC_EXPENSES_DESCRIPTION,
                                             IDC_EXPENSES_TOTAL, IDC_EXPENSES_NOTES, IDC_EXPENSES_DATE);
// One assertion covers all three logs, because PlainLayout's arguments set only control ids and
// the positions are the same in each result. A layout written out separately would need an
// assertion of its own.
static_assert(InPositionOrder(kRepairLayout));

// ---- Trip --------------------------------------------------------------------

namespace trip = fields::trip;

// The form handles the type through hooks, but kTripHooks has no cellText, so the list shows its
// stored text as it does for the other columns. Start, end, notes and time appear only in the
// form. The hidden number text is again the last column, index 6.
constexpr LogColumn kTripColumns[] = {
    {u"Date", 80, trip::kDateText.position},
    {u"Description", 90, trip::kDescription.position},
    {u"Trip Odometer", 80, trip::kTripOdometer.position},
    {u"Mileage Rate", 80, trip::kRate.position},
    {u"Total Cost", 100, trip::kTotal.position},
    {u"Type", 80, trip::kType.position},
    {u"", 0, trip::kNumberText.position},
};

// Fifteen properties in an order of their own: the total is 10 here but 5 in PlainLayout, so trips
// cannot share the cost logs' columns. The hooks compute the trip odometer and the total while the
// user types, yet both are Field because the results are written into their edit controls and
// saved from there. The date and time pickers feed separate properties, 8 and 13.
constexpr PropertySource kTripLayout[] = {
    From(Source::RecordNumber, trip::kNumber),
    From(Source::Field, trip::kDescription, IDC_TRIP_DESCRIPTION),
    From(Source::Field, trip::kStart, IDC_TRIP_START),
    From(Source::Field, trip::kEnd, IDC_TRIP_END),
    From(Source::Field, trip::kTripOdometer, IDC_TRIP_TRIP_ODOMETER),
    From(Source::Field, trip::kRate, IDC_TRIP_RATE),
    From(Source::NumberText, trip::kNumberText),
    From(Source::Picker, trip::kDate, IDC_TRIP_DATE),
    From(Source::DateText, trip::kDateText),
    From(Source::Field, trip::kTotal, IDC_TRIP_TOTAL),
    From(Source::Custom, trip::kType),  // Business or Personal
    From(Source::Field, trip::kNotes, IDC_TRIP_NOTES),
    From(Source::Picker, trip::kTime, IDC_TRIP_TIME),
    From(Source::VehicleName, trip::kVehicleName),
    From(Source::VehicleKey, trip::kVehicleKey),
};
static_assert(InPositionOrder(kTripLayout));

// ---- The descriptors -----------------------------------------------------------

// In LogKind order. Each kind's table and title come from the log catalogue.
const LogKindDescriptor kDescriptors[kLogKindCount] = {
    {
        .kind = LogKind::Fuel,
        .title = Describe(LogKind::Fuel).title,
        .deleteQuestion = u"Do you want to Delete the Fuel Entry Details dated ",
        .clearQuestion = u"Do you want to Delete All the Fuel Entry Details for the vehicle",
        .table = Describe(LogKind::Fuel).table,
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
        .title = Describe(LogKind::Repair).title,
        .deleteQuestion = u"Do you want to Delete the Repair Details dated ",
        .clearQuestion = u"Do you want to Delete All the Repair Details for the vehicle",
        .table = Describe(LogKind::Repair).table,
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
        .title = Describe(LogKind::Maintenance).title,
        .deleteQuestion = u"Do you want to Delete the Maintenance Details dated ",
        .clearQuestion = u"Do you want to Delete All the Maintenance Details for the vehicle",
        .table = Describe(LogKind::Maintenance).table,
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
        .title = Describe(LogKind::OtherExpenses).title,
        .deleteQuestion = u"Do you want to Delete the Expense Details dated ",
        .clearQuestion = u"Do you want to Delete All the Expense Details for the vehicle",
        .table = Describe(LogKind::OtherExpenses).table,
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
        .title = Describe(LogKind::Trip).title,
        .deleteQuestion = u"Do you want to Delete the Trip Details dated ",
        .clearQuestion = u"Do you want to Delete All the Trip Details for the vehicle",
        .table = Describe(LogKind::Trip).table,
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

// The kind's value is the index into kDescriptors, so Fuel has to be 0 and Trip 4. A new kind
// needs a descriptor at its own index and an entry at the same index in ProcedureOf's table.
const LogKindDescriptor& DescriptorOf(LogKind kind)
{
    // There is no range check, so kind must be one of the enumerators. The table is static, and
    // callers may hold the reference for as long as the program runs.
    return kDescriptors[static_cast<int>(kind)];
}
