// Screens replace each other thousands of times in a long session: opening
// and closing them, modal or modeless, leaves no widget, window, menu,
// image list or bitmap behind.
#include "platform/internal.h"
#include "tests/platform/test_support.h"

#include <QApplication>
#include <QEventLoop>
#include <QTest>
#include <QTimer>

namespace {

// Openings made before the first census, so that whatever is created once and then kept for the
// rest of the run does not count as left behind.
constexpr int kWarmUp = 20;
constexpr int kOpenings = 2000;

// Counts the object itself and all its descendants, so an object without children counts as 1.
int CountObjects(const QObject* root)
{
    int count = 1;
    for (const QObject* child : root->children())
        count += CountObjects(child);
    return count;
}

struct Census {
    int objects = 0;
    int widgets = 0;
    LiveCounts layer;
};

// Top-level widgets are walked one by one because the application object is not their parent, so
// its own tree would miss them. Both censuses count in the same way, so only the difference
// between them matters.
Census Take()
{
    Census census;
    census.objects = CountObjects(QCoreApplication::instance());
    for (const QWidget* widget : QApplication::topLevelWidgets())
        census.objects += CountObjects(widget);
    census.widgets = static_cast<int>(QApplication::allWidgets().size());
    census.layer = CountLiveObjects();
    return census;
}

// The comparison is exact, so a count that falls fails as well as one that grows. Both censuses
// must therefore be taken with the same number of screens open.
void ExpectSame(const Census& before, const Census& after)
{
    EXPECT_EQ(after.objects, before.objects);
    EXPECT_EQ(after.widgets, before.widgets);
    EXPECT_EQ(after.layer.windows, before.layer.windows);
    EXPECT_EQ(after.layer.menus, before.layer.menus);
    EXPECT_EQ(after.layer.imageLists, before.layer.imageLists);
    EXPECT_EQ(after.layer.bitmaps, before.layer.bitmaps);
    EXPECT_EQ(after.layer.fonts, before.layer.fonts);
}

// What a screen does when it opens: every control gets work to do.
void FillScreen(HWND dialog)
{
    SHINITDLGINFO info;
    info.hDlg = dialog;
    info.dwFlags = SHIDIF_SIZEDLGFULLSCREEN | SHIDIF_SIPDOWN;
    SHInitDialog(&info);
    HWND list = GetDlgItem(dialog, kList);
    HIMAGELIST images = ImageList_Create(16, 16, ILC_COLOR, 2, 0);
    HBITMAP strip = LoadBitmapW(Resources().Instance(), kBitmap);
    ImageList_Add(images, strip, nullptr);
    // The image list keeps its own copy of the picture, so the strip is released here; otherwise
    // each opening would add one bitmap to the census.
    DeleteObject(strip);
    // The image list is handed to the list view and not destroyed here, so the census comes out
    // even only if closing the screen frees it.
    ListView_SetImageList(list, images, LVSIL_SMALL);
    LVCOLUMNW column;
    column.mask = LVCF_TEXT | LVCF_WIDTH;
    column.text = u"Date";
    column.cx = 80;
    ListView_InsertColumn(list, 0, column);
    for (int row = 0; row < 50; ++row) {
        LVITEMW item;
        item.mask = LVIF_TEXT | LVIF_IMAGE;
        item.iItem = row;
        item.text = u"06/02/2003";
        ListView_InsertItem(list, item);
    }
    for (const char16_t* make : {u"Acura", u"Audi", u"BMW"})
        SendDlgItemMessageW(dialog, kCombo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(make));
    SendDlgItemMessageW(dialog, kDate, DTM_SETFORMATW, 0, reinterpret_cast<LPARAM>(u"ddd, MMM dd, yyyy"));
    SendDlgItemMessageW(dialog, kEdit, EM_LIMITTEXT, 20, 0);
    SetDlgItemTextW(dialog, kNotes, u"a\r\nb");
    HMENU menu = CreatePopupMenu();
    AppendMenuW(menu, MF_STRING, 1, u"Edit");
    // This menu was never attached to a window, so no window's closing would free it.
    DestroyMenu(menu);
}

INT_PTR ModalScreen(HWND dialog, UINT message, WPARAM wParam, LPARAM)
{
    if (message == WM_INITDIALOG) {
        FillScreen(dialog);
        // The click is queued, not made at once, because the dialog is still being set up; it
        // arrives when the modal loop runs. It then comes back as the WM_COMMAND below, which ends
        // the dialog with kOk.
        QTimer::singleShot(0, [dialog] { QTest::mouseClick(probe::Widget(GetDlgItem(dialog, kOk)), Qt::LeftButton); });
        return 1;
    }
    if (message == WM_COMMAND && LOWORD(wParam) == kOk) {
        EndDialog(dialog, kOk);
        return 1;
    }
    return 0;
}

// Never ends itself: the test destroys each screen before it opens the next.
INT_PTR ModelessScreen(HWND dialog, UINT message, WPARAM, LPARAM)
{
    if (message == WM_INITDIALOG)
        FillScreen(dialog);
    return message == WM_INITDIALOG;
}

// Runs `open` once per turn of the event loop, so deferred deletions happen
// between openings as they do in the program, and takes a census after the
// warm-up and at the end.
void Repeat(const std::function<void()>& open, Census& before, Census& after)
{
    QEventLoop loop;
    int count = 0;
    QTimer timer;
    timer.setInterval(0);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        // Taken before the opening of that turn, so with 20 warm-up openings this is the state
        // after exactly 20, and the last census, at 2020, is 2000 openings later.
        if (count == kWarmUp)
            before = Take();
        if (count == kWarmUp + kOpenings) {
            // The last census has a turn of its own with no opening in it, so that what the final
            // screen left for deferred deletion can go first.
            after = Take();
            loop.exit(0);
            return;
        }
        open();
        ++count;
    });
    timer.start();
    loop.exec();
}

class Lifecycle : public DeviceTest {};

TEST_F(Lifecycle, ModalScreensOpenedAndClosedThousandsOfTimesLeaveNothing)
{
    Census before;
    Census after;
    int results = 0;
    Repeat(
        [&] {
            results +=
                DialogBoxIndirectParamW(Resources().Instance(), Resources().Dialog(), nullptr, ModalScreen, 0) == kOk;
        },
        before, after);
    // Each dialog closed through its OK button adds 1, so all 2020 must have opened and closed
    // properly. Without this check, dialogs that failed to open would leave nothing behind and
    // pass.
    EXPECT_EQ(results, kWarmUp + kOpenings);
    ExpectSame(before, after);
}

TEST_F(Lifecycle, ModelessScreensReplacingEachOtherLeaveNothing)
{
    Census before;
    Census after;
    HWND shown = nullptr;
    Repeat(
        [&] {
            // The old screen goes before the new one is made, and the newest stays open, so one
            // screen is showing at each census and the counts can match.
            if (shown)
                DestroyWindow(shown);
            shown =
                CreateDialogIndirectParamW(Resources().Instance(), Resources().Dialog(), nullptr, ModelessScreen, 0);
        },
        before, after);
    EXPECT_NE(shown, nullptr);
    ExpectSame(before, after);
}

}  // namespace
