// The shell's services for screens: full-screen dialogs, the soft input
// panel (the system's input method here) and the settings-change handling.
#include "platform/internal.h"
#include "platform/probe.h"

#include <QGuiApplication>
#include <QInputMethod>

namespace {

constexpr WPARAM kSipSettingChanged = 0xE0;  // the input panel's state changed

// The panel starts up; lowering it hides the system's input method.
bool g_sipDown = false;

void SetSip(bool down)
{
    if (down)
        QGuiApplication::inputMethod()->hide();
    else
        QGuiApplication::inputMethod()->show();
    if (g_sipDown == down)
        return;
    g_sipDown = down;
    // As on the device, the change is announced to the main window later.
    Post([] {
        if (HWND main = MainWindowHandle())
            SendMessageW(main, WM_SETTINGCHANGE, kSipSettingChanged, 0);
    });
}

}  // namespace

bool SHSipPreference(HWND, int state)
{
    if (state != SIP_DOWN && state != SIP_UP)
        return false;
    SetSip(state == SIP_DOWN);
    return true;
}

void RaiseSipForUserInput()
{
    SetSip(false);
}

bool SHInitDialog(const SHINITDLGINFO* info)
{
    if (!info || !(info->dwMask & SHIDIM_FLAGS))
        return false;
    Window* dialog = WindowIfLive(info->hDlg);
    if (!dialog || dialog->kind != WindowKind::Dialog || !dialog->widget)
        return false;
    if (info->dwFlags & (SHIDIF_SIZEDLGFULLSCREEN | SHIDIF_SIZEDLG)) {
        if (QWidget* area = ScreenArea())
            dialog->widget->setGeometry(area->rect());
    }
    if (info->dwFlags & SHIDIF_SIPDOWN)
        SetSip(true);
    return true;
}

bool SHHandleWMSettingChange(HWND, WPARAM, LPARAM, SHACTIVATEINFO* info)
{
    if (info)
        info->sipUp = !g_sipDown;
    return true;
}

bool InitCommonControlsEx(const INITCOMMONCONTROLSEX* init)
{
    return init && init->dwSize == sizeof(INITCOMMONCONTROLSEX);
}

namespace probe {

bool SipDown()
{
    return g_sipDown;
}

}  // namespace probe
