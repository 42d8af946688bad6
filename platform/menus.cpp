// Pop-up menus: QMenu with each item's command id in QAction::data(). A
// tracked menu opens centred on a screen point with its top at it, moved to
// fit the device screen; the chosen id reaches the owner as WM_COMMAND once
// the menu has closed.
#include "platform/menus.h"
#include "platform/internal.h"

#include <QAction>
#include <QMenu>

// A menu handle is a small struct around a guarded QMenu pointer, which turns null if Qt deletes
// the QMenu first; functions that use the QMenu check for that. NewMenu and DestroyMenu keep the
// menu count in balance. TrackPopupMenuEx places the menu in device-screen coordinates, maps the
// point to the desktop, and runs the menu until it closes.
struct Menu {
    QPointer<QMenu> menu;
};

namespace {

constexpr UINT kRightAlign = 0x8;

// Looks at the top level only; items inside submenus are not found.
QAction* FindItem(HMENU menu, UINT id)
{
    if (!menu || !menu->menu)
        return nullptr;
    for (QAction* action : menu->menu->actions()) {
        if (!action->isSeparator() && action->data().toUInt() == id)
            return action;
    }
    return nullptr;
}

QPoint ToGlobal(QPoint onDevice)
{
    QWidget* device = DeviceWidget();
    return device ? device->mapToGlobal(onDevice) : onDevice;
}

}  // namespace

QPoint PopupMenuPlace(QSize menu, UINT flags, QPoint at)
{
    int left = at.x();
    // Centring wins if both flags are set. At x 100 a menu 60 wide starts at 70 when centred and
    // at 40 when right-aligned.
    if (flags & TPM_CENTERALIGN)
        left = at.x() - menu.width() / 2;
    else if (flags & kRightAlign)
        left = at.x() - menu.width();
    // The inner max keeps the upper bound from going below 0 for a menu wider than the screen,
    // which std::clamp does not allow.
    left = std::clamp(left, 0, std::max(0, kDeviceWidth - menu.width()));
    int top = at.y();
    if (top + menu.height() > kDeviceHeight)
        top = at.y() - menu.height();
    top = std::clamp(top, 0, std::max(0, kDeviceHeight - menu.height()));
    return {left, top};
}

QPoint BarMenuPlace(QSize menu, QRect button)
{
    const int left = std::clamp(button.left(), 0, std::max(0, kDeviceWidth - menu.width()));
    const int top = std::max(0, button.top() - menu.height());
    return {left, top};
}

HMENU NewMenu()
{
    auto* menu = new Menu{new QMenu(DeviceWidget())};
    CountMenu(1);
    return menu;
}

QMenu* MenuWidget(HMENU menu)
{
    return menu ? menu->menu.data() : nullptr;
}

HMENU CreatePopupMenu()
{
    return NewMenu();
}

bool AppendMenuW(HMENU menu, UINT flags, UINT id, std::u16string_view text)
{
    if (!menu || !menu->menu)
        return false;
    if (flags & MF_SEPARATOR) {
        menu->menu->addSeparator();
        return true;
    }
    QAction* action = menu->menu->addAction(QString::fromStdU16String(std::u16string(text)));
    action->setData(id);
    action->setEnabled(!(flags & (MF_GRAYED | MF_DISABLED)));
    return true;
}

int TrackPopupMenuEx(HMENU menu, UINT flags, int x, int y, HWND owner, const void*)
{
    if (!menu || !menu->menu || menu->menu->actions().isEmpty())
        return 0;
    QPointer<QMenu> shown = menu->menu;
    QAction* chosen = shown->exec(ToGlobal(PopupMenuPlace(shown->sizeHint(), flags, QPoint(x, y))));
    if (!chosen || !chosen->isEnabled())
        return 0;
    const UINT id = chosen->data().toUInt();
    // With this flag the result is the id itself; without it, 1 only says that the command was
    // posted.
    if (flags & TPM_RETURNCMD)
        return static_cast<int>(id);
    if (!WindowIfLive(owner))
        return 0;
    Post([owner, id] {
        if (WindowIfLive(owner))
            SendMessageW(owner, WM_COMMAND, MAKEWPARAM(id, 0), 0);
    });
    return 1;
}

bool DestroyMenu(HMENU menu)
{
    if (!menu)
        return false;
    // The QMenu may already be gone with its parent; deleting null does nothing, and the handle is
    // still freed and counted.
    delete menu->menu.data();
    delete menu;
    CountMenu(-1);
    return true;
}

int EnableMenuItem(HMENU menu, UINT id, UINT flags)
{
    QAction* action = FindItem(menu, id);
    if (!action)
        return -1;
    const int previous = action->isEnabled() ? MF_ENABLED : MF_GRAYED;
    action->setEnabled(!(flags & (MF_GRAYED | MF_DISABLED)));
    return previous;
}
