#include "key_dates_form.h"

#include "app_state.h"
#include "command_bar.h"
#include "record_fields.h"
#include "resource.h"
#include "screen_style.h"
#include "screen_switch.h"
#include "store_messages.h"

#include <array>

using vantorel::PropertyRecord;
using vantorel::PropertyValue;
using vantorel::TableId;

namespace {

constexpr auto& kKeyDatesTable = vantorel::Describe(TableId::Keydates);

// One optional date: its check box, its picker, and the tag that marks it set.
// Its tag and date-time stand at properties 2n+1 and 2n+2 for row n.
struct KeyDateRow {
    int check;
    int picker;
    std::u16string_view tag;
};

constexpr std::array<KeyDateRow, 5> kRows = {{
    {IDC_KEYDATES_OIL_CHECK, IDC_KEYDATES_OIL_DATE, u"oil"},
    {IDC_KEYDATES_INSURANCE_CHECK, IDC_KEYDATES_INSURANCE_DATE, u"ins"},
    {IDC_KEYDATES_SERVICE_CHECK, IDC_KEYDATES_SERVICE_DATE, u"ser"},
    {IDC_KEYDATES_INSPECTION_CHECK, IDC_KEYDATES_INSPECTION_DATE, u"insp"},
    {IDC_KEYDATES_EMISSION_CHECK, IDC_KEYDATES_EMISSION_DATE, u"emi"},
}};

// The vehicle's name and key follow the five rows.
static_assert(kKeyDatesTable.vehicle_name == 2 * kRows.size() + 1 &&
              kKeyDatesTable.vehicle_key == kKeyDatesTable.property_count);

int TagProperty(std::size_t row) { return static_cast<int>(2 * row + 1); }
int DateProperty(std::size_t row) { return static_cast<int>(2 * row + 2); }

bool IsChecked(HWND dialog, int check)
{
    return SendDlgItemMessageW(dialog, check, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

void ShowRow(HWND dialog, const KeyDateRow& row, bool set)
{
    SendDlgItemMessageW(dialog, row.check, BM_SETCHECK, set ? BST_CHECKED : BST_UNCHECKED, 0);
    ShowWindow(GetDlgItem(dialog, row.picker), set ? SW_SHOW : SW_HIDE);
}

// Every record of the vehicle is read in turn, so the last one's dates stay.
void LoadKeyDates(HWND dialog)
{
    const auto match = vantorel::RecordMatch::Vehicle(App().vehicleRef);
    App().records->ScanMatching(TableId::Keydates, match, [&](const PropertyRecord& record) {
        for (std::size_t i = 0; i < kRows.size(); ++i) {
            bool set = TextIn(record, TagProperty(i)) == kRows[i].tag;
            ShowRow(dialog, kRows[i], set);
            if (set)
                SetPickerTime(dialog, kRows[i].picker, TimeIn(record, DateProperty(i)));
        }
    });
}

void OnInitDialog(HWND dialog)
{
    InitFullScreenDialog(dialog);
    for (const KeyDateRow& row : kRows)
        SendDlgItemMessageW(dialog, row.picker, DTM_SETFORMATW, 0, reinterpret_cast<LPARAM>(kLongDateFormat.data()));
    SetDlgItemTextW(dialog, IDC_KEYDATES_VEHICLE, App().vehicleRef.name);
    LoadKeyDates(dialog);
}

// A hidden picker keeps its date, so checking the box again brings it back.
void OnCheckBox(HWND dialog, const KeyDateRow& row)
{
    ShowWindow(GetDlgItem(dialog, row.picker), IsChecked(dialog, row.check) ? SW_SHOW : SW_HIDE);
}

// All five rows, set or not: an unset row keeps its picker's date, unread.
PropertyRecord ReadKeyDates(HWND dialog)
{
    const vantorel::VehicleRef& vehicle = App().vehicleRef;
    PropertyRecord record;
    for (std::size_t i = 0; i < kRows.size(); ++i) {
        const KeyDateRow& row = kRows[i];
        std::u16string tag = IsChecked(dialog, row.check) ? std::u16string(row.tag) : std::u16string();
        record.push_back(PropertyValue::Text(static_cast<std::uint16_t>(TagProperty(i)), tag));
        record.push_back(PropertyValue::Time(static_cast<std::uint16_t>(DateProperty(i)), PickerTime(dialog, row.picker)));
    }
    record.push_back(PropertyValue::Text(kKeyDatesTable.vehicle_name, vehicle.name));
    record.push_back(PropertyValue::Text(kKeyDatesTable.vehicle_key, vehicle.key));
    return record;
}

void Leave(HWND dialog)
{
    SHSipPreference(dialog, SIP_DOWN);
    ReturnToVehicleList(dialog, ScreenEnd::EndModal, kAllBarButtons);
}

// The vehicle's old record goes and the new one comes in one step: a failure
// leaves the old one in place.
void OnSave(HWND dialog)
{
    AppState& app = App();
    if (auto replaced = app.records->ReplaceVehicleRecord(TableId::Keydates, app.vehicleRef, ReadKeyDates(dialog));
        !replaced) {
        ReportStoreFailure(dialog, u"The key dates were not saved.", replaced);
        return;
    }
    Leave(dialog);
}

const KeyDateRow* RowOfCheckBox(int control)
{
    for (const KeyDateRow& row : kRows)
        if (row.check == control)
            return &row;
    return nullptr;
}

INT_PTR OnCommand(HWND dialog, int control)
{
    switch (control) {
    case IDC_KEYDATES_SAVE:
        OnSave(dialog);
        return TRUE;
    case IDC_KEYDATES_CANCEL:
        Leave(dialog);
        return TRUE;
    default:
        if (const KeyDateRow* row = RowOfCheckBox(control)) {
            OnCheckBox(dialog, *row);
            return TRUE;
        }
        return FALSE;
    }
}

}  // namespace

INT_PTR KeyDatesFormProc(HWND dialog, UINT message, WPARAM wParam, LPARAM)
{
    switch (message) {
    case WM_INITDIALOG:
        OnInitDialog(dialog);
        return TRUE;
    case WM_COMMAND:
        return OnCommand(dialog, LOWORD(wParam));
    default:
        return FALSE;
    }
}

void OpenKeyDatesForm()
{
    AppState& app = App();
    DialogBoxIndirectParamW(app.instance, TemplateOf(IDD_KEYDATES), app.mainWindow, KeyDatesFormProc, 0);
}
