// Dialogs from templates: the one builder that turns a template into
// widgets, modeless and modal dialogs, EndDialog, the dialog stack of the
// screen area, and the dialog-item helpers.
#include "platform/controls/controls.h"
#include "platform/dialog_units.h"
#include "platform/internal.h"

#include <QPointer>

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QVariant>

#include <algorithm>
#include <map>

namespace {

// Style bit of a control that starts disabled; it also keeps the control from getting the first
// focus.
constexpr DWORD kDisabled = 0x08000000;

// How a modal dialog ended, kept on the stack of the call that runs it, so
// that it can be read after the dialog's record is gone.
struct ModalOutcome {
    bool ended = false;
    // What the caller gets when the dialog could not be built or went away without EndDialog.
    INT_PTR result = -1;
    // Null until DialogBoxIndirectParamW starts its loop. An EndDialog during WM_INITDIALOG is
    // therefore only recorded, and the loop is then never started.
    QEventLoop* loop = nullptr;

    void End(INT_PTR value)
    {
        // The first result wins: after EndDialog with 1, the End(-1) of a later Release changes
        // nothing.
        if (ended)
            return;
        ended = true;
        result = value;
        if (loop)
            loop->exit(0);
    }
};

std::vector<struct DialogWindow*>& Stack();

struct DialogWindow : Window {
    DialogWindow() : Window(WindowKind::Dialog) {}
    // Covers a widget deleted without DestroyWindow; after Release has run, the erase finds
    // nothing and does no harm.
    ~DialogWindow() override { std::erase(Stack(), this); }
    LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        return procedure ? procedure(this, message, wParam, lParam) : 0;
    }
    std::u16string Text() const override { return title; }
    void SetText(std::u16string_view text) override
    {
        title = text;
        UpdateShownScreen();
    }
    void Release() override;
    HWND Owner() const override { return owner; }

    // Points at the caller's template, which must outlive the dialog because DialogTemplateId
    // still reads it.
    const DialogTemplate* dialogTemplate = nullptr;
    DLGPROC procedure = nullptr;
    HWND owner = nullptr;
    std::u16string title;
    std::vector<ControlWindow*> controls;
    // Points into the stack frame of DialogBoxIndirectParamW, so it must be cleared before that
    // call returns.
    ModalOutcome* outcome = nullptr;  // set for a modal dialog
};

std::vector<DialogWindow*>& Stack()
{
    static std::vector<DialogWindow*> stack;
    return stack;
}

// The registry is asked before the kind is read, so a destroyed handle gives null and the cast is
// made only on a live dialog.
DialogWindow* AsDialog(HWND window)
{
    Window* live = WindowIfLive(window);
    return live && live->kind == WindowKind::Dialog ? static_cast<DialogWindow*>(live) : nullptr;
}

ControlWindow* AsControl(HWND window)
{
    Window* live = WindowIfLive(window);
    return live && live->kind == WindowKind::Control ? static_cast<ControlWindow*>(live) : nullptr;
}

void DialogWindow::Release()
{
    // Leaves the stack first, so DialogStack no longer lists this dialog while its controls are
    // being released.
    std::erase(Stack(), this);
    for (ControlWindow* control : controls) {
        if (!WindowIfLive(control))
            continue;
        // Each control goes through the same steps in order: marked as going, released, taken out
        // of the registry, marked as gone. Controls no longer live are skipped.
        control->destroying = true;
        control->Release();
        Unregister(control);
        control->destroyed = true;
    }
    controls.clear();
    // A modal dialog destroyed before EndDialog must still end its loop, or the call that runs it
    // would keep waiting.
    if (outcome) {
        outcome->End(-1);
        outcome = nullptr;
    }
}

class DialogWidget : public QWidget {
public:
    // A child widget paints no background by default, so without the fill the screen beneath would
    // show through.
    explicit DialogWidget(QWidget* parent) : QWidget(parent) { setAutoFillBackground(true); }
};

struct FontAndUnits {
    QFont font;
    BaseUnits units;
    int height;
};

// Measured once for each point size. A std::map does not move its entries, so the returned
// reference stays good when other sizes are added.
const FontAndUnits& FontFor(int points)
{
    static std::map<int, FontAndUnits> cache;
    auto found = cache.find(points);
    if (found == cache.end()) {
        QFont font = DialogFont(points);
        BaseUnits units = MeasureBaseUnits(font);
        found = cache.emplace(points, FontAndUnits{font, units, units.y}).first;
    }
    return found->second;
}

ControlWindow* MakeControl(const ControlTemplate& item, const ControlContext& context)
{
    switch (item.cls) {
    case ControlClass::Button:
        return CreateButton(item, context);
    case ControlClass::Edit:
        return CreateEdit(item, context);
    case ControlClass::Static:
        return CreateStatic(item, context);
    case ControlClass::ComboBox:
        return CreateComboBox(item, context);
    case ControlClass::ListView:
        return CreateListView(item, context);
    case ControlClass::DateTimePick:
        return CreateDatePicker(item, context);
    }
    return nullptr;
}

void BuildControls(DialogWindow* dialog, HINSTANCE instance, const FontAndUnits& font)
{
    int group = 0;
    QWidget* previousTabStop = nullptr;
    for (const ControlTemplate& item : dialog->dialogTemplate->controls) {
        // The number rises at the control that carries WS_GROUP, so that control opens the new
        // group. Styles of plain, group, plain, group give 0, 1, 1, 2.
        if (item.style & WS_GROUP)
            ++group;
        // With base units of 4 by 10, a template rectangle of 10, 16, 50, 12 becomes 10, 20, 50,
        // 15 pixels.
        ControlContext context{dialog,    instance,    dialog->widget,
                               font.font, font.height, DialogRectToPixels(item.x, item.y, item.cx, item.cy, font.units),
                               group};
        ControlWindow* control = MakeControl(item, context);
        if (!control)
            continue;
        QWidget* widget = control->widget;
        widget->setProperty("vt_id", item.id);
        widget->setFont(font.font);
        widget->setEnabled(!(item.style & kDisabled));
        widget->setVisible(item.style & WS_VISIBLE);
        // Registered before WM_INITDIALOG is sent, since GetDlgItem returns live controls only and
        // the procedure may look them up there.
        Register(control);
        dialog->controls.push_back(control);
        QWidget* input = control->InputWidget();
        // Links each tab stop to the one before it, which makes the tab order follow the template
        // and pass over the controls between them.
        if (input && (item.style & WS_TABSTOP)) {
            if (previousTabStop)
                QWidget::setTabOrder(previousTabStop, input);
            previousTabStop = input;
        } else if (input && input->focusPolicy() != Qt::NoFocus) {
            // Without WS_TABSTOP a control leaves the tab order but still takes the focus when
            // tapped. One that takes no focus at all is left so.
            input->setFocusPolicy(Qt::ClickFocus);
        }
    }
}

// Showing a screen posts a repaint of each of its widgets for later. A
// repaint asked for before the screen was built (by the tap that chose it,
// by the screen it replaces) comes first and already paints it whole; those
// later ones would paint it whole again. Handed over now, they join it.
void AskForOnePaint()
{
    // The null receiver means every object of the application; posted events of other types stay
    // queued.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateLater);
}

// The first control in template order that is a visible, enabled tab stop, or null when there is
// none. Build offers it to the procedure in WM_INITDIALOG.
HWND FirstTabStop(const DialogWindow* dialog)
{
    for (ControlWindow* control : dialog->controls) {
        if ((control->style & WS_TABSTOP) && (control->style & WS_VISIBLE) && !(control->style & kDisabled))
            return control;
    }
    return nullptr;
}

// Builds the dialog and sends WM_INITDIALOG; null when the procedure
// destroyed it meanwhile.
DialogWindow* Build(HINSTANCE instance, const DialogTemplate& dialogTemplate, HWND owner, DLGPROC procedure,
                    LPARAM param, ModalOutcome* outcome)
{
    QWidget* area = ScreenArea();
    if (!area)
        return nullptr;
    const FontAndUnits& font = FontFor(dialogTemplate.fontPoints);
    auto* dialog = new DialogWindow;
    dialog->dialogTemplate = &dialogTemplate;
    dialog->procedure = procedure;
    // An owner that is no longer live is stored as null, so the dialog counts as having none.
    dialog->owner = WindowIfLive(owner);
    dialog->title = dialogTemplate.title;
    dialog->outcome = outcome;
    auto* widget = new DialogWidget(area);
    // Stays hidden while its controls are made and WM_INITDIALOG runs, so the procedure can fill
    // them in before anything is seen.
    widget->hide();
    widget->setProperty("vt_template", dialogTemplate.id);
    widget->setFont(font.font);
    widget->setGeometry(
        DialogRectToPixels(dialogTemplate.x, dialogTemplate.y, dialogTemplate.cx, dialogTemplate.cy, font.units));
    // From here the record is deleted with its widget, so nothing in this function deletes it.
    AttachWidget(dialog, widget);
    Register(dialog);
    // On the stack before WM_INITDIALOG, so a dialog opened by the procedure from there lands
    // above this one.
    Stack().push_back(dialog);
    BuildControls(dialog, instance, font);

    HWND focus = FirstTabStop(dialog);
    // A nonzero answer asks for the focus to be set on the offered control; zero means the
    // procedure has dealt with the focus itself.
    const INT_PTR setFocus = CallProcedure(dialog, WM_INITDIALOG, reinterpret_cast<WPARAM>(focus), param);
    if (!WindowIfLive(dialog))
        return nullptr;
    const bool ended = outcome && outcome->ended;
    // A modal dialog is shown even without WS_VISIBLE, a modeless one only with it. A dialog
    // already ended in WM_INITDIALOG never appears.
    if (!ended && (outcome || (dialogTemplate.style & WS_VISIBLE))) {
        widget->show();
        widget->raise();
        ShowDevice();
        AskForOnePaint();
    }
    // The procedure may have destroyed the offered control, so it is checked again before use.
    if (setFocus && WindowIfLive(focus)) {
        if (QWidget* input = focus->InputWidget())
            input->setFocus(Qt::OtherFocusReason);
    }
    UpdateShownScreen();
    return dialog;
}

}  // namespace

std::vector<HWND> DialogStack()
{
    return {Stack().begin(), Stack().end()};
}

int DialogTemplateId(HWND window)
{
    DialogWindow* dialog = AsDialog(window);
    return dialog ? dialog->dialogTemplate->id : -1;
}

void DestroyOwnedDialogs(HWND owner)
{
    // Works on a copy because DestroyWindow takes dialogs off the real stack. It goes from the top
    // down, and checks each for life before reading its owner, as closing one may have closed
    // others.
    const std::vector<DialogWindow*> stack = Stack();
    for (auto it = stack.rbegin(); it != stack.rend(); ++it) {
        if (WindowIfLive(*it) && (*it)->owner == owner)
            DestroyWindow(*it);
    }
}

std::vector<HWND> DialogControls(HWND window)
{
    DialogWindow* dialog = AsDialog(window);
    if (!dialog)
        return {};
    return {dialog->controls.begin(), dialog->controls.end()};
}

HWND ControlParent(HWND control)
{
    ControlWindow* live = AsControl(control);
    return live ? live->dialog : nullptr;
}

// Returns 0 for anything but a live control, while -1 is the id of a control the template gave
// none.
int ControlId(HWND control)
{
    ControlWindow* live = AsControl(control);
    return live ? live->id : 0;
}

HWND CreateDialogIndirectParamW(HINSTANCE instance, const DialogTemplate& dialog, HWND owner, DLGPROC procedure,
                                LPARAM param)
{
    // The null outcome makes the dialog modeless: the call returns once it is built, and EndDialog
    // will hide it without destroying it.
    return Build(instance, dialog, owner, procedure, param, nullptr);
}

INT_PTR DialogBoxIndirectParamW(HINSTANCE instance, const DialogTemplate& dialogTemplate, HWND owner, DLGPROC procedure,
                                LPARAM param)
{
    // Once the program has been told to end, no new screen opens.
    if (QuitRequested())
        return -1;
    ModalOutcome outcome;
    DialogWindow* dialog = Build(instance, dialogTemplate, owner, procedure, param, &outcome);
    // The result is -1 when nothing could be built. If the procedure called EndDialog with 7 and
    // then destroyed the dialog, it is 7.
    if (!dialog)
        return outcome.result;
    if (!outcome.ended) {
        QEventLoop loop;
        outcome.loop = &loop;
        // A quit message ends this loop too; with no EndDialog before it the result stays -1.
        RunLoop(loop);
        // The loop goes out of scope with this block, so a later End must not find it.
        outcome.loop = nullptr;
    }
    if (WindowIfLive(dialog)) {
        dialog->outcome = nullptr;
        // Taken before DestroyWindow because the record goes with its widget. The QPointer turns
        // null if the widget is deleted on the way, and deleting null does nothing.
        QPointer<QWidget> widget = dialog->widget;
        DestroyWindow(dialog);
        // The dialog's loop has ended, so none of its procedure's calls is
        // still running: its widgets go now rather than when the loop that
        // opened it turns again, which for a log's list and form, replacing
        // each other from one command, would be only when the log closes.
        delete widget.data();
    }
    return outcome.result;
}

// Hides the dialog and records the result but destroys nothing, so the procedure that called it
// can finish. For a modal dialog, DialogBoxIndirectParamW destroys it once the loop has ended.
bool EndDialog(HWND window, INT_PTR result)
{
    DialogWindow* dialog = AsDialog(window);
    if (!dialog)
        return false;
    // Asked before hiding, since hiding a widget takes the focus away from it.
    const bool hadFocus = HasFocusWithin(dialog->widget);
    if (dialog->widget)
        dialog->widget->hide();
    if (hadFocus)
        FocusAfterClosing(dialog->owner);
    if (dialog->outcome)
        dialog->outcome->End(result);
    UpdateShownScreen();
    return true;
}

HWND GetDlgItem(HWND window, int id)
{
    DialogWindow* dialog = AsDialog(window);
    if (!dialog)
        return nullptr;
    // The first match in template order wins, so of several controls sharing an id, such as -1,
    // only the first can be reached.
    for (ControlWindow* control : dialog->controls) {
        if (control->id == id && WindowIfLive(control))
            return control;
    }
    return nullptr;
}

int GetDlgCtrlID(HWND control)
{
    return ControlId(control);
}

LRESULT SendDlgItemMessageW(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam)
{
    return SendMessageW(GetDlgItem(dialog, id), message, wParam, lParam);
}

// The room includes the terminating null, as in the Windows call: a room of 5 gives at most 4
// UTF-16 units, and a room of 1 gives an empty text.
std::u16string GetDlgItemTextW(HWND dialog, int id, int room)
{
    if (room <= 0)
        return {};
    std::u16string text = GetWindowTextW(GetDlgItem(dialog, id));
    if (text.size() > static_cast<std::size_t>(room - 1))
        text.resize(static_cast<std::size_t>(room - 1));
    return text;
}

bool SetDlgItemTextW(HWND dialog, int id, std::u16string_view text)
{
    return SetWindowTextW(GetDlgItem(dialog, id), text);
}
