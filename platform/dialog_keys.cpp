// The dialog manager's keys. Tab and Shift+Tab go round the tab stops of the
// shown screen in template order and never leave it: neither the main window
// behind the screens nor the menu bar is a stop. A run of radio buttons is
// one stop, entered on its checked button. The arrow keys move the focus
// between the controls of a button's group, and between the radio buttons of
// a run, checking an automatic one as they reach it. Enter on a push button
// sends the button's command, as a click does; elsewhere it sends IDOK to the
// screen, and Escape IDCANCEL, since no template has a default button: the
// screens ignore both. The multi-line edit that wants its returns keeps Enter
// for a new line. Space is the focused control's own: a button is pressed by
// it. Keys in open menus, lists and message boxes never come here.
#include "platform/controls/controls.h"
#include "platform/probe.h"

#include <QAbstractButton>
#include <QKeyEvent>

namespace {

enum : DWORD { kDefPushButton = 0x1, kRadioButton = 0x4, kAutoRadioButton = 0x9 };

ControlWindow* AsControl(HWND window)
{
    Window* live = WindowIfLive(window);
    return live && live->kind == WindowKind::Control ? static_cast<ControlWindow*>(live) : nullptr;
}

bool IsButton(const ControlWindow* control)
{
    return control->cls == ControlClass::Button;
}

bool IsRadio(const ControlWindow* control)
{
    const DWORD type = control->style & BS_TYPEMASK;
    return IsButton(control) && (type == kRadioButton || type == kAutoRadioButton);
}

bool IsPushButton(const ControlWindow* control)
{
    const DWORD type = control->style & BS_TYPEMASK;
    return IsButton(control) && (type == BS_PUSHBUTTON || type == kDefPushButton);
}

bool IsChecked(const ControlWindow* control)
{
    auto* button = qobject_cast<QAbstractButton*>(control->widget.data());
    return button && button->isChecked();
}

// The shown screen's controls in template order, and the screen's widget.
struct Screen {
    std::vector<ControlWindow*> controls;
    QWidget* widget = nullptr;
    HWND window = nullptr;

    // Shown and enabled, and a control that takes the focus at all.
    bool TakesFocus(const ControlWindow* control) const
    {
        const QWidget* input = control->InputWidget();
        return input && control->widget && control->widget->isVisibleTo(widget) && control->widget->isEnabled() &&
               input->focusPolicy() != Qt::NoFocus;
    }
    int IndexOf(const ControlWindow* control) const
    {
        for (std::size_t i = 0; i < controls.size(); ++i) {
            if (controls[i] == control)
                return static_cast<int>(i);
        }
        return -1;
    }
    // The n-th control from `start` going round in either direction; from no
    // control at all, the first (or the last) is the first step.
    ControlWindow* Around(int start, int step, bool backward) const
    {
        const int count = static_cast<int>(controls.size());
        int at = 0;
        if (start < 0)
            at = backward ? count - step : step - 1;
        else
            at = ((start + (backward ? -step : step)) % count + count) % count;
        return controls[static_cast<std::size_t>(at)];
    }
    // Where the focus goes on a radio button's run: its checked button, else
    // its first.
    ControlWindow* EntryOfRun(ControlWindow* radio) const
    {
        ControlWindow* first = nullptr;
        for (ControlWindow* other : controls) {
            if (!IsRadio(other) || other->radioGroup != radio->radioGroup || !TakesFocus(other))
                continue;
            if (IsChecked(other))
                return other;
            if (!first)
                first = other;
        }
        return first ? first : radio;
    }
};

Screen ShownScreenControls()
{
    Screen screen;
    HWND shown = probe::ShownScreen();
    screen.window = shown;
    Window* live = WindowIfLive(shown);
    if (!live)
        return screen;
    screen.widget = live->widget;
    for (HWND control : DialogControls(shown)) {
        if (ControlWindow* window = AsControl(control))
            screen.controls.push_back(window);
    }
    return screen;
}

bool SameRun(const ControlWindow* a, const ControlWindow* b)
{
    return IsRadio(a) && IsRadio(b) && a->radioGroup == b->radioGroup;
}

ControlWindow* NextTabStop(const Screen& screen, ControlWindow* from, bool backward)
{
    const int start = screen.IndexOf(from);
    const int count = static_cast<int>(screen.controls.size());
    for (int step = 1; step <= count; ++step) {
        ControlWindow* control = screen.Around(start, step, backward);
        if (!(control->style & WS_TABSTOP) || !screen.TakesFocus(control))
            continue;
        if (from && control != from && SameRun(control, from))
            continue;
        return IsRadio(control) ? screen.EntryOfRun(control) : control;
    }
    return nullptr;
}

// The next control of a button's group that takes the focus; for a radio
// button, the next radio button of its run.
ControlWindow* NextInGroup(const Screen& screen, ControlWindow* from, bool backward)
{
    const int start = screen.IndexOf(from);
    const int count = static_cast<int>(screen.controls.size());
    for (int step = 1; start >= 0 && step < count; ++step) {
        ControlWindow* control = screen.Around(start, step, backward);
        if (control->radioGroup != from->radioGroup || !screen.TakesFocus(control))
            continue;
        if (IsRadio(from) && !IsRadio(control))
            continue;
        return control;
    }
    return nullptr;
}

void MoveFocus(ControlWindow* to, Qt::FocusReason reason)
{
    if (QWidget* input = to ? to->InputWidget() : nullptr)
        input->setFocus(reason);
}

ControlWindow* FocusedControl(const Screen& screen, QWidget* focus)
{
    ControlWindow* control = focus ? AsControl(FromWidgetOrAncestor(focus)) : nullptr;
    return control && screen.IndexOf(control) >= 0 ? control : nullptr;
}

bool OnTab(QWidget* focus, bool backward)
{
    const Screen screen = ShownScreenControls();
    ControlWindow* next = NextTabStop(screen, FocusedControl(screen, focus), backward);
    MoveFocus(next, backward ? Qt::BacktabFocusReason : Qt::TabFocusReason);
    return true;
}

bool OnArrow(QWidget* focus, bool backward)
{
    const Screen screen = ShownScreenControls();
    ControlWindow* from = FocusedControl(screen, focus);
    if (!from || !IsButton(from))
        return false;
    ControlWindow* next = NextInGroup(screen, from, backward);
    if (!next)
        return true;
    // As the focus reaches an edit, its text is selected, as Tab selects it.
    MoveFocus(next, Qt::TabFocusReason);
    if ((next->style & BS_TYPEMASK) == kAutoRadioButton && IsRadio(next) && !IsChecked(next)) {
        if (auto* button = qobject_cast<QAbstractButton*>(next->widget.data()))
            button->click();
    }
    return true;
}

// Enter and Escape as the dialog manager takes them from the screen's
// controls; false leaves the key to the focused control.
bool OnEnterOrEscape(QWidget* focus, bool enter)
{
    const Screen screen = ShownScreenControls();
    if (!screen.window)
        return false;
    ControlWindow* control = FocusedControl(screen, focus);
    if (enter && control && control->cls == ControlClass::Edit && (control->style & ES_MULTILINE) &&
        (control->style & ES_WANTRETURN))
        return false;
    if (enter && control && IsPushButton(control) && control->widget && control->widget->isEnabled()) {
        if (auto* button = qobject_cast<QAbstractButton*>(control->widget.data()))
            button->click();
        return true;
    }
    SendMessageW(screen.window, WM_COMMAND, MAKEWPARAM(static_cast<unsigned>(enter ? IDOK : IDCANCEL), BN_CLICKED), 0);
    return true;
}

}  // namespace

bool HandleDialogKey(QWidget* focus, const QKeyEvent* event)
{
    const Qt::KeyboardModifiers held = event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    switch (event->key()) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        // Ctrl+Tab too: no control may carry it out of the screen.
        if (held & ~Qt::ControlModifier)
            return false;
        return OnTab(focus, event->key() == Qt::Key_Backtab || (event->modifiers() & Qt::ShiftModifier));
    case Qt::Key_Left:
    case Qt::Key_Up:
    case Qt::Key_Right:
    case Qt::Key_Down:
        if (held || (event->modifiers() & Qt::ShiftModifier))
            return false;
        return OnArrow(focus, event->key() == Qt::Key_Left || event->key() == Qt::Key_Up);
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
        if (held)
            return false;
        return OnEnterOrEscape(focus, event->key() != Qt::Key_Escape);
    default:
        return false;
    }
}
