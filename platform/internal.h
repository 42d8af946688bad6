// What the files of the layer share: the record behind every handle, the
// registry of live windows, the device screen's parts, and the ways a
// message reaches a procedure. Nothing outside platform/ includes it,
// except the layer's own tests.
#pragma once

#include "platform/platform.h"

#include <QImage>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

class QEventLoop;
class QKeyEvent;

// ---- Windows ---------------------------------------------------------------

enum class WindowKind { Main, Dialog, Control, MenuBar, Remote };

// The record behind an HWND. It lives as long as its widget (it is deleted
// when the widget is), so a layer callback running inside the widget's own
// event handling can always look at it; `destroyed` says that DestroyWindow
// has run and the handle is no longer in the registry.
struct Window {
    explicit Window(WindowKind kind) : kind(kind) {}
    virtual ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // A message that no procedure handles: the window's own behaviour.
    virtual LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);
    virtual std::u16string Text() const;
    virtual void SetText(std::u16string_view text);
    // The widget that takes the window's input (a list view's tree, say).
    virtual QWidget* InputWidget() const { return widget; }
    // Called once by DestroyWindow after WM_DESTROY, before the widget goes.
    virtual void Release() {}
    // The window that owns a screen, null for anything else.
    virtual HWND Owner() const { return nullptr; }

    const WindowKind kind;
    QPointer<QWidget> widget;
    bool destroyed = false;
    bool destroying = false;
};

// Ties `window` to `widget`: the record is deleted with the widget and the
// widget carries the handle for FromWidget.
void AttachWidget(Window* window, QWidget* widget);
void Register(Window* window);
void Unregister(Window* window);
// The live window behind a handle, or null for a destroyed or foreign one.
Window* WindowIfLive(HWND window);
HWND FromWidgetOrAncestor(const QWidget* widget);

// The device screen's logical coordinates of a widget's top-left corner, and
// back (the device screen's top-left is 0, 0).
QPoint ToScreen(const QWidget* widget, QPoint local);
QPoint FromScreen(const QWidget* widget, QPoint screen);

// ---- Procedures ------------------------------------------------------------

LRESULT CallProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// A control's notification to its dialog, as the user's input would send it.
void NotifyCommand(HWND control, UINT code);
// Runs `action` from the event loop once the current event has been handled
// (a posted message): used for commands of menus and bar buttons.
void Post(std::function<void()> action);
void SetMessagePos(QPoint screen);

// ---- The device screen -----------------------------------------------------

QWidget* DeviceWidget();
QWidget* ScreenArea();
QWidget* BarArea();
void ShowDevice();
void UpdateShownScreen();  // the title strip after a change
// Whether the keyboard focus is inside the widget, or nowhere.
bool HasFocusWithin(const QWidget* widget);
// A screen that had the focus went away: the focus goes to its owner, as
// activation passes on the device, else to the screen shown.
void FocusAfterClosing(HWND owner);
void RaiseDevice();  // a second copy asked for the running one
// Ctrl+Plus, Ctrl+Minus and Ctrl+0 on the device window change its zoom;
// false for any other key.
bool HandleZoomKey(const QKeyEvent* event);

// ---- Dialogs ---------------------------------------------------------------

// Tab, Shift+Tab and the arrow keys of a button, as the dialog manager moves
// the focus with them in the shown screen; false for a key it leaves to the
// focused control.
bool HandleDialogKey(QWidget* focus, const QKeyEvent* event);

// Live dialogs in the screen area, bottom to top.
std::vector<HWND> DialogStack();
int DialogTemplateId(HWND dialog);  // -1 for anything else

// ---- Main window -----------------------------------------------------------

HWND MainWindowHandle();    // the live top-level window, null when none
void DestroyMainWindows();  // every main window, at the end
void DestroyOwnedDialogs(HWND owner);
void DestroyOwnedBars(HWND owner);

// ---- Controls --------------------------------------------------------------

HWND ControlParent(HWND control);
int ControlId(HWND control);

// ---- Pictures --------------------------------------------------------------

// The picture of a bitmap or icon resource at logical size, null when missing.
QImage LoadPicture(HINSTANCE instance, int id, bool icon);
// What a widget shows: crisp at the device zoom.
QPixmap DisplayPixmap(const QImage& image);
// The bar's pictures made again for the zoom now shown; a screen's are made
// with the screen.
void RefreshBarPictures();

struct Bitmap {
    QImage image;
};

struct ImageList {
    int cx = 0, cy = 0;
    std::vector<QImage> images;
};
bool IsLiveImageList(HIMAGELIST images);

// ---- Input panel, loops, accelerators --------------------------------------

void InstallInputFilter();
void RemoveInputFilter();
bool QuitRequested();
void ResetLoops();  // a new device screen starts with no quit pending
// Runs a nested loop that ends with `done` or with the quit message.
void RunLoop(QEventLoop& loop);
void RaiseSipForUserInput();

// ---- Single instance -------------------------------------------------------

// Where the copy of this scope with that class and title listens.
QString InstanceServerName(std::u16string_view className, std::u16string_view title);
void ListenAsInstance(HWND window, std::u16string_view className, std::u16string_view title);
void StopListening(HWND window);
HWND FindRemoteWindow(std::u16string_view className, std::u16string_view title);
bool RaiseRemoteWindow(HWND window);
// WM_COPYDATA to a window of another copy: its procedure's answer, 0 when
// that copy cannot be reached.
LRESULT SendCopyDataToRemote(HWND window, const COPYDATASTRUCT* data);
void ForgetRemoteWindows();

// ---- Counters for the layer's own tests ------------------------------------

struct LiveCounts {
    int windows = 0;
    int menus = 0;
    int imageLists = 0;
    int bitmaps = 0;
    int fonts = 0;
};
LiveCounts CountLiveObjects();
void CountMenu(int delta);
void CountImageList(int delta);
void CountBitmap(int delta);
void CountFont(int delta);
