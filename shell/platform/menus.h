// The layer's own view of menus: the QMenu behind a handle.
#pragma once

#include "device.h"
#include "platform.h"

class QMenu;

HMENU NewMenu();
QMenu* MenuWidget(HMENU menu);
