/*
 * Runs the list dialog of whichever log kind its descriptor describes. Opening it fills the rows,
 * either from entries left in the kind's LogState or by scanning the store. A tap on a date copies
 * the row's identity into that state and offers a menu, whose commands arrive in OnCommand;
 * deleting matches on the copied identity. The screen never opens another one itself: it closes
 * with a NextScreen value, and the mode and entry left in the state tell the form what to do.
 */
#include "logs/log_list_screen.h"

#include "shell/list_taps.h"
#include "logs/log_records.h"
#include "shell/record_fields.h"
#include "resources/resource.h"
#include "shell/screen_style.h"
#include "shell/screen_switch.h"
#include "shell/store_messages.h"

using vantorel::PropertyRecord;

namespace {

// The extra character is for the terminating null, so a date text of full length is read back
// whole and still matches its record.
constexpr int kDateRoom = vantorel::kDateTextLimit + 1;  // EntryRef's date text
constexpr int kNumberRoom = 10;                          // EntryRef's number text: room for 9 characters

HWND ListOf(HWND dialog, const LogKindDescriptor& log)
{
    return GetDlgItem(dialog, log.listView);
}

void SetUpList(HWND list, const LogKindDescriptor& log)
{
    HIMAGELIST images = ImageList_Create(16, 16, ILC_COLOR, 6, 0);
    HBITMAP icons = LoadBitmapW(App().instance, IDB_LOG_ICONS);
    ImageList_Add(images, icons, nullptr);
    // ImageList_Add copies the bitmap's pixels, so the bitmap can be freed at once.
    DeleteObject(icons);
    ListView_SetImageList(list, images, LVSIL_SMALL);

    for (int i = 0; i < static_cast<int>(log.columns.size()); ++i) {
        LVCOLUMNW column;
        column.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT | LVCF_SUBITEM;
        column.fmt = LVCFMT_LEFT;
        column.cx = log.columns[i].width;
        column.text = log.columns[i].header;
        // Subitem and column index are kept equal, so that AddRow and OnListClick can address
        // cells by their place in log.columns.
        column.iSubItem = i;
        ListView_InsertColumn(list, i, column);
    }
    SetListColours(list);
}

std::u16string CellText(const LogKindDescriptor& log, const PropertyRecord& record, int column)
{
    // The hook may decline a cell by returning nothing, and then the column's property is shown as
    // stored.
    if (log.hooks->cellText)
        if (auto text = log.hooks->cellText(record, column))
            return *text;
    return std::u16string(TextIn(record, log.columns[column].property));
}

void AddRow(HWND list, const LogKindDescriptor& log, const PropertyRecord& record)
{
    LVITEMW item;
    item.mask = LVIF_TEXT | LVIF_IMAGE;
    // The count is one past the last row, so the row is appended: with three rows, 0 to 2, the new
    // one is asked for at 3.
    item.iItem = ListView_GetItemCount(list);
    item.text = TextIn(record, log.columns[0].property);
    item.iImage = log.rowIcon;
    int row = ListView_InsertItem(list, item);
    // Column 0 is written a second time on purpose of the loop's start at 0: the insertion gave it
    // the stored text, and CellText lets a hook replace it.
    for (int column = 0; column < static_cast<int>(log.columns.size()); ++column)
        ListView_SetItemText(list, row, column, CellText(log, record, column));
    SetListColours(list);
    ListView_SetExtendedListViewStyle(list, LVS_EX_GRIDLINES | LVS_EX_HEADERDRAGDROP);
}

// The vehicle's entries of the kind, in stored order, after what the list holds.
void Fill(HWND list, const LogKindDescriptor& log)
{
    ScanVehicleEntries(log, [&](const PropertyRecord& record) { AddRow(list, log, record); });
}

void Refill(HWND dialog, const LogKindDescriptor& log)
{
    HWND list = ListOf(dialog, log);
    // AddRow only appends, so without this the old rows would stay above the new ones.
    ListView_DeleteAllItems(list);
    Fill(list, log);
}

// The list shows `entries`, read by the change that left them.
void Show(HWND dialog, const LogKindDescriptor& log, const std::vector<PropertyRecord>& entries)
{
    HWND list = ListOf(dialog, log);
    ListView_DeleteAllItems(list);
    for (const PropertyRecord& record : entries)
        AddRow(list, log, record);
}

void OnInitDialog(HWND dialog, const LogKindDescriptor& log)
{
    InitFullScreenDialog(dialog);
    SetDlgItemTextW(dialog, log.caption, App().vehicleRef.name + u" - " + std::u16string(log.title));
    SetUpList(ListOf(dialog, log), log);
    std::optional<std::vector<PropertyRecord>>& saved = LogStateOf(log.kind).savedEntries;
    if (saved) {
        Show(dialog, log, *saved);
        // The saved entries serve one opening only; left in place, they would be shown again
        // later, when the table may have changed. An empty saved list still counts as present and
        // gives an empty screen.
        saved.reset();
    } else {
        Refill(dialog, log);
    }
}

// Only a tap on an entry's date selects it; its icon, other columns and the
// space below the rows do nothing.
void OnListClick(HWND dialog, const LogKindDescriptor& log)
{
    HWND list = ListOf(dialog, log);
    std::optional<RowTap> tap = TappedRowText(list);
    if (!tap)
        return;
    // The choice is kept in the kind's state, not in the dialog, because the form needs it after
    // this dialog has closed.
    EntryRef& entry = LogStateOf(log.kind).entry;
    entry.dateText = ListView_GetItemText(list, tap->row, 0, kDateRoom);
    entry.numberText = ListView_GetItemText(list, tap->row, static_cast<int>(log.columns.size()) - 1, kNumberRoom);
    const MenuEntry menu[] = {{log.editCommand, u"Edit"}, {0, u""}, {log.deleteCommand, u"Delete"}};
    ShowPopupMenu(dialog, tap->screen, menu);
}

bool Ask(HWND dialog, const std::u16string& question)
{
    return MessageBoxW(dialog, question, u"Vantorel", MB_YESNO | MB_ICONQUESTION) == IDYES;
}

void DeleteEntry(HWND dialog, const LogKindDescriptor& log)
{
    const EntryRef& entry = LogStateOf(log.kind).entry;
    std::u16string question =
        std::u16string(log.deleteQuestion) + entry.dateText + u" for the vehicle '" + App().vehicleRef.name + u"' ?";
    if (!Ask(dialog, question))
        return;
    // The entry is found in the read that gives the rows left to show.
    auto deleted = App().records->DeleteMatchingReading(log.table, EntryMatch(entry));
    if (!deleted) {
        ReportStoreFailure(dialog, u"The entry was not deleted.", deleted.status());
        // After a failure the rows are read from the store again, so the list shows what is there
        // now.
        Refill(dialog, log);
        return;
    }
    Show(dialog, log, deleted->records);
}

void ClearEntries(HWND dialog, const LogKindDescriptor& log)
{
    // The opening words end without a space here, unlike deleteQuestion, so the space comes before
    // the quoted name.
    std::u16string question = std::u16string(log.clearQuestion) + u" '" + App().vehicleRef.name + u"' ?";
    if (!Ask(dialog, question))
        return;
    auto cleared = App().records->DeleteMatching(log.table, VehicleMatch());
    if (!cleared) {
        ReportStoreFailure(dialog, u"No entry was deleted.", cleared.status());
        Refill(dialog, log);
        return;
    }
    // Every entry of the vehicle is gone: nothing is left to read.
    Show(dialog, log, {});
    EnableWindow(GetDlgItem(dialog, log.clearButton), false);
}

void Close(HWND dialog, NextScreen next)
{
    // NextScreen starts at 1, so a dialog result of 0 or -1 is never taken for List or Form;
    // RunLogScreen turns it into VehicleList.
    EndDialog(dialog, static_cast<INT_PTR>(next));
}

INT_PTR OnCommand(HWND dialog, const LogKindDescriptor& log, int command)
{
    LogState& state = LogStateOf(log.kind);
    // The ids are descriptor data known only at run time, so they cannot be case labels. The mode
    // is set before closing because the form opens next and depends on it.
    if (command == log.newButton) {
        state.mode = EntryMode::Adding;
        Close(dialog, NextScreen::Form);
    } else if (command == log.editCommand) {
        state.mode = EntryMode::Editing;
        SHSipPreference(dialog, SIP_DOWN);
        Close(dialog, NextScreen::Form);
    } else if (command == log.deleteCommand) {
        DeleteEntry(dialog, log);
    } else if (command == log.clearButton) {
        ClearEntries(dialog, log);
    } else if (command == log.listCancel) {
        SHSipPreference(dialog, SIP_DOWN);
        Close(dialog, NextScreen::VehicleList);
    } else {
        // FALSE leaves a command that is not the list's own to the dialog's default handling.
        return FALSE;
    }
    return TRUE;
}

INT_PTR HandleListMessage(const LogKindDescriptor& log, HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG:
        OnInitDialog(dialog, log);
        return TRUE;
    case WM_NOTIFY: {
        const auto* header = reinterpret_cast<const NMHDR*>(lParam);
        if (static_cast<int>(header->idFrom) == log.listView && header->code == NM_CLICK)
            OnListClick(dialog, log);
        return TRUE;
    }
    case WM_COMMAND:
        return OnCommand(dialog, log, LOWORD(wParam));
    default:
        return FALSE;
    }
}

}  // namespace

DLGPROC LogListScreenProc(LogKind kind)
{
    return ProcedureOf<HandleListMessage>(kind);
}

NextScreen RunLogListScreen(LogKind kind)
{
    return RunLogScreen(DescriptorOf(kind).listTemplate, LogListScreenProc(kind));
}
