/*
 * Shows the reminders of one vehicle at a time in a modal table and lets the user change them.
 * Load moves the reminders on, figures what is due and keeps the vehicles in memory; Fill puts the
 * chosen vehicle's reminders in the table, row for row. Each command passes its change to Write,
 * which stores the vehicle's whole list and loads everything again, so the table follows the
 * store. Pointers into the loaded vehicles end with the next Load.
 */
#include "app/reminders_dialog.h"

#include "report/commands.h"
#include "report/reminder_records.h"
#include "report/report_rules.h"
#include "report/units.h"
#include "report/vehicle_records.h"
#include "schema/fields.h"
#include "store/record_store.h"

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

namespace {

using vantorel::PropertyRecord;
using vantorel::Status;
using vantorel::report::DistanceUnit;
using vantorel::report::Reminder;
using vantorel::report::ReminderShown;
using vantorel::report::VehicleRecords;
namespace at = vantorel::fields::reminder;

// Both distances are written out instead of one being converted, so that each unit gets a round
// figure: 8000 km would convert to 4971 miles, where the oil change offers 5000.
struct Preset {
    const char* what;
    int kilometers;  // 0: not by distance
    int miles;
    int months;  // 0: not by months
};

// Round numbers of the common service intervals, in either unit; the user
// changes them to what the vehicle's maker says.
constexpr Preset kPresets[] = {
    {"Oil change", 8000, 5000, 12},     {"Tyre rotation", 10000, 6000, 12}, {"Brake fluid", 0, 0, 24},
    {"Timing belt", 100000, 60000, 60}, {"Inspection", 0, 0, 12},
};

// An invalid date gives an empty string; a valid one gives the ten characters that the date
// fields' masks take and QDate::fromString reads back.
QString Iso(const QDate& date)
{
    return date.toString(Qt::ISODate);
}

void Tell(QWidget* owner, const QFont& font, QMessageBox::Icon icon, const QString& text)
{
    QMessageBox box(icon, QStringLiteral("Reminders"), text, QMessageBox::Ok, owner);
    box.setFont(font);
    box.exec();
}

// The validator is the field's child and is deleted with it. It keeps letters out but lets the
// field be emptied; toInt reads the empty text as 0.
QLineEdit* NumberEdit(int value)
{
    auto* edit = new QLineEdit(QString::number(value));
    edit->setValidator(new QIntValidator(0, at::kMostDistance, edit));
    return edit;
}

// What a reminder holds, as the user edits it; none when Cancel is chosen.
// `others` are the vehicle's other reminders' texts, which this one may not
// repeat: a vehicle has one reminder of each.
std::optional<Reminder> EditReminder(QWidget* owner, const QFont& font, const QString& title, Reminder reminder,
                                     DistanceUnit unit, const std::vector<std::u16string>& others, bool presets)
{
    // The widgets below start without a parent. They become the dialog's children once the layouts
    // are joined to it, and are deleted with it when this function returns.
    QDialog dialog(owner);
    dialog.setWindowTitle(title);
    dialog.setFont(font);
    const QString unitName = vantorel::report::DistanceUnitName(unit);
    auto* preset = new QComboBox;
    preset->addItem(QStringLiteral("None"));
    for (const Preset& p : kPresets)
        preset->addItem(QString::fromUtf8(p.what));
    auto* what = new QLineEdit(QString::fromStdU16String(reminder.what));
    what->setMaxLength(at::kWhat.limit);
    auto* distance = NumberEdit(reminder.every_distance);
    auto* months = new QLineEdit(QString::number(reminder.every_months));
    months->setValidator(new QIntValidator(0, vantorel::kMostMonths, months));
    auto* done = new QLineEdit(Iso(reminder.last_done));
    // The mask fixes the hyphens and takes digits alone, but a 0 in a Qt mask leaves its digit
    // optional. A partial or impossible date can therefore be typed, and is caught when OK is
    // chosen.
    done->setInputMask(QStringLiteral("0000-00-00"));
    auto* odometer = NumberEdit(reminder.last_odometer);
    auto* notes = new QLineEdit(QString::fromStdU16String(reminder.notes));
    notes->setMaxLength(at::kNotes.limit);
    // activated comes with the user's choice even when the same entry is chosen again, so a preset
    // can be put back after its fields were changed.
    QObject::connect(preset, &QComboBox::activated, &dialog, [&, unit](int index) {
        if (index <= 0)
            return;
        // "None" is entry 0, so entry 1 is kPresets[0]: in miles it fills in 5000 and 12. A preset
        // without a distance, such as Brake fluid, writes 0 over the distance of an earlier
        // choice.
        const Preset& p = kPresets[index - 1];
        what->setText(QString::fromUtf8(p.what));
        distance->setText(QString::number(unit == DistanceUnit::Miles ? p.miles : p.kilometers));
        months->setText(QString::number(p.months));
    });
    auto* form = new QFormLayout;
    // Left out of the form, the combo box gets no parent that would delete it. Its connection
    // above ends with it.
    if (presets)
        form->addRow(QStringLiteral("&Preset:"), preset);
    else
        delete preset;
    form->addRow(QStringLiteral("&What:"), what);
    form->addRow(QStringLiteral("Every &distance (%1, 0 for none):").arg(unitName), distance);
    form->addRow(QStringLiteral("Every &months (0 for none):"), months);
    form->addRow(QStringLiteral("&Last done (YYYY-MM-DD):"), done);
    form->addRow(QStringLiteral("&Odometer then (%1):").arg(unitName), odometer);
    form->addRow(QStringLiteral("&Notes:"), notes);
    auto* said = new QLabel;
    said->setWordWrap(true);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    auto* layout = new QVBoxLayout(&dialog);
    layout->addLayout(form);
    layout->addWidget(said);
    layout->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    // OK leads here and not straight to accept, so the dialog closes only when the values pass.
    // Otherwise the first problem found is shown and what was typed stays for correction.
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, [&] {
        // Trimmed before the comparison, so "Oil change " is refused where "Oil change" exists.
        // The comparison is otherwise exact, and "oil change" counts as another text.
        const QString text = what->text().trimmed();
        const QDate date = QDate::fromString(done->text(), Qt::ISODate);
        // An emptied field reads as 0, the same as none: an empty distance with 12 months passes
        // as a reminder by months alone.
        const int everyDistance = distance->text().toInt();
        const int everyMonths = months->text().toInt();
        QString problem;
        if (text.isEmpty())
            problem = QStringLiteral("Say what the reminder is for.");
        else if (std::ranges::find(others, text.toStdU16String()) != others.end())
            problem = QStringLiteral("The vehicle has a reminder of that already.");
        else if (everyDistance <= 0 && everyMonths <= 0)
            problem = QStringLiteral("Give a distance, a number of months, or both.");
        else if (!date.isValid())
            problem = QStringLiteral("The last done date is not a date of the form YYYY-MM-DD.");
        if (!problem.isEmpty()) {
            said->setText(problem);
            return;
        }
        // reminder began as a copy of the caller's, so what the form does not show (number,
        // entries_seen, done_by) goes back as it came.
        reminder.what = text.toStdU16String();
        reminder.every_distance = everyDistance;
        reminder.every_months = everyMonths;
        reminder.last_done = date;
        reminder.last_odometer = odometer->text().toInt();
        reminder.notes = notes->text().toStdU16String();
        dialog.accept();
    });
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return reminder;
}

// Entries are matched by position: item i of vehicle_ is vehicles_[i], and row i of table_ is
// reminder i of that vehicle. Whatever changes one side must refill the other in the same order.
class RemindersDialog : public QDialog {
public:
    // Builds and connects the widgets but reads no reminders; Load does that and must come before
    // exec. The unit is read once here, so one dialog keeps to one unit. `records` must outlive
    // the dialog.
    RemindersDialog(QWidget* owner, const QFont& font, vantorel::RecordStore& records)
        : QDialog(owner), font_(font), records_(records), unit_(vantorel::report::PreferredReportOptions().distance)
    {
        setWindowTitle(QStringLiteral("Reminders"));
        setFont(font);
        vehicle_ = new QComboBox;
        table_ = new QTableWidget(0, 4);
        table_->setHorizontalHeaderLabels(
            {QStringLiteral("What"), QStringLiteral("Schedule"), QStringLiteral("Last done"), QStringLiteral("Due")});
        table_->verticalHeader()->hide();
        table_->horizontalHeader()->setStretchLastSection(true);
        // Cells are text made by Fill; typing in them would change neither vehicles_ nor the
        // store, so changes go through the buttons.
        table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
        table_->setSelectionBehavior(QAbstractItemView::SelectRows);
        table_->setSelectionMode(QAbstractItemView::SingleSelection);
        table_->setAccessibleName(QStringLiteral("The vehicle's reminders"));
        auto* add = new QPushButton(QStringLiteral("&Add…"));
        edit_ = new QPushButton(QStringLiteral("&Edit…"));
        delete_ = new QPushButton(QStringLiteral("De&lete"));
        done_ = new QPushButton(QStringLiteral("&Mark done…"));
        auto* row = new QHBoxLayout;
        for (QPushButton* button : {add, edit_, delete_, done_}) {
            // Push buttons in a QDialog are auto-default, and Enter pressed elsewhere in the
            // dialog could set off one of these, Delete among them.
            button->setAutoDefault(false);
            row->addWidget(button);
        }
        row->addStretch();
        said_ = new QLabel;
        said_->setWordWrap(true);
        auto* form = new QFormLayout;
        form->addRow(QStringLiteral("&Vehicle:"), vehicle_);
        auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close);
        auto* layout = new QVBoxLayout(this);
        layout->addLayout(form);
        layout->addWidget(table_);
        layout->addLayout(row);
        layout->addWidget(said_);
        layout->addWidget(buttons);
        resize(640, 320);
        // Close has the reject role in a QDialogButtonBox, so choosing it emits rejected.
        connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
        connect(vehicle_, &QComboBox::currentIndexChanged, this, [this] { Fill(); });
        connect(table_, &QTableWidget::currentCellChanged, this, [this] { Enable(); });
        connect(add, &QPushButton::clicked, this, [this] { Add(); });
        connect(edit_, &QPushButton::clicked, this, [this] { Edit(); });
        connect(delete_, &QPushButton::clicked, this, [this] { Delete(); });
        connect(done_, &QPushButton::clicked, this, [this] { MarkDone(); });
    }

    // False when the store cannot be read, which has been told.
    bool Load()
    {
        // The choice is remembered by key, since the vehicles may come back in another number or
        // order. When no key matches, the first vehicle stays chosen, as QComboBox selects the
        // first item added.
        const QString chosen = vehicle_->currentData().toString();
        auto today = vantorel::report::ReportToday();
        if (!today)
            return Failed(today.status());
        today_ = *today;
        // This writes to the store, so it comes before the reader is opened: the reader then finds
        // the reminders as moved on.
        if (auto moved = vantorel::report::MoveOnReminders(records_.objects(), today_); !moved)
            return Failed(moved.status());
        auto reader = vantorel::report::StoreReader::Open(records_.objects().Share());
        if (!reader)
            return Failed(reader.status());
        if (Status figured = vantorel::report::FigureReminders(*reader, today_, unit_, true); !figured)
            return Failed(figured);
        // The steps that can fail are done, so a failed Load leaves vehicles_ and the table as
        // they were. The assignment ends every pointer that Vehicle or Current gave out earlier.
        vehicles_ = std::move(reader->vehicles());
        // clear and the first addItem change the current index, and each would run Fill while the
        // box is half built. The signals are held back, and Fill is called once below.
        const QSignalBlocker quiet(vehicle_);
        vehicle_->clear();
        for (const VehicleRecords& vehicle : vehicles_) {
            const QString key = QString::fromStdU16String(vehicle.vehicle.key);
            vehicle_->addItem(QStringLiteral("%1 (%2)").arg(QString::fromStdU16String(vehicle.vehicle.name), key));
            if (key == chosen)
                vehicle_->setCurrentIndex(vehicle_->count() - 1);
        }
        Fill();
        return true;
    }

private:
    // Returns false so that Load can tell the user and give up in one statement; Add and Write use
    // it for the message alone.
    bool Failed(const Status& status)
    {
        Tell(this, font_, QMessageBox::Critical,
             QStringLiteral("The reminders could not be read or written.\n\n%1")
                 .arg(QString::fromStdString(status.message())));
        return false;
    }

    // None while the box is empty, when the index is -1. The pointer reaches into vehicles_.
    VehicleRecords* Vehicle()
    {
        const int index = vehicle_->currentIndex();
        return index >= 0 && index < static_cast<int>(vehicles_.size()) ? &vehicles_[static_cast<std::size_t>(index)]
                                                                        : nullptr;
    }

    // The row number is used as the index in reminders, so the table must keep the order Fill gave
    // it. With sorting switched on, Edit and Delete would act on a different reminder from the one
    // highlighted.
    ReminderShown* Current()
    {
        VehicleRecords* vehicle = Vehicle();
        const int row = table_->currentRow();
        if (!vehicle || row < 0 || row >= static_cast<int>(vehicle->reminders.size()))
            return nullptr;
        return &vehicle->reminders[static_cast<std::size_t>(row)];
    }

    void Fill()
    {
        VehicleRecords* vehicle = Vehicle();
        const int count = vehicle ? static_cast<int>(vehicle->reminders.size()) : 0;
        table_->setRowCount(count);
        const QString unit = vantorel::report::DistanceUnitName(unit_);
        for (int row = 0; row < count; ++row) {
            const ReminderShown& shown = vehicle->reminders[static_cast<std::size_t>(row)];
            const Reminder& reminder = shown.reminder;
            QString last = Iso(reminder.last_done) + " at " + QString::number(reminder.last_odometer) + " " + unit;
            if (!reminder.done_by.empty())
                last += " (" + QString::fromStdU16String(reminder.done_by) + ")";
            QString due = shown.text;
            // Both levels are tested, because a due value can be present without a day; the words
            // counting from today_ need one.
            if (shown.due && shown.due->day)
                due += " (" + vantorel::report::DueWords(vantorel::report::DateOfDay(*shown.due->day), today_) + ")";
            const QString cells[] = {QString::fromStdU16String(reminder.what),
                                     vantorel::report::ScheduleText(reminder, unit_), last, due};
            // The table owns the item and deletes the one it replaces, so refilling leaks nothing.
            for (int column = 0; column < 4; ++column)
                table_->setItem(row, column, new QTableWidgetItem(cells[column]));
        }
        table_->resizeColumnsToContents();
        // The first row becomes current, so the buttons have a reminder to act on. After a change
        // the selection thus returns to the top.
        if (count > 0)
            table_->setCurrentCell(0, 0);
        said_->setText(!vehicle     ? QStringLiteral("There is no vehicle yet.")
                       : count == 0 ? QStringLiteral("The vehicle has no reminders: Add… makes one.")
                                    : QString());
        // Called directly because currentCellChanged does not come when the current cell stays the
        // same, as in a table that was empty and still is.
        Enable();
    }

    // The Add button is left out: it needs no current row, and Add itself returns when there is no
    // vehicle.
    void Enable()
    {
        const bool one = Current() != nullptr;
        for (QPushButton* button : {edit_, delete_, done_})
            button->setEnabled(one);
    }

    // Needs a chosen vehicle. `except` is matched by address, so it must point into that vehicle's
    // reminders; a copy would match nothing, and the reminder's own text would count as a repeat.
    std::vector<std::u16string> OtherTexts(const ReminderShown* except)
    {
        std::vector<std::u16string> texts;
        for (const ReminderShown& shown : Vehicle()->reminders)
            if (&shown != except)
                texts.push_back(shown.reminder.what);
        return texts;
    }

    // The vehicle's reminders written as they are but `changed`, in place of
    // `at` (or added after the others when `at` is none, or left out when
    // `changed` is none), then read again.
    void Write(const ReminderShown* at, const std::optional<Reminder>& changed)
    {
        // With reminders A, B, C and `at` on B, a changed B gives A, new B, C, and none gives A,
        // C. With `at` none, a new D gives A, B, C, D. Untouched ones go back as their stored
        // records.
        VehicleRecords* vehicle = Vehicle();
        std::vector<PropertyRecord> written;
        for (const ReminderShown& shown : vehicle->reminders) {
            if (&shown != at)
                written.push_back(shown.stored);
            else if (changed)
                written.push_back(vantorel::report::ReminderRecord(*changed, vehicle->vehicle));
        }
        if (!at && changed)
            written.push_back(vantorel::report::ReminderRecord(*changed, vehicle->vehicle));
        if (Status stored = vantorel::report::WriteVehicleReminders(records_.objects(), vehicle->vehicle, written);
            !stored) {
            Failed(stored);
            return;
        }
        // Replaces vehicles_, so `vehicle`, `at` and the caller's own pointer are dead afterwards.
        // Callers must do nothing more with them once Write returns.
        Load();
    }

    // What the user sets counts from the entries logged so far: only work
    // logged after it moves the reminder on again.
    std::int32_t EntriesSeen()
    {
        // Limited before the cast, so a record number past 2147483647 gives that value instead of
        // wrapping to a negative one.
        return static_cast<std::int32_t>(std::min<vantorel::CEOID>(Vehicle()->highest_work_record, INT32_MAX));
    }

    void Add()
    {
        VehicleRecords* vehicle = Vehicle();
        if (!vehicle)
            return;
        // Asked for before the form opens, so a failure is told before the user has typed
        // anything.
        auto number = records_.NumberNewRecord(vantorel::TableId::Reminders);
        if (!number) {
            Failed(number.status());
            return;
        }
        Reminder fresh;
        fresh.number = number->number;
        fresh.last_done = today_;
        // The form starts from the highest reading known, rounded to a whole unit: 42000.6 becomes
        // 42001.
        fresh.last_odometer = static_cast<std::int32_t>(std::lround(vehicle->highest_reading));
        // A new reminder counts from its last done: work logged after that
        // moves it on, however long ago it was logged.
        fresh.entries_seen = 0;
        auto made = EditReminder(this, font_, QStringLiteral("New reminder"), fresh, unit_, OtherTexts(nullptr), true);
        if (made)
            Write(nullptr, made);
    }

    void Edit()
    {
        // Stays valid while the form is open, since Load runs again only from Write. The form
        // edits a copy, so Cancel leaves the list untouched.
        ReminderShown* shown = Current();
        if (!shown)
            return;
        auto edited = EditReminder(this, font_, QStringLiteral("Edit reminder"), shown->reminder, unit_,
                                   OtherTexts(shown), false);
        if (!edited)
            return;
        // done_by belongs to the recorded date and odometer, so it is dropped when either is
        // changed and kept when, say, only the notes are.
        if (edited->last_done != shown->reminder.last_done || edited->last_odometer != shown->reminder.last_odometer)
            edited->done_by.clear();
        edited->entries_seen = EntriesSeen();
        Write(shown, edited);
    }

    void Delete()
    {
        ReminderShown* shown = Current();
        if (!shown)
            return;
        QMessageBox box(
            QMessageBox::Question, QStringLiteral("Reminders"),
            QStringLiteral("Delete the reminder \"%1\"?").arg(QString::fromStdU16String(shown->reminder.what)),
            QMessageBox::Yes | QMessageBox::No, this);
        box.setFont(font_);
        // Enter chooses No. Anything but Yes, closing the box included, keeps the reminder.
        box.setDefaultButton(QMessageBox::No);
        if (box.exec() == QMessageBox::Yes)
            Write(shown, std::nullopt);
    }

    void MarkDone()
    {
        ReminderShown* shown = Current();
        if (!shown)
            return;
        QDialog dialog(this);
        dialog.setWindowTitle(QStringLiteral("Mark done"));
        dialog.setFont(font_);
        const QString unit = vantorel::report::DistanceUnitName(unit_);
        auto* date = new QLineEdit(Iso(today_));
        date->setInputMask(QStringLiteral("0000-00-00"));
        auto* odometer = NumberEdit(static_cast<int>(std::lround(Vehicle()->highest_reading)));
        auto* form = new QFormLayout;
        form->addRow(QStringLiteral("&Done on (YYYY-MM-DD):"), date);
        form->addRow(QStringLiteral("&At the odometer (%1):").arg(unit), odometer);
        auto* said = new QLabel;
        auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
        auto* layout = new QVBoxLayout(&dialog);
        layout->addWidget(new QLabel(QString::fromStdU16String(shown->reminder.what)));
        layout->addLayout(form);
        layout->addWidget(said);
        layout->addWidget(buttons);
        QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
        // Only the date is checked; after accept the same text is parsed again below and so gives
        // a valid date.
        QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, [&] {
            if (!QDate::fromString(date->text(), Qt::ISODate).isValid()) {
                said->setText(QStringLiteral("The date is not a date of the form YYYY-MM-DD."));
                return;
            }
            dialog.accept();
        });
        if (dialog.exec() != QDialog::Accepted)
            return;
        // Starting from a copy keeps the number, schedule and notes. done_by is cleared because
        // the date and odometer now come from the user.
        Reminder done = shown->reminder;
        done.last_done = QDate::fromString(date->text(), Qt::ISODate);
        done.last_odometer = odometer->text().toInt();
        done.done_by.clear();
        done.entries_seen = EntriesSeen();
        Write(shown, done);
    }

    QFont font_;
    vantorel::RecordStore& records_;
    DistanceUnit unit_;
    // The day as of the last Load; taking it once keeps the due words and the suggested dates in
    // step.
    QDate today_;
    std::vector<VehicleRecords> vehicles_;
    // Qt owns these widgets as children of the dialog; the pointers are not deleted here.
    QComboBox* vehicle_ = nullptr;
    QTableWidget* table_ = nullptr;
    QPushButton* edit_ = nullptr;
    QPushButton* delete_ = nullptr;
    QPushButton* done_ = nullptr;
    QLabel* said_ = nullptr;
};

}  // namespace

// Load comes first, so a store that cannot be read brings its message and no empty dialog. exec
// blocks until the dialog is closed.
void ShowReminders(QWidget* owner, const QFont& font, vantorel::RecordStore& records)
{
    RemindersDialog dialog(owner, font, records);
    if (dialog.Load())
        dialog.exec();
}
