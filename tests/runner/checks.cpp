// The steps that look: each compares what the screen shows with what the
// step expects and, when they differ, says both.
#include "tests/runner/verbs.h"

#include "platform/device.h"
#include "platform/probe.h"
#include "tests/runner/args.h"
#include "tests/runner/screen.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QTableWidget>

namespace scenario {

namespace {

QString FromUtf16(const std::u16string& text)
{
    return QString::fromStdU16String(text);
}

QString QuoteAll(const QStringList& texts)
{
    QStringList quoted;
    // A lone "-" stays bare because MenuTexts and CheckMenu write a separator that way. In a
    // failure message it then looks as it does in the scenario.
    for (const QString& text : texts)
        quoted << (text == "-" ? text : Quote(text));
    return quoted.join(u' ');
}

// The control's window text, read from what its widget shows; a multi-line
// edit's as the program reads it, each line break a "\r\n".
QString WindowText(HWND window, QWidget* widget)
{
    if (auto* edit = qobject_cast<QLineEdit*>(widget))
        return edit->text();
    if (auto* combo = qobject_cast<QComboBox*>(widget))
        return combo->currentText();
    if (auto* picker = qobject_cast<QDateTimeEdit*>(widget))
        return picker->text();
    // Taken raw, not through Shown as DialogTexts does, so the step must give the button's text
    // exactly as the widget holds it.
    if (auto* button = qobject_cast<QAbstractButton*>(widget))
        return button->text();
    if (auto* label = qobject_cast<QLabel*>(widget))
        return label->text();
    // Whatever none of the casts caught, multi-line edits included, is read through its window
    // handle instead.
    return FromUtf16(GetWindowTextW(window));
}

// Runs `check` on the control the step's first argument names.
template <typename Check>
PhaseResult OnControl(const Step& step, Check check)
{
    FoundControl found = FindControl(IntAt(step.args, 0));
    // A failed lookup becomes the step's own failure, so `check` runs only on a control that was
    // found and need not test for a missing one.
    if (!found.failure.isEmpty())
        return PhaseResult::Fail(found.failure);
    return check(found);
}

// The two words describe opposite states: `expected` goes into what the step wanted and
// `otherwise` into what was seen, as in "control 5 visible" against "it hidden". Swapping `holds`
// without swapping the words would make the message lie.
PhaseResult State(const Step& step, const char* expected, const char* otherwise, bool (*holds)(QWidget*))
{
    return OnControl(step, [&](const FoundControl& found) {
        if (holds(found.widget))
            return PhaseResult::Done();
        return Mismatch(QString("control %1 %2").arg(IntAt(step.args, 0)).arg(expected),
                        QString("it %1").arg(otherwise));
    });
}

PhaseResult Checked(const Step& step, bool expected)
{
    return OnControl(step, [&](const FoundControl& found) {
        auto* button = qobject_cast<QAbstractButton*>(found.widget);
        // Without this test a plain push button, which is never checked, would pass as
        // "unchecked". Such a control is reported as the wrong kind instead.
        if (!button || !button->isCheckable())
            return PhaseResult::Fail(QString("control %1 is not a check box or radio button").arg(IntAt(step.args, 0)));
        if (button->isChecked() == expected)
            return PhaseResult::Done();
        return Mismatch(QString("control %1 %2").arg(IntAt(step.args, 0)).arg(expected ? "checked" : "unchecked"),
                        QString("it %1").arg(expected ? "unchecked" : "checked"));
    });
}

// Checks every command the step lists. A command without a button ends the step at once, while
// buttons in the wrong state are collected and reported together. With 101 and 102 expected
// enabled and only 102 disabled, the message names 102 alone.
PhaseResult BarState(const Step& step, bool expected)
{
    if (!probe::MenuBar())
        return PhaseResult::Fail("there is no menu bar");
    QStringList wrong;
    for (std::size_t i = 0; i < step.args.size(); ++i) {
        const int command = IntAt(step.args, i);
        if (!probe::BarButton(command))
            return PhaseResult::Fail(QString("no button with command %1 on the menu bar").arg(command));
        if (probe::BarButtonEnabled(command) != expected)
            wrong << QString::number(command);
    }
    if (wrong.isEmpty())
        return PhaseResult::Done();
    return Mismatch(QString("bar button%1 %2 %3")
                        .arg(wrong.size() > 1 ? "s" : "", wrong.join(' '), expected ? "enabled" : "disabled"),
                    QString("%1 %2").arg(wrong.size() > 1 ? "them" : "it", expected ? "disabled" : "enabled"));
}

// Runs `check` on the list view the step's first argument names.
template <typename Check>
PhaseResult OnList(const Step& step, Check check)
{
    return OnControl(step, [&](const FoundControl& found) {
        // The viewport serves as the test for a list view. The check then gets the window handle
        // rather than the widget, because the probe's list functions work on handles.
        if (!probe::ListViewport(found.window))
            return PhaseResult::Fail(QString("control %1 is not a list view").arg(IntAt(step.args, 0)));
        return check(found.window);
    });
}

QStringList MenuTexts(QMenu* menu)
{
    QStringList texts;
    for (QAction* action : menu->actions()) {
        // Hidden actions, separators among them, are left out, so a scenario lists just the
        // entries that can be seen, in menu order.
        if (!action->isVisible())
            continue;
        texts << (action->isSeparator() ? QString("-") : Shown(action->text()));
    }
    return texts;
}

QString IconName(QMessageBox::Icon icon)
{
    // There is no default case, which lets a compiler warn when an icon value is not handled. The
    // return after the switch covers a value outside the enumeration.
    switch (icon) {
    case QMessageBox::Question: return "the question icon";
    case QMessageBox::Information: return "the information icon";
    case QMessageBox::Warning: return "the warning icon";
    case QMessageBox::Critical: return "the error icon";
    case QMessageBox::NoIcon: return "no icon";
    }
    return "an icon";
}

QString DescribeBox(QMessageBox* box)
{
    QStringList buttons;
    for (QAbstractButton* button : box->buttons())
        buttons << Shown(button->text());
    // All four texts go in through one arg call. Chained calls would treat a "%2" inside the box's
    // own text as a place to fill.
    return QString("a message box %1 with caption %2, %3 and the buttons %4")
        .arg(Quote(box->text()), Quote(box->windowTitle()), IconName(box->icon()), buttons.join(" and "));
}

bool IsYesNoQuestion(QMessageBox* box)
{
    // Exactly two buttons, with both Yes and No present, leaves no room for a third such as
    // Cancel. The caption and the icon must match as well; the text is left to the caller.
    const auto buttons = box->buttons();
    return box->windowTitle() == "Vantorel" && box->icon() == QMessageBox::Question && buttons.size() == 2 &&
           box->button(QMessageBox::Yes) && box->button(QMessageBox::No);
}

// Every text the dialog shows.
QStringList DialogTexts(QWidget* dialog)
{
    QStringList texts{dialog->windowTitle()};
    // A message box's texts are asked for directly. Its inner labels may turn up again in the loop
    // below, so a text can be listed twice, which does not matter to a search for a part of it.
    if (auto* box = qobject_cast<QMessageBox*>(dialog))
        texts << box->text() << box->informativeText();
    for (QWidget* widget : dialog->findChildren<QWidget*>()) {
        // isVisible is also false when a parent is hidden, so the contents of a tab page that is
        // not in front are left out.
        if (!widget->isVisible())
            continue;
        if (auto* label = qobject_cast<QLabel*>(widget))
            texts << label->text();
        else if (auto* button = qobject_cast<QAbstractButton*>(widget))
            texts << Shown(button->text());
        else if (auto* edit = qobject_cast<QLineEdit*>(widget))
            texts << edit->text();
        else if (auto* combo = qobject_cast<QComboBox*>(widget))
            texts << combo->currentText();
        else if (auto* table = qobject_cast<QTableWidget*>(widget)) {
            // Each row becomes one text, whether or not it is scrolled into view. A step can
            // therefore look for neighbouring cells together, for example "Ann | 12".
            for (int row = 0; row < table->rowCount(); ++row) {
                QStringList cells;
                // A cell without an item adds an empty string, which keeps the later cells in
                // their columns.
                for (int column = 0; column < table->columnCount(); ++column)
                    cells << (table->item(row, column) ? table->item(row, column)->text() : QString());
                texts << cells.join(QStringLiteral(" | "));
            }
        }
    }
    return texts;
}

// The desktop bar's item of that menu and text.
QAction* DesktopAction(const QString& title, const QString& item, QString& failure)
{
    // The result is null exactly when `failure` has been filled in, so callers test the pointer
    // and then pass the text on.
    QMenuBar* bar = DesktopMenuBar();
    if (!bar) {
        failure = "the window has no desktop menu bar";
        return nullptr;
    }
    for (QAction* opener : bar->actions()) {
        // The search goes on after a menu that has the right title but lacks the item, so two
        // menus with the same title are both looked through. Bar entries that open no menu are
        // passed over.
        if (Shown(opener->text()) != title || !opener->menu())
            continue;
        // Looks at the menu's direct entries only and does not go down into submenus. The first
        // entry with the wanted text wins.
        for (QAction* action : opener->menu()->actions()) {
            if (!action->isSeparator() && Shown(action->text()) == item)
                return action;
        }
    }
    failure = QString("the desktop bar has no item %1 in a menu %2").arg(Quote(item), Quote(title));
    return nullptr;
}

// Takes the menu title from the first argument and the item text from the second. An item that
// cannot be found fails the step for either wanted state, so "disabled" does not pass for a
// missing item.
PhaseResult CheckDesktopState(const Step& step, bool enabled)
{
    QString failure;
    QAction* action = DesktopAction(step.args[0].text, step.args[1].text, failure);
    if (!action)
        return PhaseResult::Fail(failure);
    if (action->isEnabled() != enabled)
        return Mismatch(enabled ? "enabled" : "disabled", action->isEnabled() ? "enabled" : "disabled");
    return PhaseResult::Done();
}

}  // namespace

PhaseResult CheckDesktopText(Context&, const Step& step)
{
    QWidget* dialog = DesktopDialog();
    if (!dialog)
        return PhaseResult::Fail("no desktop dialog is open");
    const QStringList texts = DialogTexts(dialog);
    // One text has to hold the whole wanted part, with the same upper and lower case. Words spread
    // over two labels do not count as a match.
    for (const QString& text : texts) {
        if (text.contains(step.args[0].text))
            return PhaseResult::Done();
    }
    return Mismatch(QString("a text holding %1").arg(Quote(step.args[0].text)), Quote(texts.join(" / ")));
}

PhaseResult CheckDesktopNoDialog(Context&, const Step&)
{
    // The dialog's texts go into the message to show which one is in the way.
    if (QWidget* dialog = DesktopDialog())
        return Mismatch("no dialog", Quote(dialog->windowTitle() + ": " + DialogTexts(dialog).join(" / ")));
    return PhaseResult::Done();
}

PhaseResult CheckDesktopRows(Context&, const Step& step)
{
    QWidget* dialog = DesktopDialog();
    if (!dialog)
        return PhaseResult::Fail("no desktop dialog is open");
    QTableView* table = DialogTable(dialog);
    if (!table)
        return PhaseResult::Fail("the open dialog shows no table");
    const int rows = table->model()->rowCount();
    // A row count is never negative, so the fallback of -1 makes an argument that is not a number
    // fail instead of matching an empty table.
    if (rows == ToInt(step.args[0]).value_or(-1))
        return PhaseResult::Done();
    return Mismatch(QString("%1 rows").arg(step.args[0].text), QString("%1 rows").arg(rows));
}

PhaseResult CheckDesktopEnabled(Context&, const Step& step)
{
    return CheckDesktopState(step, true);
}

PhaseResult CheckDesktopDisabled(Context&, const Step& step)
{
    return CheckDesktopState(step, false);
}

PhaseResult CheckScreen(Context&, const Step& step)
{
    HWND screen = probe::ShownScreen();
    // The comparison is between texts, so a step can write "none" to expect that no screen is
    // shown. For the same reason "012" does not match screen 12.
    const QString found = screen ? QString::number(probe::TemplateId(screen)) : QString("none");
    if (found == step.args[0].text)
        return PhaseResult::Done();
    return Mismatch(QString("screen %1").arg(step.args[0].text), QString("screen %1").arg(found));
}

PhaseResult CheckText(Context&, const Step& step)
{
    return OnControl(step, [&](const FoundControl& found) {
        const QString text = WindowText(found.window, found.widget);
        // The whole text must be equal, including case and spaces; a part of it is not enough.
        if (text == step.args[1].text)
            return PhaseResult::Done();
        return Mismatch(QString("%1 in control %2").arg(Quote(step.args[1].text)).arg(IntAt(step.args, 0)),
                        Quote(text));
    });
}

PhaseResult CheckVisible(Context&, const Step& step)
{
    // isVisible takes the parents into account: a control on a hidden page counts as hidden even
    // if it was never hidden itself.
    return State(step, "visible", "hidden", [](QWidget* w) { return w->isVisible(); });
}

PhaseResult CheckHidden(Context&, const Step& step)
{
    // The control must still exist. OnControl fails the step when the lookup fails, so "hidden"
    // cannot be used to show that a control is gone.
    return State(step, "hidden", "visible", [](QWidget* w) { return !w->isVisible(); });
}

PhaseResult CheckEnabled(Context&, const Step& step)
{
    // isEnabled also follows the parents, so a control inside a disabled group counts as disabled.
    return State(step, "enabled", "disabled", [](QWidget* w) { return w->isEnabled(); });
}

PhaseResult CheckDisabled(Context&, const Step& step)
{
    return State(step, "disabled", "enabled", [](QWidget* w) { return !w->isEnabled(); });
}

PhaseResult CheckChecked(Context&, const Step& step)
{
    return Checked(step, true);
}
PhaseResult CheckUnchecked(Context&, const Step& step)
{
    return Checked(step, false);
}

PhaseResult CheckFocus(Context&, const Step& step)
{
    return OnControl(step, [&](const FoundControl& found) {
        QWidget* focus = QApplication::focusWidget();
        // Focus on a child counts too, because in a compound control such as an editable combo box
        // an inner line edit may hold it. No focus at all is reported as "nothing".
        if (focus && (focus == found.widget || found.widget->isAncestorOf(focus)))
            return PhaseResult::Done();
        return Mismatch(QString("the keyboard focus on control %1").arg(IntAt(step.args, 0)),
                        QString("it on %1").arg(focus ? Describe(focus) : QString("nothing")));
    });
}

PhaseResult CheckItems(Context&, const Step& step)
{
    return OnControl(step, [&](const FoundControl& found) {
        auto* combo = qobject_cast<QComboBox*>(found.widget);
        if (!combo)
            return PhaseResult::Fail(QString("control %1 is not a combo box").arg(IntAt(step.args, 0)));
        QStringList expected, items;
        // The items start after the control's number and must be the complete list in order. With
        // no items given, the combo box has to be empty. Nothing needs to be dropped down, as the
        // items come from the widget.
        for (std::size_t i = 1; i < step.args.size(); ++i)
            expected << step.args[i].text;
        for (int i = 0; i < combo->count(); ++i)
            items << combo->itemText(i);
        if (items == expected)
            return PhaseResult::Done();
        return Mismatch(QString("the items %1").arg(QuoteAll(expected)), QuoteAll(items));
    });
}

PhaseResult CheckBarEnabled(Context&, const Step& step)
{
    return BarState(step, true);
}

PhaseResult CheckTooltip(Context&, const Step& step)
{
    const int command = IntAt(step.args, 0);
    QWidget* button = probe::BarButton(command);
    // A missing button is a failure of its own, kept apart from a button whose tooltip differs.
    if (!button)
        return PhaseResult::Fail(QString("no button with command %1 on the menu bar").arg(command));
    if (button->toolTip() == step.args[1].text)
        return PhaseResult::Done();
    return Mismatch(QString("the tooltip %1").arg(Quote(step.args[1].text)), Quote(button->toolTip()));
}
PhaseResult CheckBarDisabled(Context&, const Step& step)
{
    return BarState(step, false);
}

PhaseResult CheckRows(Context&, const Step& step)
{
    return OnList(step, [&](HWND list) {
        const int rows = probe::ListRowCount(list);
        if (rows == IntAt(step.args, 1))
            return PhaseResult::Done();
        return Mismatch(QString("%1 rows").arg(IntAt(step.args, 1)), QString("%1").arg(rows));
    });
}

PhaseResult CheckRow(Context&, const Step& step)
{
    return OnList(step, [&](HWND list) {
        const int row = IntAt(step.args, 1);
        const int rows = probe::ListRowCount(list);
        // Rows count from 0, so a list of 3 has rows 0 to 2, and asking for 3 fails with "has no
        // row 3 (it has 3)". The test comes before the cells are read, so ListCell gets a row that
        // exists.
        if (row < 0 || row >= rows)
            return PhaseResult::Fail(
                QString("list view %1 has no row %2 (it has %3)").arg(IntAt(step.args, 0)).arg(row).arg(rows));
        QStringList expected, cells;
        for (std::size_t i = 2; i < step.args.size(); ++i)
            expected << step.args[i].text;
        // One cell is read per column, so the step must give a text for every column, including
        // the empty ones. A shorter list of cells is a mismatch, not a match on the first few.
        const int columns = static_cast<int>(probe::ListColumns(list).size());
        for (int column = 0; column < columns; ++column)
            cells << FromUtf16(probe::ListCell(list, row, column));
        if (cells == expected)
            return PhaseResult::Done();
        return Mismatch(QString("row %1 %2").arg(row).arg(QuoteAll(expected)), QuoteAll(cells));
    });
}

PhaseResult CheckColumns(Context&, const Step& step)
{
    return OnList(step, [&](HWND list) {
        QStringList expected, found;
        // After the control's number come pairs of header and width. For 7 "Name" 80 "Size" 40 the
        // loop stops at i = 1 and 3. Widths are compared as written, so 080 differs from 80.
        for (std::size_t i = 1; i + 1 < step.args.size(); i += 2)
            expected << QString("%1 %2").arg(Quote(step.args[i].text), step.args[i + 1].text);
        for (const auto& [header, width] : probe::ListColumns(list))
            found << QString("%1 %2").arg(Quote(FromUtf16(header))).arg(width);
        if (found == expected)
            return PhaseResult::Done();
        return Mismatch(QString("the columns %1").arg(expected.join(' ')), found.join(' '));
    });
}

PhaseResult CheckMenu(Context&, const Step& step)
{
    QStringList expected;
    // Any bare word stands for a separator, whatever it says; quoted tokens are item texts. The
    // list then has the form MenuTexts returns, and both must agree in length and order.
    for (const Token& token : step.args)
        expected << (token.quoted ? token.text : QString("-"));
    QMenu* menu = OpenMenu();
    if (!menu)
        return Mismatch(QString("a menu %1").arg(QuoteAll(expected)), "no menu open");
    const QStringList texts = MenuTexts(menu);
    if (texts == expected)
        return PhaseResult::Done();
    return Mismatch(QString("a menu %1").arg(QuoteAll(expected)), QString("a menu %1").arg(QuoteAll(texts)));
}

PhaseResult CheckNoMenu(Context&, const Step&)
{
    // Any open menu fails the step, and its entries are listed to show which one it is.
    QMenu* menu = OpenMenu();
    if (!menu)
        return PhaseResult::Done();
    return Mismatch("no menu open", QString("a menu %1").arg(QuoteAll(MenuTexts(menu))));
}

PhaseResult CheckQuestion(Context&, const Step& step)
{
    const QString expected =
        QString("a question %1 with caption \"Vantorel\", the question icon and the buttons Yes and No")
            .arg(Quote(step.args[0].text));
    QMessageBox* box = OpenMessageBox();
    if (!box)
        return Mismatch(expected, "no message box open");
    // The text alone is not enough here: the caption, icon and buttons must fit too. CheckMessage
    // is the looser step that compares just the text.
    if (box->text() == step.args[0].text && IsYesNoQuestion(box))
        return PhaseResult::Done();
    return Mismatch(expected, DescribeBox(box));
}

PhaseResult CheckMessage(Context&, const Step& step)
{
    const QString expected = QString("a message box %1").arg(Quote(step.args[0].text));
    QMessageBox* box = OpenMessageBox();
    if (!box)
        return Mismatch(expected, "no message box open");
    // Caption, icon and buttons are not compared, but DescribeBox still names them when the text
    // differs.
    if (box->text() == step.args[0].text)
        return PhaseResult::Done();
    return Mismatch(expected, DescribeBox(box));
}

PhaseResult CheckMessageStarting(Context&, const Step& step)
{
    const QString expected = QString("a message box captioned \"Vantorel\" starting %1").arg(Quote(step.args[0].text));
    QMessageBox* box = OpenMessageBox();
    if (!box)
        return Mismatch(expected, "no message box open");
    // Only the start of the text is fixed, so its end may vary from run to run. The caption must
    // match in full.
    if (box->windowTitle() == "Vantorel" && box->text().startsWith(step.args[0].text))
        return PhaseResult::Done();
    return Mismatch(expected, DescribeBox(box));
}

PhaseResult CheckNoMessage(Context&, const Step&)
{
    // Any message box fails the step, whatever its text or icon.
    QMessageBox* box = OpenMessageBox();
    if (!box)
        return PhaseResult::Done();
    return Mismatch("no message box open", DescribeBox(box));
}

PhaseResult CheckSipDown(Context&, const Step&)
{
    return probe::SipDown() ? PhaseResult::Done() : Mismatch("the input panel down", "it up");
}

PhaseResult CheckSipUp(Context&, const Step&)
{
    // Reads the same probe as CheckSipDown with the results swapped, so for a given panel state
    // exactly one of the two steps passes.
    return probe::SipDown() ? Mismatch("the input panel up", "it down") : PhaseResult::Done();
}

PhaseResult CheckEnded(Context& context, const Step& step)
{
    const int code = IntAt(step.args, 0);
    const QString expected = QString("the program ended with exit code %1").arg(code);
    // The exit code is looked at only once the program has ended. Otherwise a step expecting 0
    // could pass on a value set before the end.
    if (!context.ended)
        return Mismatch(expected, "it still running");
    if (context.exitCode == code)
        return PhaseResult::Done();
    return Mismatch(expected, QString("exit code %1").arg(context.exitCode));
}

}  // namespace scenario
