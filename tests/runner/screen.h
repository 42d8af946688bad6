// Finding what a step acts on or looks at: the shown screen's controls, the
// open menu, the open message box; and whether a point can be clicked.
#pragma once

#include "platform/platform.h"

#include <QPoint>
#include <QString>

#include <optional>

class QMenu;
class QMessageBox;
class QTableView;
class QWidget;

namespace scenario {

// "screen 109", or "the main window" when no dialog shows.
QString ShownScreenName();
// The template of the shown screen; none when no dialog shows.
std::optional<int> ShownTemplate();

struct FoundControl {
    HWND window = nullptr;
    QWidget* widget = nullptr;
    QString failure;  // set when there is no such control
};
FoundControl FindControl(int id);

// The open pop-up menu, or null.
QMenu* OpenMenu();
// The open message box, or null.
QMessageBox* OpenMessageBox();
// The desktop dialog a step acts on or looks at: the modal one on top, or
// null.
QWidget* DesktopDialog();
// The dialog's table: the first one that shows, or null.
QTableView* DialogTable(QWidget* dialog);

// Why a click at `local` in `widget` would not reach it (hidden, outside the
// widget, or covered by something else); empty when it would. `what` names
// the target in the message.
QString Unreachable(QWidget* widget, QPoint local, const QString& what);

// Names a widget for messages: "control 1004" or its class.
QString Describe(const QWidget* widget);

// Menu and button texts as shown: "&&" is "&", a lone "&" marks a mnemonic.
QString Shown(const QString& text);

}  // namespace scenario
