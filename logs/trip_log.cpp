// What only the trip log does: the time of day, the trip odometer and total
// cost computed while the user types, and the Business/Personal type.
#include "rules/cost_rules.h"
#include "logs/log_kind.h"
#include "shell/record_fields.h"
#include "schema/fields.h"
#include "resources/resource.h"

using vantorel::PropertyRecord;
using vantorel::PropertyValue;

namespace {

constexpr std::u16string_view kTimeFormat = u"h:mm tt";
namespace trip = vantorel::fields::trip;
// The form's two radio buttons, business first.
constexpr std::u16string_view kBusiness = vantorel::fields::kTripTypes[0];
constexpr std::u16string_view kPersonal = vantorel::fields::kTripTypes[1];

void CheckType(HWND form, bool business)
{
    SendDlgItemMessageW(form, IDC_TRIP_BUSINESS, BM_SETCHECK, business ? BST_CHECKED : BST_UNCHECKED, 0);
    SendDlgItemMessageW(form, IDC_TRIP_PERSONAL, BM_SETCHECK, business ? BST_UNCHECKED : BST_CHECKED, 0);
}

// Every trip form opens as a business trip.
void SetUpForm(HWND form)
{
    SendDlgItemMessageW(form, IDC_TRIP_TIME, DTM_SETFORMATW, 0, reinterpret_cast<LPARAM>(kTimeFormat.data()));
    CheckType(form, true);
}

// Setting the trip odometer notifies its change in turn, so a new total follows.
void ApplyTripOdometerRule(HWND form)
{
    std::u16string start = FieldText(form, IDC_TRIP_START, trip::kStart.limit);
    std::u16string end = FieldText(form, IDC_TRIP_END, trip::kEnd.limit);
    SetDlgItemTextW(form, IDC_TRIP_TRIP_ODOMETER, vantorel::TripOdometer(start, end));
}

void ApplyTotalCostRule(HWND form)
{
    std::u16string distance = FieldText(form, IDC_TRIP_TRIP_ODOMETER, trip::kTripOdometer.limit);
    std::u16string rate = FieldText(form, IDC_TRIP_RATE, trip::kRate.limit);
    SetDlgItemTextW(form, IDC_TRIP_TOTAL, vantorel::TripTotalCost(distance, rate));
}

void OnCommand(HWND form, int control, int code)
{
    if (code != EN_CHANGE)
        return;
    if (control == IDC_TRIP_START || control == IDC_TRIP_END)
        ApplyTripOdometerRule(form);
    else if (control == IDC_TRIP_TRIP_ODOMETER || control == IDC_TRIP_RATE)
        ApplyTotalCostRule(form);
}

// Any other stored text leaves the type as the form opened.
void LoadType(HWND form, int, const PropertyRecord& record)
{
    std::u16string_view type = TextIn(record, trip::kType.position);
    if (type == kBusiness)
        CheckType(form, true);
    else if (type == kPersonal)
        CheckType(form, false);
}

PropertyValue ReadType(HWND form, int position)
{
    bool business = SendDlgItemMessageW(form, IDC_TRIP_BUSINESS, BM_GETCHECK, 0, 0) == BST_CHECKED;
    return PropertyValue::Text(static_cast<std::uint16_t>(position), std::u16string(business ? kBusiness : kPersonal));
}

}  // namespace

const LogKindHooks kTripHooks = {SetUpForm, OnCommand, LoadType, ReadType, nullptr};
