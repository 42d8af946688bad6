/*
 * Builds the desktop menu bar over the device screen and runs what its entries ask for: import,
 * export, backups, folder sync, report, due dates and help. InstallDesktopMenus() resets the
 * shared Desktop state, adds the actions and starts the sync timers. Functions that write records
 * first check that the vehicle list alone shows, so menus and device screens do not write
 * together, and they make the list again when the store changed under it. Dialogs are modal, which
 * also holds off a timed sync until they close.
 */
#include "app/desktop_menus.h"

#include "app/reminders_dialog.h"
#include "backup/backup.h"
#include "backup/synced_folder.h"
#include "exchange/columns.h"
#include "exchange/drafts.h"
#include "exchange/export.h"
#include "exchange/import.h"
#include "exchange/values.h"
#include "platform/device.h"
#include "report/commands.h"
#include "report/reminder_records.h"
#include "report/report_page.h"
#include "report/report_rules.h"
#include "report/units.h"
#include "report/vehicle_records.h"
#include "schema/fields.h"
#include "shell/app_state.h"
#include "shell/screen_switch.h"
#include "shell/startup.h"
#include "shell/store_messages.h"
#include "schema/logs.h"
#include "store/record_store.h"
#include "sync/apply.h"
#include "sync/folder.h"
#include "sync/session.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDesktopServices>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QProgressDialog>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTableWidget>
#include <QDateTime>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <sqlite3.h>

#include <algorithm>
#include <climits>
#include <map>
#include <optional>
#include <vector>

namespace {

using vantorel::Result;
using vantorel::Status;

// What lasts between menu calls: the options, the actions to switch on and off, and the run's
// syncing. InstallDesktopMenus() replaces it whole, so nothing from an earlier installation
// carries over.
struct Desktop {
    // A copy of what the caller passed in; StorePath() and ShowAbout() read it later, long after
    // the installing call has returned.
    DesktopMenuOptions options;
    // Enabled only while the vehicle list alone shows: they write to the store.
    std::vector<QPointer<QAction>> writers;
    // The run's syncing, when the store has joined a folder: a sync soon
    // (after a change, debounced) and one every few minutes, each waiting
    // for the vehicle list to show alone.
    std::optional<vantorel::sync::SyncSession> sync;
    // The menu bar owns both timers. A QPointer turns null when its timer is destroyed, so
    // SyncSoon() can test it instead of touching a dead object.
    QPointer<QTimer> syncSoon;
    QPointer<QTimer> syncEvery;
    // Set at the first failure of an automatic sync and not cleared by a success, so a run
    // interrupts the user with such a message once.
    bool syncFailureTold = false;
    // The message of the latest failed sync, shown in the Sync folder dialog; the next sync that
    // succeeds empties it.
    std::string syncLastError;
};

// The one instance, made at the first call; dialogs, timers and callbacks all reach the state
// through here.
Desktop& TheDesktop()
{
    static Desktop desktop;
    return desktop;
}

// For texts held as UTF-8. File paths go through PathText() instead, since their bytes need not be
// UTF-8.
QString Text(const std::string& utf8)
{
    return QString::fromStdString(utf8);
}

// Decodes the path the way Qt decodes file names, the reverse of QFile::encodeName(), which is
// used where a path typed or chosen here goes back to the file system.
QString PathText(const std::filesystem::path& path)
{
    return QFile::decodeName(path.c_str());
}

// Asked for anew at each use and not stored, so a dialog gets the window as it is at that moment.
QWidget* Owner()
{
    return DesktopWindow();
}

// A desktop dialog reads at the desktop's size on the zoomed device screen.
template <typename Dialog>
void Fit(Dialog& dialog)
{
    dialog.setFont(DesktopFont());
}

// Blocks until the box is closed. While it is open it is the active modal widget, so
// OnlyTheVehicleListShows() is false and a sync timer that fires does nothing.
void Tell(QMessageBox::Icon icon, const QString& title, const QString& text)
{
    QMessageBox box(icon, title, text, QMessageBox::Ok, Owner());
    Fit(box);
    box.exec();
}

// Whether the user answers Yes.
bool Asked(const QString& title, const QString& text)
{
    // Anything other than the Yes button counts as a no, closing the box included.
    QMessageBox ask(QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No, Owner());
    Fit(ask);
    return ask.exec() == QMessageBox::Yes;
}

// `what` says in the program's words what did not happen; `why` is the reason from the code that
// failed, in UTF-8, on a paragraph of its own.
void Failed(const QString& what, const std::string& why)
{
    Tell(QMessageBox::Critical, QStringLiteral("Vantorel"), what + QStringLiteral("\n\n") + Text(why));
}

// Two writers never act at once: the screens write while they show, the
// menus only while the vehicle list alone shows.
bool OnlyTheVehicleListShows()
{
    // Needs an open store, a vehicle list that is there and visible, and no modal dialog. The last
    // part also covers this code's own dialogs, so work that needs the list must wait until they
    // have closed.
    AppState& app = App();
    return app.records && app.vehicleList && IsWindowVisible(app.vehicleList) && !QApplication::activeModalWidget();
}

// Brings the writing entries in line with the screen. It is only as fresh as its last call, so the
// functions behind those entries test the condition again when they run.
void UpdateWriters()
{
    const bool allowed = OnlyTheVehicleListShows();
    for (QAction* action : TheDesktop().writers) {
        // An action that Qt has deleted reads as null here and is passed over.
        if (action)
            action->setEnabled(allowed);
    }
}

// The vehicle list made again from the store, as every screen's way back
// makes it.
void RemakeVehicleList()
{
    // The old list goes before the new one is made, so two never stand side by side. The handle is
    // set at once, since UpdateWriters() looks at it.
    AppState& app = App();
    DestroyVehicleList();
    if (app.createVehicleList)
        app.vehicleList = app.createVehicleList(app.mainWindow);
    UpdateWriters();
}

// The store's file as the installing caller named it; the backups folder is derived from it.
std::filesystem::path StorePath()
{
    return TheDesktop().options.storePath;
}

// ---- Vehicles, for the dialogs' choices -------------------------------------

// The program's own store, read as the report reads it, through the
// program's connection: one snapshot for as long as the reader lives.
Result<vantorel::report::StoreReader> ReadStore()
{
    // A message instead of a crash for entries that can be chosen while no store is open, such as
    // the report.
    if (!App().records)
        return Status::Error("the store is not open");
    return vantorel::report::StoreReader::Open(App().records->objects().Share());
}

// The same, with the reminders moved on by the work logged since they were
// last read (written back first) and told in `unit`.
Result<vantorel::report::StoreReader> ReadStoreWithReminders(const QDate& today, vantorel::report::DistanceUnit unit)
{
    if (!App().records)
        return Status::Error("the store is not open");
    // Must come before the reader is opened: a reader sees one snapshot, so progress written
    // afterwards would be missing from it.
    if (auto moved = vantorel::report::MoveOnReminders(App().records->objects(), today); !moved)
        return moved.status();
    auto reader = ReadStore();
    if (!reader)
        return reader;
    // Works on the records in the reader, in the unit asked for. A failure drops the reader, so a
    // caller gets either all the reminders figured or an error.
    if (Status figured = vantorel::report::FigureReminders(*reader, today, unit); !figured)
        return figured;
    return reader;
}

// For dialogs that need only the vehicles: the records are moved out of the reader, and the reader
// with its snapshot ends on return, before the dialog opens.
Result<std::vector<vantorel::report::VehicleRecords>> ReadVehicles()
{
    auto reader = ReadStore();
    if (!reader)
        return reader.status();
    return std::move(reader->vehicles());
}

// "All vehicles" first, then each vehicle by its name, carrying its key.
bool FillVehicleChoice(QComboBox& choice)
{
    auto vehicles = ReadVehicles();
    // The user has been told by the time this returns false, so a caller just stops.
    if (!vehicles) {
        Failed(QStringLiteral("The vehicles could not be read."), vehicles.message());
        return false;
    }
    // Carries no key. Callers test for an index above 0 before they read one, so this entry must
    // stay first.
    choice.addItem(QStringLiteral("All vehicles"));
    for (const auto& vehicle : *vehicles) {
        const QString key = QString::fromStdU16String(vehicle.vehicle.key);
        // The text is for reading and may be the same for two vehicles; the key stored beside it
        // is what the export and the report go by.
        choice.addItem(QStringLiteral("%1 (%2)").arg(QString::fromStdU16String(vehicle.vehicle.name), key), key);
    }
    return true;
}

// ---- Import ------------------------------------------------------------------

QString Names(const std::vector<std::u16string>& names)
{
    QStringList list;
    for (const std::u16string& name : names)
        list << QString::fromStdU16String(name);
    return list.join(QStringLiteral(", "));
}

// "3 fuel entries, 1 vehicle", or "nothing".
QString PerTable(const std::array<std::size_t, vantorel::kAllTableCount>& counts)
{
    QStringList parts;
    for (const auto& table : vantorel::exchange::AllTableColumns()) {
        // The counts are indexed by table id, not by the position in this loop, so the order of
        // the columns' list affects just the order of the words.
        const std::size_t count = counts[static_cast<std::size_t>(table.table)];
        if (count > 0)
            parts << QStringLiteral("%1 %2").arg(count).arg(
                Text(std::string(count == 1 ? table.singular : table.plural)));
    }
    // Tables with a count of zero are left out, so two fuel entries and nothing else read as one
    // part, and all zeros as "nothing".
    return parts.isEmpty() ? QStringLiteral("nothing") : parts.join(QStringLiteral(", "));
}

// Decides whether the Import button makes sense: a single refused row means nothing would be
// written, whatever the counts of added records say.
bool AddsRecords(const vantorel::exchange::ImportSummary& summary)
{
    return summary.rows_refused == 0 &&
           std::any_of(summary.added.begin(), summary.added.end(), [](std::size_t n) { return n > 0; });
}

// What an import found, a fact to a row, as the command line tells it.
void ShowSummary(QTableWidget& table, const vantorel::exchange::ImportSummary& summary, bool dryRun)
{
    // Empties the table first, because the same one shows one preview after another.
    table.setRowCount(0);
    // Appends one line; the table takes ownership of both items.
    auto add = [&table](const QString& what, const QString& value) {
        const int row = table.rowCount();
        table.insertRow(row);
        table.setItem(row, 0, new QTableWidgetItem(what));
        table.setItem(row, 1, new QTableWidgetItem(value));
    };
    // An import can read several files, as with a whole export folder, so the rows are summed
    // while the format of each is listed.
    std::size_t rows = 0;
    for (const auto& file : summary.files) {
        add(QStringLiteral("read as"), QStringLiteral("%1 (%2)").arg(Text(file.format), Text(file.encoding)));
        rows += file.rows;
    }
    add(QStringLiteral("rows read"), QString::number(rows));
    // With refused rows the counts may be above zero although nothing goes in, so "nothing" is
    // written in their place.
    add(dryRun ? QStringLiteral("would add") : QStringLiteral("added"),
        summary.rows_refused == 0 ? PerTable(summary.added) : QStringLiteral("nothing"));
    add(QStringLiteral("already there"), PerTable(summary.already_there));
    add(QStringLiteral("rows cut"), QString::number(summary.rows_cut));
    add(QStringLiteral("rows refused"), QString::number(summary.rows_refused));
    if (!summary.vehicles_made.empty())
        add(dryRun ? QStringLiteral("vehicles it would make") : QStringLiteral("vehicles made"),
            Names(summary.vehicles_made));
    if (!summary.vehicles_matched.empty())
        add(QStringLiteral("vehicles found"), Names(summary.vehicles_matched));
    if (!summary.unit_assumed.empty())
        add(QStringLiteral("fuel unit taken"), QString::fromStdU16String(summary.unit_assumed));
    // Refused rows are listed one by one with their line, as these are what the user has to mend
    // before the file can go in.
    for (const auto& notice : summary.refusals)
        add(QStringLiteral("refused"), QStringLiteral("line %1: %2").arg(notice.line).arg(Text(notice.text)));
    // A line of 0 marks a note on the file as a whole, shown without a line number.
    for (const auto& notice : summary.warnings)
        add(QStringLiteral("note"), notice.line > 0
                                        ? QStringLiteral("line %1: %2").arg(notice.line).arg(Text(notice.text))
                                        : Text(notice.text));
    table.resizeColumnsToContents();
}

// Shows what an import would do and then does it. A change of any choice runs a dry run and
// refills the table; the Import button backs the store up, imports for real and closes the dialog
// on success. After a failure the dialog stays open so that another choice can be tried.
class ImportDialog : public QDialog {
public:
    // The file is fixed for the dialog's life; the choices only change how it is read.
    explicit ImportDialog(const QString& file) : QDialog(Owner()), file_(file)
    {
        setWindowTitle(QStringLiteral("Import %1").arg(QFileInfo(file).fileName()));
        Fit(*this);
        auto* form = new QFormLayout;
        vehicle_ = new QComboBox;
        vehicle_->addItem(QStringLiteral("As the file names it"));
        // When the vehicles cannot be read, the dialog still opens, with the first entry as the
        // sole choice.
        if (auto vehicles = ReadVehicles()) {
            for (const auto& vehicle : *vehicles) {
                const QString key = QString::fromStdU16String(vehicle.vehicle.key);
                vehicle_->addItem(QStringLiteral("%1 (%2)").arg(QString::fromStdU16String(vehicle.vehicle.name), key),
                                  key);
            }
        }
        form->addRow(QStringLiteral("Into the vehicle:"), vehicle_);
        dates_ = new QComboBox;
        dates_->addItem(QStringLiteral("As the file shows them"));
        // The enum's number travels as the entry's data, and Options() casts it back, so the order
        // of the entries is free except for the first.
        dates_->addItem(QStringLiteral("Month first (05/31/2023)"), int(vantorel::exchange::DateOrder::MonthDayYear));
        dates_->addItem(QStringLiteral("Day first (31/05/2023)"), int(vantorel::exchange::DateOrder::DayMonthYear));
        dates_->addItem(QStringLiteral("Year first (2023/05/31)"), int(vantorel::exchange::DateOrder::YearMonthDay));
        form->addRow(QStringLiteral("Dates such as 05/06/2023:"), dates_);
        log_ = new QComboBox;
        log_->addItem(QStringLiteral("As the file says"));
        log_->addItem(QStringLiteral("Repairs"), int(vantorel::exchange::LogChoice::Repairs));
        log_->addItem(QStringLiteral("Maintenance"), int(vantorel::exchange::LogChoice::Maintenance));
        log_->addItem(QStringLiteral("Other expenses"), int(vantorel::exchange::LogChoice::Expenses));
        form->addRow(QStringLiteral("Costs go to the log:"), log_);
        unit_ = new QComboBox;
        unit_->addItem(QStringLiteral("As the file says"));
        // The unit's own text is both shown and stored, because the import takes the unit as text
        // and not as a number.
        for (const auto unit : vantorel::fields::kFuelUnits)
            unit_->addItem(QString::fromStdU16String(std::u16string(unit)),
                           QString::fromStdU16String(std::u16string(unit)));
        form->addRow(QStringLiteral("Fuel measured in:"), unit_);
        encoding_ = new QComboBox;
        encoding_->addItem(QStringLiteral("As the file shows it"));
        for (const auto encoding : {vantorel::exchange::Encoding::Utf8,
                                    vantorel::exchange::Encoding::Utf16LittleEndian,
                                    vantorel::exchange::Encoding::Utf16BigEndian,
                                    vantorel::exchange::Encoding::Windows1252})
            encoding_->addItem(Text(std::string(vantorel::exchange::NameOf(encoding))), int(encoding));
        form->addRow(QStringLiteral("Characters written in:"), encoding_);
        preview_ = new QTableWidget(0, 2);
        preview_->setHorizontalHeaderLabels({QStringLiteral("What"), QStringLiteral("How much")});
        preview_->horizontalHeader()->setStretchLastSection(true);
        preview_->verticalHeader()->hide();
        preview_->setEditTriggers(QAbstractItemView::NoEditTriggers);
        // One line below the table that says what stands in the way, or that nothing has been
        // written yet.
        said_ = new QLabel;
        said_->setWordWrap(true);
        auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel);
        // Its click goes to Import() and not to accept(), since the dialog may close only once the
        // records are in.
        import_ = buttons->addButton(QStringLiteral("Import"), QDialogButtonBox::AcceptRole);
        auto* layout = new QVBoxLayout(this);
        layout->addLayout(form);
        layout->addWidget(new QLabel(QStringLiteral("What the import would add:")));
        layout->addWidget(preview_);
        layout->addWidget(said_);
        layout->addWidget(buttons);
        connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
        connect(import_, &QPushButton::clicked, this, [this] { Import(); });
        // Connected after the lists are filled: the first addItem() moves a combo box from no
        // entry to entry 0, which would otherwise start a preview while the dialog is still half
        // built.
        for (QComboBox* choice : {vehicle_, dates_, log_, unit_, encoding_})
            connect(choice, &QComboBox::currentIndexChanged, this, [this] { Preview(); });
        resize(560, 420);
        // The first preview, with every choice left to the file.
        Preview();
    }

    // What the import did. It is filled just before the dialog is accepted and is empty until
    // then. It hides QDialog::result(), so callers go by the value of exec().
    const vantorel::exchange::ImportSummary& result() const { return done_; }

private:
    // Both the preview and the import build their options here, so what was shown is what is then
    // asked for, apart from the dry-run flag. A choice left at entry 0 stays unset, which leaves
    // the matter to the file.
    vantorel::exchange::ImportOptions Options(bool dryRun) const
    {
        vantorel::exchange::ImportOptions options;
        if (vehicle_->currentIndex() > 0)
            options.vehicle_key = vehicle_->currentData().toString().toStdU16String();
        if (dates_->currentIndex() > 0)
            options.date_order = static_cast<vantorel::exchange::DateOrder>(dates_->currentData().toInt());
        if (log_->currentIndex() > 0)
            options.log = static_cast<vantorel::exchange::LogChoice>(log_->currentData().toInt());
        if (unit_->currentIndex() > 0)
            options.volume_unit = unit_->currentData().toString().toStdU16String();
        if (encoding_->currentIndex() > 0)
            options.encoding = static_cast<vantorel::exchange::Encoding>(encoding_->currentData().toInt());
        options.dry_run = dryRun;
        return options;
    }

    // Back to the bytes the file system uses, so names outside ASCII open the same file that was
    // picked.
    std::filesystem::path From() const { return QFile::encodeName(file_).toStdString(); }

    // The dry run on the program's own store: what would be added, before
    // anything is.
    void Preview()
    {
        // Runs when the dialog opens and again after each change of a choice, reading the file
        // from the start each time.
        auto summary = vantorel::exchange::ImportFiles(*App().records, From(), Options(true));
        if (!summary) {
            // A file that cannot be read leaves no old preview behind and the button off, with the
            // reason in the line below; another encoding or date order may still make it readable.
            preview_->setRowCount(0);
            import_->setEnabled(false);
            said_->setText(QStringLiteral("This file cannot be imported: %1.").arg(Text(summary.message())));
            return;
        }
        ShowSummary(*preview_, *summary, true);
        // Kept for the two uses that follow: the button's state and the choice of words.
        adds_ = AddsRecords(*summary);
        import_->setEnabled(adds_);
        // Refused rows are looked at first, as they also leave adds_ false; without that order
        // such a file would be said to be in the store already.
        said_->setText(summary->rows_refused > 0
                           ? QStringLiteral("This file cannot be imported as it is: see the rows refused.")
                       : adds_ ? QStringLiteral("Nothing is written until you choose Import.")
                               : QStringLiteral("Everything in this file is in the store already."));
    }

    // The store is backed up first; Cancel in the progress writes nothing.
    void Import()
    {
        // Without a backup there is no import: a failure here returns before a single record is
        // touched, and the button stays on for another try.
        auto taken = vantorel::backup::BackUp(App().records->objects(), vantorel::backup::Now(), {});
        if (!taken) {
            said_->setText(QStringLiteral("Nothing was imported: the store could not be backed up first: %1.")
                               .arg(Text(taken.message())));
            return;
        }
        // A range of 0 to 0 shows a busy bar until the first report brings the total.
        QProgressDialog progress(QStringLiteral("Importing %1…").arg(QFileInfo(file_).fileName()),
                                 QStringLiteral("Cancel"), 0, 0, this);
        Fit(progress);
        // Being modal, the dialog lets Qt handle events whenever its value is set, which is how a
        // click on Cancel gets noticed while the import holds this thread.
        progress.setWindowModality(Qt::WindowModal);
        // An import done within half a second shows no progress window at all.
        progress.setMinimumDuration(500);
        auto summary = vantorel::exchange::ImportFiles(
            *App().records, From(), Options(false), [&progress](std::size_t done, std::size_t total) {
                // Counts are size_t and the bar takes int, so both are held at INT_MAX instead of
                // wrapping to a negative number.
                progress.setMaximum(static_cast<int>(std::min<std::size_t>(total, INT_MAX)));
                progress.setValue(static_cast<int>(std::min<std::size_t>(done, INT_MAX)));
                // False tells the import to stop.
                return !progress.wasCanceled();
            });
        progress.reset();
        // Two ways to have written nothing: an error, which has a message, and a finished run that
        // refused rows, which has a summary. The second puts its rows into the table.
        if (!summary || !summary->written) {
            said_->setText(!summary ? QStringLiteral("Nothing was imported: %1.").arg(Text(summary.message()))
                                    : QStringLiteral("Nothing was imported: see the rows refused."));
            if (summary)
                ShowSummary(*preview_, *summary, false);
            // Off until a change of choice runs a new preview, which decides again.
            import_->setEnabled(false);
            return;
        }
        // Stored before accept(), because the caller reads result() as soon as exec() returns.
        done_ = std::move(*summary);
        accept();
    }

    QString file_;
    QComboBox* vehicle_ = nullptr;
    QComboBox* dates_ = nullptr;
    QComboBox* log_ = nullptr;
    QComboBox* unit_ = nullptr;
    QComboBox* encoding_ = nullptr;
    QTableWidget* preview_ = nullptr;
    QLabel* said_ = nullptr;
    QPushButton* import_ = nullptr;
    // From the last preview that could read the file.
    bool adds_ = false;
    vantorel::exchange::ImportSummary done_;
};

// From the choice of a file to the message about what came in. The order after the dialog matters:
// the list is made again first, then the reminders move on, and the summary is told last, over an
// up-to-date list.
void ImportFile()
{
    // Tested here as well as in the menu's state, since that state is refreshed at certain moments
    // and the shortcut can come between them.
    if (!OnlyTheVehicleListShows())
        return;
    QSettings& settings = Preferences();
    QFileDialog files(Owner(), QStringLiteral("Import records"),
                      settings.value(QStringLiteral("import/folder")).toString());
    Fit(files);
    files.setFileMode(QFileDialog::ExistingFile);
    files.setNameFilters({QStringLiteral("Records of Vantorel, LubeLogger, Fuelly, Drivvo or Simply Auto (*.csv)"),
                          QStringLiteral("Vantorel export (*.csv)"), QStringLiteral("LubeLogger (*.csv)"),
                          QStringLiteral("Fuelly (*.csv)"), QStringLiteral("Drivvo (*.csv)"),
                          QStringLiteral("Simply Auto (*.csv)"), QStringLiteral("All files (*)")});
    if (files.exec() != QDialog::Accepted || files.selectedFiles().isEmpty())
        return;
    const QString file = files.selectedFiles().first();
    // Remembered as soon as a file is chosen, so the next import starts in that folder even if
    // this one is given up.
    settings.setValue(QStringLiteral("import/folder"), QFileInfo(file).absolutePath());
    ImportDialog dialog(file);
    if (dialog.exec() != QDialog::Accepted)
        return;
    RemakeVehicleList();
    // The work brought in moves the reminders on now, not only when they are
    // next shown.
    if (auto today = vantorel::report::ReportToday(); today) {
        // A failure here does not undo the import; it is told, and the summary of what was added
        // still follows.
        if (auto moved = vantorel::report::MoveOnReminders(App().records->objects(), *today); !moved)
            Failed(QStringLiteral("The reminders done were not moved on."), moved.message());
    }
    const auto& summary = dialog.result();
    QString text = QStringLiteral("Added: %1.").arg(PerTable(summary.added));
    if (!summary.vehicles_made.empty())
        text += QStringLiteral("\nVehicles made: %1.").arg(Names(summary.vehicles_made));
    // Shown only when a text was shortened, so that a loss in the data does not pass unnoticed.
    if (summary.rows_cut > 0)
        text += QStringLiteral("\nRows with a text cut to fit: %1.").arg(summary.rows_cut);
    Tell(QMessageBox::Information, QStringLiteral("Imported"), text);
}

// ---- Export ------------------------------------------------------------------

void ExportRecords()
{
    // Export reads the store and writes files, so it is not among the writers and can be chosen
    // while a device screen shows.
    QDialog dialog(Owner());
    dialog.setWindowTitle(QStringLiteral("Export records"));
    Fit(dialog);
    auto* folder = new QLineEdit(Preferences().value(QStringLiteral("export/folder")).toString());
    auto* browse = new QPushButton(QStringLiteral("Choose…"));
    auto* vehicle = new QComboBox;
    if (!FillVehicleChoice(*vehicle))
        return;
    auto* replace = new QCheckBox(QStringLiteral("Replace the files of an earlier export"));
    auto* row = new QHBoxLayout;
    row->addWidget(folder);
    row->addWidget(browse);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Into the folder:"), row);
    form->addRow(QStringLiteral("Records of:"), vehicle);
    form->addRow(QString(), replace);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel);
    QPushButton* go = buttons->addButton(QStringLiteral("Export"), QDialogButtonBox::AcceptRole);
    auto* layout = new QVBoxLayout(&dialog);
    layout->addLayout(form);
    layout->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    QObject::connect(go, &QPushButton::clicked, &dialog, &QDialog::accept);
    // Opens in the folder now in the field, and puts the choice back there; a cancelled choice
    // leaves the field alone.
    QObject::connect(browse, &QPushButton::clicked, &dialog, [&dialog, folder] {
        QFileDialog choose(&dialog, QStringLiteral("Export into"), folder->text());
        Fit(choose);
        choose.setFileMode(QFileDialog::Directory);
        choose.setOption(QFileDialog::ShowDirsOnly);
        if (choose.exec() == QDialog::Accepted && !choose.selectedFiles().isEmpty())
            folder->setText(choose.selectedFiles().first());
    });
    // Export needs a folder, and one of spaces alone does not count.
    auto fits = [folder, go] { go->setEnabled(!folder->text().trimmed().isEmpty()); };
    QObject::connect(folder, &QLineEdit::textChanged, &dialog, fits);
    // Called once by hand, since textChanged reports changes only and the field starts with the
    // remembered folder.
    fits();
    if (dialog.exec() != QDialog::Accepted)
        return;

    // Saved after the dialog is accepted, so a folder typed and then cancelled is forgotten.
    Preferences().setValue(QStringLiteral("export/folder"), folder->text());
    vantorel::exchange::ExportSettings settings;
    settings.folder = QFile::encodeName(folder->text().trimmed()).toStdString();
    // Entry 0 is "All vehicles": the key stays unset and the export covers them all.
    if (vehicle->currentIndex() > 0)
        settings.vehicle_key = vehicle->currentData().toString().toStdU16String();
    settings.force = replace->isChecked();
    auto counts = vantorel::exchange::ExportStore(App().records->objects(), settings);
    if (!counts) {
        Failed(QStringLiteral("Nothing was exported."), counts.message());
        return;
    }
    QStringList lines;
    // One line for each table the export says it wrote, with the full path, so the user can find
    // the files.
    for (const vantorel::TableId written : counts->files) {
        const auto& table = vantorel::exchange::ColumnsOf(written);
        // The counts are indexed by table id, as in PerTable(); a count of 1 takes the singular
        // word.
        const std::size_t count = counts->written[static_cast<std::size_t>(table.table)];
        lines << QStringLiteral("%1: %2 %3")
                     .arg(PathText(settings.folder / table.file))
                     .arg(count)
                     .arg(Text(std::string(count == 1 ? table.singular : table.plural)));
    }
    // Damaged records do not stop the export, but they turn the message into a warning that says
    // how many are missing and how to get at their bytes.
    if (!counts->damaged.empty()) {
        lines << QString()
              << QStringLiteral("%1 damaged records were left out (vantorel --dump --raw-damaged writes "
                                "their bytes).")
                     .arg(counts->damaged.size());
        Tell(QMessageBox::Warning, QStringLiteral("Exported"), lines.join(QLatin1Char('\n')));
        return;
    }
    Tell(QMessageBox::Information, QStringLiteral("Exported"), lines.join(QLatin1Char('\n')));
}

// ---- Backups -----------------------------------------------------------------

void BackUpNow()
{
    // An open store is enough: a backup changes no record, so this works while other screens show.
    if (!App().records)
        return;
    auto taken = vantorel::backup::BackUp(App().records->objects(), vantorel::backup::Now(), {});
    if (!taken) {
        Failed(QStringLiteral("No backup was taken."), taken.message());
        return;
    }
    Tell(QMessageBox::Information, QStringLiteral("Backed up"),
         QStringLiteral("The store is backed up to %1 (%2 records).").arg(PathText(taken->path)).arg(taken->records));
}

// Whether the store syncs through a folder.
bool HasJoined()
{
    if (!App().records)
        return false;
    // Two questions in one: whether the state could be read, and whether it names a folder. A
    // state that cannot be read counts as not joined, so no automatic sync starts on it.
    auto joined = vantorel::sync::ReadMembership(App().records->objects());
    return joined && *joined;
}

// Lists the backups, lets the user pick one and puts it in place of the store. The vehicle list is
// taken down for the restore and made again after it, whether or not it worked.
void RestoreABackup()
{
    if (!OnlyTheVehicleListShows())
        return;
    auto backups = vantorel::backup::ListBackups(StorePath());
    if (!backups) {
        Failed(QStringLiteral("The backups could not be listed."), backups.message());
        return;
    }
    // An empty list gets a message with the folder's path instead of a dialog with nothing to
    // choose.
    if (backups->empty()) {
        Tell(QMessageBox::Information, QStringLiteral("Restore a backup"),
             QStringLiteral("There are no backups in %1 yet.")
                 .arg(PathText(vantorel::backup::BackupsFolder(StorePath()))));
        return;
    }
    QDialog dialog(Owner());
    dialog.setWindowTitle(QStringLiteral("Restore a backup"));
    Fit(dialog);
    auto* list = new QTableWidget(static_cast<int>(backups->size()), 3);
    list->setHorizontalHeaderLabels({QStringLiteral("Backup"), QStringLiteral("Size"), QStringLiteral("Records")});
    list->verticalHeader()->hide();
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Newest first.
    for (int row = 0; row < list->rowCount(); ++row) {
        // Reads the listing from its end: of three backups, row 0 shows index 2 and row 2 shows
        // index 0.
        const auto& backup = (*backups)[backups->size() - 1 - static_cast<std::size_t>(row)];
        auto* name = new QTableWidgetItem(Text(backup.name));
        // The name is read back from the item's data and not from the cell's text, so the display
        // can change without affecting the restore.
        name->setData(Qt::UserRole, Text(backup.name));
        list->setItem(row, 0, name);
        list->setItem(row, 1, new QTableWidgetItem(QLocale().formattedDataSize(static_cast<qint64>(backup.size))));
        // Each backup is looked into for its count, so one that cannot be read is seen as such
        // before it is chosen.
        auto records = vantorel::backup::CountRecords(backup.path);
        list->setItem(row, 2, new QTableWidgetItem(records ? QString::number(*records) : QStringLiteral("unreadable")));
    }
    list->resizeColumnsToContents();
    // The newest backup is picked from the start, so Restore has a row to work on.
    list->selectRow(0);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel);
    QPushButton* go = buttons->addButton(QStringLiteral("Restore"), QDialogButtonBox::AcceptRole);
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(new QLabel(QStringLiteral("The store as it is now is backed up first.")));
    // A restore in a joined store reaches further than this machine, so the user hears of it
    // before choosing.
    if (HasJoined()) {
        auto* follow = new QLabel(QStringLiteral("This store syncs with other machines: what the restore changes "
                                                 "goes to them, and they follow it."));
        follow->setWordWrap(true);
        layout->addWidget(follow);
    }
    layout->addWidget(list);
    layout->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    QObject::connect(go, &QPushButton::clicked, &dialog, &QDialog::accept);
    dialog.resize(480, 300);
    // Accepting with no current row does nothing, as there would be no name to restore.
    if (dialog.exec() != QDialog::Accepted || list->currentRow() < 0)
        return;
    const std::string name = list->item(list->currentRow(), 0)->data(Qt::UserRole).toString().toStdString();

    // The list shows records that are about to be replaced, so it goes first and no old line stays
    // on the screen.
    DestroyVehicleList();
    // The sync code's function is handed in so that the restore can make the store's sync state
    // fit; without it a joined store would be restored with no word to the syncing.
    auto restored = vantorel::backup::RestoreBackup(App().records->objects(), name, vantorel::backup::Now(),
                                                    vantorel::sync::PrepareRestore);
    // Before the result is looked at, because a failed restore needs the list back just as much.
    RemakeVehicleList();
    if (!restored) {
        Failed(QStringLiteral("The backup was not restored."), restored.message());
        return;
    }
    Tell(QMessageBox::Information, QStringLiteral("Restored"),
         QStringLiteral("The store now holds the %1 records of %2.\nThe store as it was is in %3.")
             .arg(restored->records)
             .arg(PathText(restored->from.filename()), PathText(restored->before.path)));
}

// ---- Sync through a folder ------------------------------------------------------

// How long after the list shows again a sync runs, so that a run of saves
// makes one, and how often one runs besides.
constexpr int kSyncSoonMs = 3000;
// Comes to 300,000 ms, or five minutes.
constexpr int kSyncEveryMs = 5 * 60 * 1000;

// Made at first use and then kept in the shared state, so what the session holds lasts from one
// sync to the next, until the menus are installed anew.
vantorel::sync::SyncSession& SyncSession()
{
    Desktop& desktop = TheDesktop();
    if (!desktop.sync) {
        // Handed to the session as its way to back the store up; it reports only whether that
        // worked. The store is looked up when it is called, not when the session is made.
        desktop.sync.emplace([]() -> Status {
            return vantorel::backup::BackUp(App().records->objects(), vantorel::backup::Now(), {}).status();
        });
    }
    return *desktop.sync;
}

// The moment is kept in milliseconds since 1970 UTC and shown in this machine's local time, to the
// minute.
QString MomentText(std::uint64_t milliseconds)
{
    return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(milliseconds))
        .toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

// How a conflict names what it was about.
QString RecordWords(const std::u16string& table)
{
    // The table arrives by name, as the note stores it, so it is compared with the names in the
    // schema and not with an id.
    if (table == vantorel::Describe(vantorel::TableId::Vehicle).name)
        return QStringLiteral("a vehicle");
    if (table == vantorel::Describe(vantorel::TableId::Keydates).name)
        return QStringLiteral("the key dates of a vehicle");
    // The catalogue covers the log tables; a name that is in none of them falls through to the
    // general words below.
    for (const vantorel::LogDescriptor& log : vantorel::kLogCatalogue) {
        if (vantorel::Describe(log.table).name == table)
            return QStringLiteral("a ") + QString::fromUtf8(log.singular.data(), static_cast<int>(log.singular.size()));
    }
    return QStringLiteral("a record");
}

// The conflicts found and not told yet, in one box.
void TellNewConflicts()
{
    // Notes already told do not come again, so a conflict is announced once. A failure to read
    // them is passed over in silence, as this follows a sync that worked.
    auto notes = vantorel::sync::TakeNewConflicts(App().records->objects());
    if (!notes || notes->empty())
        return;
    QStringList lines;
    // At most ten lines, so the box fits on the screen: with 12 notes, ten are shown and the last
    // line says "…and 2 more."
    for (std::size_t i = 0; i < notes->size() && i < 10; ++i) {
        const vantorel::sync::ConflictNote& note = (*notes)[i];
        lines << QStringLiteral("• %1: the change of %2 was kept; the %3 of %4 is kept beside it.")
                     .arg(RecordWords(note.table), MomentText(note.won_at),
                          note.lost_delete ? QStringLiteral("delete") : QStringLiteral("change"),
                          MomentText(note.lost_at));
    }
    if (notes->size() > 10)
        lines << QStringLiteral("…and %1 more.").arg(notes->size() - 10);
    Tell(QMessageBox::Information, QStringLiteral("Changed on two machines"),
         QStringLiteral("%1 records were changed on two machines before they synced:\n\n%2")
             .arg(notes->size())
             .arg(lines.join(u'\n')));
}

// Syncs now: sends this store's changes and applies the others', then makes
// the list again when anything came. Only while the vehicle list alone
// shows; none otherwise.
std::optional<Result<vantorel::sync::SyncReport>> SyncWhileTheListShows()
{
    // Gives three outcomes that callers must tell apart: no value when the sync did not run, an
    // error when it failed, and a report when it worked. The first is not a failure and is not
    // told as one.
    Desktop& desktop = TheDesktop();
    if (!OnlyTheVehicleListShows())
        return std::nullopt;  // the list's return asks again
    Result<vantorel::sync::SyncReport> report =
        SyncSession().SyncNow(App().records->objects(), vantorel::sync::WallMilliseconds());
    if (!report) {
        // Kept for the Sync folder dialog, since an automatic sync may fail without a message.
        desktop.syncLastError = report.message();
        return report;
    }
    desktop.syncLastError.clear();
    // The list is made again only when changes came in; a sync that merely sent some leaves the
    // user's place in it alone.
    if (report->applied.changes > 0)
        RemakeVehicleList();
    return report;
}

// A sync of its own accord: at start, after a change, on the timer. Its first
// failure of a run is told; later ones show under File › Sync folder….
void SyncOfItsOwnAccord()
{
    // Checked at each run, so leaving the folder ends the syncing although the timer keeps
    // ticking.
    if (!HasJoined())
        return;
    std::optional<Result<vantorel::sync::SyncReport>> done = SyncWhileTheListShows();
    // The sync did not run because something else was on the screen; the timer or the list's
    // return brings the next try.
    if (!done)
        return;
    Desktop& desktop = TheDesktop();
    if (!*done) {
        // The flag goes up before the box opens, so the message is marked as told even while it is
        // still being read.
        if (!desktop.syncFailureTold) {
            desktop.syncFailureTold = true;
            Failed(QStringLiteral("The store could not sync; it tries again in a few minutes."), done->message());
        }
        return;
    }
    TellNewConflicts();
}

void SyncSoon()
{
    // Starting a running timer begins its wait anew. Screens closed at 0 and 2 seconds lead to one
    // sync at 5 seconds, not to two.
    Desktop& desktop = TheDesktop();
    if (desktop.syncSoon)
        desktop.syncSoon->start(kSyncSoonMs);
}

// What a sync asked for from the menu did.
void TellSynced(const vantorel::sync::SyncReport& report, const QString& first)
{
    QStringList lines{first};
    lines << QStringLiteral("Sent %1 changes; applied %2 changes from the other machines.")
                 .arg(report.sent.changes)
                 .arg(report.applied.changes);
    if (report.forked)
        lines << QStringLiteral("The store is a copy of one made on another machine: it now syncs as a machine of "
                                "its own.");
    if (report.backed_up)
        lines << QStringLiteral("The store was backed up before the merge.");
    // Records that wait were received but not put in yet, so they are told apart from those
    // applied.
    if (report.applied.waiting > 0) {
        lines << QStringLiteral("%1 records wait: their vehicle has not come or is deleted, or their table has no "
                                "number free.")
                     .arg(report.applied.waiting);
    }
    // Names each file or folder the sync did not use, with the reason, so a stray one can be
    // found.
    for (const vantorel::sync::SkippedName& skipped : report.applied.skipped)
        lines << QStringLiteral("Passed over %1: %2").arg(PathText(skipped.path), Text(skipped.why));
    Tell(QMessageBox::Information, QStringLiteral("Synced"), lines.join(QStringLiteral("\n\n")));
    // After the summary is closed, so the user reads one box at a time.
    TellNewConflicts();
}

// Shown when the store syncs through no folder yet: asks for one, joins it and syncs at once. The
// joining and the first sync can fail separately and have separate messages.
void JoinAFolder()
{
    QDialog dialog(Owner());
    dialog.setWindowTitle(QStringLiteral("Sync folder"));
    Fit(dialog);
    auto* folder = new QLineEdit(Preferences().value(QStringLiteral("sync/folder")).toString());
    auto* choose = new QPushButton(QStringLiteral("Choose…"));
    auto* row = new QHBoxLayout;
    row->addWidget(folder);
    row->addWidget(choose);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close);
    QPushButton* join = buttons->addButton(QStringLiteral("Join"), QDialogButtonBox::AcceptRole);
    auto* layout = new QVBoxLayout(&dialog);
    auto* about = new QLabel(QStringLiteral("This store syncs through no folder. Choose a folder that Syncthing or "
                                            "another file sync carries between your machines, and do the same on "
                                            "each of them. The store itself stays where it is."));
    about->setWordWrap(true);
    layout->addWidget(about);
    layout->addLayout(row);
    layout->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    QObject::connect(join, &QPushButton::clicked, &dialog, &QDialog::accept);
    QObject::connect(choose, &QPushButton::clicked, &dialog, [&dialog, folder] {
        QFileDialog pick(&dialog, QStringLiteral("Sync through"), folder->text());
        Fit(pick);
        pick.setFileMode(QFileDialog::Directory);
        pick.setOption(QFileDialog::ShowDirsOnly);
        if (pick.exec() == QDialog::Accepted && !pick.selectedFiles().isEmpty())
            folder->setText(pick.selectedFiles().first());
    });
    // Join stays off while the field holds nothing but spaces.
    auto fits = [folder, join] { join->setEnabled(!folder->text().trimmed().isEmpty()); };
    QObject::connect(folder, &QLineEdit::textChanged, &dialog, fits);
    fits();
    dialog.resize(480, 160);
    if (dialog.exec() != QDialog::Accepted)
        return;
    Preferences().setValue(QStringLiteral("sync/folder"), folder->text());
    const std::filesystem::path path = QFile::encodeName(folder->text().trimmed()).toStdString();
    // From here on the store is a member of the folder, even if the sync that follows fails; the
    // timer then tries again.
    auto own = vantorel::sync::JoinFolder(App().records->objects(), path);
    if (!own) {
        Failed(QStringLiteral("The store did not join the folder."), own.message());
        return;
    }
    // The dialog has been closed by its exec(), so the vehicle list can count as showing alone
    // again.
    std::optional<Result<vantorel::sync::SyncReport>> done = SyncWhileTheListShows();
    if (done && !*done) {
        Failed(QStringLiteral("The store joined the folder but could not sync yet."), done->message());
        return;
    }
    // The join gives back a path inside the folder; its parent is what the user is shown.
    if (done)
        TellSynced(**done, QStringLiteral("The store syncs through %1 now.").arg(PathText(own->parent_path())));
}

// The versions kept beside those that won, each of which can be taken back:
// it becomes the record's again here and goes to the other machines with
// the next sync. True when one was.
bool ShowTheConflicts()
{
    // An empty list is no error: the dialog opens all the same and says that there is nothing.
    auto entries = vantorel::sync::ListConflicts(App().records->objects());
    if (!entries) {
        Failed(QStringLiteral("The conflicts cannot be read."), entries.message());
        return false;
    }
    QDialog dialog(Owner());
    dialog.setWindowTitle(QStringLiteral("Changed on two machines"));
    Fit(dialog);
    auto* list = new QTableWidget(static_cast<int>(entries->size()), 3);
    list->setHorizontalHeaderLabels(
        {QStringLiteral("Record"), QStringLiteral("Kept: the change of"), QStringLiteral("Beside it: the")});
    list->verticalHeader()->hide();
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    for (int row = 0; row < list->rowCount(); ++row) {
        const vantorel::sync::ConflictEntry& entry = (*entries)[static_cast<std::size_t>(row)];
        auto* what = new QTableWidgetItem(RecordWords(entry.note.table));
        // The row carries the entry's number, which TakeBack() needs, and whether it can be taken
        // back at all, which the button needs.
        what->setData(Qt::UserRole, QVariant::fromValue<qlonglong>(entry.number));
        what->setData(Qt::UserRole + 1, entry.can_take_back);
        list->setItem(row, 0, what);
        list->setItem(row, 1, new QTableWidgetItem(MomentText(entry.note.won_at)));
        list->setItem(row, 2,
                      new QTableWidgetItem(
                          (entry.note.lost_delete ? QStringLiteral("delete of ") : QStringLiteral("change of ")) +
                          MomentText(entry.note.lost_at)));
    }
    list->resizeColumnsToContents();
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close);
    QPushButton* back = buttons->addButton(QStringLiteral("Take it back"), QDialogButtonBox::AcceptRole);
    back->setEnabled(false);
    // The button follows the selected row. Without a row, item() gives null and the button stays
    // off.
    QObject::connect(list, &QTableWidget::itemSelectionChanged, back, [list, back] {
        const QTableWidgetItem* item = list->item(list->currentRow(), 0);
        back->setEnabled(item && item->data(Qt::UserRole + 1).toBool());
    });
    auto* layout = new QVBoxLayout(&dialog);
    auto* about =
        new QLabel(entries->empty() ? QStringLiteral("No record was changed on two machines.")
                                    : QStringLiteral("Each of these records was changed on two machines before they "
                                                     "synced: the later change was kept, and the other beside it."));
    about->setWordWrap(true);
    layout->addWidget(about);
    layout->addWidget(list);
    layout->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    QObject::connect(back, &QPushButton::clicked, &dialog, &QDialog::accept);
    dialog.resize(520, 300);
    if (dialog.exec() != QDialog::Accepted || list->currentRow() < 0)
        return false;
    const qlonglong number = list->item(list->currentRow(), 0)->data(Qt::UserRole).toLongLong();
    // Changes this store alone. The caller makes the list again and asks for a sync when this
    // function returns true.
    if (Status taken = vantorel::sync::TakeBack(App().records->objects(), number); !taken) {
        Failed(QStringLiteral("The version was not taken back."), taken.message());
        return false;
    }
    return true;
}

// Shows the folder, its machines and the last failure, and offers what can be done. The buttons
// only note the choice and close the dialog; the work comes after exec(), because a sync refuses
// to run while a modal dialog is open.
void ShowTheSyncFolder(const vantorel::sync::Membership& joined)
{
    QDialog dialog(Owner());
    dialog.setWindowTitle(QStringLiteral("Sync folder"));
    Fit(dialog);
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(new QLabel(QStringLiteral("This store syncs through %1.").arg(PathText(joined.folder))));
    layout->addWidget(new QLabel(joined.last_sync ? QStringLiteral("Last synced %1.").arg(MomentText(joined.last_sync))
                                                  : QStringLiteral("It has not synced yet.")));
    auto listing = vantorel::sync::ListSyncFolder(joined.folder);
    // When this list cannot be read, the machines are all shown, forgotten ones included.
    auto forgotten = vantorel::sync::ForgottenMachines(App().records->objects());
    auto* machines = new QTableWidget(0, 2);
    machines->setHorizontalHeaderLabels({QStringLiteral("Machine"), QStringLiteral("Change files")});
    machines->verticalHeader()->hide();
    machines->setEditTriggers(QAbstractItemView::NoEditTriggers);
    machines->setSelectionBehavior(QAbstractItemView::SelectRows);
    machines->setSelectionMode(QAbstractItemView::SingleSelection);
    // This store's own row first, then the others as the folder lists them.
    for (const bool ownRow : {true, false}) {
        // An unreadable folder leaves the table empty, and a line with the reason is added after
        // the loop. Leaving the folder stays possible.
        if (!listing)
            break;
        for (const vantorel::sync::ReplicaFolder& replica : listing->replicas) {
            if (forgotten && forgotten->count(replica.replica))
                continue;
            // The first pass takes the store's own entry alone, the second all the others, so the
            // own row comes first and no row comes twice.
            if ((replica.replica == joined.replica) != ownRow)
                continue;
            const int row = machines->rowCount();
            machines->insertRow(row);
            const std::optional<std::string> name = vantorel::sync::ReadMachineName(replica.path);
            QString shown = name ? Text(*name) : QStringLiteral("(no name)");
            if (ownRow)
                shown += QStringLiteral(" (this store)");
            auto* item = new QTableWidgetItem(shown);
            // The own row carries an empty id, which is what keeps "Forget the machine" off for
            // it.
            item->setData(Qt::UserRole, ownRow ? QString() : Text(vantorel::sync::ReplicaText(replica.replica)));
            machines->setItem(row, 0, item);
            machines->setItem(row, 1, new QTableWidgetItem(QString::number(replica.files.size())));
        }
    }
    if (!listing)
        layout->addWidget(new QLabel(QStringLiteral("The folder cannot be read: %1").arg(Text(listing.message()))));
    machines->resizeColumnsToContents();
    layout->addWidget(machines);
    // This is where a failure shows that SyncOfItsOwnAccord() kept to itself after its first
    // message.
    if (!TheDesktop().syncLastError.empty()) {
        auto* error = new QLabel(QStringLiteral("The last sync failed: %1").arg(Text(TheDesktop().syncLastError)));
        error->setWordWrap(true);
        layout->addWidget(error);
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close);
    QPushButton* now = buttons->addButton(QStringLiteral("Sync now"), QDialogButtonBox::AcceptRole);
    QPushButton* leave = buttons->addButton(QStringLiteral("Leave the folder"), QDialogButtonBox::DestructiveRole);
    QPushButton* forget = buttons->addButton(QStringLiteral("Forget the machine"), QDialogButtonBox::ActionRole);
    QPushButton* conflicts = buttons->addButton(QStringLiteral("Conflicts…"), QDialogButtonBox::ActionRole);
    layout->addWidget(buttons);
    // Only another machine can be forgotten.
    const auto chosenMachine = [machines]() -> QString {
        // Gives the id stored in the selected row, or an empty text for no selection and for this
        // store's own row; both switch the button off in the same way.
        const QTableWidgetItem* item = machines->item(machines->currentRow(), 0);
        return item && machines->selectionModel()->hasSelection() ? item->data(Qt::UserRole).toString() : QString();
    };
    // Nothing is selected at first, and the signal below comes only with a change.
    forget->setEnabled(false);
    QObject::connect(machines, &QTableWidget::itemSelectionChanged, forget,
                     [forget, chosenMachine] { forget->setEnabled(!chosenMachine().isEmpty()); });
    // Close is the starting value, so closing the dialog in any way but through one of the four
    // buttons leaves nothing to do.
    enum { Close, SyncNow, Leave, Forget, Conflicts } chosen = Close;
    QString machine;
    QString machineName;
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    // Captures by reference; the variables live in this function until after exec(), so they
    // outlast the clicks.
    QObject::connect(now, &QPushButton::clicked, &dialog, [&] {
        chosen = SyncNow;
        dialog.accept();
    });
    QObject::connect(leave, &QPushButton::clicked, &dialog, [&] {
        chosen = Leave;
        dialog.accept();
    });
    QObject::connect(conflicts, &QPushButton::clicked, &dialog, [&] {
        chosen = Conflicts;
        dialog.accept();
    });
    QObject::connect(forget, &QPushButton::clicked, &dialog, [&] {
        chosen = Forget;
        // The id and the shown name are copied before the dialog closes: the id for the work, the
        // name for the question that follows.
        machine = chosenMachine();
        machineName = machines->item(machines->currentRow(), 0)->text();
        dialog.accept();
    });
    dialog.resize(480, 320);
    // The returned code is not used, since `chosen` says more than accepted or not.
    dialog.exec();
    if (chosen == SyncNow) {
        // No value means that the sync did not run, and then neither message is shown.
        std::optional<Result<vantorel::sync::SyncReport>> done = SyncWhileTheListShows();
        if (done && !*done)
            Failed(QStringLiteral("The store could not sync."), done->message());
        else if (done)
            TellSynced(**done, QStringLiteral("Synced with %1.").arg(PathText(joined.folder)));
    } else if (chosen == Leave) {
        // Asked first, because joining again does not undo it: the store would come back as a new
        // machine and its records would reach the others twice.
        if (!Asked(QStringLiteral("Leave the sync folder"),
                   QStringLiteral("Leave %1? The records stay in this store; it no longer syncs with the other "
                                  "machines. Joining again later makes it a new machine: its records then "
                                  "reach the others a second time.")
                       .arg(PathText(joined.folder))))
            return;
        if (Status left = vantorel::sync::LeaveFolder(App().records->objects()); !left)
            Failed(QStringLiteral("The store did not leave the folder."), left.message());
        else
            Tell(QMessageBox::Information, QStringLiteral("Left"),
                 QStringLiteral("The store no longer syncs; its records stay."));
    } else if (chosen == Conflicts) {
        // A version taken back changes the store, so the list is made again and the change goes
        // out with a sync three seconds later.
        if (ShowTheConflicts()) {
            RemakeVehicleList();
            SyncSoon();
        }
    } else if (chosen == Forget) {
        if (!Asked(QStringLiteral("Forget the machine"),
                   QStringLiteral("Forget %1? Its files are no longer read here, and it leaves the list; what "
                                  "it sent and this store applied stays. Forget a machine only when it is gone "
                                  "for good, on every machine that syncs with it.")
                       .arg(machineName)))
            return;
        // The id made the trip through the table as text; one that does not parse back ends the
        // matter without touching anything.
        const std::optional<vantorel::sync::ReplicaId> id = vantorel::sync::ParseReplicaText(machine.toStdString());
        if (!id)
            return;
        if (Status forgot = vantorel::sync::ForgetMachine(App().records->objects(), *id); !forgot)
            Failed(QStringLiteral("The machine was not forgotten."), forgot.message());
    }
}

// One menu entry for two cases: a store that has joined gets the state of its folder, any other
// gets the dialog to join one.
void OpenSyncFolder()
{
    if (!OnlyTheVehicleListShows())
        return;
    auto joined = vantorel::sync::ReadMembership(App().records->objects());
    // Kept apart from "not joined": offering to join when the state is unreadable could mislead
    // the user into joining a second time.
    if (!joined) {
        Failed(QStringLiteral("The sync state cannot be read."), joined.message());
        return;
    }
    if (*joined)
        ShowTheSyncFolder(**joined);
    else
        JoinAFolder();
}

// A second start's --sync: a sync as soon as the vehicle list shows alone.
// Taken (1) only by a store that has joined a folder.
LRESULT AnswerAnotherCopy(const COPYDATASTRUCT* data)
{
    // 0 says that the request was not taken: a message of another kind, or a store without a sync
    // folder.
    if (!data || data->dwData != kSyncRequest || !HasJoined())
        return 0;
    // Put off to the event loop, so the other copy gets its answer at once and does not wait for
    // the sync.
    QTimer::singleShot(0, qApp, SyncOfItsOwnAccord);
    return 1;
}

// The timers of the run's syncing, and a first sync once the loop runs.
void StartSyncing(QObject* owner)
{
    // Makes the timers for every store, joined or not; SyncOfItsOwnAccord() returns at once when
    // there is no folder, so a store that joins later needs no new start.
    Desktop& desktop = TheDesktop();
    desktop.syncSoon = new QTimer(owner);
    // Fires once for each start; SyncSoon() starts it, so it stays idle here.
    desktop.syncSoon->setSingleShot(true);
    QObject::connect(desktop.syncSoon, &QTimer::timeout, desktop.syncSoon, SyncOfItsOwnAccord);
    desktop.syncEvery = new QTimer(owner);
    QObject::connect(desktop.syncEvery, &QTimer::timeout, desktop.syncEvery, SyncOfItsOwnAccord);
    desktop.syncEvery->start(kSyncEveryMs);
    // Lets a second start of the program hand its sync request to this one.
    App().answerCopyData = AnswerAnotherCopy;
    QTimer::singleShot(0, owner, SyncOfItsOwnAccord);
}

// ---- Report and due dates ------------------------------------------------------

void MakeReport()
{
    // Asks for the vehicles, the period and the units, writes the page to the default file and
    // opens it. Each step that fails ends with a message and nothing is opened.
    QDialog dialog(Owner());
    dialog.setWindowTitle(QStringLiteral("Report"));
    Fit(dialog);
    auto* vehicle = new QComboBox;
    if (!FillVehicleChoice(*vehicle))
        return;
    auto* fromSet = new QCheckBox(QStringLiteral("From"));
    // The dates offer the past year, but count only when their box is ticked.
    auto* from = new QDateEdit(QDate::currentDate().addYears(-1));
    auto* toSet = new QCheckBox(QStringLiteral("Up to"));
    auto* to = new QDateEdit(QDate::currentDate());
    for (QDateEdit* date : {from, to}) {
        date->setCalendarPopup(true);
        date->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        // Matches the boxes, which start unticked; from then on each box switches its own date.
        date->setEnabled(false);
    }
    QObject::connect(fromSet, &QCheckBox::toggled, from, &QWidget::setEnabled);
    QObject::connect(toSet, &QCheckBox::toggled, to, &QWidget::setEnabled);
    // In the units last chosen, else the locale's, as --report has them.
    const vantorel::report::ReportOptions preferred = vantorel::report::PreferredReportOptions();
    auto* economy = new QComboBox;
    for (auto unit :
         {vantorel::report::EconomyUnit::LitersPer100Km, vantorel::report::EconomyUnit::KilometersPerLiter,
          vantorel::report::EconomyUnit::MilesPerUsGallon, vantorel::report::EconomyUnit::MilesPerUkGallon}) {
        economy->addItem(vantorel::report::EconomyUnitName(unit), static_cast<int>(unit));
        // The entry just added is the last one, so its index is the count less one.
        if (unit == preferred.economy)
            economy->setCurrentIndex(economy->count() - 1);
    }
    auto* distance = new QComboBox;
    for (auto unit : {vantorel::report::DistanceUnit::Kilometers, vantorel::report::DistanceUnit::Miles}) {
        distance->addItem(vantorel::report::DistanceUnitName(unit), static_cast<int>(unit));
        if (unit == preferred.distance)
            distance->setCurrentIndex(distance->count() - 1);
    }
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Vehicles:"), vehicle);
    form->addRow(fromSet, from);
    form->addRow(toSet, to);
    form->addRow(QStringLiteral("Fuel economy in:"), economy);
    form->addRow(QStringLiteral("Distances in:"), distance);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel);
    QPushButton* go = buttons->addButton(QStringLiteral("Open the report"), QDialogButtonBox::AcceptRole);
    auto* layout = new QVBoxLayout(&dialog);
    layout->addLayout(form);
    layout->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    QObject::connect(go, &QPushButton::clicked, &dialog, &QDialog::accept);
    if (dialog.exec() != QDialog::Accepted)
        return;

    // An unticked box gives an invalid date, which leaves that end of the period open.
    const vantorel::report::Period period{fromSet->isChecked() ? from->date() : QDate(),
                                          toSet->isChecked() ? to->date() : QDate()};
    // Checked only when both ends are set; a period of one day is allowed.
    if (period.from.isValid() && period.to.isValid() && period.to < period.from) {
        Failed(QStringLiteral("The report was not made."), "the period ends before it begins");
        return;
    }
    vantorel::report::ReportOptions units;
    units.economy = static_cast<vantorel::report::EconomyUnit>(economy->currentData().toInt());
    units.distance = static_cast<vantorel::report::DistanceUnit>(distance->currentData().toInt());
    // Saved under the keys the report code defines, so the next dialog and --report start from the
    // same units. They are kept even if the report then fails.
    Preferences().setValue(QLatin1String(vantorel::report::kEconomyKey), EconomyUnitName(units.economy));
    Preferences().setValue(QLatin1String(vantorel::report::kDistanceKey), DistanceUnitName(units.distance));
    auto today = vantorel::report::ReportToday();
    // Without today's date the reader takes over that failure, so the check below finds it in one
    // place.
    auto reader =
        today ? ReadStoreWithReminders(*today, units.distance) : Result<vantorel::report::StoreReader>(today.status());
    auto file = vantorel::report::DefaultReportFile();
    if (!reader || !today || !file) {
        // Tells the first failure in the order of the steps, with the reason that belongs to it.
        Failed(QStringLiteral("The report was not made."), !reader  ? reader.message()
                                                           : !today ? today.message()
                                                                    : file.message());
        return;
    }
    if (vehicle->currentIndex() > 0) {
        const std::u16string key = vehicle->currentData().toString().toStdU16String();
        // The reader holds all vehicles, so a report on one drops the others from it. This changes
        // the records in memory, not the store.
        std::erase_if(reader->vehicles(), [&key](const auto& records) { return records.vehicle.key != key; });
    }
    const vantorel::report::PageRequest page{period, *today, units};
    // The writer opens the file and calls back with the device to fill; an error from the page
    // comes back through the same Status.
    Status written = vantorel::report::WriteReportFile(QFile::encodeName(*file).toStdString(), [&](QIODevice& out) {
        return vantorel::report::WriteReportPage(out, *reader, page);
    });
    if (!written) {
        Failed(QStringLiteral("The report was not made."), written.message());
        return;
    }
    // The report exists at this point, so the message gives its path and the user can open it by
    // hand.
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(*file)))
        Failed(QStringLiteral("The report could not be opened."), "it is in " + file->toStdString());
}

// Shows what is overdue or due within a number of days the user can change. The records are read
// once, before the dialog opens, and each change of the number only picks from them again.
void ShowDueDates()
{
    auto today = vantorel::report::ReportToday();
    // Writes the reminders' progress back first, then reads, in the distance unit the user
    // prefers.
    auto reader = today ? ReadStoreWithReminders(*today, vantorel::report::PreferredReportOptions().distance)
                        : Result<vantorel::report::StoreReader>(today.status());
    if (!reader) {
        Failed(QStringLiteral("The due dates could not be read."), reader.message());
        return;
    }
    // Points into the reader, which stays alive until this function ends, and so through the whole
    // of the dialog.
    auto* vehicles = &reader->vehicles();
    QDialog dialog(Owner());
    dialog.setWindowTitle(QStringLiteral("Due dates"));
    Fit(dialog);
    auto* days = new QSpinBox;
    // The same range and the same starting value as --days on the command line.
    days->setRange(0, 36'500);
    days->setValue(30);
    days->setSuffix(QStringLiteral(" days"));
    auto* table = new QTableWidget(0, 4);
    table->setHorizontalHeaderLabels(
        {QStringLiteral("Date"), QStringLiteral("Vehicle"), QStringLiteral("What"), QStringLiteral("When")});
    table->verticalHeader()->hide();
    table->horizontalHeader()->setStretchLastSection(true);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    auto* none = new QLabel;
    // Captures by reference, which holds because it is called only while dialog.exec() runs below
    // or directly from here.
    auto fill = [&] {
        // Sorted by date: what is overdue comes first.
        const auto lines = vantorel::report::DueWithin(*vehicles, *today, days->value());
        // Sets the number of rows to fit, so a shorter list leaves none of the earlier rows
        // behind.
        table->setRowCount(static_cast<int>(lines.size()));
        for (int row = 0; row < table->rowCount(); ++row) {
            const auto& line = lines[static_cast<std::size_t>(row)];
            table->setItem(row, 0, new QTableWidgetItem(line.date.toString(Qt::ISODate)));
            table->setItem(row, 1, new QTableWidgetItem(line.vehicle));
            table->setItem(row, 2, new QTableWidgetItem(line.what));
            table->setItem(row, 3, new QTableWidgetItem(line.words));
        }
        table->resizeColumnsToContents();
        none->setText(lines.empty() ? QStringLiteral("Nothing is overdue or due within that time.") : QString());
    };
    // The first filling, by hand, as the signal connected next reports later changes only.
    fill();
    QObject::connect(days, &QSpinBox::valueChanged, &dialog, fill);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Overdue, or due within:"), days);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    auto* layout = new QVBoxLayout(&dialog);
    layout->addLayout(form);
    layout->addWidget(table);
    layout->addWidget(none);
    layout->addWidget(buttons);
    dialog.resize(520, 320);
    dialog.exec();
}

// ---- Help --------------------------------------------------------------------

void OpenManual()
{
    // The build sets the folder as a string literal, which is joined to the file's name at compile
    // time.
    const QString file = QStringLiteral(VANTOREL_DOC_DIR "/README.html");
    // Looked for first, so that a missing manual and a desktop that cannot open one give different
    // messages.
    if (!QFileInfo::exists(file)) {
        Failed(QStringLiteral("The manual is not installed."), "it belongs in " + file.toStdString());
        return;
    }
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(file)))
        Failed(QStringLiteral("The manual could not be opened."), "it is in " + file.toStdString());
}

void ShowAbout()
{
    const DesktopMenuOptions& options = TheDesktop().options;
    // The box shows rich text, so the version and both paths are escaped: a folder with "&" or "<"
    // in its name would otherwise be read as markup. The SQLite version is the one of the library
    // now running.
    const QString text =
        QStringLiteral("<p><b>Vantorel %1</b></p>"
                       "<p>Keeps the records of your vehicles: fuel, repairs, maintenance, other expenses, "
                       "trips and key dates.</p>"
                       "<p>Licence: MIT</p>"
                       "<p>Store: %2<br>Backups: %3</p>"
                       "<p>Qt %4, SQLite %5</p>")
            .arg(Text(options.version).toHtmlEscaped(), PathText(StorePath()).toHtmlEscaped(),
                 PathText(vantorel::backup::BackupsFolder(StorePath())).toHtmlEscaped(),
                 QString::fromLatin1(qVersion()), QString::fromLatin1(sqlite3_libversion()));
    QMessageBox box(QMessageBox::NoIcon, QStringLiteral("About Vantorel"), text, QMessageBox::Ok, Owner());
    box.setTextFormat(Qt::RichText);
    Fit(box);
    box.exec();
}

// ---- The store in a synced folder ------------------------------------------------

constexpr const char* kSyncedFolderTold = "warnings/synced-folder-told";

// Runs once the event loop does. When no synced folder is found the mark stays unset, so the next
// start looks again, in case the store has been moved.
void WarnOfSyncedFolder()
{
    QSettings& settings = Preferences();
    if (settings.value(QLatin1String(kSyncedFolderTold)).toBool())
        return;
    // Looks at the folder that holds the store, since that is what a sync service would carry.
    const auto synced = vantorel::backup::FindSyncedFolder(StorePath().parent_path());
    if (!synced)
        return;
    // Marked and written out before the box opens, so the warning is not repeated if the program
    // ends while it still stands there.
    settings.setValue(QLatin1String(kSyncedFolderTold), true);
    settings.sync();
    Tell(QMessageBox::Warning, QStringLiteral("The store is in a synced folder"),
         QStringLiteral("Your store %1 is in %2, which %3 keeps in sync.\n\n"
                        "A store that is synced while Vantorel writes to it can arrive damaged, and a copy "
                        "changed on two machines cannot be put together again. Keep the store itself out of "
                        "the synced folder.\n\n"
                        "Its backups can be synced safely: each is written whole before it gets its name. "
                        "vantorel --backup FOLDER writes one into a folder of your choosing.\n\n"
                        "This is said once.")
             .arg(PathText(StorePath()), PathText(synced->folder), Text(synced->service)));
}

// Adds one entry and returns it, so that the caller can put it among the writers. `run` is a plain
// function pointer: lambdas given here must capture nothing and reach the state through
// TheDesktop() or App(). With no keys the entry has no shortcut.
QAction* Add(QMenu* menu, const QString& text, void (*run)(), QKeySequence keys = {})
{
    QAction* action = menu->addAction(text);
    action->setShortcut(keys);
    QObject::connect(action, &QAction::triggered, action, run);
    return action;
}

}  // namespace

// One object for the whole program, made at the first call, on the file the report code names, so
// both read the same preferences.
QSettings& Preferences()
{
    static QSettings settings(vantorel::report::PreferencesFile(), QSettings::IniFormat);
    return settings;
}

// Can be called again: the state and the bar are cleared before they are filled. The order counts,
// since the options must be in place before an entry or a timer can ask for the store's path.
void InstallDesktopMenus(const DesktopMenuOptions& options)
{
    QMenuBar* bar = DesktopMenuBar();
    // Without a menu bar nothing is installed, and the sync timers, which belong to the bar, are
    // not started either.
    if (!bar)
        return;
    Desktop& desktop = TheDesktop();
    // Drops the old sync session, the last error and the list of writers, so actions of an earlier
    // bar are not switched any more.
    desktop = Desktop{};
    desktop.options = options;
    bar->clear();
    // Ctrl+A and Ctrl+Q are the device's; Quit has no key. The menus' own
    // letters (Alt+F and so on, F10) are free: no device screen uses Alt.
    QMenu* file = bar->addMenu(QStringLiteral("&File"));
    // Import, restore, sync folder and reminders go into the writers' list; they are the entries
    // that wait for the vehicle list. Export and a backup leave the records as they are and stay
    // available.
    desktop.writers.push_back(Add(file, QStringLiteral("&Import…"), ImportFile, QKeySequence::Open));
    Add(file, QStringLiteral("&Export…"), ExportRecords, QKeySequence::SaveAs);
    file->addSeparator();
    Add(file, QStringLiteral("&Back up now"), BackUpNow, QKeySequence::Save);
    desktop.writers.push_back(Add(file, QStringLiteral("&Restore a backup…"), RestoreABackup));
    desktop.writers.push_back(Add(file, QStringLiteral("&Sync folder…"), OpenSyncFolder));
    file->addSeparator();
    // Closes the window as the user would, so whatever the window does on closing still happens.
    Add(file, QStringLiteral("&Quit"), [] {
        if (QWidget* owner = Owner())
            owner->close();
    });
    QMenu* view = bar->addMenu(QStringLiteral("&View"));
    Add(view, QStringLiteral("&Report…"), MakeReport, QKeySequence::Print);
    Add(view, QStringLiteral("&Due dates…"), ShowDueDates);
    // Checked once more on the click, like the other writers, as the store must be open and no
    // screen may be writing.
    desktop.writers.push_back(Add(view, QStringLiteral("Re&minders…"), [] {
        if (OnlyTheVehicleListShows())
            ShowReminders(Owner(), DesktopFont(), *App().records);
    }));
    view->addSeparator();
    // ZoomDevice() takes a step here: 1 for in, -1 for out, and 0 for the entry named actual zoom.
    Add(
        view, QStringLiteral("Zoom &in"), [] { ZoomDevice(1); }, QKeySequence::ZoomIn);
    Add(
        view, QStringLiteral("Zoom &out"), [] { ZoomDevice(-1); }, QKeySequence::ZoomOut);
    Add(view, QStringLiteral("&Actual zoom"), [] { ZoomDevice(0); });
    QMenu* help = bar->addMenu(QStringLiteral("&Help"));
    Add(help, QStringLiteral("&Manual"), OpenManual, QKeySequence::HelpContents);
    Add(help, QStringLiteral("&About Vantorel"), ShowAbout);
    // Refreshed as a menu opens, so the user sees the state of that moment even if no screen
    // change was reported.
    for (QMenu* menu : {file, view, help})
        QObject::connect(menu, &QMenu::aboutToShow, menu, UpdateWriters);
    // Told as a screen is made, before the program keeps its handle: looked
    // at once the change is through.
    // A screen that closes may have saved: a sync follows soon, once the
    // list shows alone.
    OnShownScreenChange([] {
        // Runs in the next turn of the event loop, when the new screen's handle is stored and
        // OnlyTheVehicleListShows() gives the right answer.
        QTimer::singleShot(0, qApp, [] {
            UpdateWriters();
            if (OnlyTheVehicleListShows())
                SyncSoon();
        });
    });
    // Sets the first state of the writers, before any menu has opened or any screen has changed.
    UpdateWriters();
    // Waits for the event loop, so the box does not hold up the start. It is queued before the
    // first sync that StartSyncing() asks for; while the warning stands, that sync finds a modal
    // box and leaves the work to the timer.
    QTimer::singleShot(0, bar, WarnOfSyncedFolder);
    StartSyncing(bar);
}
