// Dialog templates and the other resources of a program, held as plain data.
//
// A template gives a dialog's title, style, size in dialog units and font, and
// its controls in template order, which is also the tab order. The builder in
// dialogs.cpp turns one into widgets; no screen builds its widgets by hand.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

// Window classes a control template may name.
enum class ControlClass {
    Button,        // "BUTTON": push button, automatic check box or radio button (by style)
    Edit,          // "EDIT"
    Static,        // "STATIC": text, or an icon with SS_ICON
    ComboBox,      // "COMBOBOX"
    ListView,      // "SysListView32"
    DateTimePick,  // "SysDateTimePick32"
};

struct ControlTemplate {
    int id;  // -1 for a control without an id of its own
    ControlClass cls;
    std::u16string_view text;  // caption; for an SS_ICON static, empty and `icon` is set
    std::uint32_t style;
    short x, y, cx, cy;  // dialog units
    int icon = 0;        // icon resource id, for SS_ICON statics
};

struct DialogTemplate {
    int id;
    std::u16string_view title;
    std::uint32_t style;
    std::uint32_t exStyle;
    short x, y, cx, cy;  // dialog units
    std::u16string_view fontFace;
    int fontPoints;
    std::span<const ControlTemplate> controls;
};

struct StringResource {
    int id;
    std::u16string_view text;
};

// One item of a menu resource; a pop-up item opens the items that follow it
// up to its matching End.
struct MenuItemTemplate {
    enum Kind { Popup, Item, Separator, End } kind;
    int id;  // command id of an Item
    std::u16string_view text;
};

struct MenuTemplate {
    int id;
    std::span<const MenuItemTemplate> items;
};

// The menu bar's buttons before any bitmap button is appended.
struct MenuBarButtonTemplate {
    int image;  // -1: no image
    int command;
    bool dropDown;
    int textString;  // string resource id of the button's text
    int menu;        // menu resource whose first pop-up the button opens
};

struct MenuBarTemplate {
    int id;
    std::span<const MenuBarButtonTemplate> buttons;
};

// Modifier flags of an accelerator key.
enum AcceleratorFlags : unsigned { FVIRTKEY = 1, FSHIFT = 4, FCONTROL = 8, FALT = 16 };

struct AcceleratorTemplate {
    unsigned flags;
    int key;  // 'A' to 'Z' for a letter key
    int command;
};

struct AcceleratorTable {
    int id;
    std::span<const AcceleratorTemplate> entries;
};

// A bitmap or icon: an XPM picture compiled into the program (Qt resource path).
struct PictureResource {
    int id;
    std::string_view path;  // e.g. ":/pictures/bitmap116.xpm"
};

// Everything a program instance can load by id (its HINSTANCE points here).
struct ResourceSet {
    std::span<const DialogTemplate> dialogs;
    std::span<const StringResource> strings;
    std::span<const MenuTemplate> menus;
    std::span<const MenuBarTemplate> menuBars;
    std::span<const AcceleratorTable> accelerators;
    std::span<const PictureResource> bitmaps;
    std::span<const PictureResource> icons;
};
