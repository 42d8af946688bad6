/*
 * Runs the report, due and calendar commands and gives each its exit status. All three settle
 * today's date, read the store through ReadStoreWithReminders, write their output and then name
 * the damaged records. Damage does not hold the output back, but it makes the command end with its
 * failure status. Files are written through WriteReportFile, which replaces the old file only once
 * the new one is complete.
 */
#include "report/commands.h"

#include "report/notification.h"
#include "report/reminder_records.h"
#include "report/report_page.h"
#include "report/report_rules.h"
#include "store/record_store.h"
#include "report/vehicle_records.h"
#include "schema/fields.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QIODevice>
#include <QFile>
#include <QMessageBox>
#include <QProcess>
#include <QStandardPaths>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iostream>
#include <system_error>

#include <unistd.h>

namespace vantorel::report {
namespace {

// Tests fix "today" with this variable; nothing else should set it.
constexpr const char* kTodayVariable = "VANTOREL_TODAY";

// Goes to standard error, so that standard output holds nothing but the page, the path or the
// dates due.
void Say(const std::string& message)
{
    std::cerr << "vantorel: " << message << '\n';
}

bool Set(const char* variable)
{
    const char* value = std::getenv(variable);
    // A variable that is set but empty counts as not set.
    return value && *value;
}

// Started from the desktop (a menu, a launcher), the report has no terminal
// to tell of a failure on, and tells of it in a box on the desktop as well.
// Otherwise it runs on the offscreen platform: it needs no display, and
// works from a plain terminal or over ssh.
bool ShowsFailuresInABox()
{
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    // Compared by prefix because a platform name may be followed by options after a colon.
    const bool drawsNothing = platform.startsWith("offscreen") || platform.startsWith("minimal");
    return !isatty(STDERR_FILENO) && (Set("DISPLAY") || Set("WAYLAND_DISPLAY")) && !drawsNothing;
}

std::string Local(const QString& text)
{
    return text.toLocal8Bit().toStdString();
}

// The store as it is, read beside a running program: one that is not there
// is not made for a report.
Result<StoreReader> ReadStore(const std::filesystem::path& path, bool acceptSharedFolder,
                              std::uint32_t* format = nullptr)
{
    Result<ObjectStore> objects = OpenProgramStore(path, StoreOpenOptions::Beside(acceptSharedFolder));
    if (!objects)
        return objects.status();
    // Read before the store is moved into the reader on the next line.
    if (format)
        *format = objects->format();
    return StoreReader::Open(std::move(*objects));
}

// The reminders moved on in the store itself, through a writer of its own:
// only when no running copy holds the store (which moves them on when it
// shows them) and the store is of this program's format (an older one is
// upgraded, with a backup first, by the program, not by a timer's run).
void WriteMovedOn(const std::filesystem::path& path, bool acceptSharedFolder, const QDate& today)
{
    StoreOpenOptions open;
    // A store that is not there stays so: this run may update one but not make one.
    open.create = false;
    open.accept_shared_folder = acceptSharedFolder;
    Result<ObjectStore> objects = OpenProgramStore(path, open);
    if (!objects)
        return;  // held by a running copy, or not to be written: moved on in memory
    if (Result<std::size_t> moved = MoveOnReminders(*objects, today); !moved)
        Say("warning: the reminders done were not written to the store: " + moved.message());
}

Status WriteCalendarFile(const std::filesystem::path& path, std::span<const VehicleRecords> vehicles)
{
    CalendarOptions options;
    options.stamp = QDateTime::currentDateTimeUtc();
    // The text is made in full before any file is touched, so a refusal by CalendarText leaves the
    // old calendar in place.
    const std::vector<CalendarItem> items = CalendarItemsOf(vehicles);
    Result<QByteArray> text = CalendarText(items, options);
    if (!text)
        return text.status();
    return WriteReportFile(path, [&](QIODevice& file) {
        if (file.write(*text) != text->size())
            return Status::Error("the disk took no more: " + file.errorString().toStdString());
        return Status::Ok();
    });
}

// Each record that could not be read, named on standard error.
void TellDamaged(const std::vector<DamagedRecord>& damaged, const std::string& leftOutOf)
{
    for (const DamagedRecord& record : damaged)
        Say("damaged record left out of " + leftOutOf + ": " + DamagedRecordText(record));
    Say(std::to_string(damaged.size()) + (damaged.size() == 1 ? " damaged record" : " damaged records") +
        "; vantorel --dump --raw-damaged writes their bytes");
}

// The desktop's opener for the user's preferred browser.
Status Open(const QString& path)
{
    if (QStandardPaths::findExecutable(QStringLiteral("xdg-open")).isEmpty())
        return Status::Error("the report is in " + Local(path) + "; there is no xdg-open to open it with");
    // Started detached, so that the browser can outlive this command.
    if (!QProcess::startDetached(QStringLiteral("xdg-open"), {path}))
        return Status::Error("the report is in " + Local(path) + "; xdg-open could not be started");
    return Status::Ok();
}

}  // namespace

Result<StoreReader> ReadStoreWithReminders(const std::filesystem::path& store, bool accept_shared_folder,
                                           const QDate& today, DistanceUnit unit)
{
    // Reads the store, brings its reminders up to today in memory and, if that moved any of them
    // on, tries to write the change back. The reader returned holds the moved reminders whether or
    // not that write succeeds, so the output is the same either way.
    std::uint32_t format = 0;
    Result<StoreReader> stored = ReadStore(store, accept_shared_folder, &format);
    if (!stored)
        return stored;
    if (Status figured = FigureReminders(*stored, today, unit); !figured)
        return figured;
    const bool moved = std::ranges::any_of(stored->vehicles(), [](const VehicleRecords& vehicle) {
        return std::ranges::any_of(vehicle.reminders, &ReminderShown::moved_on);
    });
    // Nothing is written unless a reminder did move on, so an ordinary run does not open the store
    // for writing.
    if (moved && format == kStoreFormat)
        WriteMovedOn(store, accept_shared_folder, today);
    return stored;
}

std::vector<CalendarItem> CalendarItemsOf(std::span<const VehicleRecords> vehicles)
{
    std::vector<CalendarItem> items;
    for (const VehicleRecords& vehicle : vehicles) {
        const QString key = QString::fromStdU16String(vehicle.vehicle.key);
        const QString name = QString::fromStdU16String(vehicle.vehicle.name);
        // `which` is part of the event's identity, while `what` is shown in its summary. A changed
        // wording therefore leaves the UID as it was. Invalid dates are dropped here for all the
        // kinds below.
        const auto add = [&](const QString& kind, const QString& which, const QString& what, const QDate& date,
                             const QString& description) {
            if (date.isValid())
                items.push_back({key, kind, which, what + ": " + name, date, description});
        };
        for (std::size_t row = 0; row < kKeyDateCount; ++row) {
            if (vehicle.key_dates[row]) {
                const QString what = QString::fromUtf8(fields::keydates::kRows[row].name);
                // The row number is part of the kind, so row 0 gives "key date 1". Putting the
                // rows in another order would give existing events other UIDs.
                add(QStringLiteral("key date %1").arg(row + 1), QString(), what, *vehicle.key_dates[row], what);
            }
        }
        // A registration or insurance date counts only when it was picked; the date field alone
        // does not tell.
        if (vehicle.expiries_picked.registration)
            add(QStringLiteral("registration"), QString(), QStringLiteral("Registration expires"),
                vehicle.registration_expires, QStringLiteral("Registration expires"));
        if (vehicle.expiries_picked.insurance)
            add(QStringLiteral("insurance"), QString(), QStringLiteral("Insurance expires"), vehicle.insurance_expires,
                QStringLiteral("Insurance expires"));
        for (const ReminderShown& reminder : vehicle.reminders) {
            // A reminder with no day due has no place in a calendar. The record number keeps two
            // reminders of the same wording apart.
            if (reminder.due && reminder.due->day)
                add(QStringLiteral("reminder"), QString::number(reminder.reminder.number),
                    QString::fromStdU16String(reminder.reminder.what), DateOfDay(*reminder.due->day),
                    QString::fromStdU16String(reminder.reminder.what) + " " + reminder.text);
        }
    }
    return items;
}

int RunReport(int argc, char** argv, const ReportRequest& request)
{
    // The charts are drawn into the page, never shown.
    const bool box = ShowsFailuresInABox();
    // Must come before the QApplication is made, since that is when the platform is chosen.
    if (!box)
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("vantorel"));
    // Reports the failure and gives the exit status in one, so that callers can return its result
    // directly.
    const auto failed = [box](const std::string& message) {
        Say(message);
        if (box) {
            const QString text = QString::fromStdString(message);
            QMessageBox::critical(nullptr, QStringLiteral("Vantorel"),
                                  QStringLiteral("The report could not be made: %1.").arg(text));
        }
        return 1;
    };

    Result<QDate> today = ReportToday();
    if (!today)
        return failed(today.message());
    Result<StoreReader> stored =
        ReadStoreWithReminders(request.store, request.accept_shared_folder, *today, request.options.distance);
    if (!stored)
        return failed(stored.message());
    std::vector<VehicleRecords>* vehicles = &stored->vehicles();
    if (!request.vehicle_key.empty()) {
        // Takes the other vehicles out of the reader itself, so the page written from it below
        // holds just the one asked for.
        std::erase_if(*vehicles, [&](const VehicleRecords& vehicle) {
            return QString::fromStdU16String(vehicle.vehicle.key).toStdString() != request.vehicle_key;
        });
        // Checked only when a key was given: a store with no vehicles still gets its page.
        if (vehicles->empty())
            return failed("there is no vehicle with the key " + request.vehicle_key);
    }

    const PageRequest page{Period{request.from, request.to}, *today, request.options};
    // "-", as for any program that writes files: the page on standard output.
    if (request.out == "-") {
        QFile out;
        if (!out.open(stdout, QIODevice::WriteOnly))
            return failed("cannot write to standard output");
        Status written = WriteReportPage(out, *stored, page);
        // A full disk or a closed pipe may show itself only when the buffer is written out, so the
        // page does not count as written before this.
        if (written && !out.flush())
            written = Status::Error("cannot write to standard output");
        if (!written)
            return failed(written.message());
        // The page is already out and holds what could be read; the status of 1 tells a script
        // that it is not complete.
        if (!stored->damaged().empty()) {
            TellDamaged(stored->damaged(), "the report");
            return 1;
        }
        return 0;
    }
    std::filesystem::path path = request.out;
    if (request.out.empty()) {
        Result<QString> cached = DefaultReportFile();
        if (!cached)
            return failed(cached.message());
        path = QFile::encodeName(*cached).toStdString();
    }
    Status written = WriteReportFile(path, [&](QIODevice& file) { return WriteReportPage(file, *stored, page); });
    if (!written)
        return failed(written.message());
    std::error_code error;
    // The path is printed in absolute form so that it can be used from another folder. If that
    // form cannot be had, the path is printed as given.
    std::filesystem::path shown = std::filesystem::absolute(path, error);
    std::cout << (error ? path : shown).string() << '\n';
    // The browser is opened only for the default file; with a name given, the caller decides what
    // to do with it.
    if (request.out.empty()) {
        if (Status opened = Open(QFile::decodeName(path.c_str())); !opened)
            return failed(opened.message());
    }
    if (!stored->damaged().empty()) {
        TellDamaged(stored->damaged(), "the report");
        return 1;
    }
    return 0;
}

int RunDue(int argc, char** argv, const DueRequest& request)
{
    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("vantorel"));

    Result<QDate> today = ReportToday();
    if (!today) {
        Say(today.message());
        return kDueFailed;
    }
    // The request carries no distance unit, so the user's preferred one is used to figure the
    // reminders.
    Result<StoreReader> stored =
        ReadStoreWithReminders(request.store, request.accept_shared_folder, *today, PreferredReportOptions().distance);
    if (!stored) {
        Say(stored.message());
        return kDueFailed;
    }
    const QString calendar = PreferredCalendarFile();
    if (!calendar.isEmpty()) {
        // The calendar is a side task here: a failure is a warning and does not change the exit
        // status, unlike in RunCalendar.
        if (Status written = WriteCalendarFile(QFile::encodeName(calendar).toStdString(), stored->vehicles()); !written)
            Say("warning: the calendar was not written: " + written.message());
    }
    const std::vector<DueLine> lines = DueWithin(stored->vehicles(), *today, request.days);
    for (const DueLine& line : lines)
        std::cout << DueLineText(line).toStdString() << '\n';
    const QString none = request.days == 1 ? QStringLiteral("nothing is due in the next day")
                                           : QStringLiteral("nothing is due in the next %1 days").arg(request.days);
    if (lines.empty() && request.tell_none)
        std::cout << none.toStdString() << '\n';
    // The dates are put out before the notification is tried, so they do not depend on it.
    std::cout.flush();
    if (request.notify && (!lines.empty() || request.tell_none)) {
        // With nothing due, the printed sentence serves as the title, its first letter raised:
        // "Nothing is due in the next 7 days".
        const Notification notification = lines.empty() ? Notification{none.at(0).toUpper() + none.mid(1), {}}
                                                        : DueNotification(lines);
        if (Status sent = SendNotification(notification); !sent)
            Say("warning: no notification was shown: " + sent.message());
    }
    // Comes before the result about dates, because a record that cannot be read may be one that is
    // due. "Nothing due" would then claim too much.
    if (!stored->damaged().empty()) {
        TellDamaged(stored->damaged(), "the dates due");
        return kDueFailed;
    }
    return lines.empty() ? kNothingDue : kDuePrinted;
}

int RunCalendar(int argc, char** argv, const CalendarRequest& request)
{
    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("vantorel"));
    Result<QDate> today = ReportToday();
    if (!today) {
        Say(today.message());
        return 1;
    }
    Result<StoreReader> stored =
        ReadStoreWithReminders(request.store, request.accept_shared_folder, *today, PreferredReportOptions().distance);
    if (!stored) {
        Say(stored.message());
        return 1;
    }
    // The calendar is the whole purpose of this command, so failing to write it is an error.
    if (Status written = WriteCalendarFile(request.out, stored->vehicles()); !written) {
        Say(written.message());
        return 1;
    }
    if (!stored->damaged().empty()) {
        TellDamaged(stored->damaged(), "the calendar");
        return 1;
    }
    return 0;
}

Result<QDate> ReportToday()
{
    const char* fixed = std::getenv(kTodayVariable);
    if (!fixed || !*fixed)
        return QDate::currentDate();
    // A value that is not a real date, such as 2024-02-30, is an error. Falling back to the
    // current day would hide the mistake.
    QDate date = QDate::fromString(QString::fromLatin1(fixed), Qt::ISODate);
    if (!date.isValid())
        return Result<QDate>::Error(std::string(kTodayVariable) + " is not a date of the form YYYY-MM-DD");
    return date;
}

// Where a report goes without --out: the user's cache folder, kept private.
Result<QString> DefaultReportFile()
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (folder.isEmpty())
        return Result<QString>::Error("there is no cache folder to write the report to (HOME is not set)");
    folder += QStringLiteral("/vantorel");
    if (!QDir().mkpath(folder))
        return Result<QString>::Error("cannot make the folder " + Local(folder));
    // Set on each run, so that a folder which was there before is made private too.
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return folder + QStringLiteral("/report.html");
}

// All or nothing: the page goes into a new file beside the one named, which
// then takes its place, so a report that cannot be written whole leaves what
// was there. Made readable by the user alone: it holds the user's records.
// The name is used byte for byte, as the command line gave it. `write` puts
// the contents into the file as they are made.
Status WriteReportFile(const std::filesystem::path& path, const std::function<Status(QIODevice&)>& write)
{
    // The new file is made in the target's own folder, because rename cannot cross file systems.
    // For "report.html" the name is like ".report.html.Ab12Cd", the last six characters being
    // filled in by mkstemp.
    const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : ".";
    std::string temporary = (folder / ("." + path.filename().string() + ".XXXXXX")).string();
    // Reads errno, so it must be called before close or unlink, either of which may change it.
    const auto failed = [&](const std::string& what) {
        return Status::Error("cannot write " + path.string() + ": " + what + ": " + std::strerror(errno));
    };
    // mkstemp makes the file with access for its owner alone, and rename keeps that.
    int fd = mkstemp(temporary.data());
    if (fd < 0)
        return failed("cannot make a file in " + folder.string());
    // For failures while the descriptor is still open: closes it, removes the new file and hands
    // the error back.
    const auto discard = [&](Status error) {
        close(fd);
        unlink(temporary.c_str());
        return error;
    };
    {
        QFile file;
        // QFile leaves the descriptor open when the block ends, as fsync and close below still
        // need it.
        if (!file.open(fd, QIODevice::WriteOnly, QFileDevice::DontCloseHandle))
            return discard(failed("cannot open the file made"));
        if (Status written = write(file); !written)
            return discard(Status::Error("cannot write " + path.string() + ": " + written.message()));
        // Hands QFile's own buffer to the system; fsync can keep only what has arrived there.
        if (!file.flush())
            return discard(Status::Error("cannot write " + path.string() +
                                         ": the disk took no more: " + file.errorString().toStdString()));
    }
    // Done before the rename, so that a crash cannot leave the name on a file whose contents did
    // not reach the disk.
    if (fsync(fd) != 0) {
        Status error = failed("the disk did not keep it");
        return discard(error);
    }
    if (close(fd) != 0) {
        Status error = failed("the disk did not keep it");
        // Does not go through discard: after a failed close the descriptor must not be closed a
        // second time.
        unlink(temporary.c_str());
        return error;
    }
    // Replaces an old file in one step, so a reader finds either the old contents or the new ones
    // whole.
    if (rename(temporary.c_str(), path.c_str()) != 0) {
        Status error = failed("it cannot take the name");
        unlink(temporary.c_str());
        return error;
    }
    return Status::Ok();
}

}  // namespace vantorel::report
