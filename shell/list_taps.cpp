/*
 * Turns a tap into a row and opens a menu at that point; RowTap keeps the screen coordinates that
 * ShowPopupMenu expects.
 */
#include "shell/list_taps.h"

std::optional<RowTap> TappedRowText(HWND list)
{
    DWORD position = GetMessagePos();
    POINT screen{LOWORD(position), HIWORD(position)};
    LVHITTESTINFO hit;
    hit.pt = screen;
    // Only the hit test's copy becomes client coordinates; `screen` stays as it was for the menu.
    ScreenToClient(list, &hit.pt);
    ListView_HitTest(list, &hit);
    if (hit.flags != LVHT_ONITEMLABEL)
        return std::nullopt;
    return RowTap{hit.iItem, screen};
}

void ShowPopupMenu(HWND owner, POINT screen, std::span<const MenuEntry> entries)
{
    HMENU menu = CreatePopupMenu();
    for (const MenuEntry& entry : entries) {
        if (entry.command == 0)
            AppendMenuW(menu, MF_SEPARATOR, 0, u"");
        else
            AppendMenuW(menu, MF_STRING, entry.command, entry.text);
    }
    // Returns once the menu has closed, so it can be destroyed next.
    TrackPopupMenuEx(menu, TPM_CENTERALIGN, screen.x, screen.y, owner, nullptr);
    DestroyMenu(menu);
}
