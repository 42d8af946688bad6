// The menu bar's four bitmap buttons, enabled and disabled by command. The
// "New" menu's items follow their buttons, so that no screen ever opens over
// another one from the menu.
#pragma once

#include "resources/resource.h"

#include <initializer_list>

// The bar's buttons in bar order: New Vehicle, Help, About, Exit.
inline constexpr std::initializer_list<int> kAllBarButtons = {IDM_VEHICLE, IDM_HELP, IDM_ABOUT, IDM_EXIT};
// What the vehicle profile disables: Exit stays enabled.
inline constexpr std::initializer_list<int> kProfileBarButtons = {IDM_VEHICLE, IDM_HELP, IDM_ABOUT};

void EnableBarButtons(std::initializer_list<int> commands, bool enable);
