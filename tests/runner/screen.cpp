/*
 * Looks up what the running program shows at the moment of the call, through the probe functions
 * and Qt's own widget queries, and judges whether a point can be clicked. Nothing is cached and
 * the returned pointers are not owned, so they hold only as long as the program keeps the window.
 * Problems come back as texts for the step's failure message.
 */
#include "tests/runner/screen.h"

#include "platform/probe.h"

#include <QApplication>
#include <QMenu>
#include <QMessageBox>
#include <QTableView>
#include <QWidget>

namespace scenario {

QString ShownScreenName()
{
    HWND screen = probe::ShownScreen();
    return screen ? QString("screen %1").arg(probe::TemplateId(screen)) : QString("the main window");
}

std::optional<int> ShownTemplate()
{
    HWND screen = probe::ShownScreen();
    return screen ? std::optional<int>(probe::TemplateId(screen)) : std::nullopt;
}

// Test `failure` and not the window: when only the widget is missing, the window is already set.
FoundControl FindControl(int id)
{
    FoundControl found;
    HWND screen = probe::ShownScreen();
    if (!screen) {
        found.failure = QString("no control %1: no screen is shown, only the main window").arg(id);
        return found;
    }
    found.window = probe::Control(screen, id);
    if (!found.window) {
        found.failure = QString("no control %1 on %2").arg(id).arg(ShownScreenName());
        return found;
    }
    found.widget = probe::Widget(found.window);
    if (!found.widget)
        found.failure = QString("control %1 on %2 has no widget").arg(id).arg(ShownScreenName());
    return found;
}

QMenu* OpenMenu()
{
    // The cast gives null for a pop-up of another kind, such as the list of a combo box.
    return qobject_cast<QMenu*>(QApplication::activePopupWidget());
}

QWidget* DesktopDialog()
{
    return QApplication::activeModalWidget();
}

QTableView* DialogTable(QWidget* dialog)
{
    // The search covers nested children too; `dialog` must not be null.
    for (QTableView* table : dialog->findChildren<QTableView*>()) {
        if (table->isVisible())
            return table;
    }
    return nullptr;
}

QMessageBox* OpenMessageBox()
{
    // The active modal box goes first; the scan below finds a visible box that is not the active
    // modal widget.
    if (auto* modal = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
        return modal;
    const auto widgets = QApplication::allWidgets();
    for (QWidget* widget : widgets) {
        if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible())
            return box;
    }
    return nullptr;
}

QString Describe(const QWidget* widget)
{
    // Climbs to the nearest widget with a control id, so an inner part of a control is named by
    // that control. It stops at the window, or the owner of a dialog could be named instead.
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        if (HWND window = probe::FromWidget(w)) {
            const int id = GetDlgCtrlID(window);
            if (id > 0)
                return QString("control %1").arg(id);
        }
        if (w->isWindow())
            break;
    }
    return widget ? QString::fromLatin1(widget->metaObject()->className()) : QString("nothing");
}

QString Unreachable(QWidget* widget, QPoint local, const QString& what)
{
    if (!widget->isVisible())
        return QString("%1 is hidden").arg(what);
    if (!widget->rect().contains(local))
        return QString("%1 has no point (%2, %3)").arg(what).arg(local.x()).arg(local.y());
    QWidget* top = widget->window();
    if (!top->windowHandle())
        return QString("%1 is not on screen").arg(what);
    const QPoint inTop = widget->mapTo(top, local);
    // childAt gives null where no child lies at the point; the window itself is hit there.
    QWidget* hit = top->childAt(inTop);
    if (!hit)
        hit = top;
    // A hit on a descendant counts as reaching the widget, as with the viewport inside a table.
    if (hit != widget && !widget->isAncestorOf(hit))
        return QString("%1 is covered by %2 at (%3, %4)").arg(what, Describe(hit)).arg(inTop.x()).arg(inTop.y());
    return {};
}

QString Shown(const QString& text)
{
    QString shown;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // Skips the marker and keeps what follows: "R&&D" gives "R&D" and "E&xit" gives "Exit". An
        // & at the very end has nothing to mark and is kept.
        if (text[i] == u'&' && i + 1 < text.size())
            ++i;
        shown += text[i];
    }
    return shown;
}

}  // namespace scenario
