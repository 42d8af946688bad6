// Combo boxes: a drop-down list (CBS_DROPDOWNLIST) or a drop-down with an
// edit (CBS_DROPDOWN), unsorted. The dialog hears CBN_SELCHANGE when the
// user picks an item, CBN_EDITCHANGE when the user types in the edit and
// CBN_CLOSEUP when the list closes; nothing when the program sets them. The
// program's text shows from its first character, as in an edit.
#include "platform/controls/controls.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QLineEdit>

namespace {

// Runs a combo box of the template on a QComboBox. ComboWindow turns CB_ messages into calls on
// the widget, and the widget's signals go back to the dialog through NotifyCommand. Those signals,
// activated and textEdited, come from user action alone, so changes made in Handle and SetText
// stay silent. With an edit, a validator holds the text limit, and its baseline follows each
// change of the text.
class ComboWidget : public QComboBox {
public:
    ComboWidget(QWidget* parent, ControlWindow* window) : QComboBox(parent), window_(window) {}

    void hidePopup() override
    {
        // Must be read before the base call, which hides the view. Qt may call hidePopup with no
        // list open, and that must not send CBN_CLOSEUP.
        const bool wasOpen = view() && view()->isVisible();
        QComboBox::hidePopup();
        if (wasOpen && !window_->destroyed)
            NotifyCommand(window_, CBN_CLOSEUP);
    }

private:
    ControlWindow* window_;
};

struct ComboWindow : ControlWindow {
    using ControlWindow::ControlWindow;

    ComboWidget* Combo() const { return static_cast<ComboWidget*>(widget.data()); }

    LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        ComboWidget* combo = Combo();
        switch (message) {
        case CB_ADDSTRING: {
            // Adding an item selects nothing, whatever Qt does with a first one.
            const auto* text = reinterpret_cast<const char16_t*>(lParam);
            // Qt selects the first item added to an empty combo. The index then goes from -1 to 0
            // and is put back to -1, which also clears the edit, so its text is saved here too.
            const int selected = combo->currentIndex();
            const QString edited = combo->currentText();
            combo->addItem(text ? QString::fromStdU16String(text) : QString());
            if (combo->currentIndex() != selected) {
                combo->setCurrentIndex(selected);
                if (combo->isEditable())
                    combo->setEditText(edited);
            }
            return combo->count() - 1;
        }
        case CB_GETCOUNT:
            return combo->count();
        case CB_GETCURSEL:
            return combo->currentIndex() < 0 ? CB_ERR : combo->currentIndex();
        case CB_SETCURSEL: {
            // The program passes -1 to clear the selection; the signed cast brings it back as -1.
            // That call returns CB_ERR, just as an index past the end does.
            const int index = static_cast<int>(static_cast<std::intptr_t>(wParam));
            if (index < 0 || index >= combo->count()) {
                combo->setCurrentIndex(-1);
                return CB_ERR;
            }
            combo->setCurrentIndex(index);
            if (combo->isEditable())
                combo->lineEdit()->setCursorPosition(0);
            return index;
        }
        case CB_GETLBTEXTLEN: {
            const int index = static_cast<int>(wParam);
            return index >= 0 && index < combo->count() ? combo->itemText(index).size() : CB_ERR;
        }
        case CB_GETLBTEXT: {
            const int index = static_cast<int>(wParam);
            if (index < 0 || index >= combo->count())
                return CB_ERR;
            const QString text = combo->itemText(index);
            // lParam points to a std::u16string, not a character buffer, so the callee sizes it.
            // With null only the length is returned.
            if (auto* out = reinterpret_cast<std::u16string*>(lParam))
                *out = text.toStdU16String();
            return text.size();
        }
        case CB_LIMITTEXT:
            // A drop-down list has no validator and ignores the limit. Zero, or a value above
            // 0x7FFFFFFE, means no limit.
            if (validator)
                SetValidatorLimit(validator, wParam > 0x7FFFFFFE ? 0 : static_cast<int>(wParam));
            return 1;
        default:
            return 0;
        }
    }
    std::u16string Text() const override { return Combo()->currentText().toStdU16String(); }
    void SetText(std::u16string_view text) override
    {
        const QString value = QString::fromStdU16String(std::u16string(text));
        ComboWidget* combo = Combo();
        if (combo->isEditable()) {
            combo->setEditText(value);
            combo->lineEdit()->setCursorPosition(0);
            return;
        }
        // Without an edit the text can only be that of an item: the first exact match is selected,
        // and with no match the selection stays.
        const int index = combo->findText(value, Qt::MatchExactly);
        if (index >= 0)
            combo->setCurrentIndex(index);
    }

    // Owned by the line edit; null for a drop-down list.
    QValidator* validator = nullptr;
};

}  // namespace

// An index out of range gives an empty string, the same as an item with no text.
std::u16string ComboBox_GetLBText(HWND combo, int index)
{
    std::u16string text;
    SendMessageW(combo, CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&text));
    return text;
}

ControlWindow* CreateComboBox(const ControlTemplate& item, const ControlContext& context)
{
    auto* window = new ComboWindow(context.dialog, item);
    auto* combo = new ComboWidget(context.parent, window);
    // The two bits are compared as a value, since CBS_DROPDOWNLIST (3) contains the bit of
    // CBS_DROPDOWN (2).
    const bool editable = (item.style & 0x3) == CBS_DROPDOWN;
    combo->setEditable(editable);
    // Otherwise Return in the edit would add the typed text to the list.
    combo->setInsertPolicy(QComboBox::NoInsert);
    combo->setDuplicatesEnabled(true);
    // The template's height is that of the open list; the closed box is as
    // tall as an edit.
    const int fieldHeight = context.fontHeight + 5;
    combo->setGeometry(context.rect.x(), context.rect.y(), context.rect.width(), fieldHeight);
    const int itemHeight = context.fontHeight + 2;
    // With a font height of 13 and a rectangle 100 high, the field takes 18 and a row 15, so (100
    // - 18) / 15 shows 5 rows. A rectangle no taller than the field still gets one.
    combo->setMaxVisibleItems(std::max(1, (context.rect.height() - fieldHeight) / itemHeight));
    AttachWidget(window, combo);
    if (editable) {
        // Qt gives an editable combo a completer that would finish the user's typing.
        combo->setCompleter(nullptr);
        combo->lineEdit()->setMaxLength(0x7FFFFFFE);
        window->validator = MakeLimitValidator(combo->lineEdit(), 0, false);
        combo->lineEdit()->setValidator(window->validator);
        // textChanged also fires for text the program sets, so overlong text becomes the baseline
        // and can still be shortened by the user.
        QObject::connect(combo->lineEdit(), &QLineEdit::textChanged,
                         [window](const QString& text) { SetValidatorBaseline(window->validator, text); });
        QObject::connect(combo->lineEdit(), &QLineEdit::textEdited, [window] {
            if (!window->destroyed)
                NotifyCommand(window, CBN_EDITCHANGE);
        });
    }
    QObject::connect(combo, &QComboBox::activated, [window] {
        if (!window->destroyed)
            NotifyCommand(window, CBN_SELCHANGE);
    });
    return window;
}
