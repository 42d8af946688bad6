// Window classes and the main window: a top-level window in the screen area,
// behind the screens, painted by its procedure on its class background.
#include "platform/internal.h"

#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <vector>

// Registered class definitions are the templates from which CreateWindowW builds a MainWindow and
// the MainWidget that shows it. Two static lists hold the classes and the windows. Creation
// attaches the widget and registers the window before it sends WM_CREATE, so the procedure already
// works with a registered handle. A repaint fills the background, then runs the procedure's
// WM_PAINT inside a paint scope that lends it the painter. A class has to be registered before a
// window of it can be created, and DestroyMainWindows empties both lists.
struct DeviceContext;
void BeginPaintScope(HWND window, QPainter* painter);
void EndPaintScope(HWND window);

namespace {

struct WindowClass {
    WNDCLASSW definition;
};

std::vector<WindowClass>& Classes()
{
    static std::vector<WindowClass> classes;
    return classes;
}

// The result points into the class vector, so a later RegisterClassW can invalidate it.
// CreateWindowW has finished with it before it sends WM_CREATE, whose handler might register
// another class.
const WNDCLASSW* FindClass(std::u16string_view name)
{
    for (const WindowClass& c : Classes()) {
        if (c.definition.className == name)
            return &c.definition;
    }
    return nullptr;
}

std::vector<struct MainWindow*>& MainWindows();

struct MainWindow : Window {
    MainWindow() : Window(WindowKind::Main) {}
    ~MainWindow() override
    {
        std::erase(MainWindows(), this);
        StopListening(this);
    }
    LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        return procedure ? procedure(this, message, wParam, lParam) : DefWindowProcW(this, message, wParam, lParam);
    }
    std::u16string Text() const override { return title; }
    void SetText(std::u16string_view text) override
    {
        title = text;
        UpdateShownScreen();
    }
    void Release() override { StopListening(this); }

    WNDPROC procedure = nullptr;
    std::u16string className;
    std::u16string title;
    QColor background;
};

std::vector<MainWindow*>& MainWindows()
{
    static std::vector<MainWindow*> windows;
    return windows;
}

class MainWidget : public QWidget {
public:
    MainWidget(MainWindow* window, QWidget* parent) : QWidget(parent), window_(window)
    {
        setFocusPolicy(Qt::StrongFocus);
        // Qt does not clear the widget before painting, so paintEvent has to fill the whole
        // rectangle itself.
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), window_->background);
        if (!WindowIfLive(window_))
            return;
        // BeginPaint finds a device context only between these two scope calls, so the procedure
        // has to run inside them.
        BeginPaintScope(window_, &painter);
        CallProcedure(window_, WM_PAINT, 0, 0);
        EndPaintScope(window_);
    }

private:
    MainWindow* window_;
};

QColor FromColorRef(COLORREF colour)
{
    // Red is in the lowest byte: 0xFF8000 gives red 0, green 128 and blue 255.
    return QColor(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF);
}

}  // namespace

bool RegisterClassW(const WNDCLASSW& wc)
{
    // Names stay unique, so the first match in FindClass is the only one.
    if (wc.className.empty() || FindClass(wc.className))
        return false;
    Classes().push_back({wc});
    return true;
}

HWND CreateWindowW(std::u16string_view className, std::u16string_view title, DWORD style, int x, int y, int width,
                   int height, HWND, HMENU, HINSTANCE instance)
{
    const WNDCLASSW* definition = FindClass(className);
    QWidget* area = ScreenArea();
    if (!definition || !area)
        return nullptr;

    auto* window = new MainWindow;
    window->procedure = definition->lpfnWndProc;
    window->className = className;
    window->title = title;
    window->background = FromColorRef(definition->background);
    auto* widget = new MainWidget(window, area);
    AttachWidget(window, widget);
    Register(window);
    MainWindows().push_back(window);

    // Every window made here is a top-level window of the screen area; the
    // default position and size is the whole screen area.
    QRect geometry = area->rect();
    // Position and size each count only as a pair: CW_USEDEFAULT in x alone makes y ignored too.
    if (x != CW_USEDEFAULT && y != CW_USEDEFAULT)
        geometry.moveTopLeft(FromScreen(area, {x, y}));
    if (width != CW_USEDEFAULT && height != CW_USEDEFAULT)
        geometry.setSize({width, height});
    widget->setGeometry(geometry);
    widget->lower();

    if (definition->icon) {
        const QImage icon = LoadPicture(instance ? instance : definition->hInstance, definition->icon, true);
        if (!icon.isNull() && DeviceWidget())
            DeviceWidget()->window()->setWindowIcon(QIcon(QPixmap::fromImage(icon)));
    }
    if (DeviceWidget())
        DeviceWidget()->window()->setWindowTitle(QString::fromStdU16String(window->title));
    ListenAsInstance(window, className, title);

    // The procedure can refuse the window with -1, or the window may no longer be live after the
    // message; the caller gets null in both cases.
    if (CallProcedure(window, WM_CREATE, 0, 0) == -1 || !WindowIfLive(window)) {
        DestroyWindow(window);
        return nullptr;
    }
    if (style & WS_VISIBLE)
        ShowWindow(window, SW_SHOW);
    return window;
}

HWND MainWindowHandle()
{
    auto& windows = MainWindows();
    // Windows that are no longer live are dropped first, which leaves the oldest live one at the
    // front.
    windows.erase(std::remove_if(windows.begin(), windows.end(), [](MainWindow* w) { return !WindowIfLive(w); }),
                  windows.end());
    return windows.empty() ? nullptr : windows.front();
}

HWND FindWindowW(std::u16string_view className, std::u16string_view title)
{
    for (MainWindow* window : MainWindows()) {
        if (WindowIfLive(window) && window->className == className && window->title == title)
            return window;
    }
    // A window in this list wins over a remote one with the same class and title.
    return FindRemoteWindow(className, title);
}

bool SetForegroundWindow(HWND window)
{
    Window* live = WindowIfLive(window);
    if (!live)
        return false;
    if (live->kind == WindowKind::Remote)
        return RaiseRemoteWindow(live);
    RaiseDevice();
    return true;
}

void DestroyMainWindows()
{
    // A copy is walked because the MainWindow destructor erases itself from the list.
    const std::vector<MainWindow*> windows = MainWindows();
    for (MainWindow* window : windows)
        DestroyWindow(window);
    MainWindows().clear();
    Classes().clear();
}
