/*
 * Runs the About page through the shared info-screen code, telling it which button closes the
 * page.
 */
#include "shell/about_screen.h"

#include "shell/info_screen.h"
#include "resources/resource.h"

INT_PTR AboutScreenProc(HWND dialog, UINT message, WPARAM wParam, LPARAM)
{
    return HandleInfoScreenMessage(dialog, message, wParam, IDC_ABOUT_OK);
}

void OpenAboutScreen()
{
    RunInfoScreen(IDD_ABOUT, AboutScreenProc);
}
