/*
 * Gives a list control the shared colours for its text, the text's background and the area around
 * it.
 */
#include "shell/screen_style.h"

void SetListColours(HWND list)
{
    ListView_SetTextBkColor(list, kGreen);
    ListView_SetBkColor(list, kGreen);
    ListView_SetTextColor(list, kBlack);
}
