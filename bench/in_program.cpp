#include "bench/in_program.h"

#include "platform/device.h"
#include "tests/runner/input.h"
#include "platform/probe.h"
#include "app/program.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace bench {

namespace {

std::uint32_t gStoreFormat = vantorel::kStoreFormat;

// Taken while the process starts, before main().
const Clock::time_point kProcessStart = Clock::now();

SYSTEMTIME BenchClock()
{
    SYSTEMTIME now;
    now.wYear = 2003;
    now.wMonth = 6;
    now.wDay = 2;
    now.wDayOfWeek = 1;
    now.wHour = 14;
    now.wMinute = 5;
    return now;
}

// The offscreen platform's notices of what it does not do (raise a window,
// grab the keyboard) come with every dialog, and a machine without a
// runtime folder gets a notice in every process; anything else goes through.
QtMessageHandler gPassOn = nullptr;

void QuietOffscreenNotices(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtWarningMsg &&
        (message.startsWith("This plugin does not support") || message.startsWith("QStandardPaths: XDG_RUNTIME_DIR")))
        return;
    gPassOn(type, context, message);
}

}  // namespace

void RunInProgram(int argc, char** argv, const std::string& storePath, std::vector<BenchStep> steps,
                  const std::function<void(const RunOutcome&)>& report)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    gPassOn = qInstallMessageHandler(QuietOffscreenNotices);
    DeviceOptions device;
    device.zoom = 1;
    PrepareDeviceZoom(device);
    QApplication application(argc, argv);
    // A blinking caret would be an event to the program every half second,
    // and could fall into a rest being timed.
    QApplication::setCursorFlashTime(0);
    CreateDeviceScreen();
    probe::SetClock(BenchClock());

    scenario::InputQueue input;
    scenario::Context context;
    context.storePath = QString::fromStdString(storePath);
    context.input = &input;
    Driver driver(context, std::move(steps));
    RunOutcome outcome;
    driver.finished = [&](const QString& failure) {
        if (failure.isEmpty()) {
            outcome.samples = driver.samples();
            report(outcome);
        } else {
            std::printf("error %s\n", failure.toUtf8().constData());
        }
        std::fflush(nullptr);
        std::_Exit(failure.isEmpty() ? 0 : 1);
    };
    ProgramOptions options;
    options.storePath = storePath;
    options.storeFormat = gStoreFormat;
    outcome.sinceProcessStart = std::chrono::duration<double, std::milli>(Clock::now() - kProcessStart).count();
    driver.Begin();
    const int code = RunVantorel(options);
    std::printf("error the program ended (exit code %d) before the steps were done\n", code);
    std::fflush(nullptr);
    std::_Exit(1);
}

void SetStoreFormat(std::uint32_t format)
{
    gStoreFormat = format;
}

Memory ResidentMemory()
{
    Memory memory;
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        std::istringstream fields(line);
        std::string name;
        long value = 0;
        fields >> name >> value;
        if (name == "VmHWM:")
            memory.peakKiB = value;
        else if (name == "VmRSS:")
            memory.presentKiB = value;
    }
    return memory;
}

}  // namespace bench
