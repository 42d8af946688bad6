/*
 * Runs the main window from creation to destruction. MainWindowProc receives the messages and
 * hands the larger ones to the helpers, which share their handles through App(): WM_CREATE stores
 * the window, bar, vehicle list and banner font there, painting and commands read them back, and
 * WM_DESTROY releases the bar and the font. The class must be registered before the window is
 * created, and the list's creation hook must be set by then for a list to appear.
 */
#include "shell/main_window.h"

#include "shell/about_screen.h"
#include "shell/app_state.h"
#include "shell/command_bar.h"
#include "shell/help_screen.h"
#include "resources/resource.h"
#include "shell/screen_style.h"
#include "shell/screen_switch.h"

namespace {

constexpr int kImageSize = 16;
constexpr int kBarImages = 4;
constexpr int kRoomForBanner = 100;

LOGFONTW BannerFontDescription()
{
    LOGFONTW font;
    font.lfHeight = 20;
    font.lfWidth = 10;
    font.lfWeight = FW_BOLD;
    font.lfFaceName = u"Comic Sans MS";
    return font;
}

void AddBarButtons(HWND bar)
{
    HINSTANCE instance = App().instance;
    CommandBar_AddBitmap(bar, instance, IDB_BAR_BUTTONS, kBarImages, kImageSize, kImageSize);
    const TBBUTTON buttons[] = {
        {0, IDM_VEHICLE},
        {1, IDM_HELP},
        {2, IDM_ABOUT},
        {3, IDM_EXIT},
    };
    CommandBar_AddButtons(bar, kBarImages, buttons);
    const std::u16string_view tips[] = {u"", u"New Vehicle", u"Help", u"About Vantorel", u"Exit"};
    CommandBar_AddToolTips(bar, 5, tips);
}

void OnCreate(HWND window)
{
    AppState& app = App();
    app.mainWindow = window;
    SHMENUBARINFO bar;
    bar.hwndParent = window;
    bar.nToolBarId = IDR_MENUBAR;
    bar.hInstRes = app.instance;
    // A failed call leaves the handle null: the window is still created, without buttons, and
    // OnDestroy then has no bar to destroy.
    app.commandBar = SHCreateMenuBar(&bar) ? bar.hwndMB : nullptr;
    if (app.createVehicleList)
        app.vehicleList = app.createVehicleList(window);
    if (app.commandBar)
        AddBarButtons(app.commandBar);
    app.bannerFont = CreateFontIndirectW(BannerFontDescription(), {u"Comic Neue"});
}

void OnPaint(HWND window)
{
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(window, &paint);
    RECT client;
    GetClientRect(window, &client);
    SetBkMode(dc, TRANSPARENT);
    // The room counts the terminator, so at most 99 characters are drawn.
    std::u16string banner = LoadStringW(App().instance, IDS_BANNER, kRoomForBanner);
    HFONT previous = SelectObject(dc, App().bannerFont);
    DrawTextW(dc, banner, &client, DT_CENTER | DT_VCENTER | DT_WORDBREAK);
    // The font belongs to App(), not to this paint, so it is taken out of the device context
    // before EndPaint and stays usable for the next paint.
    SelectObject(dc, previous);
    EndPaint(window, &paint);
}

// Without a form hook this returns before touching anything, so the list stays. Otherwise the list
// is destroyed and the mode set before the form is created, so code that runs during its creation
// already finds Adding.
void OpenVehicleProfileToAdd()
{
    AppState& app = App();
    if (!app.createVehicleProfile)
        return;
    SHSipPreference(app.mainWindow, SIP_DOWN);
    LeaveVehicleList(kProfileBarButtons);
    app.profileMode = EntryMode::Adding;
    app.vehicleProfile = app.createVehicleProfile(app.mainWindow);
}

// Takes down the list and asks the message loop to end, but leaves the main window in place; its
// bar and font are released when WM_DESTROY arrives.
void Exit()
{
    SHSipPreference(App().mainWindow, SIP_DOWN);
    DestroyVehicleList();
    PostQuitMessage(0);
}

void CloseMainWindow(HWND window)
{
    SendMessageW(window, WM_ACTIVATE, WA_INACTIVE, 0);
    SendMessageW(window, WM_CLOSE, 0, 0);
}

LRESULT OnCommand(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (LOWORD(wParam)) {
    case IDM_VEHICLE:
        OpenVehicleProfileToAdd();
        return 0;
    case IDM_ABOUT:
        OpenAboutScreen();
        return 0;
    case IDM_HELP:
        OpenHelpScreen();
        return 0;
    case IDM_EXIT:
        Exit();
        return 0;
    case IDM_CLOSE:
        CloseMainWindow(window);
        return 0;
    default:
        return DefWindowProcW(window, message, wParam, lParam);
    }
}

void OnDestroy()
{
    AppState& app = App();
    if (app.commandBar) {
        CommandBar_Destroy(app.commandBar);
        app.commandBar = nullptr;
    }
    DeleteObject(app.bannerFont);
    app.bannerFont = nullptr;
    PostQuitMessage(0);
}

}  // namespace

bool RegisterMainWindowClass(HINSTANCE instance, const std::u16string& className)
{
    WNDCLASSW wc;
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = MainWindowProc;
    wc.hInstance = instance;
    wc.icon = IDI_VANTOREL;
    wc.background = kGreen;
    wc.className = className;
    return RegisterClassW(wc);
}

LRESULT MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_CREATE:
        OnCreate(window);
        return 0;
    case WM_COMMAND:
        return OnCommand(window, message, wParam, lParam);
    case WM_PAINT:
        OnPaint(window);
        return 0;
    case WM_SETTINGCHANGE:
        SHHandleWMSettingChange(window, wParam, lParam, &App().activateInfo);
        return 0;
    case WM_COPYDATA:
        // The handler's result goes back to the sender as its answer; it is 0 when no handler is
        // set.
        return App().answerCopyData ? App().answerCopyData(reinterpret_cast<const COPYDATASTRUCT*>(lParam)) : 0;
    case WM_DESTROY:
        OnDestroy();
        return 0;
    default:
        return DefWindowProcW(window, message, wParam, lParam);
    }
}
