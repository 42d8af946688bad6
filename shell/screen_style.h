// What every screen shares in how it looks.
#pragma once

#include "platform/platform.h"

#include <string_view>

// The main window's background, and every list's background and text.
inline constexpr COLORREF kGreen = RGB(0, 255, 0);
inline constexpr COLORREF kBlack = RGB(0, 0, 0);

// A date picker that shows a date in full: "Mon, Jun 02, 2003".
inline constexpr std::u16string_view kLongDateFormat = u"ddd, MMM dd, yyyy";

// Black text on green, behind the text and around it.
void SetListColours(HWND list);
