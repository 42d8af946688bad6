/*
 * Holds the gallery's resources as constant tables that refer to each other by the numbers of the
 * ids header: control lists go into dialog templates, menu items into menus, and the bar's button
 * names both a string and a menu. Resources bundles the tables into one set, whose address
 * RunGallery uses as the instance handle for loading bars, pictures and accelerators. Template
 * picks a single dialog for the functions that create screens. Nothing here changes at run time.
 */
#include "tests/runner/gallery/gallery_resources.h"

#include "tests/runner/gallery/gallery_ids.h"
#include "platform/platform.h"

#include <algorithm>

namespace gallery {

namespace {

using enum ControlClass;

// For labels the program never addresses; several controls on one screen may share it.
constexpr int kNoId = -1;
// DWORD{} fixes the type before the flags are combined, as WS_POPUP is the top bit of the 32.
// DS_SETFONT says that the template names a font.
constexpr DWORD kScreenStyle = DWORD{WS_POPUP} | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT;
constexpr DWORD kShown = DWORD{WS_CHILD} | WS_VISIBLE;
constexpr DWORD kPush = kShown | WS_TABSTOP | BS_PUSHBUTTON;
// The automatic styles let the control change its own mark on a tap, so ButtonsProc only reads it.
constexpr DWORD kCheck = kShown | WS_TABSTOP | BS_AUTOCHECKBOX;
// WS_GROUP opens a group that lasts until the next control with that style; choosing one automatic
// radio button clears the others in it.
constexpr DWORD kFirstRadio = kShown | WS_GROUP | WS_TABSTOP | BS_AUTORADIOBUTTON;
constexpr DWORD kRadio = kShown | WS_TABSTOP | BS_AUTORADIOBUTTON;
constexpr DWORD kLabel = kShown | WS_GROUP | SS_LEFT;
constexpr DWORD kEdit = kShown | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL;
// ES_WANTRETURN makes Enter start a new line in the notes instead of pressing the dialog's default
// button.
constexpr DWORD kNotes = kShown | WS_BORDER | WS_VSCROLL | WS_TABSTOP | ES_MULTILINE | ES_WANTRETURN;
constexpr DWORD kTypeCombo = kShown | WS_VSCROLL | WS_TABSTOP | CBS_DROPDOWN;
constexpr DWORD kPickCombo = kShown | WS_VSCROLL | WS_TABSTOP | CBS_DROPDOWNLIST;
constexpr DWORD kDate = kShown | WS_TABSTOP;
// DTS_UPDOWN gives the time picker arrows in place of a drop-down calendar.
constexpr DWORD kTime = kShown | WS_TABSTOP | DTS_UPDOWN | DTS_TIMEFORMAT;
// Report view is what shows columns, and so the subitems that FillList writes.
constexpr DWORD kListStyle = kShown | WS_BORDER | WS_TABSTOP | LVS_REPORT;

// Positions and sizes are in dialog units, and the order of entries is also the tab order. A combo
// box's height includes its opened list: the Make box at y 70 with height 60 reaches down to 130
// only while open, so the controls below it may overlap that area.
constexpr ControlTemplate kEdits[] = {
    {kNoId, Static, u"Limit 5:", kLabel, 2, 3, 40, 8},
    {kLimitedEdit, Edit, u"", kEdit, 44, 1, 80, 12},
    {kNoId, Static, u"Digits:", kLabel, 2, 16, 40, 8},
    {kDigitsEdit, Edit, u"", kEdit | ES_NUMBER, 44, 14, 80, 12},
    {kNoId, Static, u"Fixed:", kLabel, 2, 29, 40, 8},
    {kReadOnlyEdit, Edit, u"", kEdit | ES_READONLY, 44, 27, 80, 12},
    {kNoId, Static, u"Notes:", kLabel, 2, 42, 40, 8},
    {kNotesEdit, Edit, u"", kNotes, 44, 40, 110, 28},
    {kNoId, Static, u"Make:", kLabel, 2, 72, 40, 8},
    {kMakeCombo, ComboBox, u"", kTypeCombo, 44, 70, 80, 60},
    {kNoId, Static, u"Unit:", kLabel, 2, 86, 40, 8},
    {kUnitCombo, ComboBox, u"", kPickCombo, 44, 84, 60, 38},
    {kFillButton, Button, u"Fill", kPush, 160, 1, 37, 14},
    {kInfoButton, Button, u"Info", kPush, 160, 18, 37, 14},
    {kChangesStatic, Static, u"changes: 0", kLabel, 130, 86, 70, 8},
    {kComboStatic, Static, u"", kLabel, 130, 70, 70, 8},
    {kLastStatic, Static, u"last: none", kLabel, 2, 100, 200, 16},
};

// Blue has to follow Red directly to be in its group; the static after them carries WS_GROUP
// through kLabel and so ends it.
constexpr ControlTemplate kButtons[] = {
    {kApplyButton, Button, u"Apply", kPush, 2, 1, 40, 14},
    {kToggleButton, Button, u"Toggle", kPush, 44, 1, 40, 14},
    {kModalButton, Button, u"Modal", kPush, 86, 1, 40, 14},
    {kSipUpButton, Button, u"SIP up", kPush, 128, 1, 40, 14},
    {kCheckBox, Button, u"Check", kCheck, 2, 18, 50, 10},
    {kRedRadio, Button, u"Red", kFirstRadio, 56, 18, 40, 10},
    {kBlueRadio, Button, u"Blue", kRadio, 98, 18, 40, 10},
    {kWrappingStatic, Static, u"A static text long enough to wrap onto its second line.", kLabel, 2, 30, 150, 16},
    {kLongDatePicker, DateTimePick, u"", kDate, 2, 48, 95, 12},
    {kShortDatePicker, DateTimePick, u"", kDate, 100, 48, 60, 12},
    {kTimePicker, DateTimePick, u"", kTime, 2, 62, 60, 12},
    {kReadButton, Button, u"Read", kPush, 66, 61, 36, 14},
    {kHangButton, Button, u"Hang", kPush, 106, 61, 30, 14},
    {kCrashButton, Button, u"Crash", kPush, 140, 61, 30, 14},
    {kLastStatic, Static, u"last: none", kLabel, 2, 80, 200, 24},
};

constexpr ControlTemplate kListControls[] = {
    {kList, ListView, u"", kListStyle, 0, 0, 200, 80},
    {kRefillButton, Button, u"Refill", kPush, 2, 84, 40, 14},
    {kLastStatic, Static, u"last: none", kLabel, 2, 102, 200, 16},
};

// OK and Cancel use 1 and 2, the standard IDOK and IDCANCEL, and ModalProc passes them on as the
// dialog's result.
constexpr ControlTemplate kModal[] = {
    {kNoId, Static, u"Say:", kLabel, 2, 3, 30, 8},
    {kModalEdit, Edit, u"", kEdit, 34, 1, 80, 12},
    {kOk, Button, u"OK", kPush, 34, 20, 37, 14},
    {kCancel, Button, u"Cancel", kPush, 76, 20, 37, 14},
};

constexpr std::u16string_view kFont = u"MS Sans Serif";

// The sizes here are only a start, because each dialog procedure calls FullScreen on
// WM_INITDIALOG.
constexpr DialogTemplate kDialogs[] = {
    {kEditsScreen, u"Edits", kScreenStyle, WS_EX_CLIENTEDGE, 0, 0, 204, 120, kFont, 8, kEdits},
    {kButtonsScreen, u"Buttons", kScreenStyle, WS_EX_CLIENTEDGE, 0, 0, 204, 120, kFont, 8, kButtons},
    {kListScreen, u"List", kScreenStyle, WS_EX_CLIENTEDGE, 0, 0, 204, 120, kFont, 8, kListControls},
    {kModalScreen, u"Modal", kScreenStyle, WS_EX_CLIENTEDGE, 0, 0, 204, 120, kFont, 8, kModal},
};

constexpr StringResource kStrings[] = {
    {kNewText, u"New"},
};

// A flat list: Popup opens the menu and End closes it. The screen entries and Exit reuse the bar
// buttons' command ids, so MainProc needs one case for both; None can be reached only from here.
constexpr MenuItemTemplate kNewItems[] = {
    {MenuItemTemplate::Popup, 0, u"New"},
    {MenuItemTemplate::Item, kShowEdits, u"Edits"},
    {MenuItemTemplate::Item, kShowButtons, u"Buttons"},
    {MenuItemTemplate::Item, kShowList, u"List"},
    {MenuItemTemplate::Item, kCloseScreen, u"None"},
    {MenuItemTemplate::Separator, 0, u""},
    {MenuItemTemplate::Item, kExit, u"Exit"},
    {MenuItemTemplate::End, 0, u""},
};

constexpr MenuTemplate kMenus[] = {
    {kNewMenu, kNewItems},
};

// Text and menu are given by number, so kNewText must be in kStrings and kNewMenu in kMenus.
constexpr MenuBarButtonTemplate kBarButtons[] = {
    {-1, kNewButton, true, kNewText, kNewMenu},
};

constexpr MenuBarTemplate kMenuBars[] = {
    {kMenuBar, kBarButtons},
};

// With FVIRTKEY the 'Q' is a key code, not a character, so Caps Lock makes no difference. The key
// arrives in MainProc as kQuit.
constexpr AcceleratorTemplate kKeys[] = {
    {FVIRTKEY | FCONTROL, 'Q', kQuit},
};

constexpr AcceleratorTable kAcceleratorTables[] = {
    {kAccelerators, kKeys},
};

// Paths into the Qt resource system, so both pictures have to be built into the program. Each is a
// strip of 16x16 images, and the image numbers used for buttons and rows count along it.
constexpr PictureResource kBitmaps[] = {
    {kBarPictures, ":/gallery/bar.xpm"},
    {kRowPictures, ":/gallery/rows.xpm"},
};

}  // namespace

// The set is static because its address serves as the instance handle for as long as the gallery
// runs.
const ResourceSet& Resources()
{
    static const ResourceSet set{
        .dialogs = kDialogs,
        .strings = kStrings,
        .menus = kMenus,
        .menuBars = kMenuBars,
        .accelerators = kAcceleratorTables,
        .bitmaps = kBitmaps,
        .icons = {},
    };
    return set;
}

// The id must be one of those in kDialogs; there is no result for an unknown one. A new screen
// therefore needs its entry there before Show can open it.
const DialogTemplate& Template(int id)
{
    return *std::find_if(std::begin(kDialogs), std::end(kDialogs),
                         [id](const DialogTemplate& d) { return d.id == id; });
}

}  // namespace gallery
