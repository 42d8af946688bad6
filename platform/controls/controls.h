// The controls a template can name, and what every control shares: its
// dialog, id, class and style, and its notifications to the dialog.
#pragma once

#include "platform/internal.h"

#include <QFont>
#include <QRect>

struct ControlWindow : Window {
    ControlWindow(HWND dialog, const ControlTemplate& item)
        : Window(WindowKind::Control), dialog(dialog), id(item.id), cls(item.cls), style(item.style)
    {
    }
    std::u16string Text() const override { return {}; }
    void SetText(std::u16string_view) override {}

    HWND dialog;
    int id;
    ControlClass cls;
    DWORD style;
    int radioGroup = 0;  // the WS_GROUP run of the template it belongs to
};

struct ControlContext {
    HWND dialog;
    HINSTANCE instance;
    QWidget* parent;
    QFont font;
    int fontHeight;
    QRect rect;  // in pixels, in the dialog
    int radioGroup;
};

// Each makes the widget and its record; the builder places and registers it.
ControlWindow* CreateButton(const ControlTemplate& item, const ControlContext& context);
ControlWindow* CreateEdit(const ControlTemplate& item, const ControlContext& context);
ControlWindow* CreateStatic(const ControlTemplate& item, const ControlContext& context);
ControlWindow* CreateComboBox(const ControlTemplate& item, const ControlContext& context);
ControlWindow* CreateListView(const ControlTemplate& item, const ControlContext& context);
ControlWindow* CreateDatePicker(const ControlTemplate& item, const ControlContext& context);

// Whether a static's text shows whole in a rectangle of that size, laid out
// with that font as the static draws it.
bool StaticTextFits(const QString& text, const QFont& font, QSize size);
// How many lines of text the static draws in a rectangle of that size.
int StaticTextLines(const QString& text, const QFont& font, QSize size);

// The controls of a dialog in template order (for radio groups).
std::vector<HWND> DialogControls(HWND dialog);

// Text limits of edits and combo boxes: typed and pasted text beyond the
// limit is refused; a limit of 0 means none. `digitsOnly` refuses non-digits.
class QValidator;
QValidator* MakeLimitValidator(QObject* parent, int limit, bool digitsOnly);
void SetValidatorLimit(QValidator* validator, int limit);
void SetValidatorBaseline(QValidator* validator, const QString& text);
