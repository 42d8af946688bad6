// What a test may look at and fix from outside the screens: the shown
// screen, controls by id, list-view geometry, the menu bar, the input panel
// and the clock. Input itself is always delivered as real Qt events to the
// widgets these return; nothing here calls a window or dialog procedure.
#pragma once

#include "platform/platform.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

class QWidget;
class QPoint;

namespace probe {

// Fixes the layer's clock: GetLocalTime() and the pickers' "today" return
// this time, advancing with real time from the moment it is set.
void SetClock(const SYSTEMTIME& now);

QWidget* DeviceScreen();
// The dialog on top of the screen area (modal or modeless), null when only the
// main window shows.
HWND ShownScreen();
// Also on the dialog's widget as property "vt_template"; each control's
// widget carries its id as property "vt_id".
int TemplateId(HWND dialog);
HWND Control(HWND dialog, int id);  // null when the dialog has no such control
QWidget* Widget(HWND window);       // the widget that receives the window's input
HWND FromWidget(const QWidget* widget);

HWND MenuBar();                   // null when there is no bar
QWidget* BarButton(int command);  // a bitmap button of the bar, or the drop-down button
bool BarButtonEnabled(int command);

// Up at start and after a tap into an editable text field; down once lowered.
bool SipDown();

// List views in report mode. Points are in the coordinates of ListViewport().
// ListPoint scrolls the row into view first; it is empty for a row or column
// that does not exist, a hidden column, or an icon when the list has none.
// ListBelowLastRow is empty when the rows fill the list.
enum class ListSpot { Label, Icon, Cell };
QWidget* ListViewport(HWND list);
std::optional<QPoint> ListPoint(HWND list, int row, ListSpot spot, int column = 0);
std::optional<QPoint> ListBelowLastRow(HWND list);
std::vector<std::pair<std::u16string, int>> ListColumns(HWND list);  // header, width in logical px
int ListRowCount(HWND list);
std::u16string ListCell(HWND list, int row, int column);

}  // namespace probe
