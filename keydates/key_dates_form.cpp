#include "keydates/key_dates_form.h"

#include "shell/app_state.h"
#include "shell/command_bar.h"
#include "shell/record_fields.h"
#include "schema/fields.h"
#include "resources/resource.h"
#include "shell/screen_style.h"
#include "shell/screen_switch.h"
#include "shell/store_messages.h"

#include <array>

using vantorel::PropertyRecord;
using vantorel::PropertyValue;
using vantorel::TableId;

namespace {

namespace keydates = vantorel::fields::keydates;

// One optional date: its check box and its picker, beside the catalogue's
// row of the same index (its tag, its date-time and the tag that marks it set).
struct KeyDateRow {
    int check;
    int picker;
};

// In the order of the catalogue's rows.
constexpr std::array<KeyDateRow, keydates::kRows.size()> kRows = {{
    {IDC_KEYDATES_OIL_CHECK, IDC_KEYDATES_OIL_DATE},
    {IDC_KEYDATES_INSURANCE_CHECK, IDC_KEYDATES_INSURANCE_DATE},
    {IDC_KEYDATES_SERVICE_CHECK, IDC_KEYDATES_SERVICE_DATE},
    {IDC_KEYDATES_INSPECTION_CHECK, IDC_KEYDATES_INSPECTION_DATE},
    {IDC_KEYDATES_EMISSION_CHECK, IDC_KEYDATES_EMISSION_DATE},
}};

// The record is written in position order: each row's tag and date, then
// the vehicle's name and key.
static_assert(keydates::kRows.back().date.position + 1 == keydates::kVehicleName.position &&
              keydates::kVehicleName.position + 1 == keydates::kVehicleKey.position);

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
            const keydates::Row& stored = keydates::kRows[i];
            bool set = TextIn(record, stored.tag.position) == stored.tagText;
            ShowRow(dialog, kRows[i], set);
            if (set)
                SetPickerTime(dialog, kRows[i].picker, TimeIn(record, stored.date.position));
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
        const keydates::Row& stored = keydates::kRows[i];
        std::u16string tag = IsChecked(dialog, row.check) ? std::u16string(stored.tagText) : std::u16string();
        record.push_back(PropertyValue::Text(stored.tag.position, tag));
        record.push_back(PropertyValue::Time(stored.date.position, PickerTime(dialog, row.picker)));
    }
    record.push_back(PropertyValue::Text(keydates::kVehicleName.position, vehicle.name));
    record.push_back(PropertyValue::Text(keydates::kVehicleKey.position, vehicle.key));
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
