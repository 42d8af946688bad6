/*
 * Builds a main window with a command bar and shows one modeless screen of controls at a time.
 * RunGallery creates the window, opens the edits screen and stays in the message loop; bar
 * buttons, menu items and accelerators reach MainProc as WM_COMMAND, which swaps screens through
 * Show. Each modeless screen has a dialog procedure that sets up its controls on WM_INITDIALOG and
 * hands commands to its own handler, which writes the outcome as text into a static. What must
 * outlive one message, such as the rows or the tapped row, sits in the single GalleryState.
 */
#include "tests/runner/gallery/gallery.h"

#include "tests/runner/gallery/gallery_ids.h"
#include "tests/runner/gallery/gallery_resources.h"
#include "platform/platform.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace gallery {

namespace {

struct Row {
    std::u16string date, number, amount;
};

// The pristine rows. Deleting works on the copy in GalleryState, so Refill and a reopened list
// screen can start from these again.
const std::vector<Row> kRows = {
    {u"06/02/2003", u"1", u"12.50"},
    {u"06/03/2003", u"2", u"8.00"},
    {u"06/04/2003", u"3", u""},
};

// Everything the gallery keeps while it runs.
struct GalleryState {
    // Must be set before the main window is created, because WM_CREATE already loads the bar from
    // it.
    HINSTANCE instance = nullptr;
    HWND main = nullptr;
    // Null when the menu bar could not be created, and again once the main window is destroyed.
    HWND bar = nullptr;
    HWND screen = nullptr;  // the modeless screen shown
    // Lives from the list screen's WM_INITDIALOG to its WM_DESTROY.
    HIMAGELIST rowImages = nullptr;
    // Index i here is item i in the list view; FillList restores that match after each change.
    std::vector<Row> rows;
    // Item of the last tap on a label, -1 before the first one. Kept because the menu's delete
    // command carries no row.
    int tappedRow = -1;
    int changes = 0;                      // change notifications of the limited edit
    std::u16string modalText;             // the modal screen's edit as it closed
    std::vector<std::string> comboNotes;  // "1006/1" and the like, the last four
};

GalleryState& State()
{
    static GalleryState state;
    return state;
}

// Copies char by char without decoding, so the text has to be ASCII.
std::u16string Widen(const std::string& text)
{
    return std::u16string(text.begin(), text.end());
}

void SetLast(HWND dialog, const std::string& text)
{
    SetDlgItemTextW(dialog, kLastStatic, Widen(text));
}

std::string Narrow(const std::u16string& text)
{
    std::string narrow;
    for (char16_t c : text)
        narrow += c < 0x80 ? static_cast<char>(c) : '?';
    return narrow;
}

void FullScreen(HWND dialog)
{
    SHINITDLGINFO info;
    info.hDlg = dialog;
    info.dwFlags = SHIDIF_SIZEDLGFULLSCREEN | SHIDIF_SIPDOWN;
    SHInitDialog(&info);
}

// Records a command in the "last" static; a control's change notification
// sent while another command is handled overwrites it, so the innermost one shows.
void RecordCommand(HWND dialog, WPARAM wParam)
{
    SetLast(dialog, "last: " + std::to_string(LOWORD(wParam)) + "/" + std::to_string(HIWORD(wParam)));
}

// ---- Edits (201) -------------------------------------------------------------

void InitEdits(HWND dialog)
{
    SendDlgItemMessageW(dialog, kLimitedEdit, EM_LIMITTEXT, 5, 0);
    SendDlgItemMessageW(dialog, kNotesEdit, EM_LIMITTEXT, 20, 0);
    SetDlgItemTextW(dialog, kReadOnlyEdit, u"fixed text");
    for (const char16_t* make : {u"Alpha", u"Beta", u"Gamma", u"Delta", u"Epsilon", u"Zeta", u"Eta", u"Theta", u"Iota",
                                 u"Kappa", u"Lambda", u"Mu", u"Nu", u"Xi", u"Omicron", u"Pi"})
        SendDlgItemMessageW(dialog, kMakeCombo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(make));
    SendDlgItemMessageW(dialog, kUnitCombo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"Gallon"));
    SendDlgItemMessageW(dialog, kUnitCombo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"Liter"));
    SendDlgItemMessageW(dialog, kUnitCombo, CB_SETCURSEL, 0, 0);
    // The state outlives the screen, so a reopened screen has to start from zero to agree with the
    // "changes: 0" its template shows.
    State().changes = 0;
    State().comboNotes.clear();
}

void RecordComboNote(HWND dialog, WPARAM wParam)
{
    constexpr std::size_t kKept = 4;
    std::vector<std::string>& notes = State().comboNotes;
    notes.push_back(std::to_string(LOWORD(wParam)) + "/" + std::to_string(HIWORD(wParam)));
    // Only one note is added per call, so dropping the oldest one is enough to stay at four.
    if (notes.size() > kKept)
        notes.erase(notes.begin());
    std::string text;
    for (const std::string& note : notes)
        text += (text.empty() ? "" : " ") + note;
    SetDlgItemTextW(dialog, kComboStatic, Widen(text));
}

void OnEditsCommand(HWND dialog, WPARAM wParam)
{
    const int id = LOWORD(wParam);
    if (id == kLimitedEdit && HIWORD(wParam) == EN_CHANGE) {
        ++State().changes;
        SetDlgItemTextW(dialog, kChangesStatic, Widen("changes: " + std::to_string(State().changes)));
    }
    if (id == kMakeCombo || id == kUnitCombo)
        RecordComboNote(dialog, wParam);
    // Recorded before the command is acted on, so that the more specific texts below, and
    // notifications nested inside them, replace it.
    RecordCommand(dialog, wParam);
    if (id == kFillButton) {
        // Setting the text makes the edit send EN_CHANGE (768), which re-enters this handler: the
        // counter goes up and the static ends as "last: 1001/768", not "last: 1007/0".
        SetDlgItemTextW(dialog, kLimitedEdit, u"set");
    } else if (id == kInfoButton) {
        // Blocks in the message box's own loop; OK gives "message result: 1".
        const int result = MessageBoxW(dialog, u"Saved.", u"Gallery", MB_OK | MB_ICONINFORMATION);
        SetLast(dialog, "message result: " + std::to_string(result));
    } else if (id == kUnitCombo && HIWORD(wParam) == CBN_SELCHANGE) {
        // Reads the choice back from the control, since the notification does not carry it.
        // CBN_SELCHANGE is 1, hence the fixed "1006/1"; picking Liter shows "last: 1006/1 selected
        // 1 Liter".
        const auto selected = static_cast<int>(SendDlgItemMessageW(dialog, kUnitCombo, CB_GETCURSEL, 0, 0));
        SetLast(dialog, "last: 1006/1 selected " + std::to_string(selected) + " " +
                            Narrow(ComboBox_GetLBText(GetDlgItem(dialog, kUnitCombo), selected)));
    }
}

INT_PTR EditsProc(HWND dialog, UINT message, WPARAM wParam, LPARAM)
{
    switch (message) {
    case WM_INITDIALOG:
        FullScreen(dialog);
        InitEdits(dialog);
        // A nonzero result for WM_INITDIALOG leaves the initial focus to the dialog manager.
        return 1;
    case WM_COMMAND:
        OnEditsCommand(dialog, wParam);
        return 1;
    default:
        return 0;
    }
}

// ---- Buttons and pickers (202) ---------------------------------------------------

std::string Date(const SYSTEMTIME& t)
{
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", t.wYear, t.wMonth, t.wDay);
    return text;
}

// Prints the 24-hour clock whatever the picker displays: 3:05 PM reads "15:05".
std::string Time(const SYSTEMTIME& t)
{
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d", t.wHour, t.wMinute);
    return text;
}

SYSTEMTIME PickerTime(HWND dialog, int id)
{
    SYSTEMTIME time;
    SendDlgItemMessageW(dialog, id, DTM_GETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&time));
    return time;
}

void InitButtons(HWND dialog)
{
    SendDlgItemMessageW(dialog, kLongDatePicker, DTM_SETFORMATW, 0, reinterpret_cast<LPARAM>(u"ddd, MMM dd, yyyy"));
    SendDlgItemMessageW(dialog, kShortDatePicker, DTM_SETFORMATW, 0, reinterpret_cast<LPARAM>(u"MM/dd/yyyy"));
    SendDlgItemMessageW(dialog, kTimePicker, DTM_SETFORMATW, 0, reinterpret_cast<LPARAM>(u"h:mm tt"));
}

// Apply's enabled state is the only record of which way to switch; the static and the bar button
// are set to follow it, not flipped on their own.
void Toggle(HWND dialog)
{
    HWND apply = GetDlgItem(dialog, kApplyButton);
    const bool enable = !IsWindowEnabled(apply);
    EnableWindow(apply, enable);
    ShowWindow(GetDlgItem(dialog, kWrappingStatic), enable ? SW_SHOW : SW_HIDE);
    // TB_ENABLEBUTTON takes the button's command id, not its position, and the new state in the
    // low word.
    SendMessageW(State().bar, TB_ENABLEBUTTON, kShowButtons, MAKELONG(enable ? 1 : 0, 0));
}

INT_PTR ModalProc(HWND dialog, UINT message, WPARAM wParam, LPARAM)
{
    switch (message) {
    case WM_INITDIALOG:
        FullScreen(dialog);
        return 1;
    case WM_COMMAND:
        if (LOWORD(wParam) == kOk || LOWORD(wParam) == kCancel) {
            // The text has to be fetched while the dialog still exists; OnButtonsCommand reads it
            // after the dialog has closed. Cancel stores it too, so both ways out can be checked.
            State().modalText = GetDlgItemTextW(dialog, kModalEdit, 64);
            EndDialog(dialog, LOWORD(wParam));
        }
        return 1;
    default:
        return 0;
    }
}

void OnButtonsCommand(HWND dialog, WPARAM wParam)
{
    RecordCommand(dialog, wParam);
    switch (LOWORD(wParam)) {
    case kToggleButton:
        Toggle(dialog);
        break;
    case kModalButton: {
        // Runs a nested message loop and returns what ModalProc gave to EndDialog: 1 for OK, 2 for
        // Cancel. Typing "abc" and pressing OK shows "modal result: 1 abc".
        const INT_PTR result = DialogBoxIndirectParamW(State().instance, Template(kModalScreen), dialog, ModalProc, 0);
        SetLast(dialog, "modal result: " + std::to_string(result) + " " + Narrow(State().modalText));
        break;
    }
    case kSipUpButton:
        SHSipPreference(dialog, SIP_UP);
        break;
    case kReadButton:
        // The three digits at the end are the check box, Red and Blue in that order: "checked 110"
        // means the box is ticked and Red is chosen.
        SetLast(dialog, "read: " + Date(PickerTime(dialog, kLongDatePicker)) + " " +
                            Date(PickerTime(dialog, kShortDatePicker)) + " " + Time(PickerTime(dialog, kTimePicker)) +
                            " checked " + std::to_string(SendDlgItemMessageW(dialog, kCheckBox, BM_GETCHECK, 0, 0)) +
                            std::to_string(SendDlgItemMessageW(dialog, kRedRadio, BM_GETCHECK, 0, 0)) +
                            std::to_string(SendDlgItemMessageW(dialog, kBlueRadio, BM_GETCHECK, 0, 0)));
        break;
    case kHangButton:
        // The volatile read keeps the compiler from dropping the loop. No message or timer of this
        // thread is served meanwhile, so a limit checked from such a timer, as the step driver's
        // is, cannot end it.
        for (volatile bool forever = true; forever;) {
        }
        break;
    case kCrashButton:
        // Ends the process on the spot: no destructors run and RunGallery does not return.
        std::abort();
    default:
        break;
    }
}

INT_PTR ButtonsProc(HWND dialog, UINT message, WPARAM wParam, LPARAM)
{
    switch (message) {
    case WM_INITDIALOG:
        FullScreen(dialog);
        InitButtons(dialog);
        return 1;
    case WM_COMMAND:
        OnButtonsCommand(dialog, wParam);
        return 1;
    default:
        return 0;
    }
}

// ---- List (203) ------------------------------------------------------------------

void FillList(HWND list)
{
    ListView_DeleteAllItems(list);
    const std::vector<Row>& rows = State().rows;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        LVITEMW item;
        item.mask = LVIF_TEXT | LVIF_IMAGE;
        item.iItem = static_cast<int>(i);
        item.text = rows[i].date;
        item.iImage = static_cast<int>(i % 2);
        // The subitems are set on the index the control returns, the place where the item really
        // went.
        const int row = ListView_InsertItem(list, item);
        ListView_SetItemText(list, row, 1, rows[i].number);
        ListView_SetItemText(list, row, 2, rows[i].amount);
    }
}

void InitList(HWND dialog)
{
    GalleryState& state = State();
    HWND list = GetDlgItem(dialog, kList);
    state.rowImages = ImageList_Create(16, 16, ILC_COLOR | ILC_MASK, 2, 0);
    HBITMAP strip = LoadBitmapW(state.instance, kRowPictures);
    // The pictures are copied into the image list, so the strip can be deleted right away.
    ImageList_Add(state.rowImages, strip, nullptr);
    DeleteObject(strip);
    ListView_SetImageList(list, state.rowImages, LVSIL_SMALL);
    ListView_SetBkColor(list, RGB(0, 255, 0));
    ListView_SetTextBkColor(list, RGB(0, 255, 0));
    ListView_SetTextColor(list, RGB(0, 0, 0));
    ListView_SetExtendedListViewStyle(list, LVS_EX_GRIDLINES | LVS_EX_HEADERDRAGDROP);
    // Number has width 0: the user does not see it, yet it still takes subitem 1, which leaves
    // Amount at subitem 2 as FillList expects.
    const struct {
        std::u16string_view header;
        int width;
    } columns[] = {{u"Date", 70}, {u"Number", 0}, {u"Amount", 60}};
    for (int i = 0; i < 3; ++i) {
        LVCOLUMNW column;
        column.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT | LVCF_SUBITEM;
        column.cx = columns[i].width;
        column.text = columns[i].header;
        column.iSubItem = i;
        ListView_InsertColumn(list, i, column);
    }
    // The columns come first, because FillList writes into subitems 1 and 2.
    state.rows = kRows;
    FillList(list);
}

void ShowRowMenu(HWND dialog, POINT at)
{
    HMENU menu = CreatePopupMenu();
    AppendMenuW(menu, MF_STRING, kEditCommand, u"Edit");
    AppendMenuW(menu, MF_SEPARATOR, 0, u"");
    AppendMenuW(menu, MF_STRING, kDeleteCommand, u"Delete");
    AppendMenuW(menu, MF_STRING | MF_GRAYED, kGreyedCommand, u"Greyed");
    // Without TPM_RETURNCMD the choice is not returned here but reaches the dialog as WM_COMMAND,
    // so OnListCommand handles it. The point is in screen coordinates.
    TrackPopupMenuEx(menu, TPM_CENTERALIGN, at.x, at.y, dialog, nullptr);
    DestroyMenu(menu);
}

// A tap: where it fell, and on a row's text the row's menu.
void OnListClick(HWND dialog, const NMITEMACTIVATE& click)
{
    HWND list = GetDlgItem(dialog, kList);
    const DWORD position = GetMessagePos();
    // The casts to short keep the sign: a word of 0xFFFF is -1, a place left of or above the
    // origin, not 65535.
    const POINT onScreen{static_cast<short>(LOWORD(position)), static_cast<short>(HIWORD(position))};
    LVHITTESTINFO hit;
    hit.pt = onScreen;
    ScreenToClient(list, &hit.pt);
    // Tests the point independently of the notification. Both item numbers go into the text, as in
    // "tap: item 1 sub 0 on label hit 1", so a scenario can compare them.
    ListView_HitTest(list, &hit);
    const char* where = (hit.flags & LVHT_ONITEMLABEL) ? "label" : (hit.flags & LVHT_ONITEMICON) ? "icon" : "nowhere";
    SetLast(dialog, "tap: item " + std::to_string(click.iItem) + " sub " + std::to_string(click.iSubItem) + " on " +
                        where + " hit " + std::to_string(hit.iItem));
    if (hit.flags & LVHT_ONITEMLABEL) {
        // Stored before the menu opens, since the delete command looks it up. The tap text is
        // written earlier too, so that what the menu's command records comes after it.
        State().tappedRow = hit.iItem;
        ShowRowMenu(dialog, onScreen);
    }
}

void OnListCommand(HWND dialog, WPARAM wParam)
{
    GalleryState& state = State();
    RecordCommand(dialog, wParam);
    // Edit from the row menu has no case of its own; it leaves just "last: 7001/0".
    switch (LOWORD(wParam)) {
    case kRefillButton:
        state.rows = kRows;
        FillList(GetDlgItem(dialog, kList));
        break;
    case kDeleteCommand: {
        const int answer = MessageBoxW(dialog, u"Delete this row?", u"Vantorel", MB_YESNO | MB_ICONQUESTION);
        // tappedRow starts at -1 and is not adjusted when rows go: after deleting row 2 of three,
        // 2 is past the end. The range check keeps erase within the vector.
        if (answer == IDYES && state.tappedRow >= 0 && state.tappedRow < static_cast<int>(state.rows.size())) {
            state.rows.erase(state.rows.begin() + state.tappedRow);
            FillList(GetDlgItem(dialog, kList));
        }
        // Written last so that it replaces the recorded command: "answer: 6" for Yes, "answer: 7"
        // for No.
        SetLast(dialog, "answer: " + std::to_string(answer));
        break;
    }
    default:
        break;
    }
}

INT_PTR ListProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG:
        FullScreen(dialog);
        InitList(dialog);
        return 1;
    case WM_NOTIFY: {
        const auto* header = reinterpret_cast<const NMHDR*>(lParam);
        // Every notification starts with an NMHDR, but only a click from the list is known to be
        // the larger NMITEMACTIVATE, so the cast waits for this check.
        if (header->idFrom == kList && header->code == NM_CLICK)
            OnListClick(dialog, *reinterpret_cast<const NMITEMACTIVATE*>(lParam));
        return 1;
    }
    case WM_COMMAND:
        OnListCommand(dialog, wParam);
        return 1;
    case WM_DESTROY:
        // Each opening of the screen creates its own image list in InitList, so each closing has
        // to free one.
        ImageList_Destroy(State().rowImages);
        State().rowImages = nullptr;
        return 1;
    default:
        return 0;
    }
}

// ---- The main window -------------------------------------------------------------

void CloseScreen()
{
    GalleryState& state = State();
    // These screens are modeless, so they go through DestroyWindow; EndDialog is for the modal
    // one. Calling this with no screen open does nothing.
    if (state.screen)
        DestroyWindow(state.screen);
    state.screen = nullptr;
}

// Closes the old screen even when the same one is asked for, so it always comes up fresh. An id
// other than edits or buttons gets the list's procedure.
void Show(int screen)
{
    GalleryState& state = State();
    CloseScreen();
    DLGPROC procedure = screen == kEditsScreen ? EditsProc : screen == kButtonsScreen ? ButtonsProc : ListProc;
    // WM_INITDIALOG is handled before this call returns, while state.screen is still null; that is
    // why the set-up functions take the dialog as a parameter.
    state.screen = CreateDialogIndirectParamW(state.instance, Template(screen), state.main, procedure, 0);
}

void AddBarButtons(HWND bar)
{
    CommandBar_AddBitmap(bar, State().instance, kBarPictures, 4, 16, 16);
    const TBBUTTON buttons[] = {{0, kShowEdits}, {1, kShowButtons}, {2, kShowList}, {3, kExit}};
    CommandBar_AddButtons(bar, 4, buttons);
    // One tip more than the buttons added here: the New button from the menu bar's template is
    // already on the bar, and the empty first entry stands for it.
    const std::u16string_view tips[] = {u"", u"Edits", u"Buttons", u"List", u"Exit"};
    CommandBar_AddToolTips(bar, 5, tips);
}

LRESULT MainProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    GalleryState& state = State();
    switch (message) {
    case WM_CREATE: {
        // Set here and not after CreateWindowW returns, so that it is valid from the first message
        // that needs it.
        state.main = window;
        SHMENUBARINFO bar;
        bar.hwndParent = window;
        bar.nToolBarId = kMenuBar;
        bar.hInstRes = state.instance;
        state.bar = SHCreateMenuBar(&bar) ? bar.hwndMB : nullptr;
        if (state.bar)
            AddBarButtons(state.bar);
        return 0;
    }
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case kShowEdits:
            Show(kEditsScreen);
            return 0;
        case kShowButtons:
            Show(kButtonsScreen);
            return 0;
        case kShowList:
            Show(kListScreen);
            return 0;
        case kCloseScreen:
            CloseScreen();
            return 0;
        case kExit:
            PostQuitMessage(0);
            return 0;
        case kQuit:
            // Differs from Exit only in the code, 3 instead of 0, which lets a scenario tell the
            // two ways out apart.
            PostQuitMessage(kQuitCode);
            return 0;
        default:
            return DefWindowProcW(window, message, wParam, lParam);
        }
    case WM_DESTROY:
        if (state.bar)
            CommandBar_Destroy(state.bar);
        state.bar = nullptr;
        return 0;
    default:
        return DefWindowProcW(window, message, wParam, lParam);
    }
}

}  // namespace

int RunGallery(const std::string&)
{
    GalleryState& state = State();
    state.instance = &Resources();
    WNDCLASSW windowClass;
    windowClass.lpfnWndProc = MainProc;
    windowClass.hInstance = state.instance;
    windowClass.background = RGB(255, 255, 255);
    windowClass.className = u"GALLERY";
    RegisterClassW(windowClass);
    // WM_CREATE runs inside this call, so state.main and state.bar are settled when it returns.
    HWND window = CreateWindowW(u"GALLERY", u"Gallery", WS_VISIBLE, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                                CW_USEDEFAULT, nullptr, nullptr, state.instance);
    if (!window)
        return 1;
    // Makes room for the menu bar below the main window, as the program does.
    RECT rect;
    GetWindowRect(window, &rect);
    // Without a bar the window keeps its full height.
    if (state.bar)
        MoveWindow(window, rect.left, rect.top, rect.right, rect.bottom - 26, false);
    ShowWindow(window, SW_SHOWNORMAL);
    UpdateWindow(window);
    Show(kEditsScreen);
    // The code given to PostQuitMessage ends the loop and becomes the gallery's exit code.
    return RunMessageLoop(LoadAcceleratorsW(state.instance, kAccelerators));
}

}  // namespace gallery
