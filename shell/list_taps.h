// Taps on a list view's rows and the pop-up menu they open, as the vehicle
// list and the log lists handle them.
#pragma once

#include "platform/platform.h"

#include <optional>
#include <span>
#include <string_view>

struct RowTap {
    int row;
    POINT screen;  // where the tap was, in screen coordinates
};

// The row whose text the tap being handled is on: a tap on a row's icon, on
// another column or on empty space selects nothing.
std::optional<RowTap> TappedRowText(HWND list);

// One entry of a pop-up menu; command 0 is a separator.
struct MenuEntry {
    int command;
    std::u16string_view text;
};

// Shows the menu centred on the screen point, its top at the point; the
// chosen command reaches `owner`. The menu is released once it has closed.
void ShowPopupMenu(HWND owner, POINT screen, std::span<const MenuEntry> entries);
