// The steps that act: each finds its target as a user would see it and hands
// real input to the window system; it never calls the program's handlers.
#include "tests/runner/verbs.h"

#include "platform/device.h"
#include "platform/probe.h"
#include "tests/runner/args.h"
#include "tests/runner/screen.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDir>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QStyleOptionComboBox>
#include <QTableView>
#include <QTextEdit>
#include <QWindow>

namespace scenario {

namespace {

// Asks Unreachable first, and a non-empty answer becomes the step's failure with no input sent.
// Done means that the click was handed to the input device, not that the program reacted to it.
// Callers that depend on the effect look for it in a follow-up phase, as RunNew does when it looks
// for the menu.
PhaseResult Click(Context& context, QWidget* widget, QPoint local, const QString& what)
{
    if (QString why = Unreachable(widget, local, what); !why.isEmpty())
        return PhaseResult::Fail(why);
    context.input->Click(widget, local);
    return PhaseResult::Done();
}

// The centre is taken from the widget's own rect, so it is in the local coordinates that Click
// expects, wherever the widget sits in its window.
PhaseResult ClickCentre(Context& context, QWidget* widget, const QString& what)
{
    return Click(context, widget, widget->rect().center(), what);
}

// ---- Keys ------------------------------------------------------------------

struct KeyStroke {
    int key = 0;
    Qt::KeyboardModifiers modifiers;
    QString text;
};

// The key a user presses for one character of typed text.
KeyStroke StrokeFor(const QString& character)
{
    // The string must not be empty. One UTF-16 unit decides the key: the first half of a surrogate
    // pair matches no range below and ends in the last return, which still passes the whole pair
    // on as text.
    const char16_t c = character[0].unicode();
    if (c == u'\n')
        return {Qt::Key_Return, {}, "\r"};
    if (c == u'\t')
        return {Qt::Key_Tab, {}, "\t"};
    if (c >= u'a' && c <= u'z')
        return {Qt::Key_A + (c - u'a'), {}, character};
    // Qt numbers the letter keys in alphabetical order, so the offset from 'A' gives the key: 'C'
    // is Key_A + 2 with Shift held. The lower-case branch gives the same key without Shift.
    if (c >= u'A' && c <= u'Z')
        return {Qt::Key_A + (c - u'A'), Qt::ShiftModifier, character};
    if (c < 0x80)
        return {c, {}, character};  // digits, space and signs: the key is the character
    // Text beyond ASCII has no key worked out for it. The character travels in the text field, so
    // an edit that inserts an event's text still receives it.
    return {Qt::Key_unknown, {}, character};
}

// The text a key sends, as a keyboard would: the character of a plain key,
// the control character of Ctrl and a letter.
QString TextOf(QKeyCombination combination)
{
    const int key = combination.key();
    const Qt::KeyboardModifiers modifiers = combination.keyboardModifiers();
    // These keys have their text settled before the modifiers are looked at, so Ctrl+Return still
    // carries "\r" and Shift+Tab given as Key_Tab still carries "\t".
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter: return "\r";
    case Qt::Key_Tab: return "\t";
    case Qt::Key_Backspace: return "\b";
    case Qt::Key_Escape: return QString(QChar(0x1B));
    case Qt::Key_Delete: return QString(QChar(0x7F));
    default: break;
    }
    // Combinations with Alt or Meta are shortcuts rather than typing, so they carry no text. This
    // has to come before the letter branch, or Alt+F would also bring an "f".
    if (modifiers & (Qt::AltModifier | Qt::MetaModifier))
        return {};
    if (key >= Qt::Key_A && key <= Qt::Key_Z) {
        // Ctrl and a letter give the control codes 1 to 26: Ctrl+A is 1, Ctrl+C is 3. Ctrl is
        // tested before Shift, so Ctrl+Shift+C also gives 3.
        if (modifiers & Qt::ControlModifier)
            return QString(QChar(key - Qt::Key_A + 1));
        // Qt's letter keys have the codes of the capital letters, so with Shift the key is already
        // the character. Without it the offset is moved to the small letters: Key_C gives 'a' + 2,
        // which is 'c'.
        const char16_t letter = static_cast<char16_t>((modifiers & Qt::ShiftModifier) ? key : key - Qt::Key_A + u'a');
        return QString(QChar(letter));
    }
    // Covers the printable ASCII keys that are left, space to '~'. Home, End, the arrows and
    // Backtab have Qt codes far above 0x7F, so they fall through to the empty text.
    if (key >= 0x20 && key < 0x7F && !(modifiers & Qt::ControlModifier))
        return QString(QChar(key));
    return {};
}

// Works out the text that belongs to the key, so callers give just the key and its modifiers.
// ClickItem and RunDismiss also name a window, because their keys are meant for an open popup; the
// other callers leave the target out.
void Press(Context& context, int key, Qt::KeyboardModifiers modifiers = {}, QWindow* target = nullptr)
{
    context.input->Key(key, modifiers, TextOf(QKeyCombination(modifiers, Qt::Key(key))), target);
}

// Splits a text into what one key press types: one character, a pair of
// surrogates kept together, a line break ("\n", "\r\n" or "\r") as Enter.
QStringList Characters(const QString& text)
{
    QStringList characters;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // Both forms with "\r" are turned into "\n", the one line break StrokeFor knows. For
        // "\r\n" the second character is skipped, so "a\r\nb" gives "a", "\n", "b" and Enter is
        // pressed once, not twice.
        if (text[i] == u'\r') {
            characters << "\n";
            if (i + 1 < text.size() && text[i + 1] == u'\n')
                ++i;
        } else if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            // Both halves have to travel in one key press, since neither is a character alone. A
            // half without its partner fails the test above and goes out as a single unit.
            characters << text.mid(i, 2);
            ++i;
        } else {
            characters << text.mid(i, 1);
        }
    }
    return characters;
}

// The focus often sits on a part inside the control, such as the line edit of an editable combo
// box, so a descendant counts too. With no focus widget in the application the answer is false.
bool HoldsFocus(QWidget* control)
{
    QWidget* focus = QApplication::focusWidget();
    return focus && (focus == control || control->isAncestorOf(focus));
}

QString FocusRefused(int id, QWidget* control)
{
    return QString("control %1 did not take the keyboard focus%2")
        .arg(id)
        .arg(control->isEnabled() ? "" : " (it is disabled)");
}

// ---- Menus and message boxes -----------------------------------------------

QString MenuItems(QMenu* menu)
{
    // Lists what ChooseIn could have matched: separators and hidden items are left out by the same
    // tests, and each text is followed by its command number.
    QStringList items;
    for (QAction* action : menu->actions()) {
        if (!action->isSeparator() && action->isVisible())
            items << QString("%1 %2").arg(Quote(Shown(action->text()))).arg(action->data().toInt());
    }
    return items.join(", ");
}

// The item is found by the number in its action data, not by its text, and the first visible match
// is clicked. An action whose data holds no number reads as command 0.
PhaseResult ChooseIn(Context& context, QMenu* menu, int command)
{
    for (QAction* action : menu->actions()) {
        if (action->isSeparator() || !action->isVisible() || action->data().toInt() != command)
            continue;
        // actionGeometry is in the menu's own coordinates, so its centre can go to Click as it is.
        const QRect place = menu->actionGeometry(action);
        return Click(context, menu, place.center(), QString("the menu item %1").arg(Quote(Shown(action->text()))));
    }
    return PhaseResult::Fail(
        QString("no item with command %1 in the open menu (it has %2)").arg(command).arg(MenuItems(menu)));
}

QString ButtonNames(QMessageBox* box)
{
    QStringList names;
    for (QAbstractButton* button : box->buttons())
        names << Quote(Shown(button->text()));
    return names.join(", ");
}

// ---- Combo boxes -----------------------------------------------------------

QString ComboItems(QComboBox* combo)
{
    QStringList items;
    for (int i = 0; i < combo->count(); ++i)
        items << Quote(combo->itemText(i));
    return items.join(", ");
}

// Where a click opens the list: the arrow of a combo box one can type in,
// anywhere on one that only offers its list.
QPoint OpeningPoint(QComboBox* combo)
{
    if (!combo->isEditable())
        return combo->rect().center();
    // initFrom fills in the general part of the option, such as size, state and direction. What
    // belongs to a combo box must be set by hand, or the style would lay out the box as one
    // without an edit field.
    QStyleOptionComboBox option;
    option.initFrom(combo);
    option.editable = true;
    option.subControls = QStyle::SC_All;
    const QRect arrow = combo->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxArrow, combo);
    // If the style gives no arrow rectangle, the point is four pixels from the right edge at half
    // height: a box of 120 by 24 gives (116, 12).
    return arrow.isValid() ? arrow.center() : QPoint(combo->width() - 4, combo->height() / 2);
}

// The item's row where the open list shows it on the device screen, if it does.
std::optional<QPoint> ShownRow(QComboBox* combo, int index)
{
    // The point returned is in the coordinates of the list's viewport, ready for Click. An empty
    // result means that the row must be scrolled into view first.
    QAbstractItemView* view = combo->view();
    // The part of the row that shows: a row may be wider than the list.
    const QRect row =
        view->visualRect(combo->model()->index(index, combo->modelColumn())).intersected(view->viewport()->rect());
    const QPoint centre = row.center();
    // A row scrolled out of the list leaves an empty intersection, and a sliver under two pixels
    // counts as hidden as well. ClickItem then goes on scrolling instead of clicking at the very
    // edge.
    if (row.height() < 2 || row.width() < 2)
        return std::nullopt;
    const QPoint global = view->viewport()->mapToGlobal(centre);
    QWidget* device = probe::DeviceScreen();
    // The list is a window of its own and can reach past the device screen, where a user of the
    // device would not see it. With the screen at (100, 50) and 240 wide, a point with x = 340 is
    // already outside. With no device screen this test is skipped.
    if (device && !QRect(device->mapToGlobal(QPoint(0, 0)), device->size()).contains(global))
        return std::nullopt;
    return centre;
}

// Runs once per phase: it clicks the item if it shows, or else presses one arrow key and returns a
// follow-up that tries again with one key fewer. The count makes sure that the rounds end even if
// the list stops moving.
PhaseResult ClickItem(Context& context, QComboBox* combo, int id, int index, int keysLeft)
{
    QAbstractItemView* view = combo->view();
    // Checked in every round, not just the first, so a list that closes while it is being scrolled
    // also ends the step with a failure.
    if (!view->isVisible())
        return PhaseResult::Fail(QString("the list of combo box %1 did not open%2")
                                     .arg(id)
                                     .arg(combo->isEnabled() ? "" : " (it is disabled)"));
    if (auto row = ShownRow(combo, index))
        return Click(context, view->viewport(), *row, QString("the item %1").arg(Quote(combo->itemText(index))));
    if (keysLeft == 0)
        return PhaseResult::Fail(QString("the item %1 of combo box %2 cannot be brought into view on the screen")
                                     .arg(Quote(combo->itemText(index)))
                                     .arg(id));
    // Scrolls the list with the arrow keys, as a user would, until the item shows.
    const int current = view->currentIndex().isValid() ? view->currentIndex().row() : 0;
    // The list is a popup with its own window, so the key is addressed to that window. If the list
    // has no current row, row 0 is taken as the starting point for choosing the direction.
    Press(context, index > current ? Qt::Key_Down : Qt::Key_Up, {}, view->window()->windowHandle());
    // The combo box can be destroyed before the next phase runs, so it is held by a QPointer and
    // tested. The context is captured by reference and has to outlive the phases.
    return PhaseResult::Then([&context, combo = QPointer(combo), id, index, keysLeft] {
        if (!combo)
            return PhaseResult::Fail(QString("combo box %1 went away").arg(id));
        return ClickItem(context, combo, id, index, keysLeft - 1);
    });
}

// ---- Pickers -----------------------------------------------------------------

struct PickField {
    QDateTimeEdit::Section section;
    const char* name;
    int target;
    // Reads the field's present value from the picker. A plain function pointer is enough, because
    // the lambdas in FieldsFor capture nothing.
    int (*current)(const QDateTimeEdit*);
};

// The lengths of the picker's sections in order, read from its display
// format: "ddd, MMM dd, yyyy" gives 3, 3, 2, 4. Quoted text is no section.
std::vector<int> SectionLengths(const QString& format)
{
    static const QString kLetters = "dMyhHmszapAPt";
    std::vector<int> lengths;
    bool quoted = false;
    for (qsizetype i = 0; i < format.size();) {
        const QChar c = format[i];
        // A quote switches between text and format, and a doubled quote switches twice, which
        // leaves the state as it was. Runs inside quotes are stepped over without adding a length.
        if (c == u'\'') {
            quoted = !quoted;
            ++i;
            continue;
        }
        qsizetype end = i + 1;
        while (end < format.size() && format[end] == c)
            ++end;
        // One run of the same letter adds one length, and separators add none: "hh:mm" gives 2, 2.
        if (!quoted && kLetters.contains(c))
            lengths.push_back(static_cast<int>(end - i));
        i = end;
    }
    return lengths;
}

// The picker's section of that kind; of two day sections (the weekday name
// and the day of the month) the one written with one or two letters.
int SectionIndex(const QDateTimeEdit* picker, QDateTimeEdit::Section section)
{
    // Works by position: entry i of the lengths is taken to describe section i of the picker. If
    // the list is shorter, the section counts as not written in digits.
    const std::vector<int> lengths = SectionLengths(picker->displayFormat());
    int found = -1;
    for (int i = 0; i < picker->sectionCount(); ++i) {
        if (picker->sectionAt(i) != section)
            continue;
        const bool digits = i < static_cast<int>(lengths.size()) && lengths[static_cast<std::size_t>(i)] <= 2;
        // The first match is kept unless a later day section is written in digits. With "ddd, MMM
        // dd, yyyy" the day is found at 0 and then replaced by 2, since its length is 2. With "dd
        // ddd" it stays at 0. A weekday name alone is still returned, and -1 means no such
        // section.
        if (found < 0 || (section == QDateTimeEdit::DaySection && digits))
            found = i;
    }
    return found;
}

// The order matters, because year and month limit the days that exist. To go from 28 February to
// 31 March, the month has to change first, as February has no day 31 to step to. The day comes
// last so that a shift caused by the other two is put right.
std::vector<PickField> FieldsFor(const QDate& date)
{
    return {
        {QDateTimeEdit::YearSection, "year", date.year(), [](const QDateTimeEdit* p) { return p->date().year(); }},
        {QDateTimeEdit::MonthSection, "month", date.month(), [](const QDateTimeEdit* p) { return p->date().month(); }},
        {QDateTimeEdit::DaySection, "day", date.day(), [](const QDateTimeEdit* p) { return p->date().day(); }},
    };
}

// Seconds are not stepped, and the final check in RunPick compares just hour and minute to match.
std::vector<PickField> FieldsFor(const QTime& time)
{
    return {
        {QDateTimeEdit::HourSection, "hour", time.hour(), [](const QDateTimeEdit* p) { return p->time().hour(); }},
        {QDateTimeEdit::MinuteSection, "minute", time.minute(),
         [](const QDateTimeEdit* p) { return p->time().minute(); }},
    };
}

// The state of one picker step, held by shared_ptr because it has to live on through the
// follow-ups after RunPick has returned. The picker itself belongs to the program and may go away,
// hence the QPointer.
struct Pick {
    Context* context;
    QPointer<QDateTimeEdit> picker;
    int id;
    std::vector<PickField> fields;
    QString target;  // as written in the step
    // The final test on the date as a whole, or on hour and minute together. It is separate from
    // the fields, so a field disturbed after its turn is still noticed.
    std::function<bool(const QDateTimeEdit*)> reached;
};

constexpr int kSectionMoves = 8;  // Left or Right presses allowed to reach a section
constexpr int kStepRounds = 3;    // rounds of Up/Down presses allowed per field

// Declared ahead because StepField and Continue refer to each other: each round ends in a Continue
// that leads to the next StepField.
PhaseResult StepField(std::shared_ptr<Pick> pick, std::size_t field, int movesLeft, int roundsLeft);

// This is where a picker step succeeds or fails on its value. StepField moves on from a field that
// has used up its rounds without reporting it, so this comparison has to come at the end.
PhaseResult Verify(const std::shared_ptr<Pick>& pick)
{
    if (pick->reached(pick->picker))
        return PhaseResult::Done();
    return PhaseResult::Fail(QString("picker %1 shows %2; its keys did not reach %3")
                                 .arg(pick->id)
                                 .arg(Quote(pick->picker->text()), pick->target));
}

// Puts the next round into a later phase, so that values are read again after the keys just sent,
// not in the same breath. It also tests that the picker still exists, since StepField uses the
// pointer without asking.
PhaseResult Continue(std::shared_ptr<Pick> pick, std::size_t field, int movesLeft, int roundsLeft)
{
    return PhaseResult::Then([pick, field, movesLeft, roundsLeft] {
        if (!pick->picker)
            return PhaseResult::Fail(QString("picker %1 went away").arg(pick->id));
        return StepField(pick, field, movesLeft, roundsLeft);
    });
}

// Moves to the field's section with Left or Right, then steps its
// value with Up or Down until it shows the target.
PhaseResult StepField(std::shared_ptr<Pick> pick, std::size_t field, int movesLeft, int roundsLeft)
{
    if (field >= pick->fields.size())
        return Verify(pick);
    QDateTimeEdit* picker = pick->picker;
    const PickField& f = pick->fields[field];
    // The section is looked up again in every round rather than stored, so it follows the picker's
    // current display format.
    const int section = SectionIndex(picker, f.section);
    if (section < 0)
        return PhaseResult::Fail(
            QString("picker %1 shows no %2 (it shows %3)").arg(pick->id).arg(f.name, Quote(picker->text())));
    // The keys are sent without naming a window, so the picker must hold the focus before each
    // batch, or they would go to some other control.
    if (!HoldsFocus(picker))
        return PhaseResult::Fail(FocusRefused(pick->id, picker));
    if (picker->currentSectionIndex() != section) {
        if (movesLeft == 0)
            return PhaseResult::Fail(
                QString("the arrow keys did not reach the %1 of picker %2").arg(f.name).arg(pick->id));
        // One press per phase, then the current section is read again. From section 0 to section 2
        // this takes two presses of Right and leaves six of the eight moves.
        Press(*pick->context, picker->currentSectionIndex() < section ? Qt::Key_Right : Qt::Key_Left);
        return Continue(pick, field, movesLeft - 1, roundsLeft);
    }
    // The sign gives the direction and the size the number of presses: a year of 2023 with 2026
    // wanted gives 3, so Up three times.
    const int delta = f.target - f.current(picker);
    // Moves on when the value is right and also when the rounds are used up, which leaves the
    // verdict to Verify. The next field starts with full counts of moves and rounds.
    if (delta == 0 || roundsLeft == 0)
        return Continue(pick, field + 1, kSectionMoves, kStepRounds);
    // All presses for the difference go out together, and the result is read in the next phase. If
    // a round ends short of the target or past it, the next one works out a new difference and
    // corrects it.
    for (int i = 0; i < std::abs(delta); ++i)
        Press(*pick->context, delta > 0 ? Qt::Key_Up : Qt::Key_Down);
    return Continue(pick, field, movesLeft, roundsLeft - 1);
}

// ---- Tab rounds ------------------------------------------------------------

struct TabRound {
    Context* context;
    // In the order in which Tab is to visit them. The first must hold the focus when the round
    // starts.
    std::vector<int> ids;
    int pressed = 0;  // Tab presses first, then as many Shift+Tab presses
};

int Count(const TabRound& round)
{
    return static_cast<int>(round.ids.size());
}

// Presses are counted from 1: with three controls, 1 to 3 are Tab and 4 to 6 are Shift+Tab.
bool Backward(const TabRound& round, int press)
{
    return press > Count(round);
}

// Where the focus is to be after that many presses: round the controls with
// Tab and back to the first, then round them the other way with Shift+Tab.
int ExpectedAfter(const TabRound& round, int presses)
{
    // With three controls, 0 to 6 presses give the places 0, 1, 2, 0, 2, 1, 0. The list must not
    // be empty, since its length is the divisor.
    const int n = Count(round);
    const int at = presses <= n ? presses % n : (2 * n - presses) % n;
    return round.ids[static_cast<std::size_t>(at)];
}

QString FocusNow()
{
    QWidget* focus = QApplication::focusWidget();
    return focus ? Describe(focus) : QString("nothing");
}

// Each phase first checks where the last press put the focus and then sends the next one, so a
// wrong stop is reported at the press that caused it. The control is looked up by its id every
// time rather than kept as a pointer.
PhaseResult NextTab(std::shared_ptr<TabRound> round)
{
    const int expected = ExpectedAfter(*round, round->pressed);
    FoundControl found = FindControl(expected);
    if (!found.failure.isEmpty())
        return PhaseResult::Fail(found.failure);
    if (!HoldsFocus(found.widget)) {
        // Before the first press there is no key to blame: the focus was not on the first control
        // to begin with, so the message speaks of the start of the round.
        if (round->pressed == 0)
            return Mismatch(QString("the keyboard focus on control %1 to start the round").arg(expected),
                            QString("it on %1").arg(FocusNow()));
        const bool backward = Backward(*round, round->pressed);
        const int from = ExpectedAfter(*round, round->pressed - 1);
        return Mismatch(QString("%1 from control %2 to put the focus on control %3")
                            .arg(backward ? "Shift+Tab" : "Tab")
                            .arg(from)
                            .arg(expected),
                        QString("it on %1").arg(FocusNow()));
    }
    // Comes after the focus check, so the last Shift+Tab is verified too before the step is done.
    if (round->pressed == 2 * Count(*round))
        return PhaseResult::Done();
    ++round->pressed;
    // The count has already been raised, so this asks about the press that is about to go out. Qt
    // reports Shift+Tab as Key_Backtab with Shift, so it is sent in that form.
    if (Backward(*round, round->pressed))
        Press(*round->context, Qt::Key_Backtab, Qt::ShiftModifier);
    else
        Press(*round->context, Qt::Key_Tab);
    return PhaseResult::Then([round] { return NextTab(round); });
}

// Saves the picture as the step's name (.png added) in the shots folder, when
// the run has one; `what` names what was to be pictured when there is none.
PhaseResult SaveShot(const Context& context, const Step& step, const QPixmap& picture, const char* what)
{
    // Tested before the folder, so a step with nothing to picture fails even in a run that saves
    // no pictures.
    if (picture.isNull())
        return PhaseResult::Fail(QString("there is no %1 to take a picture of").arg(what));
    if (context.shotsDir.isEmpty())
        return PhaseResult::Done();
    const QString name = step.args[0].text;
    // The names "menu" and "menu.png" both end up as menu.png. A name may contain a subfolder,
    // which is why the next line creates the file's own folder and not just shotsDir.
    const QString file = QDir(context.shotsDir).filePath(name.endsWith(".png") ? name : name + ".png");
    if (!QDir().mkpath(QFileInfo(file).absolutePath()) || !picture.save(file, "PNG"))
        return PhaseResult::Fail(QString("cannot write the picture %1").arg(file));
    return PhaseResult::Done();
}

// The device screen as a user sees it, or with `whole` the window with the
// desktop's bar above it: the screen itself with the menus, message boxes
// and lists that are open over it.
QPixmap Picture(bool whole = false)
{
    QWidget* device = probe::DeviceScreen();
    if (!device)
        return {};
    QWidget* shown = whole ? device->window() : device;
    // grab paints the widget and its children but not other windows lying over it, so open menus,
    // boxes and lists have to be added one by one below.
    QPixmap picture = shown->grab();
    QPainter painter(&picture);
    const QPoint origin = shown->mapToGlobal(QPoint(0, 0));
    for (QWidget* top : QApplication::topLevelWidgets()) {
        // The device's own window is already in the picture, and painting it again would cover
        // what was drawn. Tooltips are left out, as they come and go with the mouse.
        if (top == device->window() || !top->isVisible() || top->windowType() == Qt::ToolTip)
            continue;
        // Both positions are global, and their difference is the place in the picture: with the
        // screen at (100, 80), a menu at (130, 120) is drawn at (30, 40). What sticks out past the
        // edge is cut off.
        painter.drawPixmap(top->mapToGlobal(QPoint(0, 0)) - origin, top->grab());
    }
    return picture;
}

QString ActionNames(const QList<QAction*>& actions)
{
    QStringList names;
    for (QAction* action : actions) {
        if (!action->isSeparator())
            names << Quote(Shown(action->text()));
    }
    return names.join(", ");
}

}  // namespace

PhaseResult RunPress(Context& context, const Step& step)
{
    const int id = IntAt(step.args, 0);
    FoundControl found = FindControl(id);
    if (!found.failure.isEmpty())
        return PhaseResult::Fail(found.failure);
    return ClickCentre(context, found.widget, QString("control %1").arg(id));
}

PhaseResult RunBar(Context& context, const Step& step)
{
    const int command = IntAt(step.args, 0);
    // Tested apart from the button, so the failure tells a missing bar from a bar that lacks this
    // command.
    if (!probe::MenuBar())
        return PhaseResult::Fail("there is no menu bar");
    QWidget* button = probe::BarButton(command);
    if (!button)
        return PhaseResult::Fail(QString("no button with command %1 on the menu bar").arg(command));
    return ClickCentre(context, button, QString("the bar button %1").arg(command));
}

PhaseResult RunNew(Context& context, const Step& step)
{
    // The command by which BarButton finds the button that opens the menu. The command from the
    // step is for the item inside that menu.
    constexpr int kNewButton = 40001;
    const int command = IntAt(step.args, 0);
    if (!probe::MenuBar())
        return PhaseResult::Fail("there is no menu bar");
    QWidget* button = probe::BarButton(kNewButton);
    if (!button)
        return PhaseResult::Fail("the menu bar has no New button");
    PhaseResult opened = ClickCentre(context, button, "the New button");
    if (!opened.failure.isEmpty())
        return opened;
    // The menu is looked for in a follow-up, since it can open only once the click has been
    // handled. The command is copied into the lambda, which runs after this function has returned.
    return PhaseResult::Then([&context, command] {
        QMenu* menu = OpenMenu();
        if (!menu)
            return PhaseResult::Fail("the New menu did not open");
        return ChooseIn(context, menu, command);
    });
}

PhaseResult RunType(Context& context, const Step& step)
{
    const int id = IntAt(step.args, 0);
    const QString text = step.args[1].text;
    FoundControl found = FindControl(id);
    if (!found.failure.isEmpty())
        return PhaseResult::Fail(found.failure);
    QWidget* control = found.widget;
    QWidget* clickAt = nullptr;
    bool multiLine = false;
    // lineEdit() is null on a combo box that only offers its list, so such a box fails this test
    // and ends in the failure below. An editable one is clicked in its edit field, away from the
    // arrow.
    if (auto* combo = qobject_cast<QComboBox*>(control); combo && combo->lineEdit()) {
        clickAt = combo->lineEdit();
    } else if (qobject_cast<QLineEdit*>(control)) {
        clickAt = control;
    } else if (auto* edit = qobject_cast<QPlainTextEdit*>(control)) {
        // The viewport is the child that receives the mouse in a scrolling text edit. The control
        // itself is kept for the focus check, where HoldsFocus accepts the edit as well as its
        // parts.
        clickAt = edit->viewport();
        multiLine = true;
    } else if (auto* rich = qobject_cast<QTextEdit*>(control)) {
        clickAt = rich->viewport();
        multiLine = true;
    } else {
        return PhaseResult::Fail(QString("control %1 is a %2, not an edit or a combo box one can type in")
                                     .arg(id)
                                     .arg(control->metaObject()->className()));
    }
    PhaseResult clicked = ClickCentre(context, clickAt, QString("control %1").arg(id));
    if (!clicked.failure.isEmpty())
        return clicked;
    return PhaseResult::Then([&context, id, text, multiLine, control = QPointer(control)] {
        if (!control)
            return PhaseResult::Fail(QString("control %1 went away").arg(id));
        // The click must have brought the focus here before any key goes out. Otherwise the text
        // would be typed into whatever control has it.
        if (!HoldsFocus(control))
            return PhaseResult::Fail(FocusRefused(id, control));
        // Selects everything with the keyboard; Ctrl+A is left alone, since
        // the program may take it as a command of its own.
        if (multiLine) {
            // In a text of several lines, Home and End alone stay within the line, so Ctrl is
            // needed to reach the start and the end of the whole text.
            Press(context, Qt::Key_Home, Qt::ControlModifier);
            Press(context, Qt::Key_End, Qt::ControlModifier | Qt::ShiftModifier);
        } else {
            Press(context, Qt::Key_Home);
            Press(context, Qt::Key_End, Qt::ShiftModifier);
        }
        // The first typed character replaces the selection, so old text needs no separate removal.
        // With no character to type, Delete has to clear it.
        if (text.isEmpty())
            Press(context, Qt::Key_Delete);
        for (const QString& character : Characters(text)) {
            const KeyStroke stroke = StrokeFor(character);
            context.input->Key(stroke.key, stroke.modifiers, stroke.text);
        }
        return PhaseResult::Done();
    });
}

PhaseResult RunSelect(Context& context, const Step& step)
{
    const int id = IntAt(step.args, 0);
    const QString item = step.args[1].text;
    FoundControl found = FindControl(id);
    if (!found.failure.isEmpty())
        return PhaseResult::Fail(found.failure);
    auto* combo = qobject_cast<QComboBox*>(found.widget);
    if (!combo)
        return PhaseResult::Fail(QString("control %1 is not a combo box").arg(id));
    // The text has to match whole and in the same case, and the first such item is taken. Checking
    // before the click means that a wrong name fails with the list of items and leaves the box
    // closed.
    const int index = combo->findText(item, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index < 0)
        return PhaseResult::Fail(
            QString("combo box %1 has no item %2 (it has %3)").arg(id).arg(Quote(item), ComboItems(combo)));
    PhaseResult opened = Click(context, combo, OpeningPoint(combo), QString("combo box %1").arg(id));
    if (!opened.failure.isEmpty())
        return opened;
    return PhaseResult::Then([&context, combo = QPointer(combo), id, index] {
        if (!combo)
            return PhaseResult::Fail(QString("combo box %1 went away").arg(id));
        // Allows as many arrow presses as there are items, enough to walk the list from one end to
        // the other at one row per press.
        return ClickItem(context, combo, id, index, combo->count());
    });
}

PhaseResult RunPick(Context& context, const Step& step)
{
    const int id = IntAt(step.args, 0);
    const QString value = step.args[1].text;
    FoundControl found = FindControl(id);
    if (!found.failure.isEmpty())
        return PhaseResult::Fail(found.failure);
    auto* picker = qobject_cast<QDateTimeEdit*>(found.widget);
    if (!picker)
        return PhaseResult::Fail(QString("control %1 is not a date or time picker").arg(id));
    auto pick = std::make_shared<Pick>();
    pick->context = &context;
    pick->picker = picker;
    pick->id = id;
    pick->target = value;
    // The form of the value decides what is set: if it reads as a date the picker needs a year
    // section, otherwise it is taken as a time and needs an hour section. Both are checked before
    // the click.
    if (auto date = ToDate(value)) {
        if (SectionIndex(picker, QDateTimeEdit::YearSection) < 0)
            return PhaseResult::Fail(
                QString("picker %1 shows no date (it shows %2)").arg(id).arg(Quote(picker->text())));
        pick->fields = FieldsFor(*date);
        pick->reached = [date = *date](const QDateTimeEdit* p) { return p->date() == date; };
    } else {
        const QTime time = ToTime(value).value_or(QTime());
        if (SectionIndex(picker, QDateTimeEdit::HourSection) < 0)
            return PhaseResult::Fail(
                QString("picker %1 shows no time (it shows %2)").arg(id).arg(Quote(picker->text())));
        pick->fields = FieldsFor(time);
        pick->reached = [time](const QDateTimeEdit* p) {
            return p->time().hour() == time.hour() && p->time().minute() == time.minute();
        };
    }
    // A click at the start of the text puts the cursor into the first section
    // (a click further right could land on the arrow and open the calendar).
    constexpr int kTextStart = 6;
    PhaseResult clicked =
        Click(context, picker, QPoint(kTextStart, picker->height() / 2), QString("picker %1").arg(id));
    if (!clicked.failure.isEmpty())
        return clicked;
    // The first round runs in a follow-up, after the click, where StepField checks that the picker
    // took the focus.
    return Continue(pick, 0, kSectionMoves, kStepRounds);
}

PhaseResult RunTap(Context& context, const Step& step)
{
    const int id = IntAt(step.args, 0);
    FoundControl found = FindControl(id);
    if (!found.failure.isEmpty())
        return PhaseResult::Fail(found.failure);
    QWidget* viewport = probe::ListViewport(found.window);
    if (!viewport)
        return PhaseResult::Fail(QString("control %1 is not a list view").arg(id));
    // The second argument chooses between the empty space and a row. For a row, the third is its
    // number, an optional fourth says which part, and the fifth is read as the column when that
    // part is a cell.
    if (step.args[1].text == "below") {
        auto point = probe::ListBelowLastRow(found.window);
        if (!point)
            return PhaseResult::Fail(QString("list view %1 has no empty space below its last row").arg(id));
        return Click(context, viewport, *point, QString("the space below the rows of list view %1").arg(id));
    }
    const int row = IntAt(step.args, 2);
    probe::ListSpot spot = probe::ListSpot::Label;
    int column = 0;
    QString what = QString("the text of row %1").arg(row);
    // Without a fourth argument the row's text is tapped, with "icon" its icon, and any other word
    // there means a cell. For text and icon the column stays 0.
    if (step.args.size() > 3 && step.args[3].text == "icon") {
        spot = probe::ListSpot::Icon;
        what = QString("the icon of row %1").arg(row);
    } else if (step.args.size() > 3) {
        spot = probe::ListSpot::Cell;
        column = IntAt(step.args, 4);
        what = QString("column %1 of row %2").arg(column).arg(row);
    }
    auto point = probe::ListPoint(found.window, row, spot, column);
    // The cause is worked out only after no point was found: first a row that does not exist, then
    // a column, and what is left is a spot that exists but does not show. Rows and columns count
    // from 0, so a list of 5 rows ends at row 4.
    if (!point) {
        const int rows = probe::ListRowCount(found.window);
        const auto columns = probe::ListColumns(found.window).size();
        if (row < 0 || row >= rows)
            return PhaseResult::Fail(QString("list view %1 has no row %2 (it has %3)").arg(id).arg(row).arg(rows));
        if (column < 0 || column >= static_cast<int>(columns))
            return PhaseResult::Fail(
                QString("list view %1 has no column %2 (it has %3)").arg(id).arg(column).arg(columns));
        return PhaseResult::Fail(QString("%1 of list view %2 does not show").arg(what).arg(id));
    }
    return Click(context, viewport, *point, QString("%1 of list view %2").arg(what).arg(id));
}

PhaseResult RunChoose(Context& context, const Step& step)
{
    QMenu* menu = OpenMenu();
    if (!menu)
        return PhaseResult::Fail("no menu is open");
    return ChooseIn(context, menu, IntAt(step.args, 0));
}

PhaseResult RunDismiss(Context& context, const Step&)
{
    QMenu* menu = OpenMenu();
    if (!menu)
        return PhaseResult::Fail("no menu is open");
    // Escape goes to the menu's own window, as the menu is a popup apart from the main window. The
    // step does not check that the menu closed.
    Press(context, Qt::Key_Escape, {}, menu->windowHandle());
    return PhaseResult::Done();
}

PhaseResult RunAnswer(Context& context, const Step& step)
{
    QMessageBox* box = OpenMessageBox();
    if (!box)
        return PhaseResult::Fail("no message box is open");
    const QString answer = step.args[0].text;
    // Any answer other than "yes" or "no" is taken as OK. button() returns null if the box has no
    // such button, and the failure then lists the ones it has.
    const QMessageBox::StandardButton which = answer == "yes"  ? QMessageBox::Yes
                                              : answer == "no" ? QMessageBox::No
                                                               : QMessageBox::Ok;
    QAbstractButton* button = box->button(which);
    if (!button)
        return PhaseResult::Fail(
            QString("the open message box has no %1 button (it has %2)").arg(answer, ButtonNames(box)));
    return ClickCentre(context, button, QString("the %1 button").arg(answer));
}

PhaseResult RunKey(Context& context, const Step& step)
{
    const QKeyCombination combination = ToKey(step.args[0].text).value_or(QKeyCombination());
    // The key goes out without a named window and the step is done at once. What the key brings
    // about is left to later steps.
    Press(context, combination.key(), combination.keyboardModifiers());
    return PhaseResult::Done();
}

PhaseResult RunTabRound(Context& context, const Step& step)
{
    auto round = std::make_shared<TabRound>();
    round->context = &context;
    for (std::size_t i = 0; i < step.args.size(); ++i)
        round->ids.push_back(IntAt(step.args, i));
    // The first call runs in this phase: it checks the starting focus and sends the first Tab
    // straight away. The state is shared because the follow-ups outlive this function.
    return NextTab(round);
}

// Opens the desktop bar's menu of that title with a click; `opener` gets it.
PhaseResult OpenDesktopMenu(Context& context, const QString& title, QAction*& opener)
{
    QMenuBar* bar = DesktopMenuBar();
    if (!bar || !bar->isVisible())
        return PhaseResult::Fail("the window has no desktop menu bar");
    opener = nullptr;
    for (QAction* action : bar->actions()) {
        if (Shown(action->text()) == title)
            opener = action;
    }
    // An action with the right title but no menu of its own is refused too, which lets
    // RunDesktopMenu take opener->menu() without a test.
    if (!opener || !opener->menu())
        return PhaseResult::Fail(
            QString("the desktop bar has no menu %1 (it has %2)").arg(Quote(title), ActionNames(bar->actions())));
    return Click(context, bar, bar->actionGeometry(opener).center(), QString("the menu %1").arg(title));
}

PhaseResult RunDesktopOpen(Context& context, const Step& step)
{
    QAction* opener = nullptr;
    // Leaves the menu open for the steps that follow, so the opener is not needed here.
    return OpenDesktopMenu(context, step.args[0].text, opener);
}

PhaseResult RunDesktopMenu(Context& context, const Step& step)
{
    const QString item = step.args[1].text;
    QAction* opener = nullptr;
    PhaseResult opened = OpenDesktopMenu(context, step.args[0].text, opener);
    if (!opened.failure.isEmpty())
        return opened;
    // The menu may be gone or still closed by the time this runs, so both are tested before its
    // actions are read.
    return PhaseResult::Then([&context, item, menu = QPointer(opener->menu())]() -> PhaseResult {
        if (!menu || !menu->isVisible())
            return PhaseResult::Fail("the menu did not open");
        for (QAction* action : menu->actions()) {
            if (action->isSeparator() || Shown(action->text()) != item)
                continue;
            // A disabled item fails the step by name instead of being clicked, since a click on it
            // would have no effect and the step would still count as done.
            if (!action->isEnabled())
                return PhaseResult::Fail(QString("the menu item %1 is disabled").arg(Quote(item)));
            return Click(context, menu, menu->actionGeometry(action).center(),
                         QString("the menu item %1").arg(Quote(item)));
        }
        return PhaseResult::Fail(
            QString("the menu has no item %1 (it has %2)").arg(Quote(item), ActionNames(menu->actions())));
    });
}

PhaseResult RunDesktopPress(Context& context, const Step& step)
{
    QWidget* dialog = DesktopDialog();
    if (!dialog)
        return PhaseResult::Fail("no desktop dialog is open");
    const QString text = step.args[0].text;
    QStringList names;
    // Searches all levels of the dialog and skips hidden buttons, which a user could not press.
    // The first visible button with the text decides: it is clicked, or the step fails if it is
    // disabled.
    for (QAbstractButton* button : dialog->findChildren<QAbstractButton*>()) {
        if (!button->isVisible())
            continue;
        // Collected before the comparison, so when no button matches the list holds every visible
        // one for the message.
        names << Quote(Shown(button->text()));
        if (Shown(button->text()) != text)
            continue;
        if (!button->isEnabled())
            return PhaseResult::Fail(QString("the button %1 is disabled").arg(Quote(text)));
        return ClickCentre(context, button, QString("the button %1").arg(Quote(text)));
    }
    return PhaseResult::Fail(
        QString("the open dialog has no button %1 (it has %2)").arg(Quote(text), names.join(", ")));
}

PhaseResult RunDesktopSelect(Context& context, const Step& step)
{
    QWidget* dialog = DesktopDialog();
    if (!dialog)
        return PhaseResult::Fail("no desktop dialog is open");
    const QString item = step.args[0].text;
    // The step names just the item, so the first visible box that holds it is used. An item found
    // in several boxes is chosen in the first of them.
    for (QComboBox* combo : dialog->findChildren<QComboBox*>()) {
        const int index = combo->findText(item, Qt::MatchExactly | Qt::MatchCaseSensitive);
        if (!combo->isVisible() || index < 0)
            continue;
        PhaseResult opened = Click(context, combo, OpeningPoint(combo), QString("the box holding %1").arg(Quote(item)));
        if (!opened.failure.isEmpty())
            return opened;
        return PhaseResult::Then([&context, combo = QPointer(combo), item, index]() -> PhaseResult {
            if (!combo || !combo->view()->isVisible())
                return PhaseResult::Fail(QString("the list holding %1 did not open").arg(Quote(item)));
            QAbstractItemView* view = combo->view();
            const QRect row = view->visualRect(combo->model()->index(index, combo->modelColumn()));
            // The row's centre goes straight to Click. Unlike ClickItem, this does not scroll the
            // list with the arrow keys first.
            return Click(context, view->viewport(), row.center(), QString("the item %1").arg(Quote(item)));
        });
    }
    return PhaseResult::Fail(QString("no box of the open dialog holds the item %1").arg(Quote(item)));
}

PhaseResult RunDesktopType(Context& context, const Step& step)
{
    QWidget* dialog = DesktopDialog();
    if (!dialog)
        return PhaseResult::Fail("no desktop dialog is open");
    // Types where the dialog already has its focus, without a click. This asks the dialog, not the
    // application, for its focus widget. A null result fails the cast as well and is reported as
    // "nothing".
    QWidget* focus = dialog->focusWidget();
    if (!qobject_cast<QLineEdit*>(focus))
        return PhaseResult::Fail(QString("the open dialog's focus is on %1, not on an edit")
                                     .arg(focus ? focus->metaObject()->className() : "nothing"));
    // Selects the edit's whole content, so that the first typed character replaces it.
    Press(context, Qt::Key_Home);
    Press(context, Qt::Key_End, Qt::ShiftModifier);
    for (const QString& character : Characters(step.args[0].text)) {
        const KeyStroke stroke = StrokeFor(character);
        context.input->Key(stroke.key, stroke.modifiers, stroke.text);
    }
    return PhaseResult::Done();
}

PhaseResult RunDesktopRow(Context& context, const Step& step)
{
    QWidget* dialog = DesktopDialog();
    if (!dialog)
        return PhaseResult::Fail("no desktop dialog is open");
    QTableView* table = DialogTable(dialog);
    if (!table)
        return PhaseResult::Fail("the open dialog shows no table");
    // An argument that is not a number becomes -1 and is caught by the range check below. Rows
    // count from 0.
    const int row = ToInt(step.args[0]).value_or(-1);
    const int rows = table->model()->rowCount();
    if (row < 0 || row >= rows)
        return PhaseResult::Fail(QString("the table has %1 rows: there is no row %2").arg(rows).arg(row));
    const QModelIndex cell = table->model()->index(row, 0);
    // Has to come before visualRect, whose result depends on how far the table is scrolled. For a
    // row out of view it would give a place outside the viewport.
    table->scrollTo(cell);
    return Click(context, table->viewport(), table->visualRect(cell).center(), QString("row %1 of the table").arg(row));
}

PhaseResult RunWindowShot(Context& context, const Step& step)
{
    return SaveShot(context, step, Picture(true), "window");
}

PhaseResult RunShot(Context& context, const Step& step)
{
    return SaveShot(context, step, Picture(), "device screen");
}

}  // namespace scenario
