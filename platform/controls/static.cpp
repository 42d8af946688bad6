// Static controls: text, left, centred or right, wrapping at word breaks
// where the rectangle holds two lines or more; or an icon resource (SS_ICON).
// Wrapped lines follow each other at the font's height, as the device drew
// them, so a label fills exactly the lines its rectangle was made for. Our
// faces are not the device's: a text that would be cut at the rectangle's
// edge is drawn a little narrower, just enough to show whole.
#include "platform/controls/controls.h"

#include <QFontMetrics>
#include <QGlyphRun>
#include <QLabel>
#include <QPainter>
#include <QRawFont>
#include <QTextLayout>

#include <optional>

namespace {

constexpr DWORD kTypeMask = 0x1F;
// How far a text may be narrowed to fit, in hundredths of its width.
constexpr int kNarrowestPercent = 95;

QString DisplayText(const QString& text)
{
    QString shown = text;
    shown.replace(QStringLiteral("\r\n"), QString(QChar::LineSeparator)).replace(u'\n', QChar::LineSeparator);
    return shown;
}

bool Wraps(const QFont& font, QSize size)
{
    return size.height() >= 2 * QFontMetrics(font).height();
}

// Where the ink of a line ends: a space left at its end shows nothing.
qreal InkRight(const QTextLine& line)
{
    qreal right = 0;
    for (const QGlyphRun& run : line.glyphRuns()) {
        const QList<quint32> glyphs = run.glyphIndexes();
        const QList<QPointF> positions = run.positions();
        for (qsizetype i = 0; i < glyphs.size() && i < positions.size(); ++i) {
            const QRectF ink = run.rawFont().boundingRect(glyphs[i]);
            if (!ink.isEmpty())
                right = std::max(right, positions[i].x() + ink.right());
        }
    }
    return right;
}

// Lays the text out as it is drawn, in `width` pixels: one line, or lines
// at the font's height that wrap at word breaks and stop at the rectangle's
// bottom. True when all of it found room, no line's ink past the width.
bool LayOut(QTextLayout& layout, qreal width, int height, bool wrap)
{
    QTextOption option;
    option.setWrapMode(wrap ? QTextOption::WordWrap : QTextOption::ManualWrap);
    layout.setTextOption(option);
    const int lineHeight = QFontMetrics(layout.font()).height();
    bool fits = true;
    int end = 0;
    layout.beginLayout();
    for (int y = 0; y < height;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(wrap ? width : 1e6);
        line.setPosition(QPointF(0, y));
        y += lineHeight;
        fits = fits && InkRight(line) <= width && y <= height;
        end = line.textStart() + line.textLength();
        if (!wrap)
            break;
    }
    layout.endLayout();
    return fits && layout.text().mid(end).trimmed().isEmpty();
}

// The horizontal scale at which the text shows whole: 1, or the least
// narrowing that makes it fit; none when even the narrowest is cut.
std::optional<qreal> FittingScale(const QString& text, const QFont& font, QSize size, bool wrap)
{
    for (int percent = 100; percent >= kNarrowestPercent; --percent) {
        const qreal scale = percent / 100.0;
        QTextLayout layout(text, font);
        if (LayOut(layout, size.width() / scale, size.height(), wrap))
            return scale;
    }
    return std::nullopt;
}

class StaticText : public QWidget {
public:
    StaticText(QWidget* parent, DWORD style, bool wrap) : QWidget(parent), style_(style), wrap_(wrap)
    {
        setFocusPolicy(Qt::NoFocus);
    }
    void SetText(const QString& text)
    {
        text_ = DisplayText(text);
        scale_.reset();
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (!scale_)
            scale_ = FittingScale(text_, font(), size(), wrap_).value_or(kNarrowestPercent / 100.0);
        QPainter painter(this);
        painter.setPen(palette().color(QPalette::WindowText));
        painter.scale(*scale_, 1);
        const qreal width = this->width() / *scale_;
        QTextLayout layout(text_, font());
        LayOut(layout, width, height(), wrap_);
        for (int i = 0; i < layout.lineCount(); ++i) {
            QTextLine line = layout.lineAt(i);
            line.setPosition(QPointF(Offset(width, line.naturalTextWidth()), line.position().y()));
        }
        layout.draw(&painter, QPointF(0, 0));
    }
    void resizeEvent(QResizeEvent*) override { scale_.reset(); }
    void changeEvent(QEvent* event) override
    {
        if (event->type() == QEvent::FontChange)
            scale_.reset();
        QWidget::changeEvent(event);
    }

private:
    qreal Offset(qreal width, qreal lineWidth) const
    {
        switch (style_ & kTypeMask) {
        case SS_CENTER:
            return std::max<qreal>(0, (width - lineWidth) / 2);
        case SS_RIGHT:
            return std::max<qreal>(0, width - lineWidth);
        default:
            return 0;
        }
    }

    DWORD style_;
    bool wrap_;
    QString text_;
    std::optional<qreal> scale_;  // worked out at the next paint
};

struct StaticWindow : ControlWindow {
    using ControlWindow::ControlWindow;

    std::u16string Text() const override { return text; }
    void SetText(std::u16string_view value) override
    {
        text = value;
        if (auto* label = dynamic_cast<StaticText*>(widget.data()))
            label->SetText(QString::fromStdU16String(text));
    }

    std::u16string text;
};

QWidget* MakeIcon(const ControlTemplate& item, const ControlContext& context)
{
    auto* label = new QLabel(context.parent);
    label->setFocusPolicy(Qt::NoFocus);
    label->setGeometry(context.rect);
    // Shown at its own size where it fits the rectangle, else made to fit
    // it, since dialog units here are smaller than the device's.
    QImage icon = LoadPicture(context.instance, item.icon, true);
    if (!icon.isNull()) {
        if (icon.width() > context.rect.width() || icon.height() > context.rect.height())
            icon = icon.scaled(context.rect.size(), Qt::KeepAspectRatio, Qt::SmoothTransformation);
        label->setPixmap(DisplayPixmap(icon));
        label->setGeometry(QRect(context.rect.topLeft(), icon.size()));
    }
    return label;
}

}  // namespace

ControlWindow* CreateStatic(const ControlTemplate& item, const ControlContext& context)
{
    auto* window = new StaticWindow(context.dialog, item);
    if ((item.style & kTypeMask) == SS_ICON) {
        AttachWidget(window, MakeIcon(item, context));
        return window;
    }
    const bool wrap = Wraps(context.font, context.rect.size());
    auto* text = new StaticText(context.parent, item.style, wrap);
    text->setGeometry(context.rect);
    AttachWidget(window, text);
    window->SetText(item.text);
    return window;
}

bool StaticTextFits(const QString& text, const QFont& font, QSize size)
{
    return FittingScale(DisplayText(text), font, size, Wraps(font, size)).has_value();
}

int StaticTextLines(const QString& text, const QFont& font, QSize size)
{
    const QString shown = DisplayText(text);
    const bool wrap = Wraps(font, size);
    const qreal scale = FittingScale(shown, font, size, wrap).value_or(kNarrowestPercent / 100.0);
    QTextLayout layout(shown, font);
    LayOut(layout, size.width() / scale, size.height(), wrap);
    int lines = 0;
    for (int i = 0; i < layout.lineCount(); ++i) {
        const QTextLine line = layout.lineAt(i);
        lines += !shown.mid(line.textStart(), line.textLength()).trimmed().isEmpty();
    }
    return lines;
}
