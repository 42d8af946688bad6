// Static controls: text, left, centred or right, wrapping at word breaks
// where the rectangle holds two lines or more; or an icon resource shown at
// its own size (SS_ICON).
#include "controls.h"

#include <QLabel>

namespace {

constexpr DWORD kTypeMask = 0x1F;

struct StaticWindow : ControlWindow {
    using ControlWindow::ControlWindow;

    QLabel* Label() const { return static_cast<QLabel*>(widget.data()); }
    std::u16string Text() const override { return text; }
    void SetText(std::u16string_view value) override
    {
        text = value;
        if ((style & kTypeMask) != SS_ICON)
            Label()->setText(QString::fromStdU16String(text));
    }

    std::u16string text;
};

Qt::Alignment AlignmentOf(DWORD style)
{
    switch (style & kTypeMask) {
    case SS_CENTER:
        return Qt::AlignHCenter | Qt::AlignTop;
    case SS_RIGHT:
        return Qt::AlignRight | Qt::AlignTop;
    default:
        return Qt::AlignLeft | Qt::AlignTop;
    }
}

}  // namespace

ControlWindow* CreateStatic(const ControlTemplate& item, const ControlContext& context)
{
    auto* window = new StaticWindow(context.dialog, item);
    auto* label = new QLabel(context.parent);
    label->setTextFormat(Qt::PlainText);
    label->setFocusPolicy(Qt::NoFocus);
    label->setGeometry(context.rect);
    if ((item.style & kTypeMask) == SS_ICON) {
        // Shown at its own size where it fits the rectangle, else made to
        // fit it, since dialog units here are smaller than the device's.
        QImage icon = LoadPicture(context.instance, item.icon, true);
        if (!icon.isNull()) {
            if (icon.width() > context.rect.width() || icon.height() > context.rect.height())
                icon = icon.scaled(context.rect.size(), Qt::KeepAspectRatio, Qt::SmoothTransformation);
            label->setPixmap(DisplayPixmap(icon));
            label->setGeometry(QRect(context.rect.topLeft(), icon.size()));
        }
    } else {
        window->text = item.text;
        label->setText(QString::fromStdU16String(window->text));
        label->setAlignment(AlignmentOf(item.style));
        label->setWordWrap(context.rect.height() >= 2 * context.fontHeight);
    }
    AttachWidget(window, label);
    return window;
}
