// The menu bar's four bitmap buttons, enabled and disabled by command. The
// "New" menu's items follow their buttons, so that no screen ever opens over
// another one from the menu.
#pragma once

#include <initializer_list>

// The bar's buttons in bar order: New Vehicle, Help, About, Exit.
inline constexpr std::initializer_list<int> kAllBarButtons = {40008, 40011, 40010, 40004};
// What the vehicle profile disables: Exit stays enabled.
inline constexpr std::initializer_list<int> kProfileBarButtons = {40008, 40011, 40010};

void EnableBarButtons(std::initializer_list<int> commands, bool enable);
