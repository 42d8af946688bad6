// The controls, dialogs, menus, bar and input panel behave as the screens
// rely on, driven by real input events.
#include "platform/internal.h"
#include "platform/menus.h"
#include "tests/platform/test_support.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QHeaderView>
#include <QLineEdit>
#include <QLocalSocket>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <functional>

namespace {

// One logged notification. For WM_COMMAND, id and code are the low and high words of wParam; for
// WM_NOTIFY, id is the whole wParam and code comes from the NMHDR that lParam points to. Only
// plain values are kept, so an entry stays valid after the message has been handled.
struct Message {
    UINT message;
    int id;
    int code;
};

std::vector<Message> g_log;
// A test's own reaction to dialog messages, called by Record. Lambdas put here often capture the
// test's locals by reference, so it has to be emptied before another dialog runs.
std::function<void(HWND, UINT, WPARAM, LPARAM)> g_onMessage;

// The dialog procedure shared by the tests. It logs first and calls the hook second, so a message
// is on record even when the hook destroys the dialog. The hook cannot change the result, which is
// 1 for WM_INITDIALOG and 0 for the rest.
INT_PTR Record(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_COMMAND)
        g_log.push_back({message, LOWORD(wParam), HIWORD(wParam)});
    else if (message == WM_NOTIFY)
        g_log.push_back({message, static_cast<int>(wParam), reinterpret_cast<NMHDR*>(lParam)->code});
    if (g_onMessage)
        g_onMessage(dialog, message, wParam, lParam);
    return message == WM_INITDIALOG ? 1 : 0;
}

// Counts the entries in which all three values match; each comparison adds 0 or 1.
int Count(UINT message, int id, int code)
{
    int n = 0;
    for (const Message& m : g_log)
        n += m.message == message && m.id == id && m.code == code;
    return n;
}

class Controls : public DeviceTest {
protected:
    // Builds a fresh modeless dialog for each test. The log and the hook are globals, so both are
    // reset before the dialog is created, because Record may already run during creation.
    void SetUp() override
    {
        DeviceTest::SetUp();
        g_log.clear();
        g_onMessage = nullptr;
        dialog = CreateDialogIndirectParamW(Resources().Instance(), Resources().Dialog(), nullptr, Record, 0);
        ASSERT_NE(dialog, nullptr);
        ShowDevice();
        // Simulated mouse and key events need a window that is really on screen.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(DeviceWidget()));
        // Drops whatever creating and showing the dialog logged, so that tests can expect exact
        // counts from zero.
        g_log.clear();
    }
    void TearDown() override
    {
        // By now the locals a hook captured are gone, so it is removed before the base class takes
        // the screen down and possibly causes more messages.
        g_onMessage = nullptr;
        DeviceTest::TearDown();
    }
    template <typename T>
    T* Widget(int id)
    {
        // The cast gives null when the control is a widget of another class than T, so T has to
        // fit the control's real kind.
        return qobject_cast<T*>(probe::Widget(GetDlgItem(dialog, id)));
    }
    // The room passed to GetDlgItemTextW includes the terminator, so this returns at most 999
    // characters.
    std::string Text(int id) { return QString::fromStdU16String(GetDlgItemTextW(dialog, id, 1000)).toStdString(); }

    HWND dialog = nullptr;
};

// ---- Edits -----------------------------------------------------------------

TEST_F(Controls, TypingStopsAtTheLimitAndATooLongPasteIsRefused)
{
    // With a limit of 5, the keys f and g of the seven typed are dropped.
    SendDlgItemMessageW(dialog, kEdit, EM_LIMITTEXT, 5, 0);
    auto* edit = Widget<QLineEdit>(kEdit);
    QTest::keyClicks(edit, "abcdefg");
    EXPECT_EQ(Text(kEdit), "abcde");

    // Six characters exceed the limit of 5 even though the paste would replace the whole
    // selection. The paste is refused as a whole, not cut to "12345", and the selected text stays.
    // The two characters of the next paste fit and do replace it.
    QGuiApplication::clipboard()->setText(QStringLiteral("123456"));
    edit->selectAll();
    edit->paste();
    EXPECT_EQ(Text(kEdit), "abcde");
    QGuiApplication::clipboard()->setText(QStringLiteral("12"));
    edit->selectAll();
    edit->paste();
    EXPECT_EQ(Text(kEdit), "12");
}

// The limit binds the user, not the program: six characters set against a limit of 3 are all kept.
// Deleting is still allowed above the limit (6 to 5), while typing is refused as long as the text
// is at or over it.
TEST_F(Controls, TheProgramsTextIsKeptWholeAndCanBeShortened)
{
    SendDlgItemMessageW(dialog, kEdit, EM_LIMITTEXT, 3, 0);
    SetDlgItemTextW(dialog, kEdit, u"abcdef");
    EXPECT_EQ(Text(kEdit), "abcdef");
    auto* edit = Widget<QLineEdit>(kEdit);
    // Setting the text leaves the caret at the start, where Backspace would delete nothing.
    edit->end(false);
    QTest::keyClick(edit, Qt::Key_Backspace);
    EXPECT_EQ(Text(kEdit), "abcde");
    QTest::keyClick(edit, Qt::Key_X);
    EXPECT_EQ(Text(kEdit), "abcde");
    // Room for 3 includes the terminator, so two characters come back.
    EXPECT_EQ(GetDlgItemTextW(dialog, kEdit, 3), u"ab");
}

// Typing reports once per character, giving 2. The program's own changes report too, even when the
// text is the same as before: two identical calls bring the count to 4, and setting an empty text
// in the notes still reports once.
TEST_F(Controls, EveryChangeOfAnEditsTextIsReported)
{
    QTest::keyClicks(Widget<QLineEdit>(kEdit), "ab");
    EXPECT_EQ(Count(WM_COMMAND, kEdit, EN_CHANGE), 2);
    SetDlgItemTextW(dialog, kEdit, u"same");
    SetDlgItemTextW(dialog, kEdit, u"same");
    EXPECT_EQ(Count(WM_COMMAND, kEdit, EN_CHANGE), 4);
    SetDlgItemTextW(dialog, kNotes, u"");
    EXPECT_EQ(Count(WM_COMMAND, kNotes, EN_CHANGE), 1);
}

TEST_F(Controls, ADigitsOnlyEditRefusesOtherCharacters)
{
    // The letter and the space are skipped one by one; the digits after them are still accepted.
    QTest::keyClicks(Widget<QLineEdit>(kDigits), "1a2 3");
    EXPECT_EQ(Text(kDigits), "123");
}

TEST_F(Controls, MultiLineTextReadsBackWithDeviceLineBreaksThatCountTowardTheLimit)
{
    // The line break counts as two characters: "ab" makes 2, Return makes 4, "c" reaches 5, and
    // "d" is refused.
    SendDlgItemMessageW(dialog, kNotes, EM_LIMITTEXT, 5, 0);
    auto* notes = Widget<QPlainTextEdit>(kNotes);
    QTest::keyClicks(notes, "ab");
    QTest::keyClick(notes, Qt::Key_Return);
    QTest::keyClicks(notes, "cd");
    EXPECT_EQ(Text(kNotes), "ab\r\nc");
    // Seven characters against a limit of 5: again the program's text is kept whole. The widget
    // holds single \n breaks, and reading through the dialog turns them back into \r\n.
    SetDlgItemTextW(dialog, kNotes, u"x\r\ny\r\nz");
    EXPECT_EQ(notes->toPlainText().toStdString(), "x\ny\nz");
    EXPECT_EQ(Text(kNotes), "x\r\ny\r\nz");
}

// A text the program sets, longer than its box, shows its first characters:
// the caret at the start and nothing scrolled away to the left.
TEST_F(Controls, AProgramsTextLongerThanItsBoxShowsFromItsStart)
{
    const std::u16string text = u"Acme Insurance and Sons, Brokers to the Trade since 1921";
    // Puts the long text into the list as item 0, which the third case below selects with
    // CB_SETCURSEL.
    SendDlgItemMessageW(dialog, kCombo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
    struct Case {
        const char* what;
        QLineEdit* edit;
        std::function<void()> set;
    };
    const Case cases[] = {
        {"an edit's text", Widget<QLineEdit>(kEdit), [&] { SetDlgItemTextW(dialog, kEdit, text); }},
        {"a combo box's edit text", Widget<QComboBox>(kCombo)->lineEdit(),
         [&] { SetDlgItemTextW(dialog, kCombo, text); }},
        {"a combo box's item chosen by the program", Widget<QComboBox>(kCombo)->lineEdit(),
         [&] { SendDlgItemMessageW(dialog, kCombo, CB_SETCURSEL, 0, 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Starts each case with the caret behind a short text in a focused edit, so a caret at 0
        // afterwards is the result of the call under test.
        c.edit->setText(QStringLiteral("x"));
        c.edit->setFocus();
        c.set();
        // Guards the test itself: a text that fitted its box would not scroll, and the position
        // checks below would prove nothing.
        ASSERT_GT(c.edit->fontMetrics().horizontalAdvance(c.edit->text()), 2 * c.edit->width());
        c.edit->grab();  // lays the text out as painted
        EXPECT_EQ(c.edit->cursorPosition(), 0);
        // A caret position of 0 does not show where the text is drawn. The caret rectangle does:
        // within 6 pixels of the left edge, nothing has scrolled away.
        EXPECT_LT(c.edit->inputMethodQuery(Qt::ImCursorRectangle).toRect().left(), 6);
        // Moved to the end, the caret shows at the right: the text scrolls.
        c.edit->end(false);
        c.edit->grab();
        EXPECT_GT(c.edit->inputMethodQuery(Qt::ImCursorRectangle).toRect().left(), c.edit->width() / 2);
    }
}

// Enter sends the focused push button's command; in any other control but
// the multi-line edit that wants its returns it sends IDOK to the dialog,
// and Escape sends IDCANCEL, whatever has the focus. Space presses a button.
TEST_F(Controls, EnterAndEscapeAreTheDialogManagersKeys)
{
    struct Case {
        int focus;
        Qt::Key key;
        int command;  // the command the dialog hears, 0 for none
    };
    // Each row gives the focused control, the key and the one command expected. kNotes with Return
    // is the single row that expects none, since that edit takes the key as a line break.
    const Case cases[] = {
        {kOk, Qt::Key_Return, kOk},         {kOk, Qt::Key_Enter, kOk},       {kOk, Qt::Key_Space, kOk},
        {kEdit, Qt::Key_Return, IDOK},      {kCombo, Qt::Key_Return, IDOK},  {kDropList, Qt::Key_Return, IDOK},
        {kDate, Qt::Key_Return, IDOK},      {kCheck, Qt::Key_Return, IDOK},  {kList, Qt::Key_Return, IDOK},
        {kNotes, Qt::Key_Return, 0},        {kOk, Qt::Key_Escape, IDCANCEL}, {kEdit, Qt::Key_Escape, IDCANCEL},
        {kNotes, Qt::Key_Escape, IDCANCEL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("control " + std::to_string(c.focus) + ", key " + std::to_string(c.key));
        QWidget* target = probe::Widget(GetDlgItem(dialog, c.focus));
        // An editable combo box takes its keys in the line edit inside it, so that is what gets
        // the focus. The drop-down list has no such edit and is focused itself.
        if (auto* combo = qobject_cast<QComboBox*>(target); combo && combo->isEditable())
            target = combo->lineEdit();
        target->setFocus();
        ASSERT_TRUE(target->hasFocus());
        // Cleared after the focus has moved, so that messages caused by the move do not count.
        g_log.clear();
        QTest::keyClick(target, c.key);
        int commands = 0;
        // Counts click commands from any control, so a key that sent the right command and another
        // one besides would fail the test.
        for (const Message& m : g_log)
            commands += m.message == WM_COMMAND && m.code == BN_CLICKED;
        if (c.command) {
            EXPECT_EQ(Count(WM_COMMAND, c.command, BN_CLICKED), 1);
            EXPECT_EQ(commands, 1);
        } else {
            EXPECT_EQ(commands, 0);
        }
    }
    // Checks for side effects after all the rows: Return put exactly one line break into the notes
    // and Escape added nothing, while Return on the check box sent IDOK without ticking it.
    EXPECT_EQ(Text(kNotes), "\r\n");
    EXPECT_EQ(SendDlgItemMessageW(dialog, kCheck, BM_GETCHECK, 0, 0), static_cast<LRESULT>(BST_UNCHECKED));
}

// ---- Buttons ---------------------------------------------------------------

TEST_F(Controls, ACheckBoxTogglesOnAClickAndTellsTheDialog)
{
    auto* check = Widget<QAbstractButton>(kCheck);
    QTest::mouseClick(check, Qt::LeftButton);
    EXPECT_EQ(SendDlgItemMessageW(dialog, kCheck, BM_GETCHECK, 0, 0), static_cast<LRESULT>(BST_CHECKED));
    EXPECT_EQ(Count(WM_COMMAND, kCheck, BN_CLICKED), 1);
    // A state set by the program is shown but not reported, so the count stays at the 1 from the
    // user's click.
    SendDlgItemMessageW(dialog, kCheck, BM_SETCHECK, BST_UNCHECKED, 0);
    EXPECT_FALSE(check->isChecked());
    EXPECT_EQ(Count(WM_COMMAND, kCheck, BN_CLICKED), 1);
}

// The button in the other group is chosen first, so that later clicks on the first two could
// wrongly clear it. The second click on a leaves it checked, yet it still reports, which is why
// its count is 2.
TEST_F(Controls, RadioButtonsAreExclusiveWithinTheirGroupOnly)
{
    auto* a = Widget<QAbstractButton>(kRadioA);
    auto* b = Widget<QAbstractButton>(kRadioB);
    auto* c = Widget<QAbstractButton>(kRadioC);
    QTest::mouseClick(c, Qt::LeftButton);
    QTest::mouseClick(a, Qt::LeftButton);
    QTest::mouseClick(a, Qt::LeftButton);
    EXPECT_TRUE(a->isChecked());
    QTest::mouseClick(b, Qt::LeftButton);
    EXPECT_FALSE(a->isChecked());
    EXPECT_TRUE(b->isChecked());
    EXPECT_TRUE(c->isChecked());
    EXPECT_EQ(Count(WM_COMMAND, kRadioA, BN_CLICKED), 2);
}

// ---- Combo boxes -----------------------------------------------------------

TEST_F(Controls, AComboBoxReportsTheUsersChoiceAndTypingButNotTheProgramsChanges)
{
    for (const char16_t* item : {u"Gallon", u"Liter"})
        SendDlgItemMessageW(dialog, kDropList, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
    SendDlgItemMessageW(dialog, kDropList, CB_SETCURSEL, 0, 0);
    EXPECT_EQ(Text(kDropList), "Gallon");
    // Neither filling the list nor selecting an item from the program reaches the dialog.
    EXPECT_TRUE(g_log.empty());

    auto* combo = Widget<QComboBox>(kDropList);
    // While the list is open, its view takes the keys. Down moves from Gallon to Liter and Return
    // accepts it, which gives one selection change and one close-up.
    combo->showPopup();
    QTest::keyClick(combo->view(), Qt::Key_Down);
    QTest::keyClick(combo->view(), Qt::Key_Return);
    EXPECT_EQ(SendDlgItemMessageW(dialog, kDropList, CB_GETCURSEL, 0, 0), 1);
    EXPECT_EQ(Text(kDropList), "Liter");
    EXPECT_EQ(Count(WM_COMMAND, kDropList, CBN_SELCHANGE), 1);
    EXPECT_EQ(Count(WM_COMMAND, kDropList, CBN_CLOSEUP), 1);
    // Reads an item by its index, whatever is selected: item 0 is still Gallon while item 1 is the
    // choice.
    EXPECT_EQ(ComboBox_GetLBText(GetDlgItem(dialog, kDropList), 0), u"Gallon");

    // Typing into the edit part reports each character, so two keys give two CBN_EDITCHANGE.
    QTest::keyClicks(Widget<QComboBox>(kCombo)->lineEdit(), "Au");
    EXPECT_EQ(Text(kCombo), "Au");
    EXPECT_EQ(Count(WM_COMMAND, kCombo, CBN_EDITCHANGE), 2);
}

// ---- List view -------------------------------------------------------------

class ListViewTest : public Controls {
protected:
    // Fills the dialog's list with two rows and three columns. The rows share the same label, so
    // tests tell them apart by index or by the text in column 2.
    void SetUp() override
    {
        Controls::SetUp();
        list = GetDlgItem(dialog, kList);
        HIMAGELIST images = ImageList_Create(16, 16, ILC_COLOR, 2, 0);
        HBITMAP strip = LoadBitmapW(Resources().Instance(), kBitmap);
        // ImageList_Add returns the index of the first image added, which is 0 in a new list; the
        // rows below pick images 0 and 1 from the strip.
        ASSERT_EQ(ImageList_Add(images, strip, nullptr), 0);
        DeleteObject(strip);
        ListView_SetImageList(list, images, LVSIL_SMALL);
        // The third column has width 0: it is hidden from the user and carries a value for the
        // program to read back.
        const std::pair<const char16_t*, int> columns[] = {{u"Name", 60}, {u"Other", 50}, {u"", 0}};
        for (int i = 0; i < 3; ++i) {
            LVCOLUMNW column;
            column.mask = LVCF_TEXT | LVCF_WIDTH;
            column.text = columns[i].first;
            column.cx = columns[i].second;
            ListView_InsertColumn(list, i, column);
        }
        for (int row = 0; row < 2; ++row) {
            LVITEMW item;
            item.mask = LVIF_TEXT | LVIF_IMAGE;
            item.iItem = row;
            item.text = u"row";
            item.iImage = row % 2;
            ASSERT_EQ(ListView_InsertItem(list, item), row);
            // Row 0 gets 4001 and row 1 gets 4002. Column 1 is left without text, so its cells are
            // empty.
            ListView_SetItemText(list, row, 2, row == 1 ? u"4002" : u"4001");
        }
        ListView_SetExtendedListViewStyle(list, 0x11);
    }

    // Hit-tests a point given in the coordinates of the list's viewport. It goes through screen
    // coordinates because ListView_HitTest works in the list control's client area, whose origin
    // need not be the viewport's. A missing point fails the test but does not stop it.
    UINT HitFlags(std::optional<QPoint> viewportPoint)
    {
        EXPECT_TRUE(viewportPoint.has_value());
        QWidget* viewport = probe::ListViewport(list);
        const QPoint screen = ToScreen(viewport, viewportPoint.value_or(QPoint()));
        LVHITTESTINFO hit;
        hit.pt = {screen.x(), screen.y()};
        ScreenToClient(list, &hit.pt);
        ListView_HitTest(list, &hit);
        return hit.flags;
    }

    HWND list = nullptr;
};

TEST_F(ListViewTest, OnlyTheTextOfColumnZeroIsTheItemsLabel)
{
    EXPECT_EQ(HitFlags(probe::ListPoint(list, 1, probe::ListSpot::Label)), static_cast<UINT>(LVHT_ONITEMLABEL));
    EXPECT_EQ(HitFlags(probe::ListPoint(list, 1, probe::ListSpot::Icon)), static_cast<UINT>(LVHT_ONITEMICON));
    // This only rules out the label flag for a cell of another column; it does not fix which flags
    // such a cell reports.
    EXPECT_NE(HitFlags(probe::ListPoint(list, 1, probe::ListSpot::Cell, 1)), static_cast<UINT>(LVHT_ONITEMLABEL));
    EXPECT_EQ(HitFlags(probe::ListBelowLastRow(list)), static_cast<UINT>(LVHT_NOWHERE));
}

TEST_F(ListViewTest, ATapAnywhereReportsAClickWhosePositionHitTestsToTheTappedSpot)
{
    // Starts at -2 because -1 is what a miss returns. The -1 expected below therefore shows that
    // the hook ran and found no row.
    int tappedRow = -2;
    UINT tappedFlags = 0;
    g_onMessage = [&](HWND, UINT message, WPARAM, LPARAM lParam) {
        if (message != WM_NOTIFY || reinterpret_cast<NMHDR*>(lParam)->code != NM_CLICK)
            return;
        // The tap position is read from GetMessagePos while the notification is being handled,
        // packed as x in the low word and y in the high word, in screen coordinates.
        const DWORD pos = GetMessagePos();
        LVHITTESTINFO hit;
        hit.pt = {LOWORD(pos), HIWORD(pos)};
        ScreenToClient(list, &hit.pt);
        tappedRow = ListView_HitTest(list, &hit);
        tappedFlags = hit.flags;
    };
    QWidget* viewport = probe::ListViewport(list);
    QTest::mouseClick(viewport, Qt::LeftButton, {}, *probe::ListPoint(list, 1, probe::ListSpot::Label));
    EXPECT_EQ(tappedRow, 1);
    EXPECT_EQ(tappedFlags, static_cast<UINT>(LVHT_ONITEMLABEL));
    // A tap on the empty area below the rows still sends NM_CLICK, so the dialog has to hit-test
    // to learn that no row was tapped.
    QTest::mouseClick(viewport, Qt::LeftButton, {}, *probe::ListBelowLastRow(list));
    EXPECT_EQ(tappedRow, -1);
    EXPECT_EQ(Count(WM_NOTIFY, kList, NM_CLICK), 2);
}

TEST_F(ListViewTest, AColumnOfWidthZeroStaysHiddenAndCellsReadIntoTheRoomGiven)
{
    const auto columns = probe::ListColumns(list);
    ASSERT_EQ(columns.size(), 3u);
    EXPECT_EQ(columns[0], std::make_pair(std::u16string(u"Name"), 60));
    EXPECT_EQ(columns[2].second, 0);
    auto* tree = qobject_cast<QTreeView*>(probe::Widget(list));
    // Widens the hidden column through the header widget, not through the list's own functions.
    // The width has to return to 0, or the hidden values would become visible.
    tree->header()->resizeSection(2, 40);
    EXPECT_EQ(probe::ListColumns(list)[2].second, 0);
    EXPECT_EQ(ListView_GetItemText(list, 1, 2, 10), u"4002");
    // The room includes the terminator, so 3 leaves two characters of "4002".
    EXPECT_EQ(ListView_GetItemText(list, 1, 2, 3), u"40");
    ListView_DeleteAllItems(list);
    EXPECT_EQ(ListView_GetItemCount(list), 0);
}

// Columns wider than the list scroll sideways while it has rows; an empty
// list shows no horizontal scroll bar.
TEST_F(ListViewTest, OnlyAListWithRowsScrollsSideways)
{
    LVCOLUMNW column;
    column.mask = LVCF_TEXT | LVCF_WIDTH;
    column.text = u"Wide";
    column.cx = 400;
    // The columns already there take 60 + 50 + 0 = 110 pixels; with this one they take 510, wider
    // than the list.
    ListView_InsertColumn(list, 3, column);
    auto* tree = qobject_cast<QTreeView*>(probe::Widget(list));
    // Scroll bars are updated when events are processed, so each change is followed by this before
    // the bar is checked.
    QCoreApplication::processEvents();
    EXPECT_TRUE(tree->horizontalScrollBar()->isVisible());
    ListView_DeleteAllItems(list);
    QCoreApplication::processEvents();
    EXPECT_FALSE(tree->horizontalScrollBar()->isVisible());
    LVITEMW item;
    item.mask = LVIF_TEXT;
    item.iItem = 0;
    item.text = u"again";
    // Deleting the rows kept the columns, so a single new row is enough to bring the scroll bar
    // back.
    ASSERT_EQ(ListView_InsertItem(list, item), 0);
    QCoreApplication::processEvents();
    EXPECT_TRUE(tree->horizontalScrollBar()->isVisible());
}

// ---- Date-time pickers -----------------------------------------------------

TEST_F(Controls, APickerKeepsTheWholeValueItIsGiven)
{
    // The time of day and the milliseconds are not part of the format used below. They are filled
    // in to show that the picker keeps what it does not display.
    SYSTEMTIME value;
    value.wYear = 2003;
    value.wMonth = 6;
    value.wDay = 2;
    value.wHour = 14;
    value.wMinute = 5;
    value.wSecond = 7;
    value.wMilliseconds = 321;
    SendDlgItemMessageW(dialog, kDate, DTM_SETFORMATW, 0, reinterpret_cast<LPARAM>(u"ddd, MMM dd, yyyy"));
    SendDlgItemMessageW(dialog, kDate, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&value));
    // No weekday was put into the value; the picker works out "Mon" from the date.
    EXPECT_EQ(Text(kDate), "Mon, Jun 02, 2003");

    auto* picker = Widget<QDateTimeEdit>(kDate);
    picker->setFocus();
    // Up changes the section that holds the caret, so the day is chosen first and goes from 2 to
    // 3.
    picker->setCurrentSection(QDateTimeEdit::DaySection);
    QTest::keyClick(picker, Qt::Key_Up);
    SYSTEMTIME back;
    SendDlgItemMessageW(dialog, kDate, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&back));
    EXPECT_EQ(back.wDay, 3);
    // An edit by the user changes the day alone; the hidden hour, second and milliseconds come
    // back as they were set.
    EXPECT_EQ(back.wHour, 14);
    EXPECT_EQ(back.wSecond, 7);
    EXPECT_EQ(back.wMilliseconds, 321);
    EXPECT_EQ(Text(kDate), "Tue, Jun 03, 2003");
}

// The clock is fixed before the dialog is created, because a picker takes its value at that
// moment: 14:05 shows as 2:05 PM. The date picker is given no format and shows its default one.
// With no fixture here, the screen is built and taken down by hand.
TEST(Pickers, ANewPickerHoldsTheLayersNow)
{
    CreateDeviceScreen();
    SYSTEMTIME now;
    now.wYear = 2003;
    now.wMonth = 6;
    now.wDay = 2;
    now.wHour = 14;
    now.wMinute = 5;
    probe::SetClock(now);
    HWND dialog = CreateDialogIndirectParamW(Resources().Instance(), Resources().Dialog(), nullptr, Record, 0);
    SendDlgItemMessageW(dialog, kTime, DTM_SETFORMATW, 0, reinterpret_cast<LPARAM>(u"h:mm tt"));
    EXPECT_EQ(GetDlgItemTextW(dialog, kTime, 20), u"2:05 PM");
    EXPECT_EQ(GetDlgItemTextW(dialog, kDate, 20), u"6/2/2003");
    DestroyDeviceScreen();
    Settle();
}

// ---- Dialogs ---------------------------------------------------------------

TEST_F(Controls, ADialogMayDestroyItselfFromItsOwnProcedure)
{
    // The window is destroyed while the click on its own button is still being delivered, so the
    // widgets must outlast the call that is using them.
    g_onMessage = [](HWND self, UINT message, WPARAM wParam, LPARAM) {
        if (message == WM_COMMAND && LOWORD(wParam) == kOk)
            DestroyWindow(self);
    };
    // A QPointer turns null when its widget is deleted, which lets the test observe the deletion
    // without touching freed memory.
    QPointer<QWidget> widget = probe::Widget(dialog);
    QTest::mouseClick(Widget<QPushButton>(kOk), Qt::LeftButton);
    // The dialog is gone for the program at once: hidden, no longer the shown screen, and without
    // controls. The widget's deletion is checked only after Settle has let pending work run.
    EXPECT_FALSE(IsWindowVisible(dialog));
    EXPECT_EQ(probe::ShownScreen(), nullptr);
    EXPECT_EQ(GetDlgItem(dialog, kOk), nullptr);
    Settle();
    EXPECT_TRUE(widget.isNull());
}

TEST_F(Controls, SizingADialogToTheFullScreenLowersTheInputPanel)
{
    // Tapping an edit raises the input panel, which gives the call below something to lower.
    QTest::mouseClick(Widget<QLineEdit>(kEdit), Qt::LeftButton);
    EXPECT_FALSE(probe::SipDown());
    SHINITDLGINFO info;
    info.hDlg = dialog;
    info.dwFlags = SHIDIF_SIZEDLGFULLSCREEN | SHIDIF_SIPDOWN;
    SHInitDialog(&info);
    EXPECT_TRUE(probe::SipDown());
    RECT rect;
    GetWindowRect(dialog, &rect);
    // Full screen means the area below the title strip, so the top is the strip's height and not
    // 0.
    EXPECT_EQ(rect.top, kTitleStripHeight);
    EXPECT_EQ(rect.bottom - rect.top, kScreenAreaHeight);
    EXPECT_EQ(rect.right - rect.left, kScreenAreaWidth);
}

class Modal : public DeviceTest {};

TEST_F(Modal, AModalDialogRunsUntilEndDialogAndReturnsItsResult)
{
    g_log.clear();
    g_onMessage = [](HWND self, UINT message, WPARAM wParam, LPARAM) {
        if (message == WM_INITDIALOG) {
            // DialogBoxIndirectParamW does not return until the dialog ends, so the click is
            // queued from WM_INITDIALOG and runs inside the dialog's own loop.
            QTimer::singleShot(0,
                               [self] { QTest::mouseClick(probe::Widget(probe::Control(self, kOk)), Qt::LeftButton); });
        }
        if (message == WM_COMMAND && LOWORD(wParam) == kOk)
            EndDialog(self, 42);
    };
    EXPECT_EQ(DialogBoxIndirectParamW(Resources().Instance(), Resources().Dialog(), nullptr, Record, 0), 42);
    EXPECT_EQ(probe::ShownScreen(), nullptr);
    // Ending the dialog during WM_INITDIALOG, before its loop has started, must still return the
    // result instead of waiting for a second EndDialog.
    g_onMessage = [](HWND self, UINT message, WPARAM, LPARAM) {
        if (message == WM_INITDIALOG)
            EndDialog(self, 7);
    };
    EXPECT_EQ(DialogBoxIndirectParamW(Resources().Instance(), Resources().Dialog(), nullptr, Record, 0), 7);
    // This fixture does not clear the hook in a TearDown. Left in place, it would end the next
    // dialog that uses Record as soon as it is created.
    g_onMessage = nullptr;
}

// Answers the next message box by clicking its button, or closes it.
void AnswerMessageBox(std::optional<QMessageBox::StandardButton> button, QString* text = nullptr)
{
    // Has to be called before MessageBoxW, which blocks; the timer then fires inside the box's
    // loop. The text pointer must stay valid until that happens.
    QTimer::singleShot(0, [button, text] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        if (text)
            *text = box->windowTitle() + u'|' + box->text();
        if (button)
            QTest::mouseClick(box->button(*button), Qt::LeftButton);
        else
            box->reject();
    });
}

TEST_F(Modal, AMessageBoxAnswersWithTheButtonTappedAndClosingMeansNo)
{
    QString seen;
    AnswerMessageBox(QMessageBox::Yes, &seen);
    EXPECT_EQ(MessageBoxW(nullptr, u"Sure?", u"Vantorel", MB_YESNO | MB_ICONQUESTION), IDYES);
    EXPECT_EQ(seen.toStdString(), "Vantorel|Sure?");
    // Closing the box without a button answers IDNO, so a question the user dismisses is not taken
    // as agreement.
    AnswerMessageBox(std::nullopt);
    EXPECT_EQ(MessageBoxW(nullptr, u"Sure?", u"Vantorel", MB_YESNO | MB_ICONQUESTION), IDNO);
    AnswerMessageBox(QMessageBox::Ok);
    EXPECT_EQ(MessageBoxW(nullptr, u"Done", u"Vantorel", MB_OK | MB_ICONINFORMATION), IDOK);
}

// ---- Pop-up menus ----------------------------------------------------------

TEST_F(Controls, AChosenMenuItemArrivesAsACommandOnceTheMenuHasClosed)
{
    HMENU menu = CreatePopupMenu();
    AppendMenuW(menu, MF_STRING, 7310, u"Vehicle Profile");
    AppendMenuW(menu, MF_SEPARATOR, 0, u"");
    AppendMenuW(menu, MF_STRING, 7311, u"Delete");
    QRect shownAt;
    // TrackPopupMenuEx blocks while the menu is open, so the timer measures the menu and clicks in
    // it from inside that loop.
    QTimer::singleShot(0, [&] {
        auto* open = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(open, nullptr);
        // The menu is a window with desktop coordinates; they are mapped to the device widget to
        // compare with the point (120, 100) passed in.
        shownAt = QRect(DeviceWidget()->mapFromGlobal(open->pos()), open->size());
        for (QAction* action : open->actions()) {
            // Each action carries its command id as data, so the item is found by id and not by
            // its label or position.
            if (action->data().toUInt() == 7311)
                QTest::mouseClick(open, Qt::LeftButton, {}, open->actionGeometry(action).center());
        }
    });
    EXPECT_NE(TrackPopupMenuEx(menu, TPM_CENTERALIGN, 120, 100, dialog, nullptr), 0);
    EXPECT_EQ(shownAt.left() + shownAt.width() / 2, 120);
    EXPECT_EQ(shownAt.top(), 100);
    // The command is posted, not sent: it is not in the log when the call returns and arrives once
    // Settle runs the queue.
    EXPECT_EQ(Count(WM_COMMAND, 7311, 0), 0);
    Settle();
    EXPECT_EQ(Count(WM_COMMAND, 7311, 0), 1);

    QTimer::singleShot(0, [] { QApplication::activePopupWidget()->close(); });
    // Closing the menu without a choice returns 0 and adds no command, so the log still holds the
    // single entry from before.
    EXPECT_EQ(TrackPopupMenuEx(menu, TPM_CENTERALIGN, 120, 100, dialog, nullptr), 0);
    Settle();
    EXPECT_EQ(g_log.size(), 1u);
    EXPECT_TRUE(DestroyMenu(menu));
}

TEST(MenuPlace, ATrackedMenuStaysInsideTheDeviceScreen)
{
    constexpr UINT kRightAlign = 0x8;
    struct Case {
        const char* name;
        QSize menu;
        UINT flags;
        QPoint at;
        QPoint expected;
    };
    // The expected places follow from a screen 240 wide. Centred at 120, a menu 100 wide starts at
    // 120 - 50 = 70; at 235 it would start at 185 and is pulled back to 240 - 100 = 140. Near the
    // bottom it flips above the point: 300 - 60 = 240. With 200 high at 150, the flipped top would
    // be -50 and becomes 0.
    const Case cases[] = {
        {"centred, its top at the point", {100, 60}, TPM_CENTERALIGN, {120, 100}, {70, 100}},
        {"at the left edge", {100, 60}, TPM_CENTERALIGN, {10, 100}, {0, 100}},
        {"at the right edge", {100, 60}, TPM_CENTERALIGN, {235, 100}, {140, 100}},
        {"left-aligned at the right edge", {100, 60}, TPM_LEFTALIGN, {200, 100}, {140, 100}},
        {"right-aligned at the left edge", {100, 60}, kRightAlign, {40, 100}, {0, 100}},
        {"near the bottom: above the point", {100, 60}, TPM_CENTERALIGN, {120, 300}, {70, 240}},
        {"no room above or below: inside", {100, 200}, TPM_CENTERALIGN, {120, 150}, {70, 0}},
        {"taller than the screen: from its top", {100, 400}, TPM_CENTERALIGN, {120, 200}, {70, 0}},
        {"wider than the screen: from its left", {300, 60}, TPM_CENTERALIGN, {120, 100}, {0, 100}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PopupMenuPlace(c.menu, c.flags, c.at), c.expected) << c.name;
}

TEST(MenuPlace, ABarsMenuOpensUpwardFromItsButton)
{
    struct Case {
        const char* name;
        QSize menu;
        QRect button;
        QPoint expected;
    };
    // The menu's bottom meets the button's top: 295 - 100 = 195. At the right edge 200 + 80 passes
    // 240, so the left moves to 160. A menu 400 high would start at -105 and is held at 0.
    const Case cases[] = {
        {"the first button", {80, 100}, {1, 295, 30, 24}, {1, 195}},
        {"a button at the right edge", {80, 100}, {200, 295, 24, 24}, {160, 195}},
        {"taller than the room above", {80, 400}, {1, 295, 30, 24}, {1, 0}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BarMenuPlace(c.menu, c.button), c.expected) << c.name;
}

// ---- Main window, bar, accelerators ----------------------------------------

std::vector<Message> g_mainLog;

// The main window's procedure: logs commands for the tests and hands all messages on to
// DefWindowProcW.
LRESULT MainProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_COMMAND)
        g_mainLog.push_back({message, LOWORD(wParam), HIWORD(wParam)});
    // Destroying the main window ends the message loop, and 3 is the exit code that the
    // accelerator test expects back from RunMessageLoop.
    if (message == WM_DESTROY)
        PostQuitMessage(3);
    return DefWindowProcW(window, message, wParam, lParam);
}

class MainWindow : public DeviceTest {
protected:
    void SetUp() override
    {
        DeviceTest::SetUp();
        g_mainLog.clear();
        WNDCLASSW wc;
        wc.lpfnWndProc = MainProc;
        wc.className = u"TESTCLASS";
        wc.background = RGB(0, 255, 0);
        RegisterClassW(wc);
        // The process id keeps test runs going on side by side from finding each other's window.
        // The scope is set before the window is created, since the window becomes findable under
        // it.
        SetInstanceScope(u"widgets-test-" + QString::number(QCoreApplication::applicationPid()).toStdU16String());
        main = CreateWindowW(u"TESTCLASS", u"Title", WS_VISIBLE, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                             CW_USEDEFAULT, nullptr, nullptr, Resources().Instance());
        ASSERT_NE(main, nullptr);
    }

    HWND main = nullptr;
};

TEST_F(MainWindow, BarButtonsSendTheirCommandsWhileEnabled)
{
    SHMENUBARINFO info;
    info.hwndParent = main;
    info.nToolBarId = kMenuBar;
    info.hInstRes = Resources().Instance();
    ASSERT_TRUE(SHCreateMenuBar(&info));
    HWND bar = info.hwndMB;
    // The result is the index of the first image added; the two buttons below refer to images 0
    // and 1.
    EXPECT_EQ(CommandBar_AddBitmap(bar, Resources().Instance(), kBitmap, 2, 16, 16), 0);
    const TBBUTTON buttons[] = {{0, kBarCommand}, {1, kMenuCommand}};
    CommandBar_AddButtons(bar, 2, buttons);
    // The tips go by position on the bar. The bar already has its New button, which takes the
    // empty first entry, so "Second" belongs to the second button added.
    const std::u16string_view tips[] = {u"", u"First", u"Second"};
    CommandBar_AddToolTips(bar, 3, tips);
    EXPECT_EQ(probe::BarButton(kMenuCommand)->toolTip().toStdString(), "Second");

    QTest::mouseClick(probe::BarButton(kBarCommand), Qt::LeftButton);
    // A zero low word in lParam disables the button. The click on it afterwards must send nothing,
    // so the log holds just the first button's command.
    SendMessageW(bar, TB_ENABLEBUTTON, kMenuCommand, MAKELONG(0, 0));
    EXPECT_EQ(SendMessageW(bar, TB_ISBUTTONENABLED, kMenuCommand, 0), 0);
    QTest::mouseClick(probe::BarButton(kMenuCommand), Qt::LeftButton);
    Settle();
    ASSERT_EQ(g_mainLog.size(), 1u);
    EXPECT_EQ(g_mainLog[0].id, kBarCommand);

    HMENU newMenu = reinterpret_cast<HMENU>(SendMessageW(bar, SHCMBM_GETSUBMENU, 0, kNewButtonCommand));
    ASSERT_NE(newMenu, nullptr);
    // EnableMenuItem returns the state before the call: the first call finds the item enabled and
    // greys it, the second finds it grey and enables it again.
    EXPECT_EQ(EnableMenuItem(newMenu, kMenuCommand, MF_GRAYED), static_cast<int>(MF_ENABLED));
    EXPECT_EQ(EnableMenuItem(newMenu, kMenuCommand, MF_ENABLED), static_cast<int>(MF_GRAYED));
    auto* newButton = qobject_cast<QToolButton*>(probe::BarButton(kNewButtonCommand));
    ASSERT_NE(newButton, nullptr);
    EXPECT_EQ(newButton->text().toStdString(), "New");
    CommandBar_Destroy(bar);
    EXPECT_EQ(probe::MenuBar(), nullptr);
}

// With room below the device window on the desktop, the New menu still
// opens upward from the bar, inside the device screen.
TEST_F(MainWindow, TheBarsMenuOpensAboveTheBarInsideTheDeviceScreen)
{
    SHMENUBARINFO info;
    info.hwndParent = main;
    info.nToolBarId = kMenuBar;
    info.hInstRes = Resources().Instance();
    ASSERT_TRUE(SHCreateMenuBar(&info));
    QWidget* device = DeviceWidget();
    device->move(0, 0);
    device->show();
    QWidget* button = probe::BarButton(kNewButtonCommand);
    ASSERT_NE(button, nullptr);
    QRect shown;
    // Queued before the click, because the click opens the menu and the timer has to run while it
    // is open. It notes where the menu is and closes it, so that the test can go on.
    QTimer::singleShot(0, [&] {
        if (auto* open = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            shown = open->geometry();
            open->close();
        }
    });
    QTest::mouseClick(button, Qt::LeftButton);
    Settle();
    // A null rectangle means that no menu was open when the timer ran.
    ASSERT_FALSE(shown.isNull());
    const QRect screen(device->mapToGlobal(QPoint(0, 0)), device->size());
    EXPECT_TRUE(screen.contains(shown)) << shown.x() << ", " << shown.y();
    // QRect::bottom() is the last row inside the rectangle (top + height - 1), so one more gives
    // the edge that touches the button.
    EXPECT_EQ(shown.bottom() + 1, button->mapToGlobal(QPoint(0, 0)).y());
    EXPECT_EQ(shown.left(), button->mapToGlobal(QPoint(0, 0)).x());
}

TEST_F(MainWindow, AnAcceleratorReachesTheMainWindowOnlyWhenItHasTheFocus)
{
    HACCEL keys = LoadAcceleratorsW(Resources().Instance(), kAccelerators);
    // Keyboard focus counts only in an active window, so the test waits for that before it relies
    // on setFocus.
    DeviceWidget()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(DeviceWidget()));
    HWND dialog = CreateDialogIndirectParamW(Resources().Instance(), Resources().Dialog(), main, Record, 0);
    // RunMessageLoop blocks until the program quits, so all the steps are queued to run inside it.
    // The first Ctrl+Q goes to an edit in the dialog and must not reach the main window; the
    // second is pressed with the main window focused.
    QTimer::singleShot(0, [&] {
        QWidget* edit = probe::Widget(GetDlgItem(dialog, kEdit));
        edit->setFocus();
        QTest::keyClick(edit, Qt::Key_Q, Qt::ControlModifier);
        EXPECT_TRUE(g_mainLog.empty());
        DestroyWindow(dialog);
        probe::Widget(main)->setFocus();
        QTest::keyClick(probe::Widget(main), Qt::Key_Q, Qt::ControlModifier);
        EXPECT_EQ(g_mainLog.size(), 1u);
        // Ends the loop: WM_DESTROY makes MainProc post quit code 3, without which RunMessageLoop
        // would not return.
        DestroyWindow(main);
    });
    EXPECT_EQ(RunMessageLoop(keys), 3);
    ASSERT_EQ(g_mainLog.size(), 1u);
    EXPECT_EQ(g_mainLog[0].id, kCtrlQCommand);
    // A high word of 1 marks a command that came from an accelerator; a menu choice has 0 there.
    EXPECT_EQ(g_mainLog[0].code, 1);
}

// The second copy: run by the test below in a process of its own.
TEST(SecondCopy, DISABLED_FindsTheRunningCopyOfItsScope)
{
    // The scope comes from RunSecondCopy through the environment. When it is absent the test fails
    // at once, so running it on its own cannot pass by accident.
    const QString scope = qEnvironmentVariable("VT_SECOND_COPY_SCOPE");
    ASSERT_FALSE(scope.isEmpty());
    SetInstanceScope(scope.toStdU16String());
    HWND running = FindWindowW(u"TESTCLASS", u"Title");
    ASSERT_NE(running, nullptr);
    // The window belongs to another process, so this also checks that the handle found here can be
    // used to bring it forward.
    EXPECT_TRUE(SetForegroundWindow(running));
}

// Runs this same test program again with a filter for the single test above and returns its exit
// code, which is 0 when that test passed. The wait is limited to 20 seconds and runs no event loop
// here, so the first copy's window cannot count on handling events meanwhile.
int RunSecondCopy(const QString& scope)
{
    QProcess copy;
    // Starts from a full copy of this process's environment, so the second copy runs under the
    // same settings apart from the added scope.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("VT_SECOND_COPY_SCOPE"), scope);
    copy.setProcessEnvironment(environment);
    copy.start(QCoreApplication::applicationFilePath(),
               {QStringLiteral("--gtest_also_run_disabled_tests"), QStringLiteral("--gtest_filter=SecondCopy.*")});
    copy.waitForFinished(20000);
    return copy.exitCode();
}

TEST_F(MainWindow, ASecondCopyFindsTheFirstOnlyInTheSameScope)
{
    // Must spell the same scope as the fixture's SetUp, or the first call would look for a window
    // nobody registered.
    const QString scope = QStringLiteral("widgets-test-") + QString::number(QCoreApplication::applicationPid());
    EXPECT_EQ(RunSecondCopy(scope), 0);
    // Under another scope FindWindowW returns null, the test in the second copy fails, and its
    // exit code is not 0.
    EXPECT_NE(RunSecondCopy(scope + QStringLiteral("-other")), 0);
}

// Does not use the MainWindow fixture, whose SetUp would create a window before the stale socket
// file could be put in place.
TEST(SingleInstance, ASocketLeftByACrashedCopyIsTakenOver)
{
    CreateDeviceScreen();
    SetInstanceScope(u"stale-test-" + QString::number(QCoreApplication::applicationPid()).toStdU16String());
    // Depends on the scope set just above. It is the path of the socket file, used below both to
    // bind and to connect.
    const QByteArray path = InstanceServerName(u"TESTCLASS", u"Title").toLocal8Bit();
    ASSERT_FALSE(path.isEmpty());
    // A socket file that nobody listens on, as a crash leaves it.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    // Zeroed first, and the copy leaves out the last byte, so the path stays terminated.
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.constData(), sizeof(address.sun_path) - 1);
    // bind creates the file. There is no listen call, and closing the descriptor does not remove
    // the file, so connections to it are refused.
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ::close(fd);
    // The file alone must not pass for a running copy; otherwise a crash would keep the program
    // from starting again.
    EXPECT_EQ(FindWindowW(u"TESTCLASS", u"Title"), nullptr);

    WNDCLASSW wc;
    wc.lpfnWndProc = MainProc;
    wc.className = u"TESTCLASS";
    RegisterClassW(wc);
    // Creating the window has to replace the dead socket with one that listens under the same
    // name.
    HWND main = CreateWindowW(u"TESTCLASS", u"Title", 0, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                              nullptr, nullptr, Resources().Instance());
    ASSERT_NE(main, nullptr);
    // Connecting for real shows that the name works again, which the mere existence of the file
    // would not.
    QLocalSocket socket;
    socket.connectToServer(QString::fromLocal8Bit(path));
    EXPECT_TRUE(socket.waitForConnected(2000));
    socket.abort();
    DestroyDeviceScreen();
    Settle();
}

}  // namespace
