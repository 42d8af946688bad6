// Edits: single-line (QLineEdit) and multi-line (QPlainTextEdit). The limit
// counts UTF-16 units; typed and pasted text that would pass it is refused,
// while text the program sets is kept whole. A multi-line edit reads back
// with "\r\n" between lines, as the device stored them, and each line break
// counts two toward the limit. Text the program sets shows from its first
// character, the caret at its start, as the device's edit shows it; a long
// one scrolls into view only as the caret moves. Until the user changes it, a multi-line edit
// reads back exactly the text the program set, a bare line feed or carriage
// return included (shown as a line break). EN_CHANGE goes to the dialog on
// every change of the text, the program's own SetWindowText included.
#include "platform/controls/controls.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QValidator>

#include <limits>

namespace {

constexpr int kNoLimit = 0x7FFFFFFE;

int CountNonDigits(const QString& text)
{
    int count = 0;
    for (QChar c : text) {
        if (c < u'0' || c > u'9')
            ++count;
    }
    return count;
}

// Refuses an edit that makes the text longer than the limit, or brings in a
// character other than a digit; text already there (set by the program) may
// still be shortened.
class LimitValidator : public QValidator {
public:
    LimitValidator(QObject* parent, int limit, bool digitsOnly)
        : QValidator(parent), limit_(limit), digitsOnly_(digitsOnly)
    {
    }
    void SetLimit(int limit) { limit_ = limit; }
    void SetBaseline(const QString& text)
    {
        baselineLength_ = static_cast<int>(text.size());
        baselineNonDigits_ = CountNonDigits(text);
    }
    State validate(QString& input, int&) const override
    {
        const int length = static_cast<int>(input.size());
        if (limit_ > 0 && length > limit_ && length > baselineLength_)
            return Invalid;
        if (digitsOnly_ && CountNonDigits(input) > baselineNonDigits_)
            return Invalid;
        return Acceptable;
    }

private:
    int limit_;
    bool digitsOnly_;
    int baselineLength_ = 0;
    int baselineNonDigits_ = 0;
};

int LimitFrom(WPARAM wParam)
{
    return wParam == 0 || wParam > static_cast<WPARAM>(kNoLimit) ? 0 : static_cast<int>(wParam);
}

// ---- Single line -----------------------------------------------------------

struct LineEditWindow : ControlWindow {
    using ControlWindow::ControlWindow;

    QLineEdit* Edit() const { return static_cast<QLineEdit*>(widget.data()); }

    LRESULT Handle(UINT message, WPARAM wParam, LPARAM) override
    {
        if (message == EM_LIMITTEXT)
            SetValidatorLimit(validator, LimitFrom(wParam));
        return 0;
    }
    std::u16string Text() const override { return Edit()->text().toStdU16String(); }
    void SetText(std::u16string_view text) override
    {
        Edit()->setText(QString::fromStdU16String(std::u16string(text)));
        Edit()->setCursorPosition(0);
        NotifyCommand(this, EN_CHANGE);
    }

    QValidator* validator = nullptr;
};

ControlWindow* CreateLineEdit(const ControlTemplate& item, const ControlContext& context)
{
    auto* window = new LineEditWindow(context.dialog, item);
    auto* edit = new QLineEdit(context.parent);
    edit->setGeometry(context.rect);
    edit->setMaxLength(kNoLimit);
    edit->setFrame(item.style & WS_BORDER);
    edit->setReadOnly(item.style & ES_READONLY);
    edit->setTextMargins(1, 0, 1, 0);
    window->validator = MakeLimitValidator(edit, 0, item.style & ES_NUMBER);
    edit->setValidator(window->validator);
    AttachWidget(window, edit);
    QObject::connect(edit, &QLineEdit::textChanged,
                     [window](const QString& text) { SetValidatorBaseline(window->validator, text); });
    QObject::connect(edit, &QLineEdit::textEdited, [window] {
        if (!window->destroyed)
            NotifyCommand(window, EN_CHANGE);
    });
    return window;
}

// ---- Multi-line ------------------------------------------------------------

// Length as the device counts it: every line break is "\r\n".
int DeviceLength(const QString& text)
{
    return static_cast<int>(text.size() + text.count(u'\n'));
}

// What the edit shows: every line end, "\r\n", "\n" or "\r" alone, a break.
QString FromDeviceText(std::u16string_view text)
{
    QString result = QString::fromStdU16String(std::u16string(text));
    result.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    result.replace(u'\r', u'\n');
    return result;
}

class MultiLineEdit : public QPlainTextEdit {
public:
    MultiLineEdit(QWidget* parent, bool wantReturn, bool digitsOnly)
        : QPlainTextEdit(parent), wantReturn_(wantReturn), digitsOnly_(digitsOnly)
    {
    }
    void SetLimit(int limit) { limit_ = limit; }

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
        if (enter && !wantReturn_) {
            event->ignore();
            return;
        }
        const QString typed = enter ? QStringLiteral("\n") : event->text();
        // Anything but a control key inserts text: also a surrogate pair, a
        // format mark or a private-use character, none of which is "printable".
        const bool inserts = enter || (!typed.isEmpty() && typed.at(0).category() != QChar::Other_Control);
        if (inserts && !Accepts(typed)) {
            event->accept();
            return;
        }
        QPlainTextEdit::keyPressEvent(event);
    }
    void insertFromMimeData(const QMimeData* source) override
    {
        if (!source || !source->hasText())
            return;
        QString text = source->text();
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        if (Accepts(text))
            QPlainTextEdit::insertFromMimeData(source);
    }

private:
    bool Accepts(const QString& inserted) const
    {
        if (digitsOnly_ && CountNonDigits(inserted) > 0)
            return false;
        if (limit_ <= 0)
            return true;
        const QString selected = textCursor().selectedText().replace(QChar::ParagraphSeparator, u'\n');
        const int before = DeviceLength(Contents());
        const int after = before - DeviceLength(selected) + DeviceLength(inserted);
        return after <= limit_ || after <= before;
    }

public:
    // The text as typed, lines joined by "\n": unlike toPlainText(), which
    // turns a no-break space into a space and a line separator into a break.
    QString Contents() const
    {
        QString text = document()->toRawText();
        text.replace(QChar::ParagraphSeparator, u'\n');
        return text;
    }

private:
    bool wantReturn_;
    bool digitsOnly_;
    int limit_ = 0;
};

struct MultiLineEditWindow : ControlWindow {
    using ControlWindow::ControlWindow;

    MultiLineEdit* Edit() const { return static_cast<MultiLineEdit*>(widget.data()); }

    LRESULT Handle(UINT message, WPARAM wParam, LPARAM) override
    {
        if (message == EM_LIMITTEXT)
            Edit()->SetLimit(LimitFrom(wParam));
        return 0;
    }
    std::u16string Text() const override
    {
        if (!userChanged)
            return programText;
        QString text = Edit()->Contents();
        text.replace(u'\n', QStringLiteral("\r\n"));
        return text.toStdU16String();
    }
    void SetText(std::u16string_view text) override
    {
        settingText = true;
        Edit()->setPlainText(FromDeviceText(text));
        settingText = false;
        programText = text;
        userChanged = false;
        NotifyCommand(this, EN_CHANGE);
    }

    bool settingText = false;
    std::u16string programText;  // as the program set it
    bool userChanged = false;    // since then
};

ControlWindow* CreateMultiLineEdit(const ControlTemplate& item, const ControlContext& context)
{
    auto* window = new MultiLineEditWindow(context.dialog, item);
    auto* edit = new MultiLineEdit(context.parent, item.style & ES_WANTRETURN, item.style & ES_NUMBER);
    edit->setGeometry(context.rect);
    edit->setReadOnly(item.style & ES_READONLY);
    edit->setFrameShape(item.style & WS_BORDER ? QFrame::StyledPanel : QFrame::NoFrame);
    edit->setVerticalScrollBarPolicy(item.style & WS_VSCROLL ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    edit->setHorizontalScrollBarPolicy(item.style & WS_HSCROLL ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    // Without sideways scrolling the lines wrap at the edit's width.
    edit->setLineWrapMode(item.style & ES_AUTOHSCROLL ? QPlainTextEdit::NoWrap : QPlainTextEdit::WidgetWidth);
    edit->setTabChangesFocus(true);
    edit->document()->setDocumentMargin(1);
    AttachWidget(window, edit);
    QObject::connect(edit, &QPlainTextEdit::textChanged, [window] {
        if (window->destroyed || window->settingText)
            return;
        window->userChanged = true;
        NotifyCommand(window, EN_CHANGE);
    });
    return window;
}

}  // namespace

QValidator* MakeLimitValidator(QObject* parent, int limit, bool digitsOnly)
{
    return new LimitValidator(parent, limit, digitsOnly);
}

void SetValidatorLimit(QValidator* validator, int limit)
{
    if (auto* limits = dynamic_cast<LimitValidator*>(validator))
        limits->SetLimit(limit);
}

void SetValidatorBaseline(QValidator* validator, const QString& text)
{
    if (auto* limits = dynamic_cast<LimitValidator*>(validator))
        limits->SetBaseline(text);
}

ControlWindow* CreateEdit(const ControlTemplate& item, const ControlContext& context)
{
    return item.style & ES_MULTILINE ? CreateMultiLineEdit(item, context) : CreateLineEdit(item, context);
}
