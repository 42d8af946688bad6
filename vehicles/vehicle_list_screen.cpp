/*
 * Shows the stored vehicles as a list and starts what can be done with one of them. Each row
 * carries the name in view and the record's key in a column of no width. A tap on a name copies
 * both into App().vehicleRef and opens a popup menu; the menu's command then comes back through
 * the dialog procedure and works on that shared reference, so the tap has to come first. Deleting
 * stays on this screen and refills the list, while the other commands leave it before they open
 * their own screen.
 */
#include "vehicles/vehicle_list_screen.h"

#include "shell/app_state.h"
#include "shell/command_bar.h"
#include "keydates/key_dates_form.h"
#include "shell/list_taps.h"
#include "logs/log_screens.h"
#include "schema/logs.h"
#include "shell/record_fields.h"
#include "resources/resource.h"
#include "shell/screen_style.h"
#include "shell/screen_switch.h"
#include "shell/store_messages.h"
#include "vehicles/vehicle_profile_form.h"

using vantorel::PropertyRecord;
using vantorel::TableId;

namespace {

constexpr int kNameRoom = 50;  // VehicleRef's name: at most 49 characters
constexpr int kKeyRoom = 10;   // VehicleRef's key: at most 9 characters
constexpr auto& kVehicleTable = vantorel::Describe(TableId::Vehicle);

HWND ListOf(HWND dialog)
{
    return GetDlgItem(dialog, IDC_VEHICLE_LIST);
}

void SetUpList(HWND list)
{
    HIMAGELIST images = ImageList_Create(32, 21, ILC_COLOR, 1, 0);
    HBITMAP car = LoadBitmapW(App().instance, IDB_VEHICLE);
    // The image list keeps its own copy of the bitmap, so the bitmap can be deleted straight
    // after. The car is the only image, which is why each row uses index 0.
    ImageList_Add(images, car, nullptr);
    DeleteObject(car);
    ListView_SetImageList(list, images, LVSIL_SMALL);

    LVCOLUMNW column;
    column.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT | LVCF_SUBITEM;
    column.cx = 240;
    column.text = u"Vehicle";
    ListView_InsertColumn(list, 0, column);
    // No width hides the key from the user, yet OnListClick can still read it back from the row as
    // text.
    column.cx = 0;
    column.text = u"";
    column.iSubItem = 1;
    ListView_InsertColumn(list, 1, column);

    SetListColours(list);
}

// One row per vehicle record, in stored order.
void Fill(HWND list)
{
    int row = 0;
    App().records->Scan(TableId::Vehicle, [&](const PropertyRecord& record) {
        LVITEMW item;
        item.mask = LVIF_TEXT | LVIF_IMAGE;
        item.iItem = row;
        item.text = TextIn(record, kVehicleTable.vehicle_name);
        item.iImage = 0;
        // The key goes to the index the control returns, not to row, so it stays with its name
        // even if the control places the item elsewhere.
        int inserted = ListView_InsertItem(list, item);
        ListView_SetExtendedListViewStyle(list, LVS_EX_HEADERDRAGDROP);
        ListView_SetItemText(list, inserted, 1, TextIn(record, kVehicleTable.vehicle_key));
        ++row;
    });
}

void Refill(HWND list)
{
    // Fill only inserts, so without this a refill after a delete would show the remaining vehicles
    // twice.
    ListView_DeleteAllItems(list);
    Fill(list);
}

void OnInitDialog(HWND dialog)
{
    InitFullScreenDialog(dialog);
    HWND list = ListOf(dialog);
    // The columns must exist before the rows, since Fill writes the key into column 1.
    SetUpList(list);
    Refill(list);
}

// Each command id here needs its case in OnCommand; one without a case returns FALSE and does
// nothing.
constexpr MenuEntry kVehicleMenu[] = {
    {ID_VEHICLE_PROFILE, u"Vehicle Profile"},
    {ID_VEHICLE_DELETE, u"Delete"},
    {0, u""},
    {ID_VEHICLE_FUEL, vantorel::Describe(LogKind::Fuel).title},
    {ID_VEHICLE_REPAIR, vantorel::Describe(LogKind::Repair).title},
    {ID_VEHICLE_MAINTENANCE, vantorel::Describe(LogKind::Maintenance).title},
    {ID_VEHICLE_TRIP, vantorel::Describe(LogKind::Trip).title},
    {ID_VEHICLE_EXPENSES, vantorel::Describe(LogKind::OtherExpenses).title},
    {ID_VEHICLE_KEYDATES, u"Key Dates"},
};

// A tap selects a vehicle only on its name; the icon and empty space do nothing.
void OnListClick(HWND dialog)
{
    HWND list = ListOf(dialog);
    std::optional<RowTap> tap = TappedRowText(list);
    if (!tap)
        return;
    // A reference into the shared state, filled before the menu opens because the commands read
    // the vehicle from there. Each further tap on a name overwrites it.
    vantorel::VehicleRef& vehicle = App().vehicleRef;
    vehicle.name = ListView_GetItemText(list, tap->row, 0, kNameRoom);
    vehicle.key = ListView_GetItemText(list, tap->row, 1, kKeyRoom);
    ShowPopupMenu(dialog, tap->screen, kVehicleMenu);
}

void OnNotify(HWND dialog, LPARAM lParam)
{
    const auto* header = reinterpret_cast<const NMHDR*>(lParam);
    if (header->idFrom == IDC_VEHICLE_LIST && header->code == NM_CLICK)
        OnListClick(dialog);
}

// Leaves this screen for another one, which allows none of the bar buttons given.
void CloseForAnotherScreen(HWND dialog, std::initializer_list<int> barButtons)
{
    SHSipPreference(dialog, SIP_DOWN);
    LeaveVehicleList(barButtons);
}

void EditVehicleProfile(HWND dialog)
{
    AppState& app = App();
    // Set before the form is created: its WM_INITDIALOG runs inside the create call and loads the
    // vehicle only in Editing mode. The form sets the mode back to Adding after a successful save
    // or a cancel.
    app.profileMode = EntryMode::Editing;
    CloseForAnotherScreen(dialog, kProfileBarButtons);
    app.vehicleProfile = CreateVehicleProfileForm(app.mainWindow);
}

std::u16string DeleteQuestion()
{
    return u"Deleting Vehicle '" + App().vehicleRef.name +
           u"' will also delete all its associated data, including fuel entries, repair, "
           u"maintenance etc. Are you sure?";
}

void DeleteVehicle(HWND dialog)
{
    // The message box disables only its owner, this dialog, so the bar buttons are switched off
    // separately while the question is open and come back on after either answer.
    EnableBarButtons(kAllBarButtons, false);
    if (MessageBoxW(dialog, DeleteQuestion(), u"Vantorel", MB_YESNO | MB_ICONQUESTION) == IDYES) {
        if (auto deleted = App().records->DeleteVehicle(App().vehicleRef); !deleted)
            ReportStoreFailure(dialog, u"The vehicle was not deleted.", deleted);
        // Runs after a failed delete too, so the rows again match what the store holds.
        Refill(ListOf(dialog));
    }
    EnableBarButtons(kAllBarButtons, true);
}

void OpenLogOf(HWND dialog, LogKind kind)
{
    // Only the kind is handed on; the chosen vehicle stays in App().vehicleRef.
    CloseForAnotherScreen(dialog, kAllBarButtons);
    OpenLog(kind);
}

void OpenKeyDates(HWND dialog)
{
    CloseForAnotherScreen(dialog, kAllBarButtons);
    OpenKeyDatesForm();
}

INT_PTR OnCommand(HWND dialog, int command)
{
    switch (command) {
    case ID_VEHICLE_PROFILE:
        EditVehicleProfile(dialog);
        return TRUE;
    case ID_VEHICLE_DELETE:
        DeleteVehicle(dialog);
        return TRUE;
    case ID_VEHICLE_FUEL:
        OpenLogOf(dialog, LogKind::Fuel);
        return TRUE;
    case ID_VEHICLE_REPAIR:
        OpenLogOf(dialog, LogKind::Repair);
        return TRUE;
    case ID_VEHICLE_MAINTENANCE:
        OpenLogOf(dialog, LogKind::Maintenance);
        return TRUE;
    case ID_VEHICLE_TRIP:
        OpenLogOf(dialog, LogKind::Trip);
        return TRUE;
    case ID_VEHICLE_EXPENSES:
        OpenLogOf(dialog, LogKind::OtherExpenses);
        return TRUE;
    case ID_VEHICLE_KEYDATES:
        OpenKeyDates(dialog);
        return TRUE;
    default:
        return FALSE;
    }
}

}  // namespace

INT_PTR VehicleListScreenProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG:
        OnInitDialog(dialog);
        return TRUE;
    case WM_NOTIFY:
        OnNotify(dialog, lParam);
        return TRUE;
    case WM_COMMAND:
        // The low word is the command id; the high word, a control's notification code, is
        // ignored.
        return OnCommand(dialog, LOWORD(wParam));
    default:
        return FALSE;
    }
}

HWND CreateVehicleListScreen(HWND owner)
{
    // WM_INITDIALOG is handled during this call, so the list is already filled when the handle is
    // returned.
    return CreateDialogIndirectParamW(App().instance, TemplateOf(IDD_VEHICLE_LIST), owner, VehicleListScreenProc, 0);
}
