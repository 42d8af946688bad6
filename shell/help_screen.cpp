/*
 * Runs the Help page through the shared info-screen code, closed by its own Ok button.
 */
#include "shell/help_screen.h"

#include "shell/info_screen.h"
#include "resources/resource.h"

INT_PTR HelpScreenProc(HWND dialog, UINT message, WPARAM wParam, LPARAM)
{
    return HandleInfoScreenMessage(dialog, message, wParam, IDC_HELP_OK);
}

void OpenHelpScreen()
{
    RunInfoScreen(IDD_HELP, HelpScreenProc);
}
