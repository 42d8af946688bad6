// The message loop: nested loops, the quit message, accelerators, and the
// application-wide filter that records each input event's position and
// offers each key first to the device's zoom, then to the accelerators, then
// to the dialog manager.
#include "platform/internal.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>

#include <vector>

struct AcceleratorHandle {
    const AcceleratorTable* table;
};

namespace {

struct LoopState {
    std::vector<QEventLoop*> loops;
    bool quit = false;
    int code = 0;
    const AcceleratorHandle* accelerators = nullptr;
};

LoopState& State()
{
    static LoopState state;
    return state;
}

void ExitTopLoop()
{
    auto& loops = State().loops;
    if (!loops.empty())
        loops.back()->exit(0);
}

Qt::KeyboardModifiers ModifiersOf(unsigned flags)
{
    Qt::KeyboardModifiers modifiers;
    if (flags & FCONTROL)
        modifiers |= Qt::ControlModifier;
    if (flags & FSHIFT)
        modifiers |= Qt::ShiftModifier;
    if (flags & FALT)
        modifiers |= Qt::AltModifier;
    return modifiers;
}

const AcceleratorTemplate* MatchAccelerator(const QKeyEvent* event)
{
    const AcceleratorHandle* handle = State().accelerators;
    if (!handle || !handle->table)
        return nullptr;
    const Qt::KeyboardModifiers held = event->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier);
    for (const AcceleratorTemplate& entry : handle->table->entries) {
        if (event->key() == entry.key && held == ModifiersOf(entry.flags))
            return &entry;
    }
    return nullptr;
}

// The window a key message is addressed to: the one with the keyboard focus
// in the device screen, else the main window.
HWND KeyTarget(QWidget* focus)
{
    return focus ? FromWidgetOrAncestor(focus) : MainWindowHandle();
}

// A field the user types into; a picker's own edit is not one.
bool IsTextInput(const QWidget* widget)
{
    if (auto* line = qobject_cast<const QLineEdit*>(widget))
        return !line->isReadOnly() && !qobject_cast<const QAbstractSpinBox*>(line->parentWidget());
    if (auto* text = qobject_cast<const QPlainTextEdit*>(widget))
        return !text->isReadOnly();
    return false;
}

class InputFilter : public QObject {
protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
            return OnMouse(watched, static_cast<QMouseEvent*>(event));
        case QEvent::KeyPress:
            return OnKey(watched, static_cast<QKeyEvent*>(event));
        default:
            return false;
        }
    }

private:
    bool OnMouse(QObject* watched, QMouseEvent* event)
    {
        auto* widget = qobject_cast<QWidget*>(watched);
        QWidget* device = DeviceWidget();
        if (!widget || !device || !widget->isWidgetType())
            return false;
        SetMessagePos(device->mapFromGlobal(event->globalPosition().toPoint()));
        if (event->type() == QEvent::MouseButtonRelease) {
            for (QWidget* w = widget; w; w = w->parentWidget()) {
                if (IsTextInput(w)) {
                    RaiseSipForUserInput();
                    break;
                }
            }
        }
        return false;
    }

    bool OnKey(QObject* watched, QKeyEvent* event)
    {
        auto* widget = qobject_cast<QWidget*>(watched);
        QWidget* device = DeviceWidget();
        // Keys for open menus and message boxes are theirs alone.
        if (!widget || !device || widget->window() != device->window())
            return false;
        // Each key press is offered once, to the widget it is sent to first;
        // one for the desktop's bar over the device is the bar's.
        QWidget* focus = device->focusWidget();
        if (widget != (focus ? focus : device->window()))
            return false;
        if (HandleZoomKey(event))
            return true;
        const AcceleratorTemplate* entry = MatchAccelerator(event);
        if (!entry)
            return HandleDialogKey(focus, event);
        // Only a window with a procedure takes the command; a control or the
        // bar ignores it, but the key is used up all the same, as on the device.
        HWND target = KeyTarget(focus);
        Window* live = WindowIfLive(target);
        if (live && (live->kind == WindowKind::Main || live->kind == WindowKind::Dialog) && IsWindowEnabled(target))
            SendMessageW(target, WM_COMMAND, MAKEWPARAM(static_cast<unsigned>(entry->command), 1), 0);
        return true;
    }
};

QPointer<InputFilter>& Filter()
{
    static QPointer<InputFilter> filter;
    return filter;
}

}  // namespace

void InstallInputFilter()
{
    if (Filter())
        return;
    Filter() = new InputFilter;
    qApp->installEventFilter(Filter());
}

void RemoveInputFilter()
{
    delete Filter().data();
    Filter() = nullptr;
}

bool QuitRequested()
{
    return State().quit;
}

void ResetLoops()
{
    LoopState& state = State();
    state.quit = false;
    state.code = 0;
    state.accelerators = nullptr;
}

void RunLoop(QEventLoop& loop)
{
    LoopState& state = State();
    if (state.quit)
        return;
    state.loops.push_back(&loop);
    loop.exec();
    state.loops.pop_back();
    // The quit message ends every loop, the innermost first.
    if (state.quit)
        ExitTopLoop();
}

void PostQuitMessage(int exitCode)
{
    LoopState& state = State();
    if (state.quit)
        return;
    state.quit = true;
    state.code = exitCode;
    Post([] { ExitTopLoop(); });
}

int RunMessageLoop(HACCEL accelerators)
{
    LoopState& state = State();
    state.accelerators = accelerators;
    QEventLoop loop;
    RunLoop(loop);
    const int code = state.code;
    state.quit = false;
    state.code = 0;
    state.accelerators = nullptr;
    return code;
}

HACCEL LoadAcceleratorsW(HINSTANCE instance, int id)
{
    if (!instance)
        return nullptr;
    // One handle per table for the whole run, as a resource is.
    static std::vector<std::unique_ptr<AcceleratorHandle>> handles;
    for (const AcceleratorTable& table : instance->accelerators) {
        if (table.id != id)
            continue;
        for (const auto& handle : handles) {
            if (handle->table == &table)
                return handle.get();
        }
        handles.push_back(std::make_unique<AcceleratorHandle>(AcceleratorHandle{&table}));
        return handles.back().get();
    }
    return nullptr;
}
