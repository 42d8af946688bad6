#include "commands.h"

#include "notification.h"
#include "report_page.h"
#include "report_rules.h"
#include "store/record_store.h"
#include "vehicle_records.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>

#include <cstdlib>
#include <iostream>
#include <system_error>

namespace vantorel::report {
namespace {

// Tests fix "today" with this variable; nothing else should set it.
constexpr const char* kTodayVariable = "VANTOREL_TODAY";

void Say(const std::string& message) { std::cerr << "vantorel: " << message << '\n'; }
std::string Local(const QString& text) { return text.toLocal8Bit().toStdString(); }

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

// The store as it is: one that is not there is not made for a report.
Result<std::vector<VehicleRecords>> ReadStore(const std::filesystem::path& path)
{
    std::error_code error;
    if (!std::filesystem::exists(path, error))
        return Result<std::vector<VehicleRecords>>::Error("there is no store at " + path.string());
    Result<ObjectStore> objects = ObjectStore::Open(path);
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

// All or nothing: a report that cannot be written whole leaves the file as
// it was.
Status WriteFile(const QString& path, const QByteArray& contents)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(contents) != contents.size() || !file.commit())
        return Status::Error("cannot write " + Local(path) + ": " + Local(file.errorString()));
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
    // The charts are drawn into files, never shown: no display is needed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("vantorel"));

    Result<QDate> today = Today();
    if (!today) {
        Say(today.message());
        return 1;
    }
    Result<std::vector<VehicleRecords>> vehicles = ReadStore(request.store);
    if (!vehicles) {
        Say(vehicles.message());
        return 1;
    }
    if (!request.vehicle_key.empty()) {
        std::erase_if(*vehicles, [&](const VehicleRecords& vehicle) {
            return QString::fromStdU16String(vehicle.vehicle.key).toStdString() != request.vehicle_key;
        });
        if (vehicles->empty()) {
            Say("there is no vehicle with the key " + request.vehicle_key);
            return 1;
        }
    }

    const QByteArray page = ReportPage(*vehicles, Period{request.from, request.to}, *today);
    Result<QString> path = request.out.empty() ? CacheFile() : Result<QString>(QString::fromLocal8Bit(request.out));
    if (!path) {
        Say(path.message());
        return 1;
    }
    if (Status written = WriteFile(*path, page); !written) {
        Say(written.message());
        return 1;
    }
    std::cout << Local(QFileInfo(*path).absoluteFilePath()) << '\n';
    if (request.out.empty()) {
        if (Status opened = Open(*path); !opened) {
            Say(opened.message());
            return 1;
        }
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
    Result<std::vector<VehicleRecords>> vehicles = ReadStore(request.store);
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
