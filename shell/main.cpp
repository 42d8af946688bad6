// The vantorel executable: options, store inspection, the report and the
// reminders, and the program itself.
#include "command_line.h"
#include "commands.h"
#include "exchange/commands.h"
#include "device.h"
#include "dump.h"
#include "object_store.h"
#include "program.h"
#include "store_path.h"

#include <QApplication>

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <tuple>
#include <vector>

namespace {

// Errors go to standard error, so standard output carries nothing but the dump itself.
int Dump(const std::string& storePath)
{
    auto store = vantorel::ObjectStore::Open(storePath);
    if (!store) {
        std::cerr << "vantorel: " << store.message() << '\n';
        return 1;
    }
    if (auto written = vantorel::DumpStore(*store, std::cout); !written) {
        std::cerr << "vantorel: " << written.message() << '\n';
        return 1;
    }
    return 0;
}

int Restore(const std::string& dumpPath, const std::string& storePath)
{
    // The dump is opened before the store, so a wrong dump path ends here with the store
    // untouched. Binary mode hands over the bytes unaltered.
    std::ifstream dump(dumpPath, std::ios::binary);
    if (!dump) {
        std::cerr << "vantorel: cannot read " << dumpPath << '\n';
        return 1;
    }
    auto store = vantorel::ObjectStore::Open(storePath);
    if (!store) {
        std::cerr << "vantorel: " << store.message() << '\n';
        return 1;
    }
    if (auto restored = vantorel::RestoreStore(*store, dump); !restored) {
        std::cerr << "vantorel: " << dumpPath << ": " << restored.message() << '\n';
        return 1;
    }
    return 0;
}

// Tells whether the environment names a display at all, not whether it can be reached; a failing
// connection is left to HoldPlatformMessage. QT_QPA_PLATFORM counts too, because it can choose a
// platform that needs no display server, such as offscreen.
bool HasDisplay()
{
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* value = std::getenv(name);
        // A variable set to an empty text counts as unset.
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
    // The handler that was in place before ours; StartHoldingPlatformMessages sets it, and both
    // the pass-through and the later replay call it.
    QtMessageHandler previous = nullptr;
    std::vector<std::tuple<QtMsgType, std::string, QString>> messages;
};

// Qt's message handler is a plain function with no data argument of its own, so it reaches the
// held messages through this one shared object.
HeldPlatformMessages& Held()
{
    static HeldPlatformMessages held;
    return held;
}

// Sorts each message three ways: a fatal one ends the program, one from a "qt.qpa." category is
// held, and any other goes straight to the previous handler.
void HoldPlatformMessage(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    HeldPlatformMessages& held = Held();
    // The category pointer may be null, which a string_view must not be built from.
    const std::string_view category = context.category ? context.category : "";
    if (type == QtFatalMsg) {
        std::string reason = "no usable display";
        // The earliest held message gives the reason, as later ones tend to follow from it; the
        // fixed text serves when nothing was held.
        if (!held.messages.empty())
            reason = std::get<QString>(held.messages.front()).toStdString();
        std::cerr << "vantorel: cannot show the window: " << reason << '\n';
        // Qt aborts if the handler returns from a fatal message, so the process ends here, at once
        // and without running destructors or exit handlers.
        std::_Exit(1);
    }
    if (category.starts_with("qt.qpa.")) {
        // The category is copied because the context holds just a pointer to it, and the message
        // is replayed after this call has returned.
        held.messages.emplace_back(type, std::string(category), message);
        return;
    }
    held.previous(type, context, message);
}

void StartHoldingPlatformMessages()
{
    Held().previous = qInstallMessageHandler(HoldPlatformMessage);
}

// Puts the previous handler back and then replays the held messages in the order they came. Call
// it after StartHoldingPlatformMessages, which supplies that handler.
void ReleasePlatformMessages()
{
    HeldPlatformMessages& held = Held();
    qInstallMessageHandler(held.previous);
    for (const auto& [type, category, message] : held.messages) {
        // The original file, line and function are not kept, so the replay carries the category
        // alone. Its pointer leads into the held text, which must stay until the loop is done.
        const QMessageLogContext context(nullptr, 0, nullptr, category.c_str());
        held.previous(type, context, message);
    }
    held.messages.clear();
}

// Checks for a display, connects to it with Qt's messages held, and runs the program between
// creating and destroying the device screen. Returns the program's own exit code, or 1 without a
// display.
int RunWindowed(int argc, char** argv, const vantorel::CommandLine& line, const std::string& storePath)
{
    if (!HasDisplay()) {
        std::cerr << "vantorel: no display to show the window on (DISPLAY is not set)\n";
        return 1;
    }
    StartHoldingPlatformMessages();
    DeviceOptions device;
    device.zoom = line.zoom;
    PrepareDeviceZoom(device);
    // The constructor makes the connection, so the hold surrounds just this line. It takes argc by
    // reference and removes the options Qt knows; both arguments must outlive the application, as
    // these parameters do.
    QApplication application(argc, argv);
    ReleasePlatformMessages();
    QApplication::setApplicationName("vantorel");
    QApplication::setDesktopFileName("vantorel");
    CreateDeviceScreen();
    ProgramOptions options;
    options.storePath = storePath;
    int code = RunVantorel(options);
    // Done by hand before the return, while the application object still exists; that object is
    // destroyed as the function ends.
    DestroyDeviceScreen();
    return code;
}

}  // namespace

// Exit code 2 means the command line was not understood; the failures handled here after that give
// 1.
int main(int argc, char** argv)
{
    auto line = vantorel::ParseCommandLine(argc, argv);
    if (!line) {
        std::cerr << "vantorel: " << line.message() << '\n'
                  << vantorel::UsageText() << "Try 'vantorel --help' for more information.\n";
        return 2;
    }
    // Help and version are answered before the store's path is worked out, so they succeed even
    // where no path can be found.
    if (line->action == vantorel::Action::Help) {
        std::cout << vantorel::HelpText();
        return 0;
    }
    if (line->action == vantorel::Action::Version) {
        std::cout << "vantorel " << VANTOREL_VERSION << '\n';
        return 0;
    }
    auto storePath = vantorel::ResolveStorePath(line->store);
    if (!storePath) {
        std::cerr << "vantorel: " << storePath.message() << '\n';
        return 1;
    }
    switch (line->action) {
    case vantorel::Action::Dump:
        return Dump(*storePath);
    case vantorel::Action::Restore:
        return Restore(line->restoreFrom, *storePath);
    case vantorel::Action::Report:
        return vantorel::report::RunReport(argc, argv,
                                           {*storePath, line->vehicle, line->from, line->to, line->out});
    case vantorel::Action::Due:
        return vantorel::report::RunDue(argc, argv, {*storePath, line->days, line->notify});
    case vantorel::Action::Export:
        // ParseCommandLine refuses an empty --vehicle, so an empty key here means the option was
        // not given, and nullopt stands for no choice of vehicle.
        return vantorel::exchange::RunExport(
            {*storePath, line->exportTo, line->vehicle.empty() ? std::nullopt : std::optional(line->vehicle),
             line->force},
            std::cout, std::cerr);
    case vantorel::Action::Import:
        return vantorel::exchange::RunImport(
            {*storePath, line->importFrom, line->vehicle.empty() ? std::nullopt : std::optional(line->vehicle),
             line->dateOrder, line->dryRun},
            std::cout, std::cerr);
    // Help and Version have returned above, so Run alone leaves the switch here and goes on to
    // open the window.
    case vantorel::Action::Run:
    case vantorel::Action::Help:
    case vantorel::Action::Version:
        break;
    }
    return RunWindowed(argc, argv, *line, *storePath);
}
