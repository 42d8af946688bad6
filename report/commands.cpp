#include "report/commands.h"

#include "report/notification.h"
#include "report/report_page.h"
#include "report/report_rules.h"
#include "store/record_store.h"
#include "report/vehicle_records.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QProcess>
#include <QStandardPaths>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <system_error>

#include <unistd.h>

namespace vantorel::report {
namespace {

// Tests fix "today" with this variable; nothing else should set it.
constexpr const char* kTodayVariable = "VANTOREL_TODAY";

void Say(const std::string& message)
{
    std::cerr << "vantorel: " << message << '\n';
}

bool Set(const char* variable)
{
    const char* value = std::getenv(variable);
    return value && *value;
}

// Started from the desktop (a menu, a launcher), the report has no terminal
// to tell of a failure on, and tells of it in a box on the desktop as well.
// Otherwise it runs on the offscreen platform: it needs no display, and
// works from a plain terminal or over ssh.
bool ShowsFailuresInABox()
{
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    const bool drawsNothing = platform.startsWith("offscreen") || platform.startsWith("minimal");
    return !isatty(STDERR_FILENO) && (Set("DISPLAY") || Set("WAYLAND_DISPLAY")) && !drawsNothing;
}

std::string Local(const QString& text)
{
    return text.toLocal8Bit().toStdString();
}

Result<QDate> Today()
{
    const char* fixed = std::getenv(kTodayVariable);
    if (!fixed || !*fixed)
        return QDate::currentDate();
    QDate date = QDate::fromString(QString::fromLatin1(fixed), Qt::ISODate);
    if (!date.isValid())
        return Result<QDate>::Error(std::string(kTodayVariable) + " is not a date of the form YYYY-MM-DD");
    return date;
}

// The store as it is, read beside a running program: one that is not there
// is not made for a report.
Result<std::vector<VehicleRecords>> ReadStore(const std::filesystem::path& path, bool acceptSharedFolder)
{
    StoreOpenOptions open;
    open.lock = StoreOpenOptions::Lock::None;
    open.create = false;
    open.accept_shared_folder = acceptSharedFolder;
    Result<ObjectStore> objects = OpenProgramStore(path, open);
    if (!objects)
        return objects.status();
    RecordStore records(std::move(*objects));
    return ReadVehicles(records);
}

// Where a report goes without --out: the user's cache folder, kept private.
Result<QString> CacheFile()
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (folder.isEmpty())
        return Result<QString>::Error("there is no cache folder to write the report to (HOME is not set)");
    folder += QStringLiteral("/vantorel");
    if (!QDir().mkpath(folder))
        return Result<QString>::Error("cannot make the folder " + Local(folder));
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return folder + QStringLiteral("/report.html");
}

// All or nothing: the page goes into a new file beside the one named, which
// then takes its place, so a report that cannot be written whole leaves what
// was there. Made readable by the user alone: it holds the user's records.
// The name is used byte for byte, as the command line gave it.
Status WriteFile(const std::filesystem::path& path, const QByteArray& contents)
{
    const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : ".";
    std::string temporary = (folder / ("." + path.filename().string() + ".XXXXXX")).string();
    const auto failed = [&](const std::string& what) {
        return Status::Error("cannot write " + path.string() + ": " + what + ": " + std::strerror(errno));
    };
    int fd = mkstemp(temporary.data());
    if (fd < 0)
        return failed("cannot make a file in " + folder.string());
    const char* next = contents.constData();
    qsizetype left = contents.size();
    while (left > 0) {
        ssize_t written = write(fd, next, static_cast<std::size_t>(left));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            Status error = failed("the disk took no more");
            close(fd);
            unlink(temporary.c_str());
            return error;
        }
        next += written;
        left -= written;
    }
    if (fsync(fd) != 0 || close(fd) != 0) {
        Status error = failed("the disk did not keep it");
        unlink(temporary.c_str());
        return error;
    }
    if (rename(temporary.c_str(), path.c_str()) != 0) {
        Status error = failed("it cannot take the name");
        unlink(temporary.c_str());
        return error;
    }
    return Status::Ok();
}

// The desktop's opener for the user's preferred browser.
Status Open(const QString& path)
{
    if (QStandardPaths::findExecutable(QStringLiteral("xdg-open")).isEmpty())
        return Status::Error("the report is in " + Local(path) + "; there is no xdg-open to open it with");
    if (!QProcess::startDetached(QStringLiteral("xdg-open"), {path}))
        return Status::Error("the report is in " + Local(path) + "; xdg-open could not be started");
    return Status::Ok();
}

}  // namespace

int RunReport(int argc, char** argv, const ReportRequest& request)
{
    // The charts are drawn into the page, never shown.
    const bool box = ShowsFailuresInABox();
    if (!box)
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("vantorel"));
    const auto failed = [box](const std::string& message) {
        Say(message);
        if (box) {
            const QString text = QString::fromStdString(message);
            QMessageBox::critical(nullptr, QStringLiteral("Vantorel"),
                                  QStringLiteral("The report could not be made: %1.").arg(text));
        }
        return 1;
    };

    Result<QDate> today = Today();
    if (!today)
        return failed(today.message());
    Result<std::vector<VehicleRecords>> vehicles = ReadStore(request.store, request.accept_shared_folder);
    if (!vehicles)
        return failed(vehicles.message());
    if (!request.vehicle_key.empty()) {
        std::erase_if(*vehicles, [&](const VehicleRecords& vehicle) {
            return QString::fromStdU16String(vehicle.vehicle.key).toStdString() != request.vehicle_key;
        });
        if (vehicles->empty())
            return failed("there is no vehicle with the key " + request.vehicle_key);
    }

    const QByteArray page = ReportPage(*vehicles, Period{request.from, request.to}, *today);
    // "-", as for any program that writes files: the page on standard output.
    if (request.out == "-") {
        std::cout.write(page.constData(), page.size());
        std::cout.flush();
        return std::cout ? 0 : failed("cannot write the page to standard output");
    }
    std::filesystem::path path = request.out;
    if (request.out.empty()) {
        Result<QString> cached = CacheFile();
        if (!cached)
            return failed(cached.message());
        path = QFile::encodeName(*cached).toStdString();
    }
    if (Status written = WriteFile(path, page); !written)
        return failed(written.message());
    std::error_code error;
    std::filesystem::path shown = std::filesystem::absolute(path, error);
    std::cout << (error ? path : shown).string() << '\n';
    if (request.out.empty()) {
        if (Status opened = Open(QFile::decodeName(path.c_str())); !opened)
            return failed(opened.message());
    }
    return 0;
}

int RunDue(int argc, char** argv, const DueRequest& request)
{
    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("vantorel"));

    Result<QDate> today = Today();
    if (!today) {
        Say(today.message());
        return kDueFailed;
    }
    Result<std::vector<VehicleRecords>> vehicles = ReadStore(request.store, request.accept_shared_folder);
    if (!vehicles) {
        Say(vehicles.message());
        return kDueFailed;
    }
    const std::vector<DueLine> lines = DueWithin(*vehicles, *today, request.days);
    for (const DueLine& line : lines)
        std::cout << DueLineText(line).toStdString() << '\n';
    std::cout.flush();
    if (lines.empty())
        return kNothingDue;
    if (request.notify) {
        if (Status sent = SendNotification(DueNotification(lines)); !sent) {
            Say(sent.message());
            return kDueFailed;
        }
    }
    return kDuePrinted;
}

}  // namespace vantorel::report
