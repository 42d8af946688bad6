/*
 * Holds the program's texts, menus, key bindings and picture paths as constant tables and joins
 * them, with the dialog templates, into one set built on first use. Asking for the set registers
 * the compiled-in pictures first, because the picture tables hold only Qt resource paths, which
 * resolve once that is done.
 */
#include "resources/resources.h"

#include "resources/resource.h"
#include "resources/templates.h"

#include <QtCore/qglobal.h>

namespace {

constexpr StringResource kStrings[] = {
    {IDS_TITLE, u"Vantorel"},
    {IDS_BANNER, u"Vantorel"},
    {IDS_CLASS, u"VANTOREL"},
    {IDS_NEW, u"New"},
};

// The End row stands last, so new items go above it.
constexpr MenuItemTemplate kNewMenu[] = {
    {MenuItemTemplate::Popup, 0, u"New"},
    {MenuItemTemplate::Item, IDM_ABOUT, u"About"},
    {MenuItemTemplate::Item, IDM_VEHICLE, u"Vehicle"},
    {MenuItemTemplate::Item, IDM_HELP, u"Help"},
    {MenuItemTemplate::Item, IDM_EXIT, u"Exit"},
    {MenuItemTemplate::End, 0, u""},
};

constexpr MenuTemplate kMenus[] = {
    {IDR_NEW_MENU, kNewMenu},
};

// The bar starts with the "New" drop-down only; the bitmap buttons are added
// by the main window when it is created.
constexpr MenuBarButtonTemplate kBarButtons[] = {
    {-1, IDM_NEW_BUTTON, true, IDS_NEW, IDR_NEW_MENU},
};

constexpr MenuBarTemplate kMenuBars[] = {
    {IDR_MENUBAR, kBarButtons},
};

// FVIRTKEY makes 'A' and 'Q' virtual-key codes, which equal the capital letters; a lower-case
// letter here would name another key.
constexpr AcceleratorTemplate kKeys[] = {
    {FVIRTKEY | FCONTROL, 'A', IDM_SELECT_ALL},
    {FVIRTKEY | FCONTROL, 'Q', IDM_CLOSE},
};

constexpr AcceleratorTable kAccelerators[] = {
    {IDR_ACCELERATORS, kKeys},
};

constexpr PictureResource kBitmaps[] = {
    {IDB_LOG_ICONS, ":/pictures/bitmap110.xpm"},
    {IDB_VEHICLE, ":/pictures/bitmap115.xpm"},
    {IDB_BAR_BUTTONS, ":/pictures/bitmap116.xpm"},
};

constexpr PictureResource kIcons[] = {
    {IDI_VANTOREL, ":/pictures/icon101.xpm"},
};

}  // namespace

// Outside any namespace: rcc's registration function lives in the global one.
static void RegisterPictures()
{
    Q_INIT_RESOURCE(resources);
}

void InitVantorelResources()
{
    // A local static is initialised once, even when threads race to it, so repeated calls register
    // nothing twice.
    [[maybe_unused]] static const bool registered = (RegisterPictures(), true);
}

const ResourceSet& VantorelResources()
{
    InitVantorelResources();
    static const ResourceSet set{
        .dialogs = VantorelDialogTemplates(),
        .strings = kStrings,
        .menus = kMenus,
        .menuBars = kMenuBars,
        .accelerators = kAccelerators,
        .bitmaps = kBitmaps,
        .icons = kIcons,
    };
    return set;
}
