// The window system the screens are written for: windows with procedures,
// dialogs from templates, the common controls, the menu bar and the soft input
// panel of a small portrait device, drawn on Qt widgets.
//
// Screens talk to it as they would to the device: messages with ids and
// notification codes, handles, and a few typed helpers where they read better
// than a raw message. Text is UTF-16 throughout; limits count UTF-16 units.
// Coordinates are logical pixels of the 240 by 320 device screen.
#pragma once

#include "platform/dialog_template.h"

#include <cstdint>
#include <string>
#include <string_view>

// ---- Basic types -----------------------------------------------------------

struct Window;  // main window, dialog, control or menu bar
using HWND = Window*;
using HINSTANCE = const ResourceSet*;
struct Menu;
using HMENU = Menu*;
struct ImageList;
using HIMAGELIST = ImageList*;
struct Bitmap;
using HBITMAP = Bitmap*;
struct Font;
using HFONT = Font*;
struct DeviceContext;
using HDC = DeviceContext*;
struct AcceleratorHandle;
using HACCEL = const AcceleratorHandle*;

using UINT = unsigned int;
using DWORD = std::uint32_t;
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;
using INT_PTR = std::intptr_t;
using COLORREF = std::uint32_t;  // 0x00BBGGRR

// What a dialog procedure returns: handled or not.
constexpr INT_PTR TRUE = 1;
constexpr INT_PTR FALSE = 0;

using WNDPROC = LRESULT (*)(HWND, UINT, WPARAM, LPARAM);
// A dialog procedure returns nonzero when it handled the message.
using DLGPROC = INT_PTR (*)(HWND, UINT, WPARAM, LPARAM);

constexpr std::uint16_t LOWORD(std::uintptr_t v)
{
    return static_cast<std::uint16_t>(v & 0xFFFF);
}
constexpr std::uint16_t HIWORD(std::uintptr_t v)
{
    return static_cast<std::uint16_t>((v >> 16) & 0xFFFF);
}
constexpr WPARAM MAKEWPARAM(unsigned lo, unsigned hi)
{
    return (lo & 0xFFFF) | ((hi & 0xFFFF) << 16);
}
constexpr LPARAM MAKELONG(unsigned lo, unsigned hi)
{
    return static_cast<LPARAM>((lo & 0xFFFF) | ((hi & 0xFFFF) << 16));
}
constexpr COLORREF RGB(unsigned r, unsigned g, unsigned b)
{
    return r | (g << 8) | (b << 16);
}

struct POINT {
    int x = 0, y = 0;
};
struct RECT {
    int left = 0, top = 0, right = 0, bottom = 0;
};

// Calendar time as the pickers hold it: local wall-clock time, no time zone.
struct SYSTEMTIME {
    std::uint16_t wYear = 0, wMonth = 0, wDayOfWeek = 0, wDay = 0;
    std::uint16_t wHour = 0, wMinute = 0, wSecond = 0, wMilliseconds = 0;
};

// 100-nanosecond units since 1 January 1601; no time-zone conversion either way.
std::uint64_t SystemTimeToFileTime(const SYSTEMTIME& st);
SYSTEMTIME FileTimeToSystemTime(std::uint64_t fileTime);
// "Now" from the one clock of the layer (fixed by the scenario runner).
SYSTEMTIME GetLocalTime();

// ---- Messages --------------------------------------------------------------

inline constexpr UINT WM_CREATE = 0x0001;
inline constexpr UINT WM_DESTROY = 0x0002;
inline constexpr UINT WM_ACTIVATE = 0x0006;  // wParam: WA_INACTIVE or WA_ACTIVE
inline constexpr UINT WM_PAINT = 0x000F;
inline constexpr UINT WM_CLOSE = 0x0010;
inline constexpr UINT WM_SETTINGCHANGE = 0x001A;
inline constexpr UINT WM_COPYDATA = 0x004A;  // wParam: the sender's window or 0; lParam: const COPYDATASTRUCT*
inline constexpr UINT WM_NOTIFY = 0x004E;  // lParam: NMHDR* (NMITEMACTIVATE* for NM_CLICK)
inline constexpr UINT WM_INITDIALOG = 0x0110;
inline constexpr UINT WM_COMMAND = 0x0111;  // wParam: MAKEWPARAM(id, code); lParam: the control or 0
inline constexpr WPARAM WA_INACTIVE = 0;
inline constexpr WPARAM WA_ACTIVE = 1;

// Notification codes carried by WM_COMMAND.
inline constexpr UINT BN_CLICKED = 0;
inline constexpr UINT CBN_SELCHANGE = 1;
inline constexpr UINT CBN_EDITCHANGE = 5;
inline constexpr UINT CBN_CLOSEUP = 8;
inline constexpr UINT EN_CHANGE = 768;  // sent also when the program sets the text

// Notification codes carried by WM_NOTIFY.
constexpr int NM_CLICK = -2;

struct NMHDR {
    HWND hwndFrom = nullptr;
    UINT idFrom = 0;
    int code = 0;
};

struct NMITEMACTIVATE {
    NMHDR hdr;
    int iItem = -1;
    int iSubItem = 0;
    POINT ptAction;
};

// Dialog results of message boxes and buttons.
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;

// ---- Windows ---------------------------------------------------------------

inline constexpr UINT CS_VREDRAW = 0x0001;
inline constexpr UINT CS_HREDRAW = 0x0002;

struct WNDCLASSW {
    UINT style = 0;
    WNDPROC lpfnWndProc = nullptr;
    HINSTANCE hInstance = nullptr;
    int icon = 0;             // icon resource id, 0 for none
    COLORREF background = 0;  // solid background colour
    std::u16string className;
};

bool RegisterClassW(const WNDCLASSW& wc);

constexpr int CW_USEDEFAULT = INT32_MIN;
inline constexpr DWORD WS_VISIBLE = 0x10000000;

// Creates a top-level window of a registered class; WM_CREATE reaches the
// window procedure before the call returns. Null on failure. Every such
// window lives in the screen area, behind the screens; the default position
// and size is the whole screen area. Showing it gives it the keyboard focus,
// as activation does on the device. `parent` and `menu` are not used.
HWND CreateWindowW(std::u16string_view className, std::u16string_view title, DWORD style, int x, int y, int width,
                   int height, HWND parent, HMENU menu, HINSTANCE instance);

// A top-level window of that class and title, in this process or in another
// copy of the program working on the same scope (see SetInstanceScope); null
// when there is none.
HWND FindWindowW(std::u16string_view className, std::u16string_view title);
// Brings the window, and the windows it owns, to the front (across processes
// for a window found in another copy).
bool SetForegroundWindow(HWND window);

// What makes two copies of the program "the same" for FindWindowW: copies with
// different scopes (for instance different store files) never see each other.
void SetInstanceScope(std::u16string_view scope);

inline constexpr int SW_HIDE = 0;
inline constexpr int SW_SHOWNORMAL = 1;
inline constexpr int SW_SHOW = 5;
bool ShowWindow(HWND window, int command);
bool UpdateWindow(HWND window);
bool IsWindowVisible(HWND window);
bool EnableWindow(HWND window, bool enable);
bool IsWindowEnabled(HWND window);
// Safe from within the window's own procedure: the window is hidden at once,
// gets WM_DESTROY (after the windows it owns), and its widget goes once the
// event being handled is done. Its handle is never valid again.
bool DestroyWindow(HWND window);
bool GetWindowRect(HWND window, RECT* rect);
bool GetClientRect(HWND window, RECT* rect);
bool MoveWindow(HWND window, int x, int y, int width, int height, bool repaint);
bool ScreenToClient(HWND window, POINT* point);
bool SetWindowTextW(HWND window, std::u16string_view text);
std::u16string GetWindowTextW(HWND window);

// Data handed to another window with WM_COPYDATA: read it during the call.
struct COPYDATASTRUCT {
    std::uintptr_t dwData;  // what the data is, as the two sides agree
    DWORD cbData;           // its length in bytes
    const void* lpData;
};

// WM_COPYDATA sent to a window found in another copy (FindWindowW) carries
// the data there and gives that copy's answer; 0 when it cannot be reached.
LRESULT SendMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT DefWindowProcW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
void PostQuitMessage(int exitCode);

// Screen position of the input event being handled: x in the low 16 bits,
// y in the high 16 bits.
DWORD GetMessagePos();

// ---- The message loop ------------------------------------------------------

// Runs until PostQuitMessage and returns its exit code. Each key message is
// first offered to the accelerator table for the window it is addressed to
// (the one with the keyboard focus, else the main window), modal loops
// included; a match sends that window WM_COMMAND(command, 1). A control has
// no procedure: a match addressed to one is used up and goes nowhere. The
// quit message ends modal loops too, innermost first.
int RunMessageLoop(HACCEL accelerators);

// ---- Resources -------------------------------------------------------------

// At most room - 1 characters of string resource id.
std::u16string LoadStringW(HINSTANCE instance, int id, int room);
HACCEL LoadAcceleratorsW(HINSTANCE instance, int id);
HBITMAP LoadBitmapW(HINSTANCE instance, int id);
const DialogTemplate* FindDialogTemplate(HINSTANCE instance, int id);
bool DeleteObject(HBITMAP bitmap);
bool DeleteObject(HFONT font);

// ---- Painting --------------------------------------------------------------

struct PAINTSTRUCT {
    HDC hdc = nullptr;
    RECT rcPaint;
};

struct LOGFONTW {
    int lfHeight = 0, lfWidth = 0, lfEscapement = 0, lfOrientation = 0, lfWeight = 0;
    std::uint8_t lfItalic = 0, lfUnderline = 0, lfStrikeOut = 0, lfCharSet = 0;
    std::uint8_t lfOutPrecision = 0, lfClipPrecision = 0, lfQuality = 0, lfPitchAndFamily = 0;
    std::u16string lfFaceName;  // a face that is missing falls back (see CreateFontIndirectW)
};

inline constexpr int FW_NORMAL = 400;
inline constexpr int FW_BOLD = 700;
inline constexpr int TRANSPARENT = 1;
inline constexpr int OPAQUE = 2;
inline constexpr UINT DT_CENTER = 0x0001;
inline constexpr UINT DT_VCENTER = 0x0004;
inline constexpr UINT DT_WORDBREAK = 0x0010;

// Only valid while handling WM_PAINT.
HDC BeginPaint(HWND window, PAINTSTRUCT* paint);
bool EndPaint(HWND window, const PAINTSTRUCT* paint);
int SetBkMode(HDC dc, int mode);
// The face named, else the first installed of `fallbacks` (in order), else the
// default face with the weight asked for.
HFONT CreateFontIndirectW(const LOGFONTW& font, std::initializer_list<std::u16string_view> fallbacks = {});
HFONT SelectObject(HDC dc, HFONT font);
int DrawTextW(HDC dc, std::u16string_view text, RECT* rect, UINT format);

// ---- Dialogs ---------------------------------------------------------------

// Every screen's style: pop-up, caption, system menu, modal frame, font set.
inline constexpr DWORD DS_SETFONT = 0x40;
inline constexpr DWORD DS_MODALFRAME = 0x80;
inline constexpr DWORD WS_POPUP = 0x80000000;
inline constexpr DWORD WS_CAPTION = 0x00C00000;
inline constexpr DWORD WS_SYSMENU = 0x00080000;
inline constexpr DWORD WS_EX_CLIENTEDGE = 0x00000200;

// Modeless: returns the dialog once WM_INITDIALOG has been handled.
HWND CreateDialogIndirectParamW(HINSTANCE instance, const DialogTemplate& dialog, HWND owner, DLGPROC procedure,
                                LPARAM param);
// Modal: runs the dialog's own loop until EndDialog and returns its result;
// -1 when the dialog was destroyed otherwise or the quit message had already
// been posted (then no dialog opens). The owner is not disabled: the menu bar
// stays usable, and the program disables what it must.
INT_PTR DialogBoxIndirectParamW(HINSTANCE instance, const DialogTemplate& dialog, HWND owner, DLGPROC procedure,
                                LPARAM param);
bool EndDialog(HWND dialog, INT_PTR result);

HWND GetDlgItem(HWND dialog, int id);
int GetDlgCtrlID(HWND control);
LRESULT SendDlgItemMessageW(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam);
// At most room - 1 characters of the control's text.
std::u16string GetDlgItemTextW(HWND dialog, int id, int room);
bool SetDlgItemTextW(HWND dialog, int id, std::u16string_view text);

// ---- Controls --------------------------------------------------------------

// Button styles.
inline constexpr DWORD BS_PUSHBUTTON = 0x0;
inline constexpr DWORD BS_AUTOCHECKBOX = 0x3;
inline constexpr DWORD BS_AUTORADIOBUTTON = 0x9;
inline constexpr DWORD BS_TYPEMASK = 0xF;
inline constexpr DWORD WS_TABSTOP = 0x00010000;
inline constexpr DWORD WS_GROUP = 0x00020000;
inline constexpr DWORD WS_VSCROLL = 0x00200000;
inline constexpr DWORD WS_HSCROLL = 0x00100000;
inline constexpr DWORD WS_BORDER = 0x00800000;
inline constexpr DWORD WS_CHILD = 0x40000000;
inline constexpr WPARAM BST_UNCHECKED = 0;
inline constexpr WPARAM BST_CHECKED = 1;
inline constexpr UINT BM_GETCHECK = 0x00F0;
inline constexpr UINT BM_SETCHECK = 0x00F1;

// Edit styles and messages.
inline constexpr DWORD ES_MULTILINE = 0x0004;
inline constexpr DWORD ES_AUTOVSCROLL = 0x0040;
inline constexpr DWORD ES_AUTOHSCROLL = 0x0080;
inline constexpr DWORD ES_READONLY = 0x0800;
inline constexpr DWORD ES_WANTRETURN = 0x1000;
inline constexpr DWORD ES_NUMBER = 0x2000;
// wParam: the limit in UTF-16 units, 0 for none. Typed and pasted text that
// would pass it is refused whole; text the program sets is kept whole. A
// multi-line edit's text reads back with "\r\n" between lines, as the device
// stored it, and each line break counts two toward the limit. EN_CHANGE is
// sent on every change of the text, the program's own SetWindowTextW (even to
// the same text) included.
inline constexpr UINT EM_LIMITTEXT = 0x00C5;

// Static styles.
inline constexpr DWORD SS_LEFT = 0x0;
inline constexpr DWORD SS_CENTER = 0x1;
inline constexpr DWORD SS_RIGHT = 0x2;
inline constexpr DWORD SS_ICON = 0x3;
inline constexpr DWORD SS_NOPREFIX = 0x80;

// Combo box styles and messages.
inline constexpr DWORD CBS_DROPDOWN = 0x2;
inline constexpr DWORD CBS_DROPDOWNLIST = 0x3;
inline constexpr UINT CB_ADDSTRING = 0x0143;
inline constexpr UINT CB_GETCURSEL = 0x0147;
inline constexpr UINT CB_GETLBTEXT = 0x0148;
inline constexpr UINT CB_GETLBTEXTLEN = 0x0149;
inline constexpr UINT CB_LIMITTEXT = 0x0141;
inline constexpr UINT CB_SETCURSEL = 0x014E;
inline constexpr UINT CB_GETCOUNT = 0x0146;
constexpr LRESULT CB_ERR = -1;
// CB_ADDSTRING: lParam is a const char16_t* (null-terminated). CB_GETLBTEXT: lParam is a
// std::u16string* that receives the item's text (or use the typed helper).
std::u16string ComboBox_GetLBText(HWND combo, int index);

// Date-time picker styles and messages.
inline constexpr DWORD DTS_UPDOWN = 0x0001;
inline constexpr DWORD DTS_TIMEFORMAT = 0x0009;
inline constexpr UINT DTM_GETSYSTEMTIME = 0x1001;
inline constexpr UINT DTM_SETSYSTEMTIME = 0x1002;
inline constexpr UINT DTM_SETFORMATW = 0x1032;
inline constexpr WPARAM GDT_VALID = 0;
// DTM_SETFORMATW: lParam is a const char16_t* format ("ddd, MMM dd, yyyy", "MM/dd/yyyy", "h:mm tt").
// DTM_GETSYSTEMTIME / DTM_SETSYSTEMTIME: lParam is a SYSTEMTIME*.

// List view styles, messages and structures.
inline constexpr DWORD LVS_REPORT = 0x0001;
inline constexpr DWORD LVS_SHAREIMAGELISTS = 0x0040;
inline constexpr DWORD LVS_NOSORTHEADER = 0x8000;
inline constexpr DWORD LVS_EX_GRIDLINES = 0x01;
inline constexpr DWORD LVS_EX_HEADERDRAGDROP = 0x10;
inline constexpr UINT LVM_SETBKCOLOR = 0x1001;
inline constexpr UINT LVM_SETIMAGELIST = 0x1003;
inline constexpr UINT LVM_GETITEMCOUNT = 0x1004;
inline constexpr UINT LVM_DELETEALLITEMS = 0x1009;
inline constexpr UINT LVM_HITTEST = 0x1012;
inline constexpr UINT LVM_SETTEXTCOLOR = 0x1024;
inline constexpr UINT LVM_SETTEXTBKCOLOR = 0x1026;
inline constexpr UINT LVM_SETEXTENDEDLISTVIEWSTYLE = 0x1036;
inline constexpr UINT LVM_GETITEMTEXTW = 0x1073;
inline constexpr UINT LVM_SETITEMTEXTW = 0x1074;
inline constexpr UINT LVM_INSERTITEMW = 0x104D;
inline constexpr UINT LVM_INSERTCOLUMNW = 0x1061;
inline constexpr WPARAM LVSIL_SMALL = 1;
inline constexpr UINT LVCF_FMT = 0x1;
inline constexpr UINT LVCF_WIDTH = 0x2;
inline constexpr UINT LVCF_TEXT = 0x4;
inline constexpr UINT LVCF_SUBITEM = 0x8;
inline constexpr int LVCFMT_LEFT = 0;
inline constexpr UINT LVIF_TEXT = 0x1;
inline constexpr UINT LVIF_IMAGE = 0x2;
// LVM_HITTEST: LVHT_ONITEMLABEL on the text part of column 0 of a row,
// LVHT_ONITEMICON on its icon (the left of column 0), LVHT_NOWHERE anywhere
// else (another column of a row, below the rows, the header). NM_CLICK goes
// to the dialog on every release of the left button inside the list, with
// GetMessagePos() at that release.
inline constexpr UINT LVHT_NOWHERE = 0x1;
inline constexpr UINT LVHT_ONITEMICON = 0x2;
inline constexpr UINT LVHT_ONITEMLABEL = 0x4;

struct LVCOLUMNW {
    UINT mask = 0;
    int fmt = LVCFMT_LEFT;
    int cx = 0;
    std::u16string_view text;
    int iSubItem = 0;
};

struct LVITEMW {
    UINT mask = 0;
    int iItem = 0;
    int iSubItem = 0;
    std::u16string_view text;  // for insert and set
    int iImage = 0;
    // LVM_GETITEMTEXTW: at most cchTextMax - 1 characters are put here.
    std::u16string* textOut = nullptr;
    int cchTextMax = 0;
};

struct LVHITTESTINFO {
    POINT pt;        // client coordinates of the list view
    UINT flags = 0;  // LVHT_*
    int iItem = -1;
    int iSubItem = 0;
};

// Typed helpers over the list view messages.
int ListView_InsertColumn(HWND list, int index, const LVCOLUMNW& column);
int ListView_InsertItem(HWND list, const LVITEMW& item);  // returns the row or -1
bool ListView_SetItemText(HWND list, int row, int column, std::u16string_view text);
// At most room - 1 characters of the cell's text.
std::u16string ListView_GetItemText(HWND list, int row, int column, int room);
bool ListView_DeleteAllItems(HWND list);
int ListView_GetItemCount(HWND list);
int ListView_HitTest(HWND list, LVHITTESTINFO* info);
bool ListView_SetBkColor(HWND list, COLORREF colour);
bool ListView_SetTextBkColor(HWND list, COLORREF colour);
bool ListView_SetTextColor(HWND list, COLORREF colour);
void ListView_SetExtendedListViewStyle(HWND list, DWORD exStyle);
// The list keeps a copy of the images it is given and destroys the image
// list with itself (unless LVS_SHAREIMAGELISTS); it returns the previous one.
HIMAGELIST ListView_SetImageList(HWND list, HIMAGELIST images, WPARAM which);

// Image lists.
inline constexpr UINT ILC_COLOR = 0x0000;
inline constexpr UINT ILC_MASK = 0x0001;
HIMAGELIST ImageList_Create(int cx, int cy, UINT flags, int initial, int grow);
int ImageList_Add(HIMAGELIST images, HBITMAP bitmap, HBITMAP mask);  // cuts the bitmap into cx-wide images
bool ImageList_Destroy(HIMAGELIST images);

// Common controls.
inline constexpr DWORD ICC_DATE_CLASSES = 0x100;
struct INITCOMMONCONTROLSEX {
    DWORD dwSize = sizeof(INITCOMMONCONTROLSEX);
    DWORD dwICC = 0;
};
bool InitCommonControlsEx(const INITCOMMONCONTROLSEX* init);

// ---- Message boxes and menus -----------------------------------------------

inline constexpr UINT MB_OK = 0x0;
inline constexpr UINT MB_YESNO = 0x4;
inline constexpr UINT MB_ICONERROR = 0x10;
inline constexpr UINT MB_ICONQUESTION = 0x20;
inline constexpr UINT MB_ICONWARNING = 0x30;
inline constexpr UINT MB_ICONINFORMATION = 0x40;
// Over the device screen, modal; closing a Yes/No box answers IDNO. 0 once the
// quit message has been posted.
int MessageBoxW(HWND owner, std::u16string_view text, std::u16string_view caption, UINT type);

inline constexpr UINT MF_STRING = 0x0;
inline constexpr UINT MF_ENABLED = 0x0;
inline constexpr UINT MF_GRAYED = 0x1;
inline constexpr UINT MF_DISABLED = 0x2;
inline constexpr UINT MF_SEPARATOR = 0x800;
inline constexpr UINT MF_BYCOMMAND = 0x0;
inline constexpr UINT TPM_LEFTALIGN = 0x0;
inline constexpr UINT TPM_CENTERALIGN = 0x4;
inline constexpr UINT TPM_TOPALIGN = 0x0;
inline constexpr UINT TPM_RETURNCMD = 0x100;
HMENU CreatePopupMenu();
bool AppendMenuW(HMENU menu, UINT flags, UINT id, std::u16string_view text);
// Shows the menu centred (TPM_CENTERALIGN) on the screen point, its top at it
// (kept on the device screen), and posts the owner WM_COMMAND(id, 0) with the
// chosen id: it arrives from the event loop once the menu has closed and this
// call has returned. With TPM_RETURNCMD the id is returned instead (0 when
// dismissed). Each item's QAction::data() holds its command id.
int TrackPopupMenuEx(HMENU menu, UINT flags, int x, int y, HWND owner, const void* reserved);
bool DestroyMenu(HMENU menu);
// Previous state (MF_ENABLED or MF_GRAYED), -1 when the menu has no such item.
int EnableMenuItem(HMENU menu, UINT id, UINT flags);

// ---- Shell: menu bar, full-screen dialogs, input panel ---------------------

struct SHMENUBARINFO {
    HWND hwndParent = nullptr;
    int nToolBarId = 0;  // menu-bar resource
    HINSTANCE hInstRes = nullptr;
    HWND hwndMB = nullptr;  // out: the bar
};
// The bar's buttons and its drop-down menu post WM_COMMAND(command, 0) to the
// bar's window; the bar goes with that window.
bool SHCreateMenuBar(SHMENUBARINFO* info);
// The pop-up menu opened by the bar's drop-down button with that command.
inline constexpr UINT SHCMBM_GETSUBMENU = 0x0591;  // lParam: the button's command

inline constexpr std::uint8_t TBSTATE_ENABLED = 0x04;
inline constexpr std::uint8_t TBSTYLE_BUTTON = 0x00;
struct TBBUTTON {
    int iBitmap = 0;
    int idCommand = 0;
    std::uint8_t fsState = TBSTATE_ENABLED;
    std::uint8_t fsStyle = TBSTYLE_BUTTON;
};
inline constexpr UINT TB_ENABLEBUTTON = 0x0401;
inline constexpr UINT TB_ISBUTTONENABLED = 0x0409;  // wParam: command; lParam: MAKELONG(enable, 0)

// Adds a strip of images from bitmap resource `bitmapId`, each cx by cy.
int CommandBar_AddBitmap(HWND bar, HINSTANCE instance, int bitmapId, int count, int cx, int cy);
bool CommandBar_AddButtons(HWND bar, int count, const TBBUTTON* buttons);
// Tooltips in bar order, the first for the drop-down button.
bool CommandBar_AddToolTips(HWND bar, int count, const std::u16string_view* tips);
void CommandBar_Destroy(HWND bar);

inline constexpr DWORD SHIDIM_FLAGS = 0x1;
inline constexpr DWORD SHIDIF_DONEBUTTON = 0x1;
inline constexpr DWORD SHIDIF_SIZEDLG = 0x2;
inline constexpr DWORD SHIDIF_SIZEDLGFULLSCREEN = 0x4;
inline constexpr DWORD SHIDIF_SIPDOWN = 0x8;
struct SHINITDLGINFO {
    DWORD dwMask = SHIDIM_FLAGS;
    HWND hDlg = nullptr;
    DWORD dwFlags = 0;
};
bool SHInitDialog(const SHINITDLGINFO* info);

inline constexpr int SIP_UP = 0;
inline constexpr int SIP_DOWN = 1;
// The input panel is up when the program starts and whenever the user taps
// into an editable text field; lowering it hides the system's input method.
// A change reaches the main window later as WM_SETTINGCHANGE.
bool SHSipPreference(HWND window, int state);

struct SHACTIVATEINFO {
    DWORD cbSize = sizeof(SHACTIVATEINFO);
    bool sipUp = false;
};
bool SHHandleWMSettingChange(HWND window, WPARAM wParam, LPARAM lParam, SHACTIVATEINFO* info);
