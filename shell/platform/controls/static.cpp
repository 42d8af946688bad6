// Static controls: text, left, centred or right, wrapping at word breaks
// where the rectangle holds two lines or more; or an icon resource (SS_ICON).
// Wrapped lines follow each other at the font's height, as the device drew
// them, so a label fills exactly the lines its rectangle was made for.
#include "controls.h"

#include <QLabel>
#include <QPainter>
#include <QTextLayout>

namespace {

constexpr DWORD kTypeMask = 0x1F;

class StaticText : public QWidget {
public:
    StaticText(QWidget* parent, DWORD style, bool wrap) : QWidget(parent), style_(style), wrap_(wrap)
    {
        setFocusPolicy(Qt::NoFocus);
    }
    void SetText(const QString& text)
    {
        text_ = text;
        text_.replace(QStringLiteral("\r\n"), QString(QChar::LineSeparator)).replace(u'\n', QChar::LineSeparator);
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setPen(palette().color(QPalette::WindowText));
        QTextLayout layout(text_, font());
        QTextOption option;
        option.setWrapMode(wrap_ ? QTextOption::WordWrap : QTextOption::ManualWrap);
        layout.setTextOption(option);
        const int lineHeight = fontMetrics().height();
        layout.beginLayout();
        for (int y = 0; y < height();) {
            QTextLine line = layout.createLine();
            if (!line.isValid())
                break;
            line.setLineWidth(wrap_ ? width() : 1e6);
            line.setPosition(QPointF(Offset(line.naturalTextWidth()), y));
            y += lineHeight;
            if (!wrap_)
                break;
        }
        layout.endLayout();
        layout.draw(&painter, QPointF(0, 0));
    }

private:
    qreal Offset(qreal lineWidth) const
    {
        switch (style_ & kTypeMask) {
        case SS_CENTER:
            return std::max<qreal>(0, (width() - lineWidth) / 2);
        case SS_RIGHT:
            return std::max<qreal>(0, width() - lineWidth);
        default:
            return 0;
        }
    }

    DWORD style_;
    bool wrap_;
    QString text_;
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
    const bool wrap = context.rect.height() >= 2 * context.fontHeight;
    auto* text = new StaticText(context.parent, item.style, wrap);
    text->setGeometry(context.rect);
    AttachWidget(window, text);
    window->SetText(item.text);
    return window;
}
