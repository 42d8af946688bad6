/*
 * Supplies a small fixed resource set and the steps that surround a test of the device screen.
 * Constant tables describe one dialog, its menus, strings and keys, and refer to each other by id;
 * the single TestResources object adds a picture it writes to a temporary folder and gathers
 * everything into one set. The fixture creates the device screen before each test. Afterwards it
 * destroys the screen and then settles the event queue, so that leftover events do not reach the
 * next test.
 */
#include "tests/platform/test_support.h"

#include <QCoreApplication>
#include <QFile>
#include <QTest>

namespace {

constexpr DWORD kShown = WS_CHILD | WS_VISIBLE;
constexpr DWORD kEditStyle = kShown | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL;

// The last four numbers are x, y, width and height in dialog units. WS_GROUP splits the radio
// buttons: A and B are one group, the label's group start ends it, and C forms a group of its own.
const ControlTemplate kControls[] = {
    {kOk, ControlClass::Button, u"Ok", kShown | WS_TABSTOP | BS_PUSHBUTTON, 150, 2, 37, 14},
    {kCheck, ControlClass::Button, u"", kShown | WS_TABSTOP | BS_AUTOCHECKBOX, 150, 20, 11, 10},
    {kRadioA, ControlClass::Button, u"A", kShown | WS_GROUP | WS_TABSTOP | BS_AUTORADIOBUTTON, 150, 32, 30, 10},
    {kRadioB, ControlClass::Button, u"B", kShown | WS_TABSTOP | BS_AUTORADIOBUTTON, 150, 44, 30, 10},
    {kLabel, ControlClass::Static, u"Label", kShown | WS_GROUP, 150, 56, 30, 8},
    {kRadioC, ControlClass::Button, u"C", kShown | WS_GROUP | WS_TABSTOP | BS_AUTORADIOBUTTON, 150, 66, 30, 10},
    {kEdit, ControlClass::Edit, u"", kEditStyle, 2, 2, 80, 12},
    {kDigits, ControlClass::Edit, u"", kEditStyle | ES_NUMBER, 2, 16, 80, 12},
    {kNotes, ControlClass::Edit, u"", kShown | WS_BORDER | WS_VSCROLL | WS_TABSTOP | ES_MULTILINE | ES_WANTRETURN, 2,
     30, 80, 24},
    {kCombo, ControlClass::ComboBox, u"", kShown | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWN, 84, 2, 60, 60},
    {kDropList, ControlClass::ComboBox, u"", kShown | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST, 84, 16, 60, 60},
    {kDate, ControlClass::DateTimePick, u"", kShown | WS_TABSTOP, 84, 30, 60, 12},
    {kTime, ControlClass::DateTimePick, u"", kShown | WS_TABSTOP | DTS_TIMEFORMAT, 84, 44, 60, 12},
    {kList, ControlClass::ListView, u"", kShown | WS_BORDER | WS_TABSTOP | LVS_REPORT, 2, 58, 140, 66},
};

const DialogTemplate kDialogs[] = {
    {kTestDialog, u"Test", WS_POPUP | WS_VISIBLE | WS_CAPTION | DS_SETFONT, WS_EX_CLIENTEDGE, 0, 0, 202, 124,
     u"MS Sans Serif", 8, kControls},
};

const StringResource kStrings[] = {{1, u"Title"}, {2, u"New"}};

const MenuItemTemplate kMenuItems[] = {
    {MenuItemTemplate::Popup, 0, u"New"},  {MenuItemTemplate::Item, kMenuCommand, u"Item"},
    {MenuItemTemplate::Separator, 0, u""}, {MenuItemTemplate::Item, kBarCommand, u"Other"},
    {MenuItemTemplate::End, 0, u""},
};
const MenuTemplate kMenus[] = {{kNewMenu, kMenuItems}};
// The 2 is the id of the string "New" in kStrings, and kNewMenu is the menu the button opens.
const MenuBarButtonTemplate kBarButtons[] = {{-1, kNewButtonCommand, true, 2, kNewMenu}};
const MenuBarTemplate kMenuBars[] = {{kMenuBar, kBarButtons}};
const AcceleratorTemplate kKeys[] = {{FVIRTKEY | FCONTROL, 'Q', kCtrlQCommand}};
const AcceleratorTable kAcceleratorTables[] = {{kAccelerators, kKeys}};

// Two 16 by 16 images side by side: red, then blue.
const char* const kStrip[] = {
    "32 16 2 1",
    "r c #FF0000",
    "b c #0000FF",
};

// If the file cannot be opened nothing is written, and the failure shows later, when a test loads
// the picture.
void WriteStrip(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return;
    file.write("/* XPM */\nstatic char *strip[] = {\n");
    for (const char* line : kStrip)
        file.write(QByteArray("\"") + line + "\",\n");
    // Sixteen r and sixteen b make the 32 columns that the header line announces; a row of another
    // length would not be a valid picture.
    const QByteArray row = QByteArray(16, 'r') + QByteArray(16, 'b');
    for (int y = 0; y < 16; ++y)
        file.write("\"" + row + (y == 15 ? "\"\n" : "\",\n"));
    file.write("};\n");
}

}  // namespace

TestResources::TestResources()
{
    const QString path = folder_.filePath(QStringLiteral("strip.xpm"));
    WriteStrip(path);
    bitmapPath_ = path.toStdString();
    // The entry must be in the vector before the vector is given to the set below, or the set
    // would lack the picture.
    bitmaps_.push_back({kBitmap, bitmapPath_});
    set_.dialogs = kDialogs;
    set_.strings = kStrings;
    set_.menus = kMenus;
    set_.menuBars = kMenuBars;
    set_.accelerators = kAcceleratorTables;
    set_.bitmaps = bitmaps_;
}

const DialogTemplate& TestResources::Dialog() const
{
    return kDialogs[0];
}

const TestResources& Resources()
{
    // Built on the first call and shared by all later ones; the temporary folder goes with it when
    // the program ends.
    static TestResources resources;
    return resources;
}

void DeviceTest::SetUp()
{
    CreateDeviceScreen();
}

void DeviceTest::TearDown()
{
    DestroyDeviceScreen();
    Settle();
}

void Settle()
{
    QCoreApplication::sendPostedEvents();
    // Asked for by type, because Qt leaves deferred deletions queued when events are handled
    // outside a running event loop. It comes second so that objects released by the events just
    // sent are deleted too.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}
