#include "shell/screen_switch.h"

#include "shell/app_state.h"
#include "shell/command_bar.h"

#include <cstdlib>

void InitFullScreenDialog(HWND dialog)
{
    SHINITDLGINFO info;
    info.dwMask = SHIDIM_FLAGS;
    info.hDlg = dialog;
    info.dwFlags = SHIDIF_SIZEDLGFULLSCREEN | SHIDIF_SIPDOWN;
    SHInitDialog(&info);
}

void LeaveVehicleList(std::initializer_list<int> barButtons)
{
    EnableBarButtons(barButtons, false);
    DestroyVehicleList();
}

void DestroyVehicleList()
{
    if (App().vehicleList) {
        DestroyWindow(App().vehicleList);
        App().vehicleList = nullptr;
    }
}

// A modal screen is still on screen while the list is made; it goes when its
// loop returns.
void ReturnToVehicleList(HWND screen, ScreenEnd end, std::initializer_list<int> barButtons, INT_PTR result)
{
    AppState& app = App();
    switch (end) {
    case ScreenEnd::Destroy:
        DestroyWindow(screen);
        break;
    case ScreenEnd::EndModal:
        EndDialog(screen, result);
        break;
    case ScreenEnd::AlreadyGone:
        break;
    }
    if (app.createVehicleList)
        app.vehicleList = app.createVehicleList(app.mainWindow);
    EnableBarButtons(barButtons, true);
}

const DialogTemplate& TemplateOf(int id)
{
    const DialogTemplate* found = FindDialogTemplate(App().instance, id);
    // Every template id the program names is compiled in; a missing one is a
    // build fault, not something a user can cause.
    if (!found)
        std::abort();
    return *found;
}
