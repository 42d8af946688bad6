// The field catalogue: every property of every table, beside the table
// catalogue of schema/tables.h. For each, its position, its type and, for a
// text the user types, the most characters its field keeps; and the texts
// more than one reader stores or expects: the fuel units, the trip types, the
// key dates' tags, and how a vehicle's display name is made.
//
// The number, the vehicle's name and key, the date text and the number text
// stand where kTableCatalogue puts them and are taken from there; everything
// else is stated here once. The screens, the import and export, the cost
// rules and the report all read their positions and limits from here.
#pragma once

#include "schema/tables.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace vantorel {

enum class FieldType : std::uint8_t { Number, Text, DateTime };

struct FieldDescriptor {
    std::uint16_t position;
    FieldType type;
    // A typed text: the most characters its field takes and a form keeps;
    // 0 for a text no field limits and for the other types.
    std::uint16_t limit = 0;
};

// Every log's date text, "MM/dd/yyyy", is read from its picker with room for
// this many characters; every log's total cost field takes this many.
inline constexpr std::uint16_t kDateTextLimit = 20;
inline constexpr std::uint16_t kTotalCostLimit = 50;

namespace fields {
namespace identity {

constexpr FieldDescriptor Number() { return {kRecordNumberPosition, FieldType::Number}; }
constexpr FieldDescriptor VehicleName(TableId table) { return {Describe(table).vehicle_name, FieldType::Text}; }
constexpr FieldDescriptor VehicleKey(TableId table) { return {Describe(table).vehicle_key, FieldType::Text}; }
constexpr FieldDescriptor DateText(TableId table) {
    return {Describe(table).date_text, FieldType::Text, kDateTextLimit};
}
constexpr FieldDescriptor NumberText(TableId table) { return {Describe(table).number_text, FieldType::Text}; }

}  // namespace identity

// ---- A vehicle's profile -------------------------------------------------------

namespace vehicle {
inline constexpr FieldDescriptor kNumber = identity::Number();
inline constexpr FieldDescriptor kName{2, FieldType::Text, 20};  // or the year
inline constexpr FieldDescriptor kPlate{3, FieldType::Text, 20};
inline constexpr FieldDescriptor kOdometer{4, FieldType::Text, 8};
inline constexpr FieldDescriptor kPolicy{5, FieldType::Text, 20};  // the insurance policy number
inline constexpr FieldDescriptor kAgent{6, FieldType::Text, 25};
inline constexpr FieldDescriptor kAgentSecond{7, FieldType::Text, 20};  // the field beside the agent's
inline constexpr FieldDescriptor kDealerPhone{8, FieldType::Text, 20};
inline constexpr FieldDescriptor kLocation{9, FieldType::Text, 50};
// The key is also the vehicle's number text.
inline constexpr FieldDescriptor kKey = identity::VehicleKey(TableId::Vehicle);
inline constexpr FieldDescriptor kRegistrationExpires{11, FieldType::DateTime};
inline constexpr FieldDescriptor kInsuranceExpires{12, FieldType::DateTime};
inline constexpr FieldDescriptor kDisplayName = identity::VehicleName(TableId::Vehicle);

inline constexpr std::array kAll = {
    kNumber,
    kName,
    kPlate,
    kOdometer,
    kPolicy,
    kAgent,
    kAgentSecond,
    kDealerPhone,
    kLocation,
    kKey,
    kRegistrationExpires,
    kInsuranceExpires,
    kDisplayName,
};
}  // namespace vehicle

// ---- Fuel ------------------------------------------------------------------------

namespace fuel {
inline constexpr FieldDescriptor kNumber = identity::Number();
inline constexpr FieldDescriptor kOdometer{2, FieldType::Text, 8};
inline constexpr FieldDescriptor kAmount{3, FieldType::Text, 10};
inline constexpr FieldDescriptor kUnit{4, FieldType::Text, 6};  // one of kFuelUnits, as the selector holds it
inline constexpr FieldDescriptor kPrice{5, FieldType::Text, 10};
inline constexpr FieldDescriptor kTotal{6, FieldType::Text, kTotalCostLimit};
inline constexpr FieldDescriptor kVendor{7, FieldType::Text, 30};
inline constexpr FieldDescriptor kNotes{8, FieldType::Text, 250};
inline constexpr FieldDescriptor kNumberText = identity::NumberText(TableId::Fuel);
inline constexpr FieldDescriptor kDate{10, FieldType::DateTime};
inline constexpr FieldDescriptor kDateText = identity::DateText(TableId::Fuel);
inline constexpr FieldDescriptor kVehicleName = identity::VehicleName(TableId::Fuel);
inline constexpr FieldDescriptor kVehicleKey = identity::VehicleKey(TableId::Fuel);

inline constexpr std::array kAll = {
    kNumber, kOdometer,   kAmount, kUnit,     kPrice,       kTotal,      kVendor,
    kNotes,  kNumberText, kDate,   kDateText, kVehicleName, kVehicleKey,
};
}  // namespace fuel

// In the order the fuel form offers them; the first is the one a new entry has.
inline constexpr std::array<std::u16string_view, 2> kFuelUnits = {u"Gallon", u"Liter"};

// ---- Repairs, maintenance and other expenses: one layout ---------------------

namespace cost {
inline constexpr FieldDescriptor kNumber = identity::Number();
inline constexpr FieldDescriptor kOdometer{2, FieldType::Text, 8};
inline constexpr FieldDescriptor kPlace{3, FieldType::Text, 40};  // the location, or an expense's merchant
inline constexpr FieldDescriptor kDescription{4, FieldType::Text, 100};
inline constexpr FieldDescriptor kTotal{5, FieldType::Text, kTotalCostLimit};
inline constexpr FieldDescriptor kNotes{6, FieldType::Text, 250};
inline constexpr FieldDescriptor kNumberText = identity::NumberText(TableId::Repair);
inline constexpr FieldDescriptor kDate{8, FieldType::DateTime};
inline constexpr FieldDescriptor kDateText = identity::DateText(TableId::Repair);
inline constexpr FieldDescriptor kVehicleName = identity::VehicleName(TableId::Repair);
inline constexpr FieldDescriptor kVehicleKey = identity::VehicleKey(TableId::Repair);

inline constexpr std::array kAll = {
    kNumber, kOdometer, kPlace, kDescription, kTotal, kNotes, kNumberText, kDate, kDateText, kVehicleName, kVehicleKey,
};
}  // namespace cost

// ---- Trips -----------------------------------------------------------------------

namespace trip {
inline constexpr FieldDescriptor kNumber = identity::Number();
inline constexpr FieldDescriptor kDescription{2, FieldType::Text, 40};
inline constexpr FieldDescriptor kStart{3, FieldType::Text, 8};         // the odometer at the start
inline constexpr FieldDescriptor kEnd{4, FieldType::Text, 8};           // and at the end
inline constexpr FieldDescriptor kTripOdometer{5, FieldType::Text, 8};  // the distance driven
inline constexpr FieldDescriptor kRate{6, FieldType::Text, 20};         // the mileage rate
inline constexpr FieldDescriptor kNumberText = identity::NumberText(TableId::Trip);
inline constexpr FieldDescriptor kDate{8, FieldType::DateTime};
inline constexpr FieldDescriptor kDateText = identity::DateText(TableId::Trip);
inline constexpr FieldDescriptor kTotal{10, FieldType::Text, kTotalCostLimit};
inline constexpr FieldDescriptor kType{11, FieldType::Text};  // one of kTripTypes, as the radio buttons give it
inline constexpr FieldDescriptor kNotes{12, FieldType::Text, 250};
inline constexpr FieldDescriptor kTime{13, FieldType::DateTime};
inline constexpr FieldDescriptor kVehicleName = identity::VehicleName(TableId::Trip);
inline constexpr FieldDescriptor kVehicleKey = identity::VehicleKey(TableId::Trip);

inline constexpr std::array kAll = {
    kNumber,   kDescription, kStart, kEnd,   kTripOdometer, kRate,        kNumberText, kDate,
    kDateText, kTotal,       kType,  kNotes, kTime,         kVehicleName, kVehicleKey,
};
}  // namespace trip

// In the order of the form's two radio buttons; a new trip is a business trip.
inline constexpr std::array<std::u16string_view, 2> kTripTypes = {u"Business", u"Personal"};

// ---- Key dates -----------------------------------------------------------------

// Five optional dates, in the order of the form: next oil change, insurance
// due, next service, inspection and emission test. Row n keeps its tag at
// 2n+1 and its date-time at 2n+2; the date is set exactly when the tag is
// the row's own, and an unset row's tag is empty. Each row's name is how the
// report and the exchange's files call the date (UTF-8).
namespace keydates {
struct Row {
    FieldDescriptor tag;
    FieldDescriptor date;
    std::u16string_view tagText;
    std::string_view name;
};

constexpr Row MakeRow(std::uint16_t n, std::u16string_view tagText, std::string_view name) {
    return {{static_cast<std::uint16_t>(2 * n + 1), FieldType::Text},
            {static_cast<std::uint16_t>(2 * n + 2), FieldType::DateTime},
            tagText,
            name};
}

inline constexpr std::array<Row, 5> kRows = {
    MakeRow(0, u"oil", "Next oil change"), MakeRow(1, u"ins", "Insurance due"), MakeRow(2, u"ser", "Next service"),
    MakeRow(3, u"insp", "Inspection"),     MakeRow(4, u"emi", "Emission test"),
};
inline constexpr FieldDescriptor kVehicleName = identity::VehicleName(TableId::Keydates);
inline constexpr FieldDescriptor kVehicleKey = identity::VehicleKey(TableId::Keydates);

inline constexpr std::array kAll = {
    kRows[0].tag, kRows[0].date, kRows[1].tag, kRows[1].date, kRows[2].tag, kRows[2].date,
    kRows[3].tag, kRows[3].date, kRows[4].tag, kRows[4].date, kVehicleName, kVehicleKey,
};
}  // namespace keydates

// ---- Tables of our own ------------------------------------------------------------

// Whether the user picked each of a vehicle's two expiries in the profile
// form (1) or left the picker as the form opened it (0): the vehicle's own
// record holds a date either way. One record per vehicle.
namespace expiry_flags {
inline constexpr FieldDescriptor kRegistrationPicked{1, FieldType::Number};
inline constexpr FieldDescriptor kInsurancePicked{2, FieldType::Number};
inline constexpr FieldDescriptor kVehicleName = identity::VehicleName(TableId::ExpiryFlags);
inline constexpr FieldDescriptor kVehicleKey = identity::VehicleKey(TableId::ExpiryFlags);

inline constexpr std::array kAll = {kRegistrationPicked, kInsurancePicked, kVehicleName, kVehicleKey};
}  // namespace expiry_flags

// A reminder that repeats every so many distance units and/or months, and
// when it was last done.
namespace reminder {
inline constexpr FieldDescriptor kNumber = identity::Number();          // from 1, its own numbering
inline constexpr FieldDescriptor kWhat{2, FieldType::Text, 40};         // "Oil change"
inline constexpr FieldDescriptor kEveryDistance{3, FieldType::Number};  // 0: not by distance
inline constexpr FieldDescriptor kEveryMonths{4, FieldType::Number};    // 0: not by months
inline constexpr FieldDescriptor kLastDone{5, FieldType::DateTime};
inline constexpr FieldDescriptor kLastOdometer{6, FieldType::Number};  // whole distance units
// Empty when set by hand, else the log and number of the entry that moved
// it on: "Maintenance 7012".
inline constexpr FieldDescriptor kDoneBy{7, FieldType::Text};
// The highest record identifier of the vehicle's repairs and maintenance
// when it was last moved on, edited or marked done: only later entries may
// move it on.
inline constexpr FieldDescriptor kEntriesSeen{8, FieldType::Number};
inline constexpr FieldDescriptor kNotes{9, FieldType::Text, 255};
inline constexpr FieldDescriptor kVehicleName = identity::VehicleName(TableId::Reminders);
// The most a distance or an odometer of a reminder holds: the eight digits
// of the logs' odometer fields.
inline constexpr std::int32_t kMostDistance = 99'999'999;
inline constexpr FieldDescriptor kVehicleKey = identity::VehicleKey(TableId::Reminders);

inline constexpr std::array kAll = {
    kNumber, kWhat,        kEveryDistance, kEveryMonths, kLastDone,   kLastOdometer,
    kDoneBy, kEntriesSeen, kNotes,         kVehicleName, kVehicleKey,
};
}  // namespace reminder

}  // namespace fields

// Every property of the table's records, each once, in position order.
constexpr std::span<const FieldDescriptor> FieldsOf(TableId table) {
    switch (table) {
        case TableId::Vehicle: return fields::vehicle::kAll;
        case TableId::Fuel: return fields::fuel::kAll;
        case TableId::Repair:
        case TableId::Maintain:
        case TableId::Expenses: return fields::cost::kAll;
        case TableId::Trip: return fields::trip::kAll;
        case TableId::Keydates: return fields::keydates::kAll;
        case TableId::ExpiryFlags: return fields::expiry_flags::kAll;
        case TableId::Reminders: return fields::reminder::kAll;
    }
    return {};
}

// ---- The display name ------------------------------------------------------------

// What stands between a vehicle's name and its licence plate in its display
// name, and so the first place a display name can be split back.
inline constexpr std::u16string_view kDisplayNameSeparator = u"  ";

// A vehicle's display name, by which every table finds it: the name, two
// spaces, the licence plate.
inline std::u16string DisplayName(std::u16string_view name, std::u16string_view plate) {
    std::u16string text(name);
    text += kDisplayNameSeparator;
    text += plate;
    return text;
}

}  // namespace vantorel
