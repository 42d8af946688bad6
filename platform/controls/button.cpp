// Buttons: push buttons, automatic check boxes and automatic radio buttons.
// A click toggles an automatic button first, then tells the dialog
// (BN_CLICKED); BM_SETCHECK by the program tells nobody.
#include "platform/controls/controls.h"

#include <QCheckBox>
#include <QPushButton>
#include <QRadioButton>

namespace {

// Makes the Qt widget for a button in a dialog template and answers the check messages sent to it.
// CreateButton picks the widget class from the type bits of the style and joins it to a
// ButtonWindow record. Qt calls nextCheckState during a click, before it emits clicked, so a
// dialog handling BN_CLICKED already reads the new state with BM_GETCHECK.
enum : DWORD { kCheckBox = 0x2, kAutoCheckBox = 0x3, kRadioButton = 0x4, kAutoRadioButton = 0x9 };

// A radio button is checked by a click and never unchecked by one; an
// automatic one unchecks the others of its group.
class RadioButton : public QRadioButton {
public:
    RadioButton(const QString& text, QWidget* parent, ControlWindow* window, bool automatic)
        : QRadioButton(text, parent), window_(window), automatic_(automatic)
    {
        // Qt would otherwise group all radio buttons of one parent and refuse to uncheck the
        // checked one; groups here follow radioGroup instead.
        setAutoExclusive(false);
    }

protected:
    void nextCheckState() override
    {
        // The mark stays as it was, but BN_CLICKED still goes out, and the program can answer it
        // with BM_SETCHECK.
        if (!automatic_)
            return;
        setChecked(true);
        for (HWND other : DialogControls(window_->dialog)) {
            auto* control = static_cast<ControlWindow*>(WindowIfLive(other));
            if (!control || control == window_ || control->radioGroup != window_->radioGroup)
                continue;
            // Other kinds of control may share the group number; the cast gives null for them and
            // they are skipped.
            if (auto* radio = qobject_cast<QRadioButton*>(control->widget.data()))
                radio->setChecked(false);
        }
    }

private:
    ControlWindow* window_;
    bool automatic_;
};

// A plain (not automatic) check box leaves its state to the program.
class CheckBox : public QCheckBox {
public:
    CheckBox(const QString& text, QWidget* parent, bool automatic) : QCheckBox(text, parent), automatic_(automatic) {}

protected:
    void nextCheckState() override
    {
        if (automatic_)
            QCheckBox::nextCheckState();
    }

private:
    bool automatic_;
};

struct ButtonWindow : ControlWindow {
    using ControlWindow::ControlWindow;

    QAbstractButton* Button() const { return static_cast<QAbstractButton*>(widget.data()); }
    bool Checkable() const { return Button()->isCheckable(); }

    LRESULT Handle(UINT message, WPARAM wParam, LPARAM) override
    {
        switch (message) {
        case BM_GETCHECK:
            return Checkable() && Button()->isChecked() ? BST_CHECKED : BST_UNCHECKED;
        case BM_SETCHECK:
            // A push button is not checkable and ignores this. Any value but BST_CHECKED unchecks,
            // and the rest of a radio group is left alone.
            if (Checkable())
                Button()->setChecked(wParam == BST_CHECKED);
            return 0;
        default:
            return 0;
        }
    }
    std::u16string Text() const override { return Button()->text().toStdU16String(); }
    void SetText(std::u16string_view text) override
    {
        Button()->setText(QString::fromStdU16String(std::u16string(text)));
    }
};

}  // namespace

ControlWindow* CreateButton(const ControlTemplate& item, const ControlContext& context)
{
    auto* window = new ButtonWindow(context.dialog, item);
    window->radioGroup = context.radioGroup;
    const QString text = QString::fromStdU16String(std::u16string(item.text));
    const DWORD type = item.style & BS_TYPEMASK;
    QAbstractButton* button = nullptr;
    if (type == kCheckBox || type == kAutoCheckBox)
        button = new CheckBox(text, context.parent, type == kAutoCheckBox);
    else if (type == kRadioButton || type == kAutoRadioButton)
        button = new RadioButton(text, context.parent, window, type == kAutoRadioButton);
    else
        button = new QPushButton(text, context.parent);
    button->setGeometry(context.rect);
    AttachWidget(window, button);
    // The lambda keeps a bare pointer, so the record must outlive the widget's signals.
    QObject::connect(button, &QAbstractButton::clicked, [window] {
        if (!window->destroyed)
            NotifyCommand(window, BN_CLICKED);
    });
    return window;
}
