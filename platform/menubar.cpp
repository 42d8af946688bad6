// The menu bar at the bottom of the device screen: the drop-down button of
// the menu-bar resource, which opens its menu, then buttons cut from a
// bitmap strip. Every button and item sends its command to the bar's window.
#include "platform/internal.h"
#include "platform/menus.h"
#include "platform/probe.h"

#include <QAction>
#include <QEvent>
#include <QHBoxLayout>
#include <QMenu>
#include <QToolButton>

namespace {

// SHCreateMenuBar builds a bar from a resource, and CommandBar_AddButtons appends pictured buttons
// to the same row and list. Clicks and menu choices go through SendCommand, which posts the
// WM_COMMAND for the owner instead of sending it on the spot. The static list of bars lets
// pictures be refreshed, an owner's bars be destroyed and the probe functions find the current
// bar. Bitmaps have to be added before the buttons that use them, because a button's image index
// is checked against the pictures present at that moment.
constexpr int kButtonSize = 24;

// A drop-down button's menu opens upward from the bar, inside the device
// screen, wherever the device window stands on the desktop: the button
// shows it where the desktop has room, and this moves it as it shows.
class UpwardMenu : public QObject {
public:
    // The menu is the parent of this filter and deletes it, so the caller keeps no pointer to it.
    UpwardMenu(QMenu* menu, QToolButton* button) : QObject(menu), button_(button) { menu->installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* menu = static_cast<QMenu*>(watched);
        QWidget* device = DeviceWidget();
        if (event->type() == QEvent::Show && button_ && device) {
            // BarMenuPlace works in device-screen coordinates, so the button is mapped into them
            // first and the result is mapped out to the desktop afterwards.
            const QRect button(button_->mapTo(device, QPoint(0, 0)), button_->size());
            menu->move(device->mapToGlobal(BarMenuPlace(menu->size(), button)));
        }
        // The event is only observed; true would keep the menu from handling its own Show.
        return false;
    }

private:
    // Turns null when the button is deleted, which eventFilter checks before it uses it.
    QPointer<QToolButton> button_;
};

// One button of the bar. The menu is null for a plain button, and the image stays -1 for a button
// without a picture, which includes those from the resource.
struct BarEntry {
    int command;
    QToolButton* button;
    HMENU menu;      // the drop-down's menu, owned by the bar
    int image = -1;  // the button's picture among the bar's images
};

std::vector<struct MenuBarWindow*>& Bars();

struct MenuBarWindow : Window {
    MenuBarWindow() : Window(WindowKind::MenuBar) {}
    ~MenuBarWindow() override { std::erase(Bars(), this); }

    LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        switch (message) {
        case TB_ENABLEBUTTON: {
            BarEntry* button = Find(static_cast<int>(wParam));
            if (!button)
                return 0;
            // Only the low word decides: 1 enables the button, while 0x10000 has a low word of 0
            // and disables it.
            button->button->setEnabled(LOWORD(static_cast<std::uintptr_t>(lParam)) != 0);
            return 1;
        }
        case TB_ISBUTTONENABLED: {
            BarEntry* button = Find(static_cast<int>(wParam));
            return button && button->button->isEnabled() ? 1 : 0;
        }
        case SHCMBM_GETSUBMENU: {
            // The command comes in lParam here, not in wParam as for the two messages above.
            BarEntry* button = Find(static_cast<int>(lParam));
            return button ? reinterpret_cast<LRESULT>(button->menu) : 0;
        }
        default:
            return 0;
        }
    }
    // NewMenu gives the QMenu the device widget as parent, so deleting the bar's widget would not
    // delete its menus. Clearing each handle keeps a second call from destroying a menu twice.
    void Release() override
    {
        for (BarEntry& button : buttons) {
            if (button.menu)
                DestroyMenu(button.menu);
            button.menu = nullptr;
        }
    }
    // With a repeated command the first button in bar order is found. The pointer goes into the
    // vector, so it holds only until another button is added.
    BarEntry* Find(int command)
    {
        for (BarEntry& button : buttons) {
            if (button.command == command)
                return &button;
        }
        return nullptr;
    }
    // The posted call captures the owner and the command by value and not the bar, so it does not
    // depend on the bar still existing. The owner is checked at delivery, since it may be gone by
    // then.
    void SendCommand(int command)
    {
        Post([owner = owner, command] {
            if (WindowIfLive(owner))
                SendMessageW(owner, WM_COMMAND, MAKEWPARAM(static_cast<unsigned>(command), 0), 0);
        });
    }
    // The cast holds because SHCreateMenuBar gives the bar's widget a QHBoxLayout.
    QHBoxLayout* Layout() const { return static_cast<QHBoxLayout*>(widget->layout()); }

    HWND owner = nullptr;
    std::vector<BarEntry> buttons;  // in bar order
    std::vector<QImage> images;
};

std::vector<MenuBarWindow*>& Bars()
{
    static std::vector<MenuBarWindow*> bars;
    return bars;
}

MenuBarWindow* AsBar(HWND window)
{
    Window* live = WindowIfLive(window);
    return live && live->kind == WindowKind::MenuBar ? static_cast<MenuBarWindow*>(live) : nullptr;
}

// Fills `menu` with the items after the pop-up at `start`, up to its End;
// returns the position after that End.
std::size_t FillMenu(QMenu* menu, std::span<const MenuItemTemplate> items, std::size_t start)
{
    // The entry at `start` is the pop-up itself, so its items begin one further on.
    std::size_t i = start + 1;
    while (i < items.size()) {
        const MenuItemTemplate& item = items[i];
        const QString text = QString::fromStdU16String(std::u16string(item.text));
        switch (item.kind) {
        case MenuItemTemplate::End:
            return i + 1;
        case MenuItemTemplate::Separator:
            menu->addSeparator();
            ++i;
            break;
        case MenuItemTemplate::Item:
            menu->addAction(text)->setData(static_cast<UINT>(item.id));
            ++i;
            break;
        case MenuItemTemplate::Popup:
            // The nested call returns the position after its own End, so this level goes on with
            // the next sibling. For Popup, Item, Popup, Item, End, Item, End, the inner call
            // starts at 2 and returns 5, and the outer one returns 7.
            i = FillMenu(menu->addMenu(text), items, i);
            break;
        }
    }
    return i;
}

// Only the first pop-up of the template becomes the menu, and its own text is not used. The caller
// takes over the new handle; null means that no pop-up was found under this id.
HMENU MenuFromResource(HINSTANCE instance, int id)
{
    for (const MenuTemplate& resource : instance->menus) {
        if (resource.id != id)
            continue;
        for (std::size_t i = 0; i < resource.items.size(); ++i) {
            if (resource.items[i].kind == MenuItemTemplate::Popup) {
                HMENU menu = NewMenu();
                FillMenu(MenuWidget(menu), resource.items, i);
                return menu;
            }
        }
    }
    return nullptr;
}

void AddResourceButton(MenuBarWindow* bar, HINSTANCE instance, const MenuBarButtonTemplate& item)
{
    auto* button = new QToolButton(bar->widget);
    button->setText(QString::fromStdU16String(LoadStringW(instance, item.textString, 100)));
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);  // the bar is no tab stop
    button->setFixedHeight(kButtonSize);
    // A drop-down whose menu is not found gets a null handle and becomes a plain button that sends
    // its own command.
    HMENU menu = item.dropDown ? MenuFromResource(instance, item.menu) : nullptr;
    if (menu) {
        button->setPopupMode(QToolButton::InstantPopup);
        button->setMenu(MenuWidget(menu));
        new UpwardMenu(MenuWidget(menu), button);
        // One connection serves the whole menu, because QMenu also emits this signal for actions
        // in its submenus. The command is the id that FillMenu stored in the action's data.
        QObject::connect(MenuWidget(menu), &QMenu::triggered, [bar](QAction* action) {
            if (!bar->destroyed)
                bar->SendCommand(static_cast<int>(action->data().toUInt()));
        });
    } else {
        const int command = item.command;
        QObject::connect(button, &QToolButton::clicked, [bar, command] {
            if (!bar->destroyed)
                bar->SendCommand(command);
        });
    }
    // The stretch has to stay last in the layout. With two buttons it is at index 2, so inserting
    // there moves it to 3. The insertion comes before push_back, which would raise the count and
    // put the button behind the stretch.
    bar->Layout()->insertWidget(static_cast<int>(bar->buttons.size()), button);
    bar->buttons.push_back({item.command, button, menu});
}

}  // namespace

// Nothing is created until the checks have passed and the resource is found, so a failure leaves
// hwndMB as it was.
bool SHCreateMenuBar(SHMENUBARINFO* info)
{
    if (!info || !info->hInstRes || !WindowIfLive(info->hwndParent) || !BarArea())
        return false;
    const MenuBarTemplate* resource = nullptr;
    for (const MenuBarTemplate& bar : info->hInstRes->menuBars) {
        // The search does not stop at a match, so the last template with this id is used.
        if (bar.id == info->nToolBarId)
            resource = &bar;
    }
    if (!resource)
        return false;
    auto* bar = new MenuBarWindow;
    bar->owner = info->hwndParent;
    auto* widget = new QWidget(BarArea());
    widget->setGeometry(BarArea()->rect());
    auto* layout = new QHBoxLayout(widget);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSpacing(0);
    layout->addStretch(1);
    // AddResourceButton takes its parent and layout from the bar's widget, so the widget is
    // attached before the buttons are added.
    AttachWidget(bar, widget);
    Register(bar);
    Bars().push_back(bar);
    for (const MenuBarButtonTemplate& item : resource->buttons)
        AddResourceButton(bar, info->hInstRes, item);
    widget->show();
    info->hwndMB = bar;
    return true;
}

// Adds pieces of cx by cy pixels, cut from left to right, and returns the index of the first,
// which is the base for iBitmap. With three pictures already there, a strip of two becomes 3 and 4
// and the result is 3.
int CommandBar_AddBitmap(HWND window, HINSTANCE instance, int bitmapId, int count, int cx, int cy)
{
    MenuBarWindow* bar = AsBar(window);
    const QImage strip = LoadPicture(instance, bitmapId, false);
    if (!bar || strip.isNull() || count <= 0 || cx <= 0 || cy <= 0)
        return -1;
    const int first = static_cast<int>(bar->images.size());
    for (int i = 0; i < count; ++i)
        bar->images.push_back(strip.copy(i * cx, 0, cx, cy));
    return first;
}

bool CommandBar_AddButtons(HWND window, int count, const TBBUTTON* buttons)
{
    MenuBarWindow* bar = AsBar(window);
    if (!bar || count < 0 || (count > 0 && !buttons))
        return false;
    for (int i = 0; i < count; ++i) {
        const TBBUTTON& item = buttons[i];
        auto* button = new QToolButton(bar->widget);
        button->setAutoRaise(true);
        button->setFocusPolicy(Qt::NoFocus);
        button->setFixedSize(kButtonSize, kButtonSize);
        // An index outside the pictures is no error: the button stays blank and is stored with -1,
        // so RefreshBarPictures passes over it.
        const bool pictured = item.iBitmap >= 0 && item.iBitmap < static_cast<int>(bar->images.size());
        if (pictured) {
            const QImage& image = bar->images[static_cast<std::size_t>(item.iBitmap)];
            button->setIcon(QIcon(DisplayPixmap(image)));
            button->setIconSize(image.size());
        }
        button->setEnabled(item.fsState & TBSTATE_ENABLED);
        // Copied because the click handler outlives this reference into the caller's array.
        const int command = item.idCommand;
        QObject::connect(button, &QToolButton::clicked, [bar, command] {
            if (!bar->destroyed)
                bar->SendCommand(command);
        });
        bar->Layout()->insertWidget(static_cast<int>(bar->buttons.size()), button);
        bar->buttons.push_back({command, button, nullptr, pictured ? item.iBitmap : -1});
    }
    return true;
}

// Makes the icons again from the kept images, so no picture goes through DisplayPixmap twice. The
// stored index needs no range check: it was checked when the button was added, and the image list
// only grows.
void RefreshBarPictures()
{
    for (MenuBarWindow* bar : Bars()) {
        if (!WindowIfLive(bar))
            continue;
        for (const BarEntry& button : bar->buttons) {
            if (button.image >= 0)
                button.button->setIcon(QIcon(DisplayPixmap(bar->images[static_cast<std::size_t>(button.image)])));
        }
    }
}

bool CommandBar_AddToolTips(HWND window, int count, const std::u16string_view* tips)
{
    MenuBarWindow* bar = AsBar(window);
    if (!bar || count < 0 || (count > 0 && !tips))
        return false;
    // Tips go by position in the bar, so the first ones belong to the buttons from the resource.
    // Surplus tips are ignored, and buttons beyond the last tip keep what they had.
    for (int i = 0; i < count && i < static_cast<int>(bar->buttons.size()); ++i)
        bar->buttons[static_cast<std::size_t>(i)].button->setToolTip(
            QString::fromStdU16String(std::u16string(tips[i])));
    return true;
}

void DestroyOwnedBars(HWND owner)
{
    // A copy is walked because the MenuBarWindow destructor erases itself from the list.
    const std::vector<MenuBarWindow*> bars = Bars();
    for (MenuBarWindow* bar : bars) {
        if (WindowIfLive(bar) && bar->owner == owner)
            DestroyWindow(bar);
    }
}

void CommandBar_Destroy(HWND bar)
{
    if (AsBar(bar))
        DestroyWindow(bar);
}

namespace probe {

// Drops bars that are no longer live, then gives the one created last.
HWND MenuBar()
{
    auto& bars = Bars();
    bars.erase(std::remove_if(bars.begin(), bars.end(), [](MenuBarWindow* bar) { return !WindowIfLive(bar); }),
               bars.end());
    return bars.empty() ? nullptr : bars.back();
}

QWidget* BarButton(int command)
{
    MenuBarWindow* bar = AsBar(MenuBar());
    if (!bar)
        return nullptr;
    auto* button = bar->Find(command);
    return button ? button->button : nullptr;
}

bool BarButtonEnabled(int command)
{
    QWidget* button = BarButton(command);
    return button && button->isEnabled();
}

}  // namespace probe
