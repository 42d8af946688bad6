// The list view in report mode: columns with headers and pixel widths (a
// column of width 0 is hidden for good), rows of text with a small icon in
// column 0, the three colours, grid lines and header drag-and-drop, hit
// tests, and NM_CLICK on every tap inside it. Rows live in a plain model, so
// tens of thousands of them fill quickly.
#include "platform/controls/controls.h"
#include "platform/probe.h"

#include <QAbstractTableModel>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QTreeView>

#include <algorithm>
#include <string_view>

namespace {

constexpr int kIconIndent = 2;   // space left of a row's icon
constexpr int kLabelIndent = 2;  // space between icon and text
constexpr COLORREF kNoColour = 0xFFFFFFFF;

// A COLORREF keeps red in its lowest byte, then green, then blue, so 0x000080FF gives red 255,
// green 128, blue 0. The top byte is dropped.
QColor FromColorRef(COLORREF colour)
{
    return QColor(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF);
}

// A row may hold fewer cells than there are columns. InsertColumn leaves short rows alone, Cell
// reads a missing cell as empty, and SetCell grows the row when it writes past its end.
struct Row {
    std::vector<QString> cells;
    int image = 0;
};

// The text of a message, copied once into the cell that keeps it.
void CopyInto(QString& cell, std::u16string_view text)
{
    // Both types are 16-bit units, so the cast only relabels them. The copy matters because the
    // view's text belongs to the caller and may be gone after the message.
    cell = QString(reinterpret_cast<const QChar*>(text.data()), static_cast<qsizetype>(text.size()));
}

// A screen fills its list row by row, thousands of rows in a burst. The rows
// here are always exact and every message answers from them at once, but the
// view hears of rows added at the end and of changed texts only in one go,
// from Flush: before it next takes an event (a paint, a tap, a resize),
// before the list's geometry is read, and from the event loop right after
// the burst. Anything else (an insert in the middle, a new column, a clear)
// first tells the view what it has not heard yet, then tells it at once.
class ListModel : public QAbstractTableModel {
public:
    // What the view knows: the rows it has been told of.
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : shown_; }
    int columnCount(const QModelIndex& parent = {}) const override
    {
        return parent.isValid() ? 0 : static_cast<int>(headers_.size());
    }
    // Text is the only role answered; icons, colours and the selection are drawn by the delegate
    // from Look and Image.
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (role != Qt::DisplayRole || !index.isValid())
            return {};
        return Cell(index.row(), index.column());
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
            section >= static_cast<int>(headers_.size()))
            return {};
        return headers_[static_cast<std::size_t>(section)];
    }

    // What the list holds, told to the view or not.
    int Rows() const { return static_cast<int>(rows_.size()); }
    // Accepts any row and column: outside the rows, or past the end of a short row, the answer is
    // an empty string.
    QString Cell(int row, int column) const
    {
        if (row < 0 || row >= Rows() || column < 0)
            return {};
        const auto& cells = rows_[static_cast<std::size_t>(row)].cells;
        return column < static_cast<int>(cells.size()) ? cells[static_cast<std::size_t>(column)] : QString();
    }
    // Unlike Cell this does not check its row, so the caller must pass one below Rows().
    int Image(int row) const { return rows_[static_cast<std::size_t>(row)].image; }

    int InsertColumn(int index, const QString& header)
    {
        // Pending changes are recorded by column number, so they have to go out before the columns
        // shift.
        Flush();
        // With three columns, 99 becomes 3 and -1 becomes 0. The clamped place is returned because
        // the caller sizes the header section found there.
        index = std::clamp(index, 0, columnCount());
        beginInsertColumns({}, index, index);
        headers_.insert(headers_.begin() + index, header);
        for (Row& row : rows_) {
            // A row of two cells grows to three when the new column lands at 1, but stays at two
            // when it lands at 2, where Cell already answers with an empty string.
            if (index < static_cast<int>(row.cells.size()))
                row.cells.insert(row.cells.begin() + index, QString());
        }
        endInsertColumns();
        return index;
    }
    // Needs at least one column, since the text goes into the row's first cell; InsertItem refuses
    // the row otherwise. The index is clamped, so a very large one appends.
    int InsertRow(int index, std::u16string_view text, int image)
    {
        index = std::clamp(index, 0, Rows());
        Row row;
        row.cells.resize(headers_.size());
        CopyInto(row.cells.front(), text);
        row.image = image;
        // An append sends no signal and leaves shown_ behind. A thousand of them into an empty
        // list reach the view as a single insertion of rows 0 to 999.
        if (index == Rows()) {
            rows_.push_back(std::move(row));
            Behind();
            return index;
        }
        // Rows after it move down, and the selection with them: the view has
        // to be told now.
        Flush();
        beginInsertRows({}, index, index);
        rows_.insert(rows_.begin() + index, std::move(row));
        // Raised between begin and end, because rowCount() must already include the new row when
        // endInsertRows makes the view ask for it.
        ++shown_;
        endInsertRows();
        return index;
    }
    // Writes only to a cell that exists: the row must be in the list and the column must have a
    // header, otherwise nothing changes and the answer is false.
    bool SetCell(int row, int column, std::u16string_view text)
    {
        if (row < 0 || row >= Rows() || column < 0 || column >= columnCount())
            return false;
        auto& cells = rows_[static_cast<std::size_t>(row)].cells;
        if (column >= static_cast<int>(cells.size()))
            cells.resize(static_cast<std::size_t>(column) + 1);
        CopyInto(cells[static_cast<std::size_t>(column)], text);
        // A row the view has not been told of needs no notice, since its current text is read once
        // the row is announced.
        if (row < shown_) {
            // Keeps one bounding rectangle instead of a list of cells. Changes at row 2, column 1
            // and row 5, column 3 become columns 1 to 3 of rows 2 to 5; the extra cells are merely
            // redrawn.
            changed_ = changed_.united(QRect(column, row, 1, 1));
            Behind();
        }
        return true;
    }
    // Removes the rows but keeps the columns. The reset makes the view forget what it knew, so
    // rows and changes still waiting are dropped unsent, and a Flush already queued finds nothing
    // to do.
    void Clear()
    {
        beginResetModel();
        rows_.clear();
        shown_ = 0;
        changed_ = {};
        endResetModel();
    }

    // Tells the view of the rows added at the end and the texts changed
    // since it last heard.
    void Flush()
    {
        // The signals below can lead the view to handle an event, and its CatchUp comes back here.
        // Returning at once keeps a second insertion from starting inside the first.
        if (flushing_)
            return;
        flushing_ = true;
        // Rows go first, as one range with both ends included: with 10 shown and 25 held, it is
        // rows 10 to 24.
        if (shown_ < Rows()) {
            beginInsertRows({}, shown_, Rows() - 1);
            shown_ = Rows();
            endInsertRows();
        }
        if (!changed_.isEmpty()) {
            // Taken and emptied before the signal, so a change recorded while the view reacts
            // starts a new rectangle and is not wiped afterwards.
            const QRect changed = changed_;
            changed_ = {};
            // A QRect's right and bottom are its last column and row, not one past them, which is
            // what dataChanged expects: a single changed cell gives the same index twice.
            emit dataChanged(index(changed.top(), changed.left()), index(changed.bottom(), changed.right()),
                             {Qt::DisplayRole});
        }
        flushing_ = false;
    }

private:
    // The view is behind: the event loop tells it once the burst is over.
    void Behind()
    {
        // One queued call serves the whole burst, however many rows or texts follow before the
        // event loop turns.
        if (flushPosted_)
            return;
        flushPosted_ = true;
        // The model is the context object, so Qt drops the queued call if the model is destroyed
        // first.
        QMetaObject::invokeMethod(
            this,
            [this] {
                // Cleared before Flush, so that a change made while the view is being told can
                // queue another call.
                flushPosted_ = false;
                Flush();
            },
            Qt::QueuedConnection);
    }

    std::vector<QString> headers_;
    std::vector<Row> rows_;
    // Rows below this number are known to the view; those from here to the end of rows_ wait for
    // Flush. It is what rowCount() reports, so it must change only inside a begin and end pair.
    int shown_ = 0;
    QRect changed_;  // columns across, rows down, of cells the view shows stale
    bool flushPosted_ = false;
    bool flushing_ = false;
};

// The list's appearance, written by ListViewWindow and read by the delegate through a reference at
// the next paint. A change to anything that affects row height also needs a new layout.
struct Look {
    QColor background = Qt::white;
    QColor textBackground = Qt::white;
    bool textBackgroundNone = false;
    QColor text = Qt::black;
    bool gridLines = false;
    // Indexed by a row's image number; empty when the list has no images, and the text then starts
    // at the cell's left edge.
    std::vector<QPixmap> icons;
    QSize iconSize;
};

// Draws each cell entirely by itself, without the base class, so the style's own selection and
// focus marks do not appear. The look and the model are held by reference and must outlive any
// painting of rows.
class ListDelegate : public QStyledItemDelegate {
public:
    ListDelegate(QObject* parent, const Look& look, const ListModel& model, int fontHeight)
        : QStyledItemDelegate(parent), look_(look), model_(model), fontHeight_(fontHeight)
    {
    }

    // The width is 0 because column widths come from the header. With a font height of 12, icons
    // 16 high and grid lines, a row is max(14, 16) + 1 = 17 pixels high, the last one being for
    // the line.
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        const int height = std::max(fontHeight_ + 2, look_.iconSize.height()) + (look_.gridLines ? 1 : 0);
        return {0, height};
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const QRect cell = option.rect;
        // Left unfilled, the cell shows the viewport's own background, which ApplyPalette sets.
        if (!look_.textBackgroundNone)
            painter->fillRect(cell, look_.textBackground);
        QRect textRect = cell.adjusted(kLabelIndent, 0, -kLabelIndent, 0);
        if (index.column() == 0 && !look_.icons.empty()) {
            const int image = model_.Image(index.row());
            // Centred vertically: an icon 16 high in a row of 21 starts 2 pixels below the top.
            const QRect icon(cell.left() + kIconIndent, cell.top() + (cell.height() - look_.iconSize.height()) / 2,
                             look_.iconSize.width(), look_.iconSize.height());
            // A number outside the list draws no picture, but the text is still indented so that
            // labels stay in line.
            if (image >= 0 && image < static_cast<int>(look_.icons.size()))
                painter->drawPixmap(icon, look_.icons[static_cast<std::size_t>(image)]);
            // QRect::right() is the last pixel inside. In a cell starting at 0, an icon 16 wide
            // covers 2 to 17, and the text starts at 20.
            textRect.setLeft(icon.right() + 1 + kLabelIndent);
        }
        const bool selected = index.column() == 0 && (option.state & QStyle::State_Selected);
        // Everything goes on one line: a CR LF pair becomes a single space. The width is held at 0
        // or more because a narrow column can leave textRect with a negative one.
        const QString text = option.fontMetrics.elidedText(index.data().toString().replace(u'\n', u' ').remove(u'\r'),
                                                           Qt::ElideRight, std::max(0, textRect.width()));
        if (selected) {
            // The highlight hugs the label as drawn, after shortening, with one pixel to spare on
            // each side. Other columns of the selected row look unselected.
            const QRect label(textRect.left() - 1, cell.top(), option.fontMetrics.horizontalAdvance(text) + 2,
                              cell.height());
            painter->fillRect(label, option.palette.color(QPalette::Highlight));
            painter->setPen(option.palette.color(QPalette::HighlightedText));
        } else {
            painter->setPen(look_.text);
        }
        painter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
        // Drawn last, over the background and the highlight, on the cell's own right and bottom
        // pixels.
        if (look_.gridLines) {
            painter->setPen(QColor(192, 192, 192));
            painter->drawLine(cell.topRight(), cell.bottomRight());
            painter->drawLine(cell.bottomLeft(), cell.bottomRight());
        }
    }

private:
    const Look& look_;
    const ListModel& model_;
    int fontHeight_;
};

struct ListViewWindow;

// Brings the model up to date before Qt handles any event for the view or its viewport, and turns
// a released left button into a click notification.
class ListWidget : public QTreeView {
public:
    ListWidget(QWidget* parent, ListViewWindow* window, ListModel* model)
        : QTreeView(parent), window_(window), model_(model)
    {
        // The view does not take ownership of the model, which is a member of the window's record.
        setModel(model);
    }

protected:
    // Whatever the view does next (paint, take a tap or a key, change size),
    // it does it with every row the list holds.
    bool event(QEvent* event) override
    {
        CatchUp();
        return QTreeView::event(event);
    }
    bool viewportEvent(QEvent* event) override
    {
        CatchUp();
        return QTreeView::viewportEvent(event);
    }
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void CatchUp()
    {
        if (model_)
            model_->Flush();
    }

    ListViewWindow* window_;
    QPointer<ListModel> model_;  // the list's record, and its rows, may go before the view
};

// The record behind a list's handle. It owns the model and the look that the widget and its
// delegate refer to, and answers the messages; the model's rows, not the view's, are the truth.
struct ListViewWindow : ControlWindow {
    using ControlWindow::ControlWindow;

    ListWidget* View() const { return static_cast<ListWidget*>(widget.data()); }
    QWidget* InputWidget() const override { return widget; }

    LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam) override;
    void Release() override
    {
        // The list destroys its image list unless its style says the list is shared. The liveness
        // check covers one that has already been destroyed elsewhere.
        if (!(style & LVS_SHAREIMAGELISTS) && IsLiveImageList(smallImages))
            ImageList_Destroy(smallImages);
        smallImages = nullptr;
        // The rows go with the window. Its widget may outlive it for a while:
        // a screen replaced from a command goes only when the event loop that
        // ran the command turns again, after the screen that replaced it.
        model.Clear();
    }

    // On the rows' area only: a palette of the whole view would pass to its
    // header and scroll bars, and the style would keep new pictures of them
    // for every list made, screen after screen.
    void ApplyPalette()
    {
        QWidget* viewport = View()->viewport();
        QPalette palette = viewport->palette();
        palette.setColor(QPalette::Base, look.background);
        palette.setColor(QPalette::Text, look.text);
        viewport->setPalette(palette);
        viewport->update();
    }
    void SetColour(QColor& slot, COLORREF colour)
    {
        // The slot is a member of look, so the delegate sees the new value. An unchanged colour
        // skips the palette and the repaint.
        const QColor value = FromColorRef(colour);
        if (slot == value)
            return;
        slot = value;
        ApplyPalette();
    }
    void SetExtendedStyle(DWORD mask, DWORD value)
    {
        // A mask of 0 means every bit is replaced; otherwise only the masked bits change. From
        // 0x01, mask 0x10 with value 0x10 gives 0x11, while mask 0 with the same value gives 0x10.
        const DWORD applied = mask ? mask : 0xFFFFFFFF;
        const DWORD next = (exStyle & ~applied) | (value & applied);
        if (next == exStyle)
            return;
        exStyle = next;
        look.gridLines = exStyle & LVS_EX_GRIDLINES;
        View()->header()->setSectionsMovable(exStyle & LVS_EX_HEADERDRAGDROP);
        // A tree view keeps its first column fixed unless told otherwise, so column 0 needs this
        // second switch.
        View()->header()->setFirstSectionMovable(exStyle & LVS_EX_HEADERDRAGDROP);
        // Grid lines add a pixel to every row's height, so a repaint alone would not be enough.
        View()->doItemsLayout();
        View()->viewport()->update();
    }
    // Hands back the previous list without destroying it, so that one becomes the caller's
    // concern. A handle that is not live counts as no images.
    HIMAGELIST SetImageList(HIMAGELIST images)
    {
        HIMAGELIST previous = smallImages;
        smallImages = IsLiveImageList(images) ? images : nullptr;
        look.icons.clear();
        look.iconSize = {};
        if (smallImages) {
            // The pictures are converted once, and painting uses these copies. Images added to the
            // list later do not show until it is set again.
            for (const QImage& image : smallImages->images)
                look.icons.push_back(DisplayPixmap(image));
            look.iconSize = {smallImages->cx, smallImages->cy};
        }
        View()->setIconSize(look.iconSize);
        View()->doItemsLayout();
        return previous;
    }
    int InsertColumn(int index, const LVCOLUMNW& column)
    {
        const QString header =
            column.mask & LVCF_TEXT ? QString::fromStdU16String(std::u16string(column.text)) : QString();
        // The model goes first: the header has no section to size or hide until the column exists.
        const int at = model.InsertColumn(index, header);
        // A missing or negative width counts as 0, which hides the column.
        const int width = column.mask & LVCF_WIDTH ? std::max(0, column.cx) : 0;
        QHeaderView* headerView = View()->header();
        headerView->resizeSection(at, width);
        // A column of width 0 is never seen, not even by dragging its edge.
        View()->setColumnHidden(at, width == 0);
        return at;
    }
    int InsertItem(const LVITEMW& item)
    {
        // Only whole items are inserted here; texts of further columns come through
        // LVM_SETITEMTEXTW. Without columns there is no cell for the label.
        if (item.iSubItem != 0 || model.columnCount() == 0)
            return -1;
        // Fields not named in the mask are ignored: no text means an empty label, no image means
        // picture 0.
        return model.InsertRow(item.iItem, item.mask & LVIF_TEXT ? item.text : std::u16string_view(),
                               item.mask & LVIF_IMAGE ? item.iImage : 0);
    }
    int HitTest(LVHITTESTINFO* info);
    // Client points start inside the frame and include the header; viewport points start below the
    // header. With a frame of 1 and a header of 20, client (5, 30) is viewport (5, 10).
    QPoint ViewportFromClient(QPoint client) const
    {
        return View()->viewport()->mapFrom(View(), client + View()->contentsRect().topLeft());
    }
    QPoint ClientFromViewport(QPoint viewportPoint) const
    {
        return View()->viewport()->mapTo(View(), viewportPoint) - View()->contentsRect().topLeft();
    }
    // As wide as the drawn icon but as tall as the row, so a tap just above or below a small
    // picture still counts as on the icon.
    QRect IconRect(const QRect& cell) const
    {
        return {cell.left() + kIconIndent, cell.top(), look.iconSize.width(), cell.height()};
    }
    void NotifyClick(QPoint viewportPoint)
    {
        LVHITTESTINFO hit;
        hit.pt = {ClientFromViewport(viewportPoint).x(), ClientFromViewport(viewportPoint).y()};
        HitTest(&hit);
        // The row is taken from any column, unlike in HitTest: a tap on row 5, column 2 reports
        // item 5 and subitem 2. Below the last row it reports item -1 and subitem 0.
        const QModelIndex index = View()->indexAt(viewportPoint);
        NMITEMACTIVATE click;
        click.hdr = {this, static_cast<UINT>(id), NM_CLICK};
        click.iItem = index.isValid() ? index.row() : -1;
        click.iSubItem = index.isValid() ? index.column() : 0;
        click.ptAction = hit.pt;
        // The structure lives on this stack frame, so the receiver has to copy what it wants to
        // keep.
        CallProcedure(dialog, WM_NOTIFY, static_cast<WPARAM>(id), reinterpret_cast<LPARAM>(&click));
    }

    ListModel model;
    Look look;
    DWORD exStyle = 0;
    HIMAGELIST smallImages = nullptr;
};

void ListWidget::mouseReleaseEvent(QMouseEvent* event)
{
    // The base class goes first, so the view has finished with the release before the dialog hears
    // of it. The widget can outlive its window, hence the check for a destroyed one.
    QTreeView::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && !window_->destroyed)
        window_->NotifyClick(event->position().toPoint());
}

int ListViewWindow::HitTest(LVHITTESTINFO* info)
{
    model.Flush();
    // Set before the first return, so every miss leaves the caller with defined values.
    info->flags = LVHT_NOWHERE;
    info->iItem = -1;
    info->iSubItem = 0;
    const QPoint point = ViewportFromClient({info->pt.x, info->pt.y});
    // A point over the header maps to a negative y in the viewport and ends here.
    if (!View()->viewport()->rect().contains(point))
        return -1;
    const QModelIndex index = View()->indexAt(point);
    if (!index.isValid())
        return -1;
    // Filled in even though a miss may follow: on row 5, column 2 the caller gets subitem 2, item
    // -1 and a result of -1.
    info->iSubItem = index.column();
    // Only column 0 is the item itself: its icon, then its label.
    if (index.column() != 0)
        return -1;
    const QRect cell = View()->visualRect(index);
    info->iItem = index.row();
    // The small gap left of the icon counts as the label, as does all the space after the text in
    // column 0.
    info->flags = !look.icons.empty() && IconRect(cell).contains(point) ? LVHT_ONITEMICON : LVHT_ONITEMLABEL;
    return index.row();
}

LRESULT ListViewWindow::Handle(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case LVM_SETBKCOLOR:
        SetColour(look.background, static_cast<COLORREF>(lParam));
        return 1;
    case LVM_SETTEXTCOLOR:
        SetColour(look.text, static_cast<COLORREF>(lParam));
        return 1;
    case LVM_SETTEXTBKCOLOR:
        look.textBackgroundNone = static_cast<COLORREF>(lParam) == kNoColour;
        if (!look.textBackgroundNone)
            SetColour(look.textBackground, static_cast<COLORREF>(lParam));
        return 1;
    case LVM_SETIMAGELIST:
        return wParam == LVSIL_SMALL ? reinterpret_cast<LRESULT>(SetImageList(reinterpret_cast<HIMAGELIST>(lParam)))
                                     : 0;
    case LVM_GETITEMCOUNT:
        // Counts rows the view has not been told of yet, so the answer is right in the middle of a
        // burst.
        return model.Rows();
    case LVM_DELETEALLITEMS:
        model.Clear();
        return 1;
    case LVM_HITTEST:
        return lParam ? HitTest(reinterpret_cast<LVHITTESTINFO*>(lParam)) : -1;
    case LVM_SETEXTENDEDLISTVIEWSTYLE: {
        const DWORD previous = exStyle;
        SetExtendedStyle(static_cast<DWORD>(wParam), static_cast<DWORD>(lParam));
        return previous;
    }
    case LVM_INSERTCOLUMNW:
        return lParam ? InsertColumn(static_cast<int>(wParam), *reinterpret_cast<const LVCOLUMNW*>(lParam)) : -1;
    case LVM_INSERTITEMW:
        return lParam ? InsertItem(*reinterpret_cast<const LVITEMW*>(lParam)) : -1;
    case LVM_SETITEMTEXTW: {
        const auto* item = reinterpret_cast<const LVITEMW*>(lParam);
        return item && model.SetCell(static_cast<int>(wParam), item->iSubItem, item->text);
    }
    case LVM_GETITEMTEXTW: {
        const auto* item = reinterpret_cast<const LVITEMW*>(lParam);
        if (!item || !item->textOut || item->cchTextMax <= 0)
            return 0;
        const QString cell = model.Cell(static_cast<int>(wParam), item->iSubItem);
        // The room includes a terminator, as in the Windows message: 10 gives at most 9
        // characters. The result is the number copied.
        const qsizetype size = std::min(cell.size(), static_cast<qsizetype>(item->cchTextMax - 1));
        item->textOut->assign(reinterpret_cast<const char16_t*>(cell.utf16()), static_cast<std::size_t>(size));
        return static_cast<LRESULT>(size);
    }
    default:
        return 0;
    }
}

// The order of the checks matters: the handle must be live before its kind is read, and must be a
// control before cls can be read.
ListViewWindow* AsList(HWND window)
{
    Window* live = WindowIfLive(window);
    if (!live || live->kind != WindowKind::Control)
        return nullptr;
    auto* control = static_cast<ControlWindow*>(live);
    return control->cls == ControlClass::ListView ? static_cast<ListViewWindow*>(control) : nullptr;
}

}  // namespace

// Builds the record and its widget together. The view belongs to the parent widget, while the view
// and its delegate point into the record for rows and appearance.
ControlWindow* CreateListView(const ControlTemplate& item, const ControlContext& context)
{
    auto* window = new ListViewWindow(context.dialog, item);
    auto* view = new ListWidget(context.parent, window, &window->model);
    view->setGeometry(context.rect);
    view->setItemDelegate(new ListDelegate(view, window->look, window->model, context.fontHeight));
    view->setRootIsDecorated(false);
    view->setItemsExpandable(false);
    // Lets the view measure one row and use its height for all, which keeps tens of thousands of
    // rows cheap to lay out.
    view->setUniformRowHeights(true);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    view->setFrameShape(item.style & WS_BORDER ? QFrame::StyledPanel : QFrame::NoFrame);
    view->setIndentation(0);
    QHeaderView* header = view->header();
    // Without this the style's minimum would widen narrow columns beyond the width asked for.
    header->setMinimumSectionSize(0);
    header->setStretchLastSection(false);
    header->setSectionsClickable(false);
    header->setSectionsMovable(false);
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    header->setSectionResizeMode(QHeaderView::Interactive);
    header->setFixedHeight(context.fontHeight + 6);
    // The device's list scrolls sideways only through its rows: an empty
    // one shows no horizontal scroll bar, however wide its columns.
    const auto followRows = [view, model = &window->model] {
        // rowCount() is what the view knows. Flush raises it before rowsInserted is sent, so this
        // sees the new rows.
        view->setHorizontalScrollBarPolicy(model->rowCount() > 0 ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    };
    followRows();
    QObject::connect(&window->model, &QAbstractItemModel::rowsInserted, view, followRows);
    QObject::connect(&window->model, &QAbstractItemModel::rowsRemoved, view, followRows);
    QObject::connect(&window->model, &QAbstractItemModel::modelReset, view, followRows);
    AttachWidget(window, view);
    // ApplyPalette reaches the view through the record, so the widget has to be attached first.
    window->ApplyPalette();
    return window;
}

// ---- Typed helpers ---------------------------------------------------------

int ListView_InsertColumn(HWND list, int index, const LVCOLUMNW& column)
{
    return static_cast<int>(
        SendMessageW(list, LVM_INSERTCOLUMNW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&column)));
}

int ListView_InsertItem(HWND list, const LVITEMW& item)
{
    // A reply of 0 would read as row 0, so anything but a live list is answered with -1 here.
    if (!AsList(list))
        return -1;
    return static_cast<int>(SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)));
}

bool ListView_SetItemText(HWND list, int row, int column, std::u16string_view text)
{
    LVITEMW item;
    item.iSubItem = column;
    item.text = text;
    return SendMessageW(list, LVM_SETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item)) != 0;
}

// Returns at most room - 1 characters, and an empty string when room is 0 or less or the cell does
// not exist.
std::u16string ListView_GetItemText(HWND list, int row, int column, int room)
{
    std::u16string text;
    LVITEMW item;
    item.iSubItem = column;
    item.textOut = &text;
    item.cchTextMax = room;
    SendMessageW(list, LVM_GETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
    return text;
}

bool ListView_DeleteAllItems(HWND list)
{
    return SendMessageW(list, LVM_DELETEALLITEMS, 0, 0) != 0;
}

int ListView_GetItemCount(HWND list)
{
    return static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
}

int ListView_HitTest(HWND list, LVHITTESTINFO* info)
{
    if (!AsList(list) || !info)
        return -1;
    return static_cast<int>(SendMessageW(list, LVM_HITTEST, 0, reinterpret_cast<LPARAM>(info)));
}

bool ListView_SetBkColor(HWND list, COLORREF colour)
{
    return SendMessageW(list, LVM_SETBKCOLOR, 0, static_cast<LPARAM>(colour)) != 0;
}

bool ListView_SetTextBkColor(HWND list, COLORREF colour)
{
    return SendMessageW(list, LVM_SETTEXTBKCOLOR, 0, static_cast<LPARAM>(colour)) != 0;
}

bool ListView_SetTextColor(HWND list, COLORREF colour)
{
    return SendMessageW(list, LVM_SETTEXTCOLOR, 0, static_cast<LPARAM>(colour)) != 0;
}

void ListView_SetExtendedListViewStyle(HWND list, DWORD exStyle)
{
    // The mask in wParam is 0, so the given styles replace all the current ones.
    SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, static_cast<LPARAM>(exStyle));
}

// Only LVSIL_SMALL has an effect; any other kind changes nothing and returns null.
HIMAGELIST ListView_SetImageList(HWND list, HIMAGELIST images, WPARAM which)
{
    return reinterpret_cast<HIMAGELIST>(SendMessageW(list, LVM_SETIMAGELIST, which, reinterpret_cast<LPARAM>(images)));
}

// ---- What tests look at ----------------------------------------------------

namespace probe {

QWidget* ListViewport(HWND list)
{
    ListViewWindow* view = AsList(list);
    return view ? view->View()->viewport() : nullptr;
}

// Gives a point in viewport coordinates, scrolling the row into view to get it. The column counts
// only for ListSpot::Cell; a hidden column or a spot with no room gives nothing.
std::optional<QPoint> ListPoint(HWND list, int row, ListSpot spot, int column)
{
    ListViewWindow* view = AsList(list);
    if (!view || row < 0 || row >= view->model.Rows())
        return std::nullopt;
    view->model.Flush();
    const int col = spot == ListSpot::Cell ? column : 0;
    if (col < 0 || col >= view->model.columnCount() || view->View()->isColumnHidden(col))
        return std::nullopt;
    const QModelIndex index = view->model.index(row, col);
    view->View()->scrollTo(index);
    const QRect cell = view->View()->visualRect(index);
    if (cell.isEmpty())
        return std::nullopt;
    const int middle = cell.center().y();
    switch (spot) {
    case ListSpot::Icon:
        if (view->look.icons.empty())
            return std::nullopt;
        return view->IconRect(cell).center();
    case ListSpot::Label: {
        const int left = view->look.icons.empty() ? cell.left() : view->IconRect(cell).right() + 1;
        // Lands 3 pixels into the text: with icons 16 wide in a cell starting at 0, left is 18,
        // the text starts at 20 and x is 23. In a column of 10, x is cut to 9, left of the label,
        // and there is no point to give.
        const int x = std::min(left + kLabelIndent + 3, cell.right());
        if (x <= left)
            return std::nullopt;
        return QPoint(x, middle);
    }
    case ListSpot::Cell:
        return cell.center();
    }
    return std::nullopt;
}

// Scrolls to the end first and aims 3 pixels under the last row, or under the top edge of an empty
// list. When the rows fill the viewport there is no such point.
std::optional<QPoint> ListBelowLastRow(HWND list)
{
    ListViewWindow* view = AsList(list);
    if (!view)
        return std::nullopt;
    view->model.Flush();
    const QRect area = view->View()->viewport()->rect();
    int top = 0;
    const int rows = view->model.Rows();
    if (rows > 0) {
        const QModelIndex last = view->model.index(rows - 1, 0);
        view->View()->scrollTo(last);
        top = view->View()->visualRect(last).bottom() + 1;
    }
    const QPoint point(std::min(10, area.width() / 2), top + 3);
    if (!area.contains(point))
        return std::nullopt;
    return point;
}

// Columns come in model order, whatever order the user has dragged them into; a hidden one has
// width 0.
std::vector<std::pair<std::u16string, int>> ListColumns(HWND list)
{
    std::vector<std::pair<std::u16string, int>> columns;
    ListViewWindow* view = AsList(list);
    if (!view)
        return columns;
    for (int i = 0; i < view->model.columnCount(); ++i) {
        const int width = view->View()->isColumnHidden(i) ? 0 : view->View()->header()->sectionSize(i);
        columns.emplace_back(view->model.headerData(i, Qt::Horizontal, Qt::DisplayRole).toString().toStdU16String(),
                             width);
    }
    return columns;
}

int ListRowCount(HWND list)
{
    ListViewWindow* view = AsList(list);
    return view ? view->model.Rows() : 0;
}

std::u16string ListCell(HWND list, int row, int column)
{
    ListViewWindow* view = AsList(list);
    return view ? view->model.Cell(row, column).toStdU16String() : std::u16string();
}

}  // namespace probe
