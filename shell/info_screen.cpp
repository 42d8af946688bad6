#include "info_screen.h"

#include "app_state.h"
#include "command_bar.h"
#include "screen_switch.h"

void RunInfoScreen(int templateId, DLGPROC procedure)
{
    AppState& app = App();
    EnableBarButtons(kAllBarButtons, false);
    DestroyVehicleList();
    DialogBoxIndirectParamW(app.instance, TemplateOf(templateId), app.mainWindow, procedure, 0);
}

// The bar comes back before the list, which is made while the ended dialog
// is still on screen.
static void LeaveInfoScreen(HWND dialog, int okId)
{
    EnableBarButtons(kAllBarButtons, true);
    EndDialog(dialog, okId);
    CreateVehicleListAgain();
}

INT_PTR HandleInfoScreenMessage(HWND dialog, UINT message, WPARAM wParam, int okId)
{
    switch (message) {
    case WM_INITDIALOG:
        InitFullScreenDialog(dialog);
        return TRUE;
    case WM_COMMAND:
        if (LOWORD(wParam) != okId)
            return FALSE;
        LeaveInfoScreen(dialog, okId);
        return TRUE;
    default:
        return FALSE;
    }
}
