// Pop-up menus: QMenu with each item's command id in QAction::data(). A
// tracked menu opens centred on a screen point with its top at it; the
// chosen id reaches the owner as WM_COMMAND once the menu has closed.
#include "internal.h"
#include "menus.h"

#include <QAction>
#include <QMenu>

// The QMenu is a child of the device screen and is deleted with it; the guarded pointer then turns
// null, while the handle itself lives until DestroyMenu.
struct Menu {
    QPointer<QMenu> menu;
};

namespace {

constexpr UINT kRightAlign = 0x8;

QAction* FindItem(HMENU menu, UINT id)
{
    if (!menu || !menu->menu)
        return nullptr;
    for (QAction* action : menu->menu->actions()) {
        // A separator carries no id and would read as 0, so it is passed over to keep it from
        // matching id 0.
        if (!action->isSeparator() && action->data().toUInt() == id)
            return action;
    }
    return nullptr;
}

// Where the menu's top-left goes, kept on the device screen.
QPoint MenuPosition(QMenu* menu, UINT flags, int x, int y)
{
    const QSize size = menu->sizeHint();
    int left = x;
    if (flags & TPM_CENTERALIGN)
        left = x - size.width() / 2;
    else if (flags & kRightAlign)
        left = x - size.width();
    // A menu 100 wide centred on x 220 would start at 170 and is moved to 140; one wider than the
    // screen starts at 0.
    left = std::clamp(left, 0, std::max(0, kDeviceWidth - size.width()));
    int top = y;
    // Opens above the point when there is no room below: y 300 with height 60 gives 240.
    if (top + size.height() > kDeviceHeight)
        top = std::max(0, y - size.height());
    QWidget* device = DeviceWidget();
    return device ? device->mapToGlobal(QPoint(left, top)) : QPoint(left, top);
}

}  // namespace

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

// Blocks until the menu closes. With TPM_RETURNCMD the chosen id is returned and no message is
// sent, so an item with id 0 looks like a dismissal. Otherwise 1 means that WM_COMMAND is on its
// way, and 0 that nothing was chosen or the owner is gone.
int TrackPopupMenuEx(HMENU menu, UINT flags, int x, int y, HWND owner, const void*)
{
    if (!menu || !menu->menu || menu->menu->actions().isEmpty())
        return 0;
    QPointer<QMenu> shown = menu->menu;
    QAction* chosen = shown->exec(MenuPosition(shown, flags, x, y));
    if (!chosen || !chosen->isEnabled())
        return 0;
    const UINT id = chosen->data().toUInt();
    if (flags & TPM_RETURNCMD)
        return static_cast<int>(id);
    if (!Live(owner))
        return 0;
    // The owner is checked again because it may be destroyed before the posted call runs.
    Post([owner, id] {
        if (Live(owner))
            SendMessageW(owner, WM_COMMAND, MAKEWPARAM(id, 0), 0);
    });
    return 1;
}

bool DestroyMenu(HMENU menu)
{
    if (!menu)
        return false;
    delete menu->menu.data();
    delete menu;
    CountMenu(-1);
    return true;
}

// Returns the state before the change, or -1 when no item has the id.
int EnableMenuItem(HMENU menu, UINT id, UINT flags)
{
    QAction* action = FindItem(menu, id);
    if (!action)
        return -1;
    const int previous = action->isEnabled() ? MF_ENABLED : MF_GRAYED;
    action->setEnabled(!(flags & (MF_GRAYED | MF_DISABLED)));
    return previous;
}
