/*
 * Runs a modal page in place of the vehicle list. RunInfoScreen leaves the list and then blocks
 * until the page ends; the page's Ok ends it through HandleInfoScreenMessage.
 */
#include "shell/info_screen.h"

#include "shell/app_state.h"
#include "shell/command_bar.h"
#include "shell/screen_switch.h"

void RunInfoScreen(int templateId, DLGPROC procedure)
{
    AppState& app = App();
    LeaveVehicleList(kAllBarButtons);
    DialogBoxIndirectParamW(app.instance, TemplateOf(templateId), app.mainWindow, procedure, 0);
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
        // Names the same button set that RunInfoScreen gave LeaveVehicleList; the two must match.
        ReturnToVehicleList(dialog, ScreenEnd::EndModal, kAllBarButtons, okId);
        return TRUE;
    default:
        return FALSE;
    }
}
