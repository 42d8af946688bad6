// The vantorel executable: options, store inspection, and the program itself.
#include "device.h"
#include "dump.h"
#include "object_store.h"
#include "program.h"
#include "store_path.h"

#include <QApplication>

#include <charconv>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace {

constexpr std::string_view kSynopsis =
    "Usage: vantorel [--store FILE] [--zoom N]\n"
    "       vantorel --dump [--store FILE]\n"
    "       vantorel --restore DUMP [--store FILE]\n"
    "       vantorel --help | --version\n";

constexpr std::string_view kDetails =
    "Keeps the records of your vehicles: fuel, repairs, maintenance, other\n"
    "expenses, trips and key dates.\n"
    "\n"
    "  --store FILE    the store to work on (default: $VANTOREL_STORE, else\n"
    "                  vantorel/store.db in your XDG data folder)\n"
    "  --zoom N        show the screen N times its size (1 to 8)\n"
    "  --dump          write the whole store to standard output as JSON lines\n"
    "  --restore DUMP  read a dump into a store that holds no records yet\n";

struct CommandLine {
    bool help = false;
    bool version = false;
    bool dump = false;
    std::optional<std::string> restore;
    std::string store;
    int zoom = 0;
};

std::optional<int> ParseZoom(std::string_view text)
{
    int value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < 1 || value > 8)
        return std::nullopt;
    return value;
}

// Fills `line`; returns an error message for a bad command line.
std::optional<std::string> Parse(int argc, char** argv, CommandLine& line)
{
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        auto value = [&]() -> std::optional<std::string> {
            if (i + 1 >= argc)
                return std::nullopt;
            return std::string(argv[++i]);
        };
        if (arg == "--help" || arg == "-h") {
            line.help = true;
        } else if (arg == "--version") {
            line.version = true;
        } else if (arg == "--dump") {
            line.dump = true;
        } else if (arg == "--restore") {
            line.restore = value();
            if (!line.restore)
                return "--restore needs a dump file";
        } else if (arg == "--store") {
            auto store = value();
            if (!store)
                return "--store needs a file";
            line.store = *store;
        } else if (arg == "--zoom") {
            auto text = value();
            auto zoom = text ? ParseZoom(*text) : std::nullopt;
            if (!zoom)
                return "--zoom needs a whole number from 1 to 8";
            line.zoom = *zoom;
        } else if (arg.starts_with('-')) {
            return "unknown option '" + std::string(arg) + "'";
        } else {
            return "unexpected argument '" + std::string(arg) + "'";
        }
    }
    if (line.dump && line.restore)
        return "--dump and --restore do not go together";
    return std::nullopt;
}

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
    QtMessageHandler previous = nullptr;
    std::vector<std::tuple<QtMsgType, std::string, QString>> messages;
};

HeldPlatformMessages& Held()
{
    static HeldPlatformMessages held;
    return held;
}

void HoldPlatformMessage(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    HeldPlatformMessages& held = Held();
    const std::string_view category = context.category ? context.category : "";
    if (type == QtFatalMsg) {
        std::string reason = "no usable display";
        if (!held.messages.empty())
            reason = std::get<QString>(held.messages.front()).toStdString();
        std::cerr << "vantorel: cannot show the window: " << reason << '\n';
        std::_Exit(1);
    }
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

int RunWindowed(int argc, char** argv, const CommandLine& line, const std::string& storePath)
{
    if (!HasDisplay()) {
        std::cerr << "vantorel: no display to show the window on (DISPLAY is not set)\n";
        return 1;
    }
    StartHoldingPlatformMessages();
    DeviceOptions device;
    device.zoom = line.zoom;
    PrepareDeviceZoom(device);
    QApplication application(argc, argv);
    ReleasePlatformMessages();
    QApplication::setApplicationName("vantorel");
    QApplication::setDesktopFileName("vantorel");
    CreateDeviceScreen();
    ProgramOptions options;
    options.storePath = storePath;
    int code = RunVantorel(options);
    DestroyDeviceScreen();
    return code;
}

}  // namespace

int main(int argc, char** argv)
{
    CommandLine line;
    if (auto error = Parse(argc, argv, line)) {
        std::cerr << "vantorel: " << *error << '\n'
                  << kSynopsis << "Try 'vantorel --help' for more information.\n";
        return 2;
    }
    if (line.help) {
        std::cout << kSynopsis << '\n' << kDetails;
        return 0;
    }
    if (line.version) {
        std::cout << "vantorel " << VANTOREL_VERSION << '\n';
        return 0;
    }
    auto storePath = vantorel::ResolveStorePath(line.store);
    if (!storePath) {
        std::cerr << "vantorel: " << storePath.message() << '\n';
        return 1;
    }
    if (line.dump)
        return Dump(*storePath);
    if (line.restore)
        return Restore(*line.restore, *storePath);
    return RunWindowed(argc, argv, line, *storePath);
}
