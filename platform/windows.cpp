// Handles and messages: the registry of live windows, SendMessageW and the
// default processing, visibility, enabling, rectangles and window text, the
// posted work of menus and bars, and DestroyWindow for every kind of window.
#include "platform/internal.h"

#include <QCoreApplication>
#include <QVariant>

#include <unordered_set>

namespace {

// Names the widget property that holds the Window pointer: AttachWidget writes it and
// FromWidgetOrAncestor reads it back.
constexpr const char* kHandleProperty = "vt_hwnd";

// Holds addresses alone, so a stale handle can be looked up without touching the memory it points
// to.
std::unordered_set<Window*>& Registry()
{
    static std::unordered_set<Window*> live;
    return live;
}

QPoint& MessagePos()
{
    static QPoint pos;
    return pos;
}

// Deleting a widget repaints the place it had in its parent, hidden or not,
// and by then another screen stands there and would be painted a second
// time. A window that is gone has no place: a hidden widget moves without
// painting anything.
void ForgetPlace(QWidget* widget)
{
    if (widget->parentWidget())
        widget->setGeometry(QRect());
}

}  // namespace

// ---- The record behind a handle --------------------------------------------

Window::~Window()
{
    // Covers a widget that Qt deletes along with its parent, without DestroyWindow. After
    // DestroyWindow the entry is already gone, and erasing it again does nothing.
    Registry().erase(this);
}

LRESULT Window::Handle(UINT, WPARAM, LPARAM)
{
    return 0;
}

std::u16string Window::Text() const
{
    return widget ? widget->windowTitle().toStdU16String() : std::u16string();
}

void Window::SetText(std::u16string_view text)
{
    if (widget)
        widget->setWindowTitle(QString::fromStdU16String(std::u16string(text)));
}

// From here on the widget owns the record: the record is deleted when the widget is destroyed, so
// nothing else may delete it.
void AttachWidget(Window* window, QWidget* widget)
{
    window->widget = widget;
    widget->setProperty(kHandleProperty, QVariant::fromValue(static_cast<void*>(window)));
    QObject::connect(widget, &QObject::destroyed, [window] { delete window; });
}

void Register(Window* window)
{
    Registry().insert(window);
}

void Unregister(Window* window)
{
    Registry().erase(window);
}

Window* WindowIfLive(HWND window)
{
    if (!window)
        return nullptr;
    return Registry().count(window) ? window : nullptr;
}

HWND FromWidgetOrAncestor(const QWidget* widget)
{
    // The nearest live handle wins, so a part inside a control leads to the control and not to its
    // dialog. A widget whose window is already unregistered is passed over, and the walk goes on
    // to its parent.
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        QVariant handle = w->property(kHandleProperty);
        if (handle.isValid()) {
            if (Window* live = WindowIfLive(static_cast<Window*>(handle.value<void*>())))
                return live;
        }
    }
    return nullptr;
}

QPoint ToScreen(const QWidget* widget, QPoint local)
{
    // Screen coordinates are the device widget's own, and mapTo needs the device to be an ancestor
    // of the widget. With no device or no widget the point comes back unchanged.
    QWidget* device = DeviceWidget();
    if (!device || !widget)
        return local;
    return widget->mapTo(device, local);
}

QPoint FromScreen(const QWidget* widget, QPoint screen)
{
    QWidget* device = DeviceWidget();
    if (!device || !widget)
        return screen;
    return widget->mapFrom(device, screen);
}

// ---- Messages --------------------------------------------------------------

LRESULT CallProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    Window* live = WindowIfLive(window);
    return live ? live->Handle(message, wParam, lParam) : 0;
}

LRESULT SendMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_COPYDATA) {
        Window* live = WindowIfLive(window);
        if (live && live->kind == WindowKind::Remote)
            return SendCopyDataToRemote(window, reinterpret_cast<const COPYDATASTRUCT*>(lParam));
    }
    return CallProcedure(window, message, wParam, lParam);
}

LRESULT DefWindowProcW(HWND window, UINT message, WPARAM, LPARAM)
{
    if (message == WM_CLOSE)
        DestroyWindow(window);
    return 0;
}

void NotifyCommand(HWND control, UINT code)
{
    if (!WindowIfLive(control))
        return;
    HWND dialog = ControlParent(control);
    // The control's number goes in the low word and the code in the high one: number 5 with code 1
    // gives 0x00010005.
    CallProcedure(dialog, WM_COMMAND, MAKEWPARAM(static_cast<unsigned>(ControlId(control)), code),
                  reinterpret_cast<LPARAM>(control));
}

void Post(std::function<void()> action)
{
    // Queued even when called from the same thread, so the action runs from the event loop after
    // the current handler has returned. The application object must exist.
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(action), Qt::QueuedConnection);
}

void SetMessagePos(QPoint screen)
{
    MessagePos() = screen;
}

DWORD GetMessagePos()
{
    const QPoint pos = MessagePos();
    // x is in the low 16 bits and y in the high 16: (10, 20) gives 0x0014000A.
    return static_cast<DWORD>(MAKELONG(static_cast<unsigned>(pos.x()), static_cast<unsigned>(pos.y())));
}

// ---- Visibility, enabling, geometry ----------------------------------------

bool ShowWindow(HWND window, int command)
{
    Window* live = WindowIfLive(window);
    if (!live || !live->widget)
        return false;
    // Asks for the widget's own flag, so a control that is not hidden itself counts as shown even
    // while its dialog is hidden.
    const bool wasVisible = !live->widget->isHidden();
    const bool show = command != SW_HIDE;
    live->widget->setVisible(show);
    // Showing the main window activates it: the keyboard focus is its own.
    if (show && live->kind == WindowKind::Main) {
        ShowDevice();
        live->widget->setFocus(Qt::ActiveWindowFocusReason);
    }
    if (live->kind == WindowKind::Main || live->kind == WindowKind::Dialog)
        UpdateShownScreen();
    return wasVisible;
}

bool UpdateWindow(HWND window)
{
    Window* live = WindowIfLive(window);
    if (!live || !live->widget)
        return false;
    if (live->widget->isVisible())
        live->widget->repaint();
    else
        live->widget->update();
    return true;
}

bool IsWindowVisible(HWND window)
{
    Window* live = WindowIfLive(window);
    if (!live || !live->widget)
        return false;
    QWidget* device = DeviceWidget();
    return device ? live->widget->isVisibleTo(device) : !live->widget->isHidden();
}

bool EnableWindow(HWND window, bool enable)
{
    Window* live = WindowIfLive(window);
    if (!live || !live->widget)
        return false;
    const bool wasDisabled = !live->widget->isEnabled();
    live->widget->setEnabled(enable);
    return wasDisabled;
}

bool IsWindowEnabled(HWND window)
{
    Window* live = WindowIfLive(window);
    return live && live->widget && live->widget->isEnabled();
}

bool GetWindowRect(HWND window, RECT* rect)
{
    Window* live = WindowIfLive(window);
    if (!live || !live->widget || !rect)
        return false;
    // pos() is relative to the parent, so the point is mapped from the parent and not from the
    // widget. Right and bottom lie just outside: left 10 and width 100 give right 110.
    const QPoint topLeft = ToScreen(live->widget->parentWidget(), live->widget->pos());
    *rect = {topLeft.x(), topLeft.y(), topLeft.x() + live->widget->width(), topLeft.y() + live->widget->height()};
    return true;
}

bool GetClientRect(HWND window, RECT* rect)
{
    Window* live = WindowIfLive(window);
    if (!live || !live->widget || !rect)
        return false;
    const QRect client = live->widget->contentsRect();
    *rect = {0, 0, client.width(), client.height()};
    return true;
}

bool MoveWindow(HWND window, int x, int y, int width, int height, bool repaint)
{
    Window* live = WindowIfLive(window);
    if (!live || !live->widget)
        return false;
    QWidget* parent = live->widget->parentWidget();
    // Screens and the main window are placed in screen coordinates; a
    // control in its dialog's.
    QPoint topLeft(x, y);
    if (live->kind != WindowKind::Control && parent)
        topLeft = FromScreen(parent, topLeft);
    live->widget->setGeometry(topLeft.x(), topLeft.y(), std::max(0, width), std::max(0, height));
    if (repaint)
        live->widget->update();
    return true;
}

bool ScreenToClient(HWND window, POINT* point)
{
    Window* live = WindowIfLive(window);
    if (!live || !live->widget || !point)
        return false;
    // The client area starts inside the frame, so the frame's width is taken off: with a frame of
    // 1, the widget's point (11, 6) becomes (10, 5).
    const QPoint local = FromScreen(live->widget, {point->x, point->y}) - live->widget->contentsRect().topLeft();
    *point = {local.x(), local.y()};
    return true;
}

bool SetWindowTextW(HWND window, std::u16string_view text)
{
    Window* live = WindowIfLive(window);
    if (!live)
        return false;
    live->SetText(text);
    return true;
}

std::u16string GetWindowTextW(HWND window)
{
    Window* live = WindowIfLive(window);
    return live ? live->Text() : std::u16string();
}

// ---- Destruction -----------------------------------------------------------

bool DestroyWindow(HWND window)
{
    Window* live = WindowIfLive(window);
    // The flag stops a second entry: a WM_DESTROY handler that destroys the same window again gets
    // false.
    if (!live || live->destroying || live->kind == WindowKind::Remote)
        return false;
    live->destroying = true;
    // Read before hide(), which takes the focus away from a hidden widget.
    const bool hadFocus = live->kind == WindowKind::Dialog && HasFocusWithin(live->widget);
    if (live->widget)
        live->widget->hide();
    // Windows it owns go first, as on the device.
    DestroyOwnedDialogs(live);
    DestroyOwnedBars(live);
    // Sent while the window is still registered, since CallProcedure reaches live windows only and
    // the handler may still use the handle.
    CallProcedure(live, WM_DESTROY, 0, 0);
    live->Release();
    Unregister(live);
    live->destroyed = true;
    if (live->widget) {
        ForgetPlace(live->widget);
        // Deleted later because the call may come from one of the widget's own event handlers. The
        // record goes with the widget, so live can still be read for its owner below.
        live->widget->deleteLater();
    }
    if (hadFocus)
        FocusAfterClosing(live->Owner());
    UpdateShownScreen();
    return true;
}

int CountLiveWindows()
{
    return static_cast<int>(Registry().size());
}
