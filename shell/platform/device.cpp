// The device screen: one top-level window with the title strip, the screen
// area that holds the main window and the screens, and the menu bar; its
// zoom; and which screen is shown.
#include "device.h"

#include "dialog_units.h"
#include "internal.h"
#include "probe.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QProxyStyle>
#include <QScreen>
#include <QStyle>
#include <QStyleFactory>
#include <QStyleOptionComplex>

#include <algorithm>
#include <cmath>

namespace {

// Fusion, with the slimmer scroll bars, boxes and drop-down arrows that a
// 240-pixel screen needs.
class DeviceStyle : public QProxyStyle {
public:
    DeviceStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

    // The style's own colours, whatever the desktop's theme.
    void polish(QPalette& palette) override { palette = standardPalette(); }
    using QProxyStyle::polish;

    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override
    {
        switch (metric) {
        case PM_ScrollBarExtent:
            return 11;
        case PM_IndicatorWidth:
        case PM_IndicatorHeight:
        case PM_ExclusiveIndicatorWidth:
        case PM_ExclusiveIndicatorHeight:
            return 10;
        case PM_CheckBoxLabelSpacing:
        case PM_RadioButtonLabelSpacing:
            return 3;
        default:
            return QProxyStyle::pixelMetric(metric, option, widget);
        }
    }

    // Puts the arrows of combo boxes and spin boxes in an 11-pixel strip at the right edge and
    // leaves the rest to the text. In a frame 100 by 20 at the origin, a combo's arrow spans x 89
    // to 99 and its text x 2 to 87, y 1 to 18. visualRect mirrors the result for right-to-left
    // layouts; other parts come from the base style.
    QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl part,
                         const QWidget* widget) const override
    {
        constexpr int kArrowWidth = 11;
        if (control == CC_ComboBox && (part == SC_ComboBoxArrow || part == SC_ComboBoxEditField)) {
            const QRect frame = option->rect;
            if (part == SC_ComboBoxArrow)
                return visualRect(option->direction, frame,
                                  QRect(frame.right() - kArrowWidth + 1, frame.top(), kArrowWidth, frame.height()));
            return visualRect(option->direction, frame, frame.adjusted(2, 1, -kArrowWidth - 1, -1));
        }
        if (control == CC_SpinBox && (part == SC_SpinBoxUp || part == SC_SpinBoxDown || part == SC_SpinBoxEditField)) {
            const QRect frame = option->rect;
            const int half = frame.height() / 2;
            const QRect up(frame.right() - kArrowWidth + 1, frame.top(), kArrowWidth, half);
            // The down arrow takes the odd row: at height 21 the up arrow gets 10 rows and the
            // down arrow 11.
            const QRect down(up.left(), frame.top() + half, kArrowWidth, frame.height() - half);
            const QRect edit = frame.adjusted(2, 1, -kArrowWidth - 1, -1);
            return visualRect(option->direction, frame, part == SC_SpinBoxUp ? up : part == SC_SpinBoxDown ? down : edit);
        }
        return QProxyStyle::subControlRect(control, option, part, widget);
    }
};

class DeviceScreenWidget : public QWidget {
public:
    DeviceScreenWidget()
    {
        setFixedSize(kDeviceWidth, kDeviceHeight);
        setWindowTitle(QStringLiteral("Vantorel"));
    }

protected:
    // Closing the device window is a close request to the main window.
    void closeEvent(QCloseEvent* event) override
    {
        // The event is refused so that Qt keeps the window open, and WM_CLOSE is posted rather
        // than sent, so that it runs outside this handler. With no main window the loop is ended
        // by hand, since CreateDeviceScreen turns off Qt's own quit on the last closed window.
        if (HWND main = MainWindowHandle()) {
            event->ignore();
            Post([main] { SendMessageW(main, WM_CLOSE, 0, 0); });
            return;
        }
        event->accept();
        PostQuitMessage(0);
    }
};

// Guarded pointers: title, area and bar are children of screen, so deleting screen clears them
// all. They are null until CreateDeviceScreen has run.
struct Device {
    QPointer<DeviceScreenWidget> screen;
    QPointer<QLabel> title;
    QPointer<QWidget> area;
    QPointer<QWidget> bar;
};

Device& TheDevice()
{
    static Device device;
    return device;
}

bool IsHeadless()
{
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    return platform.startsWith("offscreen") || platform.startsWith("minimal");
}

// The largest whole zoom up to 3 at which the screen, with a window frame,
// fits the desktop; measured with a throwaway application.
int LargestFittingZoom()
{
    // Qt keeps references to argc and argv for as long as the application object lives, hence the
    // static storage.
    static int argc = 1;
    static char name[] = "vantorel";
    static char* argv[] = {name, nullptr};
    // Local, so it is gone on return: only one application object may exist at a time, and the
    // real one is made later.
    QGuiApplication probe(argc, argv);
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return 1;
    constexpr int kFrame = 48;
    const QRect available = screen->availableGeometry();
    const int byWidth = available.width() / kDeviceWidth;
    const int byHeight = (available.height() - kFrame) / kDeviceHeight;
    // With 1366 by 728 available, the width allows 5 and the height (728 - 48) / 320 = 2, so the
    // zoom is 2. A desktop too small for even one still gets 1.
    return std::clamp(std::min(byWidth, byHeight), 1, 3);
}

QWidget* TopWidgetOf(HWND window)
{
    Window* live = Live(window);
    return live ? live->widget.data() : nullptr;
}

}  // namespace

void PrepareDeviceZoom(const DeviceOptions& options)
{
    if (IsHeadless())
        return;
    // A zoom given in the options is taken as it is, neither capped at 3 nor measured against the
    // desktop.
    const int zoom = options.zoom > 0 ? options.zoom : LargestFittingZoom();
    if (zoom > 1)
        qputenv("QT_SCALE_FACTOR", QByteArray::number(zoom));
}

void CreateDeviceScreen()
{
    Device& device = TheDevice();
    if (device.screen)
        return;
    // One look on every desktop: the same style, colours and font.
    QApplication::setStyle(new DeviceStyle);
    QApplication::setFont(DialogFont(8));
    qApp->setQuitOnLastWindowClosed(false);

    // Style and font are in place before the first widget is made, so the palettes copied below
    // already carry the style's colours.
    device.screen = new DeviceScreenWidget;
    device.title = new QLabel(device.screen);
    device.title->setGeometry(0, 0, kDeviceWidth, kTitleStripHeight);
    device.title->setAutoFillBackground(true);
    QPalette strip = device.title->palette();
    strip.setColor(QPalette::Window, QColor(0, 0, 128));
    strip.setColor(QPalette::WindowText, Qt::white);
    device.title->setPalette(strip);
    QFont bold = DialogFont(8);
    bold.setBold(true);
    device.title->setFont(bold);
    device.title->setContentsMargins(4, 0, 4, 0);
    device.title->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    device.area = new QWidget(device.screen);
    device.area->setGeometry(0, kTitleStripHeight, kScreenAreaWidth, kScreenAreaHeight);
    device.area->setAutoFillBackground(true);

    device.bar = new QWidget(device.screen);
    device.bar->setGeometry(0, kTitleStripHeight + kScreenAreaHeight, kDeviceWidth, kMenuBarHeight);
    device.bar->setAutoFillBackground(true);
    QPalette barPalette = device.bar->palette();
    barPalette.setColor(QPalette::Window, barPalette.color(QPalette::Button));
    device.bar->setPalette(barPalette);

    InstallInputFilter();
}

void DestroyDeviceScreen()
{
    Device& device = TheDevice();
    // Works on a copy of the stack, from its last entry to its first, since destroying a dialog
    // may change the stack. Windows go before the screen, so their destroy handlers still find its
    // widgets.
    const std::vector<HWND> dialogs = DialogStack();
    for (auto it = dialogs.rbegin(); it != dialogs.rend(); ++it)
        DestroyWindow(*it);
    DestroyMainWindows();
    ForgetRemoteWindows();
    RemoveInputFilter();
    delete device.screen.data();
    device = {};
    ResetLoops();
}

QWidget* DeviceWidget()
{
    return TheDevice().screen;
}

QWidget* ScreenArea()
{
    return TheDevice().area;
}

QWidget* BarArea()
{
    return TheDevice().bar;
}

// Does nothing once the screen is visible, so repeated calls do not pull it to the front;
// RaiseDevice does that.
void ShowDevice()
{
    Device& device = TheDevice();
    if (!device.screen || device.screen->isVisible())
        return;
    device.screen->show();
    device.screen->raise();
    device.screen->activateWindow();
}

void RaiseDevice()
{
    Device& device = TheDevice();
    if (!device.screen)
        return;
    device.screen->show();
    device.screen->setWindowState((device.screen->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    device.screen->raise();
    device.screen->activateWindow();
    if (HWND shown = probe::ShownScreen()) {
        if (QWidget* widget = TopWidgetOf(shown))
            widget->raise();
    }
}

void UpdateShownScreen()
{
    Device& device = TheDevice();
    if (!device.screen)
        return;
    HWND shown = probe::ShownScreen();
    HWND main = MainWindowHandle();
    std::u16string title;
    if (shown)
        title = GetWindowTextW(shown);
    else if (main)
        title = GetWindowTextW(main);
    device.title->setText(QString::fromStdU16String(title));
}

// Asks the device's focusWidget, which remembers the focused child even while another desktop
// window is active. No focused child at all counts as within; a null widget or a missing device
// does not.
bool HasFocusWithin(const QWidget* widget)
{
    QWidget* device = DeviceWidget();
    if (!widget || !device)
        return false;
    QWidget* focus = device->focusWidget();
    return !focus || focus == widget || widget->isAncestorOf(focus);
}

// Gives the keyboard to the owner if it is alive and visible, else to the shown screen, else to
// the main window. A widget that takes focus itself gets it directly; otherwise the first visible,
// enabled child that Tab can reach does. If there is none, the focus is left alone.
void FocusAfterClosing(HWND owner)
{
    HWND next = Live(owner) && IsWindowVisible(owner) ? owner : probe::ShownScreen();
    if (!next)
        next = MainWindowHandle();
    QWidget* widget = TopWidgetOf(next);
    if (!widget || !widget->isVisibleTo(DeviceWidget()))
        return;
    if (widget->focusPolicy() != Qt::NoFocus) {
        widget->setFocus(Qt::ActiveWindowFocusReason);
        return;
    }
    // The focus chain is a ring through the whole device window, so the loop must skip widgets
    // outside this one and stop on coming back to its start.
    for (QWidget* w = widget->nextInFocusChain(); w && w != widget; w = w->nextInFocusChain()) {
        if (widget->isAncestorOf(w) && w->isVisibleTo(widget) && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus)) {
            w->setFocus(Qt::ActiveWindowFocusReason);
            return;
        }
    }
}

// Enlarges by repeating whole pixels, so pictures keep hard edges under zoom. At ratio 2 a 16 by
// 16 image becomes 32 by 32 pixels marked with ratio 2, and still takes 16 by 16 units in a
// layout. A fractional ratio is rounded first: 1.25 gives 1, 1.5 gives 2.
QPixmap DisplayPixmap(const QImage& image)
{
    QWidget* device = DeviceWidget();
    const qreal ratio = device ? device->devicePixelRatioF() : 1.0;
    const int scale = std::max(1, static_cast<int>(std::lround(ratio)));
    QPixmap pixmap = QPixmap::fromImage(image);
    if (scale > 1) {
        pixmap = pixmap.scaled(image.size() * scale, Qt::IgnoreAspectRatio, Qt::FastTransformation);
        pixmap.setDevicePixelRatio(scale);
    }
    return pixmap;
}
