// Painting the main window: the device context over the widget's QPainter
// during WM_PAINT, fonts made from a description, and DrawTextW.
#include "platform/dialog_units.h"
#include "platform/internal.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPainter>

#include <cmath>
#include <map>

// A device context exists only while its window is being painted: BeginPaintScope sets one up
// around the widget's painter, BeginPaint hands out a pointer to it, and EndPaintScope erases it.
// Text, font and background calls act on that painter, so a context must not be kept beyond the
// scope. Fonts live independently of it, from CreateFontIndirectW to DeleteObject, which keep the
// font count in balance.
struct Font {
    QFont font;
};

struct DeviceContext {
    QPainter* painter = nullptr;
    QFont original;
    HFONT selected = nullptr;
    int bkMode = OPAQUE;
};

namespace {

// Map entries keep their address while others come and go, so the pointer from BeginPaint holds
// until this window's own entry is erased.
std::map<HWND, DeviceContext>& Paints()
{
    static std::map<HWND, DeviceContext> paints;
    return paints;
}

QString ChooseFamily(std::u16string_view face, std::initializer_list<std::u16string_view> fallbacks)
{
    auto installed = [](std::u16string_view name) {
        return !name.empty() && QFontDatabase::hasFamily(QString::fromStdU16String(std::u16string(name)));
    };
    if (installed(face))
        return QString::fromStdU16String(std::u16string(face));
    for (std::u16string_view fallback : fallbacks) {
        if (installed(fallback))
            return QString::fromStdU16String(std::u16string(fallback));
    }
    return DialogFont(8).family();
}

// A positive height is the cell (ascent and descent), a negative one the
// character height alone.
int PixelSizeFor(const QFont& font, int height)
{
    if (height == 0)
        return 12;
    if (height < 0)
        return -height;
    // The ratio of cell height to pixel size is measured at 100 pixels, then divided out. With a
    // cell of 120 the ratio is 1.2, and a height of 24 gives 20 pixels.
    QFont probe = font;
    probe.setPixelSize(100);
    const qreal cell = QFontMetricsF(probe).height() / 100.0;
    return std::max(1, static_cast<int>(std::lround(height / (cell > 0 ? cell : 1.0))));
}

}  // namespace

void BeginPaintScope(HWND window, QPainter* painter)
{
    DeviceContext& dc = Paints()[window];
    dc = {};
    dc.painter = painter;
    dc.original = painter->font();
    painter->setPen(Qt::black);
    painter->setBackground(Qt::white);
}

void EndPaintScope(HWND window)
{
    Paints().erase(window);
}

HDC BeginPaint(HWND window, PAINTSTRUCT* paint)
{
    auto found = Paints().find(window);
    if (found == Paints().end() || !paint)
        return nullptr;
    paint->hdc = &found->second;
    GetClientRect(window, &paint->rcPaint);
    return paint->hdc;
}

// Leaves the context in place; EndPaintScope is what removes it.
bool EndPaint(HWND, const PAINTSTRUCT* paint)
{
    return paint && paint->hdc;
}

int SetBkMode(HDC dc, int mode)
{
    if (!dc || !dc->painter)
        return 0;
    const int previous = dc->bkMode;
    dc->bkMode = mode;
    dc->painter->setBackgroundMode(mode == TRANSPARENT ? Qt::TransparentMode : Qt::OpaqueMode);
    return previous;
}

HFONT CreateFontIndirectW(const LOGFONTW& description, std::initializer_list<std::u16string_view> fallbacks)
{
    QFont font(ChooseFamily(description.lfFaceName, fallbacks));
    font.setPixelSize(PixelSizeFor(font, description.lfHeight));
    if (description.lfWeight > 0)
        font.setWeight(static_cast<QFont::Weight>(std::clamp(description.lfWeight, 1, 1000)));
    font.setItalic(description.lfItalic);
    font.setUnderline(description.lfUnderline);
    font.setStrikeOut(description.lfStrikeOut);
    if (description.lfWidth > 0) {
        // Measured after size and weight are set, since both affect the average width. The stretch
        // is a percentage: a wanted width of 6 against an average of 8 gives 75, and results are
        // held between 50 and 200.
        const qreal average = QFontMetricsF(font).averageCharWidth();
        if (average > 0)
            font.setStretch(std::clamp(static_cast<int>(std::lround(100.0 * description.lfWidth / average)), 50, 200));
    }
    CountFont(1);
    return new Font{font};
}

bool DeleteObject(HFONT font)
{
    if (!font)
        return false;
    delete font;
    CountFont(-1);
    return true;
}

HFONT SelectObject(HDC dc, HFONT font)
{
    if (!dc || !dc->painter)
        return nullptr;
    // Null when no font was selected yet. Passing that null back later restores the painter's
    // original font.
    HFONT previous = dc->selected;
    dc->selected = font;
    dc->painter->setFont(font ? font->font : dc->original);
    return previous;
}

int DrawTextW(HDC dc, std::u16string_view text, RECT* rect, UINT format)
{
    if (!dc || !dc->painter || !rect)
        return 0;
    int flags = Qt::AlignLeft | Qt::AlignTop;
    // Centring replaces the left or top flag instead of joining it, so each direction keeps a
    // single alignment.
    if (format & DT_CENTER)
        flags = (flags & ~Qt::AlignLeft) | Qt::AlignHCenter;
    if (format & DT_VCENTER)
        flags = (flags & ~Qt::AlignTop) | Qt::AlignVCenter;
    if (format & DT_WORDBREAK)
        flags |= Qt::TextWordWrap;
    const QRect area(rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top);
    QRect used;
    dc->painter->drawText(area, flags, QString::fromStdU16String(std::u16string(text)), &used);
    // This is the height the text took up, not that of the given rectangle.
    return used.height();
}
