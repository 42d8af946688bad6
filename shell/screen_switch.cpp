#include "screen_switch.h"

#include "app_state.h"
#include "command_bar.h"

#include <cstdlib>

void InitFullScreenDialog(HWND dialog)
{
    SHINITDLGINFO info;
    info.dwMask = SHIDIM_FLAGS;
    info.hDlg = dialog;
    info.dwFlags = SHIDIF_SIZEDLGFULLSCREEN | SHIDIF_SIPDOWN;
    SHInitDialog(&info);
}

void DestroyVehicleList()
{
    if (App().vehicleList) {
        DestroyWindow(App().vehicleList);
        App().vehicleList = nullptr;
    }
}

void CreateVehicleListAgain()
{
    AppState& app = App();
    if (app.createVehicleList)
        app.vehicleList = app.createVehicleList(app.mainWindow);
}

void ReturnToVehicleList(std::initializer_list<int> barButtons)
{
    CreateVehicleListAgain();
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
