// The device screen: one top-level window with the title strip, the screen
// area that holds the main window and the screens, and the menu bar; its
// zoom, at start and while it runs; and which screen is shown.
#include "platform/device.h"

#include "platform/dialog_units.h"
#include "platform/internal.h"
#include "platform/probe.h"

#include <QApplication>
#include <QBackingStore>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QProxyStyle>
#include <QScreen>
#include <QStyle>
#include <QStyleFactory>
#include <QStyleOptionComplex>
#include <QWindow>
#include <private/qhighdpiscaling_p.h>
#include <qpa/qplatformwindow.h>

#include <algorithm>
#include <cmath>
#include <functional>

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
            const QRect down(up.left(), frame.top() + half, kArrowWidth, frame.height() - half);
            const QRect edit = frame.adjusted(2, 1, -kArrowWidth - 1, -1);
            return visualRect(option->direction, frame,
                              part == SC_SpinBoxUp     ? up
                              : part == SC_SpinBoxDown ? down
                                                       : edit);
        }
        return QProxyStyle::subControlRect(control, option, part, widget);
    }
};

// Told when the bar over the device screen changes its height.
void BarHeightChanged();

class DeviceScreenWidget : public QWidget {
public:
    explicit DeviceScreenWidget(QWidget* window) : QWidget(window) { setFixedSize(kDeviceWidth, kDeviceHeight); }
};

// The top-level window: the desktop's menu bar, and below it the device
// screen, which keeps its size; the window is as tall as both.
class DeviceWindow : public QWidget {
public:
    DeviceWindow()
    {
        setWindowTitle(QStringLiteral("Vantorel"));
        bar_ = new QMenuBar(this);
        bar_->installEventFilter(this);
        screen_ = new DeviceScreenWidget(this);
        Arrange();
    }

    DeviceScreenWidget* deviceScreen() const { return screen_; }
    QMenuBar* bar() const { return bar_; }

    // The bar is as high as its constant says (none while it has no menu);
    // the device screen sits right below it.
    void Arrange()
    {
        const int height = bar_->actions().isEmpty() ? 0 : kDesktopBarHeight;
        if (height == barHeight_ && bar_->isVisibleTo(this) == (height > 0))
            return;
        barHeight_ = height;
        bar_->setGeometry(0, 0, kDeviceWidth, height);
        bar_->setVisible(height > 0);
        screen_->move(0, height);
        setFixedSize(kDeviceWidth, kDeviceHeight + height);
        BarHeightChanged();
    }
    int barHeight() const { return barHeight_; }

    // A shown window keeps its size in the desktop's pixels when its screen's
    // factor changes; it is made the zoomed size in place: the same native
    // window, its top-left corner where it was, so that neither the desktop's
    // taskbar nor the focus sees a new window.
    void Refit()
    {
        QWindow* window = windowHandle();
        QPlatformWindow* native = window ? window->handle() : nullptr;
        if (!native || !isVisible())
            return;
        native->propagateSizeHints();
        native->setGeometry(QRect(native->geometry().topLeft(), QHighDpi::toNativePixels(size(), window)));
        // The buffer is made anew at the new pixel ratio as the window is
        // next painted, the whole window at once.
        if (QBackingStore* store = backingStore())
            store->resize(QSize());
        update();
    }

protected:
    // Closing the device window is a close request to the main window.
    void closeEvent(QCloseEvent* event) override
    {
        if (HWND main = MainWindowHandle()) {
            event->ignore();
            Post([main] { SendMessageW(main, WM_CLOSE, 0, 0); });
            return;
        }
        event->accept();
        PostQuitMessage(0);
    }

    // The bar shows once it has a menu, and goes without one.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == bar_ && (event->type() == QEvent::ActionAdded || event->type() == QEvent::ActionRemoved))
            QMetaObject::invokeMethod(
                this, [this] { Arrange(); }, Qt::QueuedConnection);
        return false;
    }

private:
    QMenuBar* bar_ = nullptr;
    DeviceScreenWidget* screen_ = nullptr;
    int barHeight_ = -1;
};

struct Device {
    QPointer<DeviceWindow> window;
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

// The zoom is the screens' factor on top of the desktop's scale and the
// user's QT_SCALE_FACTOR. A whole zoom (given, or reached with Ctrl+Plus and
// Ctrl+Minus) multiplies with them; the fitted one makes the whole window the
// largest whole number of the desktop's pixels a device pixel can be, so a
// larger scale never gives a smaller window.
struct ZoomState {
    int requested = 0;  // from the options; 0: the largest that fits
    qreal start = 1;    // what Ctrl+0 goes back to
    qreal current = 1;
};

ZoomState& Zooms()
{
    static ZoomState zoom;
    return zoom;
}

// The scale of the desktop and QT_SCALE_FACTOR together, without the zoom.
qreal BaseScale(const QScreen* screen)
{
    return screen->devicePixelRatio() / Zooms().current;
}

// The largest zoom at which the device, with the bar above it, fits the
// screen it shows on: the whole number of the desktop's pixels a device pixel
// can take, over the scale.
qreal FittingZoomOn(const QScreen* screen)
{
    if (!screen)
        return 1;
    const QSizeF available = QSizeF(screen->availableGeometry().size()) * screen->devicePixelRatio();
    const DeviceWindow* window = TheDevice().window;
    const int bar = window ? std::max(0, window->barHeight()) : 0;
    const int fits = FittingZoom(static_cast<int>(available.width()), static_cast<int>(available.height()), bar);
    return std::max<qreal>(1, fits / BaseScale(screen));
}

// Qt scales windows by one factor for all from QT_SCALE_FACTOR, read once at
// start, and by one per screen; a zoom that changes while windows show can
// only be a screen's factor, set through Qt's private scaling interface. The
// user's QT_SCALE_FACTOR and the desktop's scale multiply with it.
void SetScreenZoom(QScreen* screen, qreal zoom)
{
    QHighDpiScaling::setScreenFactor(screen, zoom);
}

void ApplyZoom(qreal zoom)
{
    ZoomState& zooms = Zooms();
    zoom = std::max<qreal>(1, zoom);
    if (qFuzzyCompare(zoom, zooms.current))
        return;
    zooms.current = zoom;
    for (QScreen* screen : QGuiApplication::screens())
        SetScreenZoom(screen, zoom);
    if (DeviceWindow* window = TheDevice().window)
        window->Refit();
    RefreshBarPictures();
}

std::function<void()>& ShownScreenListener()
{
    static std::function<void()> listener;
    return listener;
}

// The desktop's own font, as the application had it before the device's
// took its place.
QFont& DesktopBaseFont()
{
    static QFont font;
    return font;
}

void BarHeightChanged()
{
    // A fitted zoom is fitted again to the window with its bar.
    ZoomState& zooms = Zooms();
    if (zooms.requested > 0 || IsHeadless() || !TheDevice().window)
        return;
    const qreal fits = FittingZoomOn(TheDevice().window->screen());
    if (zooms.start > fits)
        zooms.start = fits;
    if (zooms.current > fits)
        ApplyZoom(fits);
}

QWidget* TopWidgetOf(HWND window)
{
    Window* live = WindowIfLive(window);
    return live ? live->widget.data() : nullptr;
}

}  // namespace

int FittingZoom(int availableWidth, int availableHeight, int barHeight)
{
    constexpr int kFrame = 48;
    const int fits = std::min(availableWidth / kDeviceWidth, (availableHeight - kFrame) / (kDeviceHeight + barHeight));
    return std::clamp(fits, 1, kLargestZoom);
}

void PrepareDeviceZoom(const DeviceOptions& options)
{
    Zooms().requested = options.zoom;
}

bool HandleZoomKey(const QKeyEvent* event)
{
    const Qt::KeyboardModifiers held = event->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier);
    if (held != Qt::ControlModifier)
        return false;
    switch (event->key()) {
    case Qt::Key_Plus:
    case Qt::Key_Equal:
        ZoomDevice(1);
        return true;
    case Qt::Key_Minus:
        ZoomDevice(-1);
        return true;
    case Qt::Key_0:
        ZoomDevice(0);
        return true;
    default:
        return false;
    }
}

void CreateDeviceScreen()
{
    Device& device = TheDevice();
    if (device.screen)
        return;
    // One look on every desktop: the same style, colours and font.
    DesktopBaseFont() = QApplication::font();
    QApplication::setStyle(new DeviceStyle);
    QApplication::setFont(DialogFont(8));
    qApp->setQuitOnLastWindowClosed(false);

    device.window = new DeviceWindow;
    device.screen = device.window->deviceScreen();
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

    ZoomState& zooms = Zooms();
    zooms.start = IsHeadless()          ? 1
                  : zooms.requested > 0 ? zooms.requested
                                        : FittingZoomOn(QGuiApplication::primaryScreen());
    ApplyZoom(zooms.start);
    static bool following = false;
    if (!following) {
        following = true;
        QObject::connect(qApp, &QGuiApplication::screenAdded, [](QScreen* screen) {
            if (Zooms().current != 1)
                SetScreenZoom(screen, Zooms().current);
        });
    }

    InstallInputFilter();
}

void DestroyDeviceScreen()
{
    Device& device = TheDevice();
    const std::vector<HWND> dialogs = DialogStack();
    for (auto it = dialogs.rbegin(); it != dialogs.rend(); ++it)
        DestroyWindow(*it);
    DestroyMainWindows();
    ForgetRemoteWindows();
    RemoveInputFilter();
    delete device.window.data();
    device = {};
    ResetLoops();
}

QWidget* DeviceWidget()
{
    return TheDevice().screen;
}

QWidget* DesktopWindow()
{
    return TheDevice().window;
}

QMenuBar* DesktopMenuBar()
{
    DeviceWindow* window = TheDevice().window;
    return window ? window->bar() : nullptr;
}

QFont DesktopFont()
{
    QFont font = DesktopBaseFont();
    if (font.pointSizeF() > 0)
        font.setPointSizeF(font.pointSizeF() / Zooms().current);
    else if (font.pixelSize() > 0)
        font.setPixelSize(std::max(1, static_cast<int>(font.pixelSize() / Zooms().current)));
    return font;
}

void ZoomDevice(int steps)
{
    ZoomState& zooms = Zooms();
    if (steps == 0) {
        ApplyZoom(zooms.start);
        return;
    }
    // A step goes to the next whole zoom, up or down, from a fitted one too,
    // never past the largest that fits.
    constexpr qreal kSlack = 1e-6;
    if (steps > 0) {
        const qreal next = std::floor(zooms.current + kSlack) + steps;
        const qreal fits =
            FittingZoomOn(DeviceWidget() ? DeviceWidget()->screen() : QGuiApplication::primaryScreen());
        if (next <= fits + kSlack)
            ApplyZoom(next);
        return;
    }
    ApplyZoom(std::ceil(zooms.current - kSlack) + steps);
}

QWidget* ScreenArea()
{
    return TheDevice().area;
}

QWidget* BarArea()
{
    return TheDevice().bar;
}

void ShowDevice()
{
    Device& device = TheDevice();
    if (!device.window || device.window->isVisible())
        return;
    device.window->show();
    device.window->raise();
    device.window->activateWindow();
}

void RaiseDevice()
{
    Device& device = TheDevice();
    if (!device.window)
        return;
    device.window->show();
    device.window->setWindowState((device.window->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    device.window->raise();
    device.window->activateWindow();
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
    if (ShownScreenListener())
        ShownScreenListener()();
}

void OnShownScreenChange(std::function<void()> listener)
{
    ShownScreenListener() = std::move(listener);
}

bool HasFocusWithin(const QWidget* widget)
{
    QWidget* device = DeviceWidget();
    if (!widget || !device)
        return false;
    QWidget* focus = device->focusWidget();
    return !focus || focus == widget || widget->isAncestorOf(focus);
}

void FocusAfterClosing(HWND owner)
{
    HWND next = WindowIfLive(owner) && IsWindowVisible(owner) ? owner : probe::ShownScreen();
    if (!next)
        next = MainWindowHandle();
    QWidget* widget = TopWidgetOf(next);
    if (!widget || !widget->isVisibleTo(DeviceWidget()))
        return;
    if (widget->focusPolicy() != Qt::NoFocus) {
        widget->setFocus(Qt::ActiveWindowFocusReason);
        return;
    }
    for (QWidget* w = widget->nextInFocusChain(); w && w != widget; w = w->nextInFocusChain()) {
        if (widget->isAncestorOf(w) && w->isVisibleTo(widget) && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus)) {
            w->setFocus(Qt::ActiveWindowFocusReason);
            return;
        }
    }
}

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
