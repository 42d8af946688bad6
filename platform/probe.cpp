// What tests look at: the shown screen and its controls, by template id and
// control id. The list view's and the bar's parts are in their own files.
#include "platform/probe.h"

#include "platform/internal.h"

namespace probe {

QWidget* DeviceScreen()
{
    return DeviceWidget();
}

HWND ShownScreen()
{
    const std::vector<HWND> stack = DialogStack();
    for (auto it = stack.rbegin(); it != stack.rend(); ++it) {
        Window* dialog = WindowIfLive(*it);
        if (dialog && dialog->widget && !dialog->widget->isHidden())
            return dialog;
    }
    return nullptr;
}

int TemplateId(HWND dialog)
{
    return DialogTemplateId(dialog);
}

HWND Control(HWND dialog, int id)
{
    return GetDlgItem(dialog, id);
}

QWidget* Widget(HWND window)
{
    Window* live = WindowIfLive(window);
    return live ? live->InputWidget() : nullptr;
}

HWND FromWidget(const QWidget* widget)
{
    return FromWidgetOrAncestor(widget);
}

}  // namespace probe
