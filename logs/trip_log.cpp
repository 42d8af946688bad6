// What only the trip log does: the time of day, the trip odometer and total
// cost computed while the user types, and the Business/Personal type.
#include "cost_rules.h"
#include "log_kind.h"
#include "record_fields.h"
#include "resource.h"

using vantorel::PropertyRecord;
using vantorel::PropertyValue;

namespace {

constexpr std::u16string_view kTimeFormat = u"h:mm tt";
constexpr int kTypeProperty = 11;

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
    std::u16string start = FieldText(form, IDC_TRIP_START, vantorel::kOdometerReadingLimit);
    std::u16string end = FieldText(form, IDC_TRIP_END, vantorel::kOdometerReadingLimit);
    SetDlgItemTextW(form, IDC_TRIP_TRIP_ODOMETER, vantorel::TripOdometer(start, end));
}

void ApplyTotalCostRule(HWND form)
{
    std::u16string distance = FieldText(form, IDC_TRIP_TRIP_ODOMETER, vantorel::kOdometerReadingLimit);
    std::u16string rate = FieldText(form, IDC_TRIP_RATE, vantorel::kMileageRateLimit);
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
    std::u16string_view type = TextIn(record, kTypeProperty);
    if (type == u"Business")
        CheckType(form, true);
    else if (type == u"Personal")
        CheckType(form, false);
}

PropertyValue ReadType(HWND form, int position)
{
    bool business = SendDlgItemMessageW(form, IDC_TRIP_BUSINESS, BM_GETCHECK, 0, 0) == BST_CHECKED;
    return PropertyValue::Text(static_cast<std::uint16_t>(position), business ? u"Business" : u"Personal");
}

}  // namespace

const LogKindHooks kTripHooks = {SetUpForm, OnCommand, LoadType, ReadType, nullptr};
