/*
 * Sets a bar button and the menu item of the same command together, so the two agree; without a
 * bar it does nothing.
 */
#include "shell/command_bar.h"

#include "shell/app_state.h"
#include "resources/resource.h"

void EnableBarButtons(std::initializer_list<int> commands, bool enable)
{
    HWND bar = App().commandBar;
    if (!bar)
        return;
    HMENU newMenu = reinterpret_cast<HMENU>(SendMessageW(bar, SHCMBM_GETSUBMENU, 0, IDM_NEW_BUTTON));
    for (int command : commands) {
        SendMessageW(bar, TB_ENABLEBUTTON, command, MAKELONG(enable ? 1 : 0, 0));
        // The item is found by its command, not by its place in the menu.
        if (newMenu)
            EnableMenuItem(newMenu, command, MF_BYCOMMAND | (enable ? MF_ENABLED : MF_GRAYED));
    }
}
