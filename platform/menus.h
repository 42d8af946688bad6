// The layer's own view of menus: the QMenu behind a handle.
#pragma once

#include "platform/device.h"
#include "platform/platform.h"

#include <QPoint>
#include <QRect>
#include <QSize>

class QMenu;

HMENU NewMenu();
QMenu* MenuWidget(HMENU menu);

// Where a menu of that size opens, in the device screen's coordinates: a
// tracked one at a point with TrackPopupMenuEx's alignment flags, below the
// point unless it would reach past the screen's bottom, then above it, and
// kept inside the screen; a bar's one upward from its button, left edges
// together, inside the screen.
QPoint PopupMenuPlace(QSize menu, UINT flags, QPoint at);
QPoint BarMenuPlace(QSize menu, QRect button);
