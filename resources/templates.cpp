// The screens of the program as dialog templates: for each its title, size in
// dialog units and controls in tab order. Every screen is laid out for the
// 240 by 320 portrait display.
#include "resources/templates.h"

#include "platform/platform.h"
#include "resources/resource.h"

#include <array>

namespace {

using enum ControlClass;

// A label, a picture or any other control that code never looks up.
constexpr int kNoId = -1;

// Both screen builders pass on this font and its size, and the sizes below depend on them: in
// Win32 a horizontal dialog unit is a quarter of the font's average character width and a vertical
// one an eighth of its height. Another font would therefore resize every screen.
constexpr std::u16string_view kFont = u"MS Sans Serif";
// In points, not dialog units. In Win32 a larger size scales the controls together with the text,
// so it can push a screen past the edge of the display.
constexpr int kFontPoints = 8;

// ---- Styles ----------------------------------------------------------------

// Every screen: a pop-up with caption and system menu, modal frame, own font.
constexpr DWORD kScreen = DWORD{WS_POPUP} | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT;
// Extended styles travel in a word of their own, so this bit must not be merged into kScreen,
// where the same value would mean something else.
constexpr DWORD kScreenEx = WS_EX_CLIENTEDGE;

// The base of every control style below except the hidden date picker's, which leaves out
// WS_VISIBLE. Starting from a DWORD keeps the whole OR unsigned.
constexpr DWORD kShown = DWORD{WS_CHILD} | WS_VISIBLE;

// BS_PUSHBUTTON is zero and is written only to name the kind. No button here is marked as the
// default one, Save and Ok included.
constexpr DWORD kPushButton = kShown | WS_TABSTOP | BS_PUSHBUTTON;
// The automatic kind flips its own mark when clicked. On the key dates screen the boxes have no
// text of their own; the words beside them are separate labels, so a click on the words does not
// reach the box.
constexpr DWORD kCheckBox = kShown | WS_TABSTOP | BS_AUTOCHECKBOX;
// The first button of a radio group starts the group; the next label ends it.
constexpr DWORD kFirstRadio = kShown | WS_GROUP | WS_TABSTOP | BS_AUTORADIOBUTTON;
// Has no WS_GROUP, which makes it join the group opened by the radio button before it. On the trip
// form Personal follows Business, so choosing one clears the other; with WS_GROUP here each would
// be a group of its own and both could be on.
constexpr DWORD kRadio = kShown | WS_TABSTOP | BS_AUTORADIOBUTTON;

// A label opens a new group, so that radio buttons never run past it.
constexpr DWORD kLabel = kShown | WS_GROUP | SS_LEFT;
// The picture comes from the id at the end of the control's row, not from its text, which stays
// empty. That id has to be in the icon table of the resource set.
constexpr DWORD kIcon = kShown | SS_ICON;

// Single-line edits have a border, scroll sideways and take the tab.
constexpr DWORD kEdit = kShown | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL;
// For whole numbers only: odometer readings and the trip's distance. Amounts, prices, rates and
// totals use kEdit instead, because ES_NUMBER would refuse the decimal point as the user types.
constexpr DWORD kDigitsEdit = kEdit | ES_NUMBER;
// The user can still tab into the field, select and copy, but not type. Code can still set the
// text, which is how a form can show the vehicle it belongs to.
constexpr DWORD kReadOnlyEdit = kEdit | ES_READONLY;
// Without ES_AUTOHSCROLL long lines wrap at the right edge instead of scrolling sideways.
// ES_WANTRETURN lets Enter start a new line rather than act on the dialog. Besides the notes, the
// repair, maintenance and expenses descriptions use it, while the trip's description is a single
// line.
constexpr DWORD kNotesEdit = kShown | WS_BORDER | WS_VSCROLL | WS_TABSTOP | ES_MULTILINE | ES_WANTRETURN;

// Accepts typed text as well as a choice from the list. The height given in a control's row covers
// the opened list too: the profile's name box is 68 units high although the next field starts only
// 14 units below it.
constexpr DWORD kEditableCombo = kShown | WS_VSCROLL | WS_TABSTOP | CBS_DROPDOWN;
// Limits the user to the entries in the list, so code reading the choice never meets free text.
// The fuel unit uses it, again with a height that leaves room for the opened list.
constexpr DWORD kPickOnlyCombo = kShown | WS_VSCROLL | WS_TABSTOP | CBS_DROPDOWNLIST;

// Pickers show their dates in the format the screen sets when it opens.
constexpr DWORD kDatePicker = kShown | WS_TABSTOP;
// A key date's picker shows only once its box is checked.
constexpr DWORD kHiddenDatePicker = DWORD{WS_CHILD} | WS_TABSTOP;
// Shows a time with up and down arrows instead of a drop-down calendar. The trip form sets it
// beside a date picker, so date and time are two controls and have to be read and set separately.
constexpr DWORD kTimePicker = kShown | WS_TABSTOP | DTS_UPDOWN | DTS_TIMEFORMAT;

// Report view shows rows under column headings. The template carries no columns, so a list has
// none until code adds them.
constexpr DWORD kListView = kShown | WS_BORDER | WS_TABSTOP | LVS_REPORT;

// These checks pin the combined styles at compile time, so a changed constant or a dropped flag
// stops the build instead of altering the screens unnoticed. Here pop-up and visible give
// 0x90000000, the caption 0x00C00000, the system menu 0x00080000, the modal frame 0x80 and the
// font flag 0x40.
static_assert(kScreen == 0x90C800C0 && kScreenEx == 0x00000200);
// Child and visible give 0x50000000; the tab stop adds 0x00010000 to the button and the group flag
// 0x00020000 to the label. The button and left-alignment kinds themselves add nothing.
static_assert(kPushButton == 0x50010000 && kLabel == 0x50020000);
// On top of 0x50000000 the border adds 0x00800000, the tab stop 0x00010000 and sideways scrolling
// 0x80. The other two differ from kEdit by one bit each: 0x2000 for digits, 0x800 for read-only.
static_assert(kEdit == 0x50810080 && kDigitsEdit == 0x50812080 && kReadOnlyEdit == 0x50810880);
// The border and vertical scroll bar together make the A in the notes style, 0x00800000 and
// 0x00200000. Its last digits are 0x1000 for Enter and 4 for several lines; the combo's final 3 is
// the pick-only kind.
static_assert(kNotesEdit == 0x50A11004 && kPickOnlyCombo == 0x50210003);
// The date picker has the same number as the push button, since neither adds a bit of its own
// class. The low bits mean different things in different classes, so a style is only meaningful
// together with the ControlClass in its row.
static_assert(kDatePicker == 0x50010000 && kListView == 0x50810001);

// Builds the template of one screen from what differs between screens; style, font and position
// are the same for all. Width and height are in dialog units and do not adapt to the controls, so
// a control moved beyond them needs a larger size here too.
constexpr DialogTemplate Screen(int id, std::u16string_view title, short cx, short cy,
                                std::span<const ControlTemplate> controls)
{
    // The title and the controls are passed on as views, not copied. They must outlive the
    // template, which holds because callers pass string literals and constant arrays at namespace
    // scope. The two zeros place the screen at the origin.
    return {id, title, kScreen, kScreenEx, 0, 0, cx, cy, kFont, kFontPoints, controls};
}

// ---- About (103) -----------------------------------------------------------

constexpr ControlTemplate kAbout[] = {
    {IDC_ABOUT_OK, Button, u"Ok", kPushButton, 61, 94, 37, 14},
    {kNoId, Static, u"Vantorel ", kLabel, 46, 17, 68, 8},
    {kNoId, Static, u"", kIcon, 69, 30, 20, 20, IDI_VANTOREL},
    {kNoId, Static, u"Vantorel project", kLabel, 43, 51, 74, 8},
    {kNoId, Static, u"vantorel@example.org", kLabel, 31, 62, 98, 8},
    {kNoId, Static, u"All rights reserved.", kLabel, 47, 73, 65, 8},
};

// ---- Help (123) ------------------------------------------------------------

constexpr ControlTemplate kHelp[] = {
    {IDC_HELP_OK, Button, u"Ok", kPushButton, 160, 58, 37, 14},
    {kNoId, Static,
     u"Vantorel manage your vehicles in a most simple and efficient way. User can Store, View and "
     u"Modify Details of Fuel Entry, Repair, Maintenance, Trip, Expenses and Key dates Separately "
     u"for each vehicle. This is the Specialty of this product.",
     kLabel, 5, 2, 149, 51},
    {kNoId, Static,
     u"Tapping 'New Vehicle' from the commandbar leads to Vehicle Details. New vehicle will be "
     u"added to your vehicle list. To enter other details of a vehicle, click on that vehicle "
     u"name, which leads to a pop-up menu.",
     kLabel, 5, 56, 149, 41},
    {kNoId, Static, u"Click on the 'Date' Field for Edition/Deletion of Other Details of a vehicle.", kLabel, 6, 102,
     149, 26},
};

// ---- Vehicle list (110) ----------------------------------------------------

constexpr ControlTemplate kVehicleList[] = {
    {IDC_VEHICLE_LIST, ListView, u"", kListView, 0, 0, 187, 124},
};

// ---- Vehicle profile (109) -------------------------------------------------

// Each label stands just before the field it names.
constexpr ControlTemplate kVehicleProfile[] = {
    {kNoId, Static, u"Name/Year :", kLabel, 23, 3, 43, 8},
    {IDC_PROFILE_NAME, ComboBox, u"", kEditableCombo, 68, 1, 85, 68},
    {kNoId, Static, u"License Plate :", kLabel, 17, 16, 49, 8},
    {IDC_PROFILE_PLATE, Edit, u"", kEdit, 68, 15, 85, 12},
    {kNoId, Static, u"Current Odometer :", kLabel, 5, 29, 62, 8},
    {IDC_PROFILE_ODOMETER, Edit, u"", kDigitsEdit, 68, 28, 85, 12},
    {kNoId, Static, u"Registration        Expires :", kLabel, 23, 39, 43, 16},
    {IDC_PROFILE_REGISTRATION, DateTimePick, u"", kDatePicker, 68, 41, 85, 12},
    {kNoId, Static, u"Insur. Policy # :", kLabel, 15, 56, 52, 8},
    {IDC_PROFILE_POLICY, Edit, u"", kEdit, 68, 55, 85, 12},
    {kNoId, Static, u"Expiration :", kLabel, 29, 69, 38, 8},
    {IDC_PROFILE_EXPIRATION, DateTimePick, u"", kDatePicker, 68, 68, 85, 12},
    {kNoId, Static, u"Agent :", kLabel, 3, 84, 26, 8},
    {IDC_PROFILE_AGENT, Edit, u"", kEdit, 29, 82, 71, 12},
    {IDC_PROFILE_AGENT2, Edit, u"", kEdit, 102, 82, 51, 12},
    {kNoId, Static, u"Dealer Phone :", kLabel, 17, 96, 49, 8},
    {IDC_PROFILE_DEALER_PHONE, Edit, u"", kEdit, 68, 95, 85, 12},
    {kNoId, Static, u"Location :", kLabel, 33, 110, 33, 8},
    {IDC_PROFILE_LOCATION, Edit, u"", kEdit, 68, 108, 85, 12},
    {IDC_PROFILE_SAVE, Button, u"Save", kPushButton, 160, 58, 37, 14},
    {IDC_PROFILE_CANCEL, Button, u"Cancel", kPushButton, 160, 81, 37, 14},
};

// ---- Log lists (112, 114, 116, 117, 120) -----------------------------------

// Every log list has the same layout; the kinds differ in their ids, in the
// height of Clear's row and in the trip list being one unit shorter.
struct LogListIds {
    // LogList reads these by name, but the calls below fill them by position. All five are plain
    // ints, so two swapped ids would compile and put, say, Clear's id on the Cancel button.
    int list, caption, newButton, clear, cancel;
};

// Gives the five controls of a log list by value, as a std::array, because a function cannot
// return a built-in array. The result has to be stored in a named constant before a template
// refers to it: a span over a temporary would be left dangling.
constexpr std::array<ControlTemplate, 5> LogList(LogListIds ids, short clearY, short listHeight = 115)
{
    // The outer pair of braces is for the array inside std::array. The caption ends at 10, above
    // the list that starts at 12; the list is 170 wide, and the buttons run from 173 to 210,
    // inside the 212 units of ListScreen. The caption has an id, unlike the plain labels, so code
    // can find it and fill in its empty text.
    return {{
        {ids.list, ListView, u"", kListView, 0, 12, 170, listHeight},
        {ids.caption, Static, u"", kLabel, 4, 2, 152, 8},
        {ids.newButton, Button, u"New", kPushButton, 173, 48, 37, 14},
        {ids.clear, Button, u"Clear", kPushButton, 173, clearY, 37, 14},
        {ids.cancel, Button, u"Cancel", kPushButton, 173, 98, 37, 14},
    }};
}

// The counterpart of Screen for the log lists, with their common size built in. It is wider than
// the forms to fit the button column beside the list.
constexpr DialogTemplate ListScreen(int id, std::u16string_view title, std::span<const ControlTemplate> controls)
{
    // With a height of 128, the usual list from 12 to 127 leaves one unit free at the bottom; a
    // taller list would need a larger number here.
    return {id, title, kScreen, kScreenEx, 0, 0, 212, 128, kFont, kFontPoints, controls};
}

// Kept at namespace scope so that the template in kDialogs can point at it for the whole run. With
// Clear at 73 the three buttons are evenly spaced: New ends at 62, Clear runs from 73 to 87 and
// Cancel starts at 98, a gap of 11 each time.
constexpr auto kFuelList =
    LogList({IDC_FUEL_LIST, IDC_FUEL_CAPTION, IDC_FUEL_NEW, IDC_FUEL_CLEAR, IDC_FUEL_LIST_CANCEL}, 73);
// Clear sits one unit lower here, from 74 to 88, which leaves 12 units above it and 10 below.
constexpr auto kRepairList =
    LogList({IDC_REPAIR_LIST, IDC_REPAIR_CAPTION, IDC_REPAIR_NEW, IDC_REPAIR_CLEAR, IDC_REPAIR_LIST_CANCEL}, 74);
// Same placement as the fuel list; only the ids differ, and they must stay distinct within the
// screen for code to tell the buttons apart.
constexpr auto kMaintenanceList = LogList({IDC_MAINTENANCE_LIST, IDC_MAINTENANCE_CAPTION, IDC_MAINTENANCE_NEW,
                                           IDC_MAINTENANCE_CLEAR, IDC_MAINTENANCE_LIST_CANCEL},
                                          73);
// Leaves out the last argument, as the fuel, repair and maintenance lists do, and so gets the
// usual list height of 115.
constexpr auto kExpensesList = LogList(
    {IDC_EXPENSES_LIST, IDC_EXPENSES_CAPTION, IDC_EXPENSES_NEW, IDC_EXPENSES_CLEAR, IDC_EXPENSES_LIST_CANCEL}, 73);
// The only list that passes its own height: 114 makes it end at 126 instead of 127. Clear is at
// 74, as in the repair list.
constexpr auto kTripList =
    LogList({IDC_TRIP_LIST, IDC_TRIP_CAPTION, IDC_TRIP_NEW, IDC_TRIP_CLEAR, IDC_TRIP_LIST_CANCEL}, 74, 114);

// ---- Fuel form (111) -------------------------------------------------------

constexpr ControlTemplate kFuelForm[] = {
    {IDC_FUEL_SAVE, Button, u"Save", kPushButton, 160, 58, 37, 14},
    {IDC_FUEL_CANCEL, Button, u"Cancel", kPushButton, 160, 81, 37, 14},
    {IDC_FUEL_ODOMETER, Edit, u"", kDigitsEdit, 62, 31, 85, 12},
    {IDC_FUEL_VEHICLE, Edit, u"", kReadOnlyEdit, 62, 5, 85, 12},
    {IDC_FUEL_DATE, DateTimePick, u"", kDatePicker, 62, 18, 85, 12},
    {IDC_FUEL_AMOUNT, Edit, u"", kEdit, 62, 44, 43, 12},
    {IDC_FUEL_PRICE, Edit, u"", kEdit, 62, 57, 85, 12},
    {IDC_FUEL_TOTAL, Edit, u"", kEdit, 62, 70, 85, 12},
    {IDC_FUEL_VENDOR, Edit, u"", kEdit, 62, 83, 85, 12},
    {IDC_FUEL_NOTES, Edit, u"", kNotesEdit, 62, 96, 94, 28},
    {kNoId, Static, u"Vehicle :", kLabel, 30, 7, 29, 8},
    {kNoId, Static, u"Date : ", kLabel, 37, 20, 22, 8},
    {kNoId, Static, u"Odometer : ", kLabel, 21, 33, 38, 8},
    {kNoId, Static, u"Fuel Amount :", kLabel, 12, 46, 46, 8},
    {IDC_FUEL_UNIT, ComboBox, u"", kPickOnlyCombo, 106, 44, 42, 38},
    {kNoId, Static, u"Total Cost : ", kLabel, 20, 72, 39, 8},
    {kNoId, Static, u"Vendor : ", kLabel, 29, 85, 30, 8},
    {kNoId, Static, u"Notes : ", kLabel, 33, 103, 26, 8},
    {IDC_FUEL_PRICE_GALLON, Static, u"Price / gln : ", kLabel, 19, 59, 40, 8},
    {IDC_FUEL_PRICE_LITER, Static, u"Price / ltr : ", kLabel, 23, 59, 36, 8},
};

// ---- Repair form (113) -----------------------------------------------------

constexpr ControlTemplate kRepairForm[] = {
    {IDC_REPAIR_SAVE, Button, u"Save", kPushButton, 160, 58, 37, 14},
    {IDC_REPAIR_CANCEL, Button, u"Cancel", kPushButton, 160, 80, 37, 14},
    {IDC_REPAIR_ODOMETER, Edit, u"", kDigitsEdit, 60, 31, 85, 12},
    {IDC_REPAIR_VEHICLE, Edit, u"", kReadOnlyEdit, 60, 5, 85, 12},
    {IDC_REPAIR_DATE, DateTimePick, u"", kDatePicker, 60, 18, 85, 12},
    {IDC_REPAIR_LOCATION, Edit, u"", kEdit, 60, 44, 85, 12},
    {IDC_REPAIR_TOTAL, Edit, u"", kEdit, 60, 82, 85, 12},
    {IDC_REPAIR_DESCRIPTION, Edit, u"", kNotesEdit, 60, 57, 85, 24},
    {IDC_REPAIR_NOTES, Edit, u"", kNotesEdit, 60, 95, 94, 28},
    {kNoId, Static, u"Vehicle :", kLabel, 28, 7, 29, 8},
    {kNoId, Static, u"Date : ", kLabel, 35, 19, 22, 8},
    {kNoId, Static, u"Odometer : ", kLabel, 19, 32, 38, 8},
    {kNoId, Static, u"Total Cost : ", kLabel, 18, 83, 39, 8},
    {kNoId, Static, u"Notes : ", kLabel, 31, 103, 26, 8},
    {kNoId, Static, u"Location : ", kLabel, 23, 46, 34, 8},
    {kNoId, Static, u"Description : ", kLabel, 15, 63, 42, 8},
};

// ---- Maintenance form (115) ------------------------------------------------

constexpr ControlTemplate kMaintenanceForm[] = {
    {IDC_MAINTENANCE_SAVE, Button, u"Save", kPushButton, 160, 58, 37, 14},
    {IDC_MAINTENANCE_CANCEL, Button, u"Cancel", kPushButton, 160, 80, 37, 14},
    {IDC_MAINTENANCE_ODOMETER, Edit, u"", kDigitsEdit, 60, 31, 85, 12},
    {IDC_MAINTENANCE_VEHICLE, Edit, u"", kReadOnlyEdit, 60, 5, 85, 12},
    {IDC_MAINTENANCE_DATE, DateTimePick, u"", kDatePicker, 60, 18, 85, 12},
    {IDC_MAINTENANCE_LOCATION, Edit, u"", kEdit, 60, 44, 85, 12},
    {IDC_MAINTENANCE_TOTAL, Edit, u"", kEdit, 60, 82, 85, 12},
    {IDC_MAINTENANCE_DESCRIPTION, Edit, u"", kNotesEdit, 60, 57, 85, 24},
    {IDC_MAINTENANCE_NOTES, Edit, u"", kNotesEdit, 60, 95, 94, 29},
    {kNoId, Static, u"Vehicle :", kLabel, 28, 7, 29, 8},
    {kNoId, Static, u"Date : ", kLabel, 35, 19, 22, 8},
    {kNoId, Static, u"Odometer : ", kLabel, 19, 32, 38, 8},
    {kNoId, Static, u"Total Cost : ", kLabel, 18, 83, 39, 8},
    {kNoId, Static, u"Notes : ", kLabel, 31, 103, 26, 8},
    {kNoId, Static, u"Location : ", kLabel, 23, 46, 34, 8},
    {kNoId, Static, u"Description : ", kLabel, 15, 63, 42, 8},
};

// ---- Other expenses form (118) ---------------------------------------------

// Its buttons stand four units further left than in the other log forms.
constexpr ControlTemplate kExpensesForm[] = {
    {IDC_EXPENSES_SAVE, Button, u"Save", kPushButton, 156, 58, 37, 14},
    {IDC_EXPENSES_CANCEL, Button, u"Cancel", kPushButton, 156, 81, 37, 14},
    {IDC_EXPENSES_ODOMETER, Edit, u"", kDigitsEdit, 59, 31, 85, 12},
    {IDC_EXPENSES_VEHICLE, Edit, u"", kReadOnlyEdit, 59, 5, 85, 12},
    {IDC_EXPENSES_DATE, DateTimePick, u"", kDatePicker, 59, 18, 85, 12},
    {IDC_EXPENSES_MERCHANT, Edit, u"", kEdit, 59, 44, 85, 12},
    {IDC_EXPENSES_TOTAL, Edit, u"", kEdit, 59, 82, 85, 12},
    {IDC_EXPENSES_DESCRIPTION, Edit, u"", kNotesEdit, 59, 57, 85, 24},
    {IDC_EXPENSES_NOTES, Edit, u"", kNotesEdit, 59, 95, 94, 29},
    {kNoId, Static, u"Vehicle :", kLabel, 28, 7, 29, 8},
    {kNoId, Static, u"Date : ", kLabel, 35, 19, 22, 8},
    {kNoId, Static, u"Odometer : ", kLabel, 19, 32, 38, 8},
    {kNoId, Static, u"Total Cost : ", kLabel, 18, 83, 39, 8},
    {kNoId, Static, u"Notes : ", kLabel, 31, 103, 26, 8},
    {kNoId, Static, u"Description : ", kLabel, 15, 63, 42, 8},
    {kNoId, Static, u"Merchant : ", kLabel, 20, 46, 37, 8},
};

// ---- Trip form (119) -------------------------------------------------------

constexpr ControlTemplate kTripForm[] = {
    {IDC_TRIP_SAVE, Button, u"Save", kPushButton, 160, 58, 37, 14},
    {IDC_TRIP_CANCEL, Button, u"Cancel", kPushButton, 160, 81, 37, 14},
    {IDC_TRIP_VEHICLE, Edit, u"", kReadOnlyEdit, 53, 3, 98, 12},
    {IDC_TRIP_DATE, DateTimePick, u"", kDatePicker, 53, 16, 57, 12},
    {IDC_TRIP_DESCRIPTION, Edit, u"", kEdit, 53, 29, 98, 12},
    {IDC_TRIP_START, Edit, u"", kDigitsEdit, 53, 42, 38, 12},
    {IDC_TRIP_TRIP_ODOMETER, Edit, u"", kDigitsEdit, 53, 55, 98, 12},
    {IDC_TRIP_RATE, Edit, u"", kEdit, 53, 68, 98, 12},
    {IDC_TRIP_TOTAL, Edit, u"", kEdit, 53, 81, 98, 12},
    {kNoId, Static, u"Vehicle :", kLabel, 23, 5, 29, 8},
    {kNoId, Static, u"Date/Time :", kLabel, 12, 18, 40, 8},
    {IDC_TRIP_TIME, DateTimePick, u"", kTimePicker, 113, 16, 49, 12},
    {kNoId, Static, u"Description :", kLabel, 11, 31, 42, 8},
    {kNoId, Static, u"Odometer (Start/End) :", kLabel, 11, 39, 42, 16},
    {IDC_TRIP_END, Edit, u"", kDigitsEdit, 113, 42, 38, 12},
    {kNoId, Static, u"to", kLabel, 98, 43, 10, 8},
    {kNoId, Static, u"Trip Odometer :", kLabel, 2, 57, 51, 8},
    {kNoId, Static, u"Mileage Rate :", kLabel, 4, 69, 48, 8},
    {kNoId, Static, u"Total Cost : ", kLabel, 14, 82, 39, 8},
    {kNoId, Static, u"Type :", kLabel, 30, 95, 22, 8},
    {IDC_TRIP_BUSINESS, Button, u"Business", kFirstRadio, 53, 95, 44, 10},
    {IDC_TRIP_PERSONAL, Button, u"Personal", kRadio, 108, 95, 43, 10},
    {IDC_TRIP_NOTES, Edit, u"", kNotesEdit, 53, 105, 144, 21},
    {kNoId, Static, u"Notes :", kLabel, 28, 111, 25, 8},
};

// ---- Key dates (121) -------------------------------------------------------

constexpr ControlTemplate kKeyDates[] = {
    {IDC_KEYDATES_SAVE, Button, u"Save", kPushButton, 160, 58, 37, 14},
    {IDC_KEYDATES_CANCEL, Button, u"Cancel", kPushButton, 160, 81, 37, 14},
    {IDC_KEYDATES_VEHICLE, Edit, u"", kReadOnlyEdit, 61, 3, 90, 12},
    {IDC_KEYDATES_OIL_DATE, DateTimePick, u"", kHiddenDatePicker, 74, 18, 82, 12},
    {kNoId, Static, u"Vehicle :", kLabel, 31, 5, 29, 8},
    {IDC_KEYDATES_OIL_CHECK, Button, u"", kCheckBox, 61, 19, 11, 10},
    {kNoId, Static, u"Next Oil Change : ", kLabel, 3, 19, 58, 8},
    {IDC_KEYDATES_INSURANCE_DATE, DateTimePick, u"", kHiddenDatePicker, 74, 33, 82, 12},
    {IDC_KEYDATES_INSURANCE_CHECK, Button, u"", kCheckBox, 61, 34, 11, 10},
    {kNoId, Static, u"Insurace Due : ", kLabel, 11, 34, 50, 8},
    {IDC_KEYDATES_SERVICE_DATE, DateTimePick, u"", kHiddenDatePicker, 74, 48, 82, 12},
    {IDC_KEYDATES_SERVICE_CHECK, Button, u"", kCheckBox, 61, 49, 11, 10},
    {kNoId, Static, u"Next Service : ", kLabel, 13, 49, 48, 8},
    {IDC_KEYDATES_INSPECTION_DATE, DateTimePick, u"", kHiddenDatePicker, 74, 63, 82, 12},
    {IDC_KEYDATES_INSPECTION_CHECK, Button, u"", kCheckBox, 61, 64, 11, 10},
    {kNoId, Static, u"Inspection : ", kLabel, 21, 64, 40, 8},
    {IDC_KEYDATES_EMISSION_DATE, DateTimePick, u"", kHiddenDatePicker, 74, 78, 82, 12},
    {IDC_KEYDATES_EMISSION_CHECK, Button, u"", kCheckBox, 61, 80, 11, 10},
    {kNoId, Static, u"Emission Test : ", kLabel, 11, 80, 50, 8},
};

// ---- All screens -----------------------------------------------------------

constexpr DialogTemplate kDialogs[] = {
    Screen(IDD_ABOUT, u"Vantorel", 202, 124, kAbout),
    Screen(IDD_HELP, u"Vantorel", 202, 124, kHelp),
    Screen(IDD_VEHICLE_LIST, u"Vantorel", 212, 124, kVehicleList),
    Screen(IDD_VEHICLE_PROFILE, u"Vehicle", 202, 124, kVehicleProfile),
    ListScreen(IDD_FUEL_LIST, u"Fuel Entry", kFuelList),
    Screen(IDD_FUEL_FORM, u"Fuel Entry", 202, 124, kFuelForm),
    ListScreen(IDD_REPAIR_LIST, u"Repair", kRepairList),
    Screen(IDD_REPAIR_FORM, u"Repair", 202, 124, kRepairForm),
    ListScreen(IDD_MAINTENANCE_LIST, u"Maintenance", kMaintenanceList),
    Screen(IDD_MAINTENANCE_FORM, u"Maintenance", 202, 124, kMaintenanceForm),
    ListScreen(IDD_EXPENSES_LIST, u"Other Expenses", kExpensesList),
    Screen(IDD_EXPENSES_FORM, u"Other Expenses", 202, 124, kExpensesForm),
    ListScreen(IDD_TRIP_LIST, u"Trip", kTripList),
    Screen(IDD_TRIP_FORM, u"Trip", 202, 126, kTripForm),
    Screen(IDD_KEYDATES, u"Key Dates", 202, 124, kKeyDates),
};

}  // namespace

// The way the screens leave this namespace: VantorelResources() puts the returned list into the
// resource set. A new screen needs its own array of controls and an entry in kDialogs; an array
// without that entry compiles but never becomes a screen.
std::span<const DialogTemplate> VantorelDialogTemplates()
{
    // kDialogs has static storage, and so do the arrays its entries point at, so the span stays
    // valid for the whole run and nobody has to copy or free it.
    return kDialogs;
}
