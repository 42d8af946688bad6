// A list filled row by row, the way the screens fill their logs: every
// message answers from the rows at once, and the view shows, taps and hit
// tests every row as soon as anything looks at it.
#include "platform/internal.h"
#include "tests/platform/test_support.h"

#include <QAbstractItemModelTester>
#include <QTest>
#include <QTreeView>

#include <algorithm>
#include <functional>
#include <string>

namespace {

constexpr int kColumns = 3;
constexpr int kRows = 40;  // more than the list shows, so it scrolls

INT_PTR Quiet(HWND, UINT message, WPARAM, LPARAM)
{
    return message == WM_INITDIALOG ? 1 : 0;
}

std::u16string CellText(std::u16string_view tag, int row, int column)
{
    return std::u16string(tag) + u" " + QString::number(row).toStdU16String() + u"." +
           QString::number(column).toStdU16String();
}

// Counts the complaints of Qt's model checker, which it makes as warnings,
// while it lives.
class ModelComplaints {
public:
    ModelComplaints()
    {
        count_ = 0;
        others_ = qInstallMessageHandler(Handle);
    }
    ~ModelComplaints() { qInstallMessageHandler(others_); }
    ModelComplaints(const ModelComplaints&) = delete;
    ModelComplaints& operator=(const ModelComplaints&) = delete;
    int Count() const { return count_; }

private:
    static void Handle(QtMsgType type, const QMessageLogContext& context, const QString& message)
    {
        if (context.category && QByteArray(context.category) == "qt.modeltest")
            ++count_;
        if (others_)
            others_(type, context, message);
    }

    static inline int count_ = 0;
    static inline QtMessageHandler others_ = nullptr;
};

class ListFill : public DeviceTest {
public:
    void SetUp() override
    {
        DeviceTest::SetUp();
        HWND dialog = CreateDialogIndirectParamW(Resources().Instance(), Resources().Dialog(), nullptr, Quiet, 0);
        ASSERT_NE(dialog, nullptr);
        ShowDevice();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(DeviceWidget()));
        list = GetDlgItem(dialog, kList);
        tree = qobject_cast<QTreeView*>(probe::Widget(list));
        ASSERT_NE(tree, nullptr);
        for (int i = 0; i < kColumns; ++i) {
            LVCOLUMNW column;
            column.mask = LVCF_TEXT | LVCF_WIDTH;
            column.text = u"Column";
            column.cx = 40;
            ListView_InsertColumn(list, i, column);
        }
    }

    // The item, then each column's text, as a screen adds a record.
    void AddRow(int at, std::u16string_view tag)
    {
        const std::u16string first = CellText(tag, at, 0);
        LVITEMW item;
        item.mask = LVIF_TEXT;
        item.iItem = at;
        item.text = first;
        const int row = ListView_InsertItem(list, item);
        ASSERT_EQ(row, at);
        for (int column = 1; column < kColumns; ++column)
            ASSERT_TRUE(ListView_SetItemText(list, row, column, CellText(tag, row, column)));
    }
    void Fill(std::u16string_view tag)
    {
        for (int row = 0; row < kRows; ++row)
            AddRow(row, tag);
    }

    // Once the event loop has run, the view holds exactly what the list holds.
    void ExpectViewShowsTheList()
    {
        Settle();
        QAbstractItemModel* shown = tree->model();
        const int rows = ListView_GetItemCount(list);
        ASSERT_EQ(shown->rowCount(), rows);
        for (int row = 0; row < rows; ++row) {
            for (int column = 0; column < shown->columnCount(); ++column)
                EXPECT_EQ(shown->index(row, column).data().toString().toStdU16String(),
                          ListView_GetItemText(list, row, column, 100))
                    << "row " << row << ", column " << column;
        }
    }

    HWND list = nullptr;
    QTreeView* tree = nullptr;
};

// Each way of looking at the list right after a refill, before the event
// loop has had a chance to run.
TEST_F(ListFill, TheViewKnowsEveryRowOfAFillBeforeItIsLookedAt)
{
    struct Case {
        const char* name;
        std::function<void(ListFill&, QPoint)> look;  // at the label of row 3
    };
    const Case cases[] = {
        {"a hit test",
         [](ListFill& test, QPoint label) {
             const QPoint screen = ToScreen(probe::ListViewport(test.list), label);
             LVHITTESTINFO hit;
             hit.pt = {screen.x(), screen.y()};
             ScreenToClient(test.list, &hit.pt);
             EXPECT_EQ(ListView_HitTest(test.list, &hit), 3);
             EXPECT_EQ(hit.flags, static_cast<UINT>(LVHT_ONITEMLABEL));
         }},
        {"a tap",
         [](ListFill& test, QPoint label) {
             QTest::mouseClick(probe::ListViewport(test.list), Qt::LeftButton, {}, label);
             EXPECT_EQ(test.tree->currentIndex().row(), 3);
             EXPECT_TRUE(test.tree->selectionModel()->isRowSelected(3, {}));
         }},
        {"a key",
         [](ListFill& test, QPoint) {
             QTest::keyClick(test.tree, Qt::Key_End);  // the first key only makes row 0 current
             QTest::keyClick(test.tree, Qt::Key_End);
             EXPECT_EQ(test.tree->currentIndex().row(), kRows - 1);
         }},
        {"the last row scrolled into view",
         [](ListFill& test, QPoint) { EXPECT_TRUE(probe::ListPoint(test.list, kRows - 1, probe::ListSpot::Label)); }},
        {"the event loop", [](ListFill& test, QPoint) { test.ExpectViewShowsTheList(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ListView_DeleteAllItems(list);
        Fill(u"old");
        Settle();
        const std::optional<QPoint> label = probe::ListPoint(list, 3, probe::ListSpot::Label);
        ASSERT_TRUE(label);
        tree->setFocus();  // so that a tap brings the view no focus event of its own
        ListView_DeleteAllItems(list);
        Fill(u"new");
        c.look(*this, *label);
        EXPECT_EQ(ListView_GetItemText(list, 3, 1, 100), CellText(u"new", 3, 1));
    }
}

// The list is shown and nothing else happens: the event loop alone brings
// the view up to date.
TEST_F(ListFill, TheViewHearsOfChangedTextsAndNewRowsBeforeItNextPaints)
{
    Fill(u"first");
    Settle();
    Settle();  // and whatever the view's own catching up left queued
    std::vector<std::pair<QModelIndex, QModelIndex>> heard;
    QObject::connect(tree->model(), &QAbstractItemModel::dataChanged,
                     [&](const QModelIndex& from, const QModelIndex& to) { heard.emplace_back(from, to); });
    const std::pair<int, int> changed[] = {{1, 2}, {30, 0}, {7, 1}};
    for (const auto& [row, column] : changed)
        ASSERT_TRUE(ListView_SetItemText(list, row, column, u"changed"));
    EXPECT_EQ(ListView_GetItemText(list, 30, 0, 100), u"changed");
    AddRow(kRows, u"second");
    Settle();
    for (const auto& [row, column] : changed) {
        const bool told = std::any_of(heard.begin(), heard.end(), [&](const auto& range) {
            return range.first.row() <= row && row <= range.second.row() && range.first.column() <= column &&
                   column <= range.second.column();
        });
        EXPECT_TRUE(told) << "row " << row << ", column " << column;
    }
    ExpectViewShowsTheList();
}

// Bursts mixed with what cannot wait: inserts in the middle, a new column, a
// clear. Qt's model checker watches what the view is told throughout.
TEST_F(ListFill, TheViewIsToldAConsistentStoryThroughFillsInsertsAndClears)
{
    const ModelComplaints complaints;
    QAbstractItemModelTester checker(tree->model(), QAbstractItemModelTester::FailureReportingMode::Warning);

    Fill(u"a");
    Settle();
    const std::optional<QPoint> third = probe::ListPoint(list, 2, probe::ListSpot::Label);
    ASSERT_TRUE(third);
    QTest::mouseClick(probe::ListViewport(list), Qt::LeftButton, {}, *third);
    ASSERT_EQ(tree->currentIndex().row(), 2);
    AddRow(kRows, u"b");  // held back
    AddRow(0, u"c");      // in the middle: the selection moves down with its row
    EXPECT_EQ(tree->currentIndex().row(), 3);
    EXPECT_TRUE(tree->selectionModel()->isRowSelected(3, {}));
    AddRow(ListView_GetItemCount(list), u"d");
    ASSERT_TRUE(ListView_SetItemText(list, 5, 2, u"changed"));
    LVCOLUMNW column;
    column.mask = LVCF_TEXT | LVCF_WIDTH;
    column.text = u"Late";
    column.cx = 30;
    ListView_InsertColumn(list, 1, column);
    ExpectViewShowsTheList();

    AddRow(ListView_GetItemCount(list), u"e");
    ListView_DeleteAllItems(list);
    EXPECT_EQ(ListView_GetItemCount(list), 0);
    Fill(u"f");
    ExpectViewShowsTheList();
    EXPECT_EQ(complaints.Count(), 0);
}

}  // namespace
