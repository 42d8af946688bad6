// The vantorel executable: options, store inspection, the report and the
// reminders, and the program itself.
#include "app/command_line.h"
#include "backup/backup.h"
#include "backup/commands.h"
#include "platform/device.h"
#include "platform/runtime_folder.h"
#include "store/dump.h"
#include "exchange/commands.h"
#include "store/object_store.h"
#include "app/program.h"
#include "store/record_store.h"
#include "report/commands.h"
#include "report/reminder_records.h"
#include "shell/startup.h"
#include "shell/store_messages.h"
#include "store/store_path.h"
#include "sync/commands.h"
#include "sync/session.h"

#include <QApplication>
#include <QCoreApplication>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace {

// A dump reads beside a running copy, through a snapshot, and makes nothing:
// a missing store is an error.
int Dump(const std::string& storePath, const vantorel::CommandLine& line)
{
    // A store that cannot be opened ends the run before a byte reaches standard output, so a
    // redirected dump is then empty, not half written.
    auto store = vantorel::OpenProgramStore(storePath, vantorel::StoreOpenOptions::Beside(line.acceptSharedFolder));
    if (!store) {
        std::cerr << "vantorel: " << store.message() << '\n';
        return 1;
    }
    // Filled by DumpStore while it writes and read only afterwards. Standard output carries
    // nothing but the dump; all that is said about damage goes to standard error.
    std::vector<vantorel::DamagedRecord> damaged;
    vantorel::DumpOptions options;
    options.raw_damaged = line.rawDamaged;
    options.damaged = &damaged;
    if (auto written = vantorel::DumpStore(*store, std::cout, options); !written) {
        std::cerr << "vantorel: " << written.message() << '\n';
        return 1;
    }
    for (const vantorel::DamagedRecord& record : damaged) {
        const std::string table = QString::fromStdU16String(record.table_name).toStdString();
        std::cerr << "vantorel: damaged record left out of the dump: table " << table << ", record " << record.record
                  << ", " << record.bytes << " bytes\n";
    }
    // Damage makes the exit code 1 even though the dump was written to its end. With two damaged
    // records the user sees two record lines, one summary line and code 1, so a script must not
    // take 1 to mean that there is no dump.
    if (!damaged.empty()) {
        std::cerr << "vantorel: " << damaged.size() << " damaged records; "
                  << (line.rawDamaged ? "their bytes are in the dump as \"damaged\" lines\n"
                                      : "--dump --raw-damaged writes their bytes too\n");
        return 1;
    }
    return 0;
}

// A restore holds the store's lock like the program; a store it made for a
// dump that does not restore goes again.
int Restore(const std::string& dumpPath, const std::string& storePath, const vantorel::CommandLine& line)
{
    // The dump is opened ahead of the store: a mistyped path returns here, before the open below
    // could create a store.
    std::ifstream dump(dumpPath, std::ios::binary);
    if (!dump) {
        std::cerr << "vantorel: cannot read " << dumpPath << '\n';
        return 1;
    }
    std::error_code error;
    // Must be asked before OpenProgramStore, which may create the store and so make the answer yes
    // every time. symlink_status looks at the link itself, so a link whose target is gone still
    // counts as something that was there. The error_code form reports failure without throwing.
    const bool existed = std::filesystem::exists(std::filesystem::symlink_status(storePath, error));
    vantorel::StoreOpenOptions open;
    open.accept_shared_folder = line.acceptSharedFolder;
    open.progress = UpgradeProgressLines(storePath);
    auto store = vantorel::OpenProgramStore(storePath, open);
    if (!store) {
        std::cerr << "vantorel: " << store.message() << '\n';
        return 1;
    }
    if (auto restored = vantorel::RestoreStore(*store, dump); !restored) {
        std::cerr << "vantorel: " << dumpPath << ": " << restored.message() << '\n';
        // Only a store this run created is discarded; one that was there before stays, whatever
        // the dump did. Discard is given the open store by move, so store must not be used after
        // it.
        if (!existed)
            vantorel::ObjectStore::Discard(std::move(*store));
        return 1;
    }
    return 0;
}

// One variable that is set and not empty is enough; DISPLAY="" counts as unset. QT_QPA_PLATFORM
// counts too, since it can name a platform that needs no display server. This reads the
// environment only: a display that is named but does not answer is met later, by
// HoldPlatformMessage.
bool HasDisplay()
{
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* value = std::getenv(name);
        if (value && *value)
            return true;
    }
    return false;
}

// While the application connects to the display, Qt's platform messages are
// held back: when no display can be reached, Qt would print them with a list
// of its plugins and abort; the user gets one line and exit code 1 instead.
// Once connected, the held messages go out as usual.
struct HeldPlatformMessages {
    // The handler that was in place before the hold. Messages that are not held go to it at once,
    // the held ones on release.
    QtMessageHandler previous = nullptr;
    // Kept in order of arrival. The category is a copy, because the context's pointer is only good
    // during the handler's call.
    std::vector<std::tuple<QtMsgType, std::string, QString>> messages;
};

// Qt's message handler is a plain function with no argument for state of its own, so the handler,
// the start and the release share this one object.
HeldPlatformMessages& Held()
{
    static HeldPlatformMessages held;
    return held;
}

// Sorts each message three ways: a fatal one ends the program, a "qt.qpa." one is stored, any
// other goes straight to the previous handler.
void HoldPlatformMessage(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    HeldPlatformMessages& held = Held();
    // A string_view must not be built from a null pointer, so a missing category becomes an empty
    // one.
    const std::string_view category = context.category ? context.category : "";
    // Tested before the category, so that a fatal platform message is not stored like the rest: Qt
    // aborts once the handler returns from a fatal message. The first held message serves as the
    // reason, as in "cannot show the window: could not connect to display :0". _Exit leaves
    // without running destructors, as the application object may be only half built.
    if (type == QtFatalMsg) {
        std::string reason = "no usable display";
        if (!held.messages.empty())
            reason = std::get<QString>(held.messages.front()).toStdString();
        std::cerr << "vantorel: cannot show the window: " << reason << '\n';
        std::_Exit(1);
    }
    // The closing dot is part of the test: "qt.qpa.plugin" is held, "default" is not.
    if (category.starts_with("qt.qpa.")) {
        held.messages.emplace_back(type, std::string(category), message);
        return;
    }
    held.previous(type, context, message);
}

void StartHoldingPlatformMessages()
{
    Held().previous = qInstallMessageHandler(HoldPlatformMessage);
}

// The previous handler is put back before the replay, so new messages no longer reach the hold.
// The replayed contexts have no file, line or function, since those were not kept.
void ReleasePlatformMessages()
{
    HeldPlatformMessages& held = Held();
    qInstallMessageHandler(held.previous);
    for (const auto& [type, category, message] : held.messages) {
        const QMessageLogContext context(nullptr, 0, nullptr, category.c_str());
        held.previous(type, context, message);
    }
    held.messages.clear();
}

// The work an import brought in moves the reminders on now, not only when
// they are next shown. The records are in; a failure here is a warning.
void MoveOnRemindersAfterImport(const std::string& storePath, const vantorel::CommandLine& line)
{
    vantorel::StoreOpenOptions open;
    // The import has just written this store; if it cannot be found now, that is an error to warn
    // of, not a reason to make an empty one.
    open.create = false;
    open.accept_shared_folder = line.acceptSharedFolder;
    auto store = vantorel::OpenProgramStore(storePath, open);
    auto today = vantorel::report::ReportToday();
    // Takes the first failure of the three steps. MoveOnReminders runs only when both the store
    // and today's date are there, so neither is dereferenced when it failed.
    vantorel::Status moved = !store   ? store.status()
                             : !today ? today.status()
                                      : vantorel::report::MoveOnReminders(*store, *today).status();
    if (!moved)
        std::cerr << "vantorel: warning: the reminders done were not moved on: " << moved.message() << '\n';
}

vantorel::backup::Keep KeepOf(const vantorel::CommandLine& line)
{
    return {line.keepDays, line.keepWeeks, line.keepMonths};
}

// A backup at start when the last is more than a day old, or when the store
// is about to be upgraded to this program's format. One that fails is told
// and the program goes on: the store itself is untouched.
void BackUpAtStart(const std::string& storePath, const vantorel::CommandLine& line)
{
    auto taken = vantorel::backup::BackUpIfDue(storePath, true, line.acceptSharedFolder, KeepOf(line));
    if (!taken)
        std::cerr << "vantorel: no backup was taken at start: " << taken.message() << '\n';
}

// --sync: handed to the copy that runs on the store, as a second start is,
// else run here.
int Sync(int argc, char** argv, const std::string& storePath, const vantorel::CommandLine& line)
{
    // Three outcomes: no value means no running copy answered and the sync runs here, zero means a
    // copy answered but declined, and any other number means it took the request.
    std::optional<long long> handed;
    {
        // The application object lives for the hand-over only. Qt allows one at a time, and the
        // block ends it before RunSync starts.
        QCoreApplication core(argc, argv);
        handed = HandToRunningCopy(storePath, kSyncRequest);
    }
    // Code 0 here says that the request was taken, not that the sync is done.
    if (handed && *handed != 0) {
        std::cout << "handed the sync to the copy that runs on the store; it syncs once its vehicle list shows\n";
        return 0;
    }
    if (handed) {
        std::cerr << "vantorel: the copy that runs on the store did not take the sync: its store has joined no sync "
                     "folder\n";
        return 1;
    }
    return vantorel::sync::RunSync({storePath, line.acceptSharedFolder}, std::cout, std::cerr);
}

int RunWindowed(int argc, char** argv, const vantorel::CommandLine& line, const std::string& storePath)
{
    // Checked first, so a start that cannot show a window takes no backup.
    if (!HasDisplay()) {
        std::cerr << "vantorel: no display to show the window on (DISPLAY is not set)\n";
        return 1;
    }
    // Has to come before RunVantorel, which works on the store.
    BackUpAtStart(storePath, line);
    StartHoldingPlatformMessages();
    DeviceOptions device;
    device.zoom = line.zoom;
    // Stays ahead of the QApplication, which takes up Qt's scaling settings as it is constructed.
    PrepareDeviceZoom(device);
    QApplication application(argc, argv);
    ReleasePlatformMessages();
    QApplication::setApplicationName("vantorel");
    QApplication::setDesktopFileName("vantorel");
    CreateDeviceScreen();
    ProgramOptions options;
    options.storePath = storePath;
    options.acceptSharedFolder = line.acceptSharedFolder;
    int code = RunVantorel(options);
    // The application is a local that ends with the return, so the device screen is taken down
    // while it still exists.
    DestroyDeviceScreen();
    return code;
}

}  // namespace

int main(int argc, char** argv)
{
    IgnoreFileSizeLimitSignal();
    auto line = vantorel::ParseCommandLine(argc, argv);
    if (!line)
        return vantorel::RefuseCommandLine(line.status(), std::cerr);
    // Help and version are answered before the store path is resolved, so they work even where
    // that fails.
    if (line->action == vantorel::Action::Help) {
        std::cout << vantorel::HelpText();
        return 0;
    }
    if (line->action == vantorel::Action::Version) {
        std::cout << vantorel::VersionText();
        return 0;
    }
    ProvideRuntimeFolder();
    auto storePath = vantorel::ResolveStorePath(line->store);
    if (!storePath) {
        std::cerr << "vantorel: " << storePath.message() << '\n';
        return 1;
    }
    switch (line->action) {
    case vantorel::Action::Dump:
        return Dump(*storePath, *line);
    case vantorel::Action::Restore:
        return Restore(line->restoreFrom, *storePath, *line);
    case vantorel::Action::Report:
    {
        // The preferred units are the base and an option replaces only its own: with just the
        // economy given, the distance stays as preferred.
        vantorel::report::ReportOptions units = vantorel::report::PreferredReportOptions();
        units.economy = line->economy.value_or(units.economy);
        units.distance = line->distance.value_or(units.distance);
        return vantorel::report::RunReport(
            argc, argv, {*storePath, line->vehicle, line->from, line->to, line->out, line->acceptSharedFolder, units});
    }
    case vantorel::Action::Due:
        return vantorel::report::RunDue(
            argc, argv, {*storePath, line->days, line->notify, line->tellNone, line->acceptSharedFolder});
    case vantorel::Action::Calendar:
        return vantorel::report::RunCalendar(argc, argv, {*storePath, line->calendarTo, line->acceptSharedFolder});
    case vantorel::Action::Export:
        return vantorel::exchange::RunExport({*storePath, line->exportTo,
                                              line->vehicle.empty() ? std::nullopt : std::optional(line->vehicle),
                                              line->force, line->acceptSharedFolder},
                                             std::cout, std::cerr);
    case vantorel::Action::Import:
    {
        const int code = vantorel::exchange::RunImport(
            {*storePath, line->importFrom, line->vehicle.empty() ? std::nullopt : std::optional(line->vehicle),
             line->dateOrder, line->dryRun, line->acceptSharedFolder, line->log, line->encoding, line->volumeUnit},
            std::cout, std::cerr);
        // A dry run or a failed import leaves the reminders alone. The import's own code is
        // returned either way, so a warning about reminders does not turn a good import into a
        // failure.
        if (code == 0 && !line->dryRun)
            MoveOnRemindersAfterImport(*storePath, *line);
        return code;
    }
    case vantorel::Action::Backup:
        return vantorel::backup::RunBackup(
            {*storePath, line->backupTo.empty() ? std::nullopt : std::optional<std::filesystem::path>(line->backupTo),
             KeepOf(*line), line->acceptSharedFolder},
            std::cout, std::cerr);
    case vantorel::Action::Backups:
        return vantorel::backup::RunListBackups(*storePath, std::cout, std::cerr);
    case vantorel::Action::RestoreBackup:
        return vantorel::backup::RunRestoreBackup(
            {*storePath, line->restoreBackup, line->acceptSharedFolder, vantorel::sync::PrepareRestore}, std::cout,
            std::cerr);
    case vantorel::Action::SyncFolder:
        return vantorel::sync::RunSyncJoin({*storePath, line->acceptSharedFolder}, line->syncFolder, std::cout,
                                           std::cerr);
    case vantorel::Action::Sync:
        return Sync(argc, argv, *storePath, *line);
    case vantorel::Action::SyncLeave:
        return vantorel::sync::RunSyncLeave({*storePath, line->acceptSharedFolder}, std::cout, std::cerr);
    // Run leaves the switch for the window below. Help and Version have already returned above.
    case vantorel::Action::Run:
    case vantorel::Action::Help:
    case vantorel::Action::Version:
        break;
    }
    return RunWindowed(argc, argv, *line, *storePath);
}
