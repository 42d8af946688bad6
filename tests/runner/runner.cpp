/*
 * Runs scenario files one after another, each in a child process, which is this same executable
 * started again with internal options. RunScenarioMain reads the command line, then either plays
 * one scenario as the child (RunOne) or, as the parent, makes a store folder per file and calls
 * RunChild and Judge. The child's report travels on a pipe of its own, apart from stdout and
 * stderr, so printed output cannot be mistaken for it. Judge weighs the report, the exit status
 * and the deadline together, and can name the last reported step after a crash or hang.
 */
#include "tests/runner/runner.h"

#include "platform/device.h"
#include "tests/runner/engine.h"
#include "platform/probe.h"
#include "tests/runner/scenario.h"
#include "tests/runner/verbs.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <poll.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace scenario {

namespace {

constexpr const char* kChildOption = "--run-one";
constexpr const char* kReportFdOption = "--report-fd";
constexpr const char* kStoreDirOption = "--store-dir";
// The first descriptor after stdin, stdout and stderr; RunChild puts the pipe there before the
// exec.
constexpr int kReportFd = 3;
constexpr int kDefaultTimeoutSeconds = 60;
constexpr std::size_t kOutputTailLines = 30;

constexpr const char* kUsage = "Usage: %s [--shots DIR] [--timeout SECONDS] FILE...\n"
                               "Runs each scenario file in a fresh process on a fresh store and reports\n"
                               "\"N passed, N failed\". --shots DIR saves the pictures of `shot` steps.\n";

struct Options {
    std::string shots;
    int timeoutSeconds = kDefaultTimeoutSeconds;
    std::vector<std::string> files;
    std::optional<std::string> child;  // the one file a child process runs
    int reportFd = -1;
    std::string storeDir;  // the child's store goes there, made and removed by the parent
};

// Returns the message to show when the command line is wrong, and nothing when it is good.
std::optional<std::string> ParseOptions(int argc, char** argv, Options& options)
{
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Steps i past the value, so the loop does not read it again as an option or a file.
        // Whatever follows is taken, even if it starts with "--".
        auto value = [&]() -> std::optional<std::string> {
            if (i + 1 >= argc)
                return std::nullopt;
            return std::string(argv[++i]);
        };
        if (arg == "--shots") {
            auto dir = value();
            if (!dir)
                return "--shots needs a folder";
            options.shots = *dir;
        } else if (arg == "--timeout") {
            auto text = value();
            char* end = nullptr;
            const long seconds = text ? std::strtol(text->c_str(), &end, 10) : 0;
            // The test for a missing value comes first, as end is still null then. "12x" stops at
            // the x and is refused; an empty text gives 0 and falls below the range.
            if (!text || *end != '\0' || seconds < 1 || seconds > 3600)
                return "--timeout needs a number of seconds from 1 to 3600";
            options.timeoutSeconds = static_cast<int>(seconds);
        } else if (arg == kChildOption) {
            options.child = value();
            if (!options.child)
                return std::string(kChildOption) + " needs a file";
        } else if (arg == kReportFdOption) {
            auto text = value();
            // Without a value it stays -1, which makes RunOne report to stdout.
            options.reportFd = text ? std::atoi(text->c_str()) : -1;
        } else if (arg == kStoreDirOption) {
            options.storeDir = value().value_or("");
        } else if (arg.starts_with("--")) {
            return "unknown option '" + arg + "'";
        } else {
            options.files.push_back(arg);
        }
    }
    if (!options.child && options.files.empty())
        return "no scenario file given";
    return std::nullopt;
}

// ---- The child: one scenario, one process ------------------------------------

SYSTEMTIME DefaultClock()
{
    SYSTEMTIME now;
    now.wYear = 2003;
    now.wMonth = 6;
    now.wDay = 2;
    // Set by hand, so it has to be changed along with the date above.
    now.wDayOfWeek = 1;  // a Monday
    now.wHour = 14;
    now.wMinute = 5;
    return now;
}

// Plays one scenario in this process and returns its exit code. The verdict goes out twice, as the
// report's result and as the exit code, and the parent passes a file only when both are good.
int RunOne(int argc, char** argv, const Options& options, const ProgramEntry& program, std::span<const IdName> names)
{
    const QString file = QString::fromStdString(*options.child);
    std::FILE* out = stdout;
    if (options.reportFd >= 0) {
        out = fdopen(options.reportFd, "w");
        if (!out)
            out = stdout;
    }
    Report report(file, out);

    QFile source(file);
    if (!source.open(QIODevice::ReadOnly)) {
        report.Failure(0, QString("cannot read the scenario: %1").arg(source.errorString()));
        report.Result(false);
        return 1;
    }
    const Scenario scenario = Parse(QString::fromUtf8(source.readAll()), Verbs(), names);
    if (!scenario.errors.empty()) {
        // Reports all the faults at once, before Qt or the program is started.
        for (const ParseError& error : scenario.errors)
            report.Failure(error.line, error.message);
        report.Result(false);
        return 1;
    }

    // Has to come before QApplication, which picks its platform plugin while it is constructed. A
    // platform already set in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    DeviceOptions device;
    device.zoom = 1;
    PrepareDeviceZoom(device);
    QApplication application(argc, argv);
    CreateDeviceScreen();
    probe::SetClock(DefaultClock());

    // Run on its own (not from the parent), the child makes its store's folder itself.
    std::unique_ptr<QTemporaryDir> ownDir;
    QString storeDir = QString::fromStdString(options.storeDir);
    // With --store-dir the parent owns the folder and removes it; otherwise ownDir does so when it
    // goes out of scope.
    if (storeDir.isEmpty()) {
        ownDir = std::make_unique<QTemporaryDir>(QDir::temp().filePath("vantorel-scenario-XXXXXX"));
        storeDir = ownDir->path();
    }
    if (ownDir && !ownDir->isValid()) {
        report.Failure(0, "cannot make a folder for the store");
        report.Result(false);
        return 1;
    }
    InputQueue input;
    Context context;
    context.scenarioDir = QFileInfo(file).absolutePath();
    context.shotsDir = QString::fromStdString(options.shots);
    context.storePath = QDir(storeDir).filePath("store.db");
    context.input = &input;

    Engine engine(context, scenario.steps, report);
    // Ends the process where the last step left the program, inside whatever
    // loop it runs; only the store's folder is cleaned up first.
    engine.endInsideProgram = [&](bool passed) {
        report.Result(passed);
        // _Exit runs no destructors and flushes no streams, so the folder is removed and the
        // output flushed by hand.
        if (ownDir)
            ownDir->remove();
        std::fflush(nullptr);
        std::_Exit(passed ? 0 : 1);
    };
    // If this returns false the program is not run at all, and engine.failed() alone settles the
    // result.
    if (engine.RunUntilStart()) {
        engine.BeginInProgram();
        const int code = program(context.storePath.toStdString());
        engine.ProgramEnded(code);
    }
    const bool passed = !engine.failed();
    report.Result(passed);
    // Called while the QApplication still exists, as that is destroyed only on return.
    DestroyDeviceScreen();
    return passed ? 0 : 1;
}

// ---- The parent: a child per file ------------------------------------------

struct ChildOutcome {
    bool passed = false;
    std::vector<std::string> failures;  // FILE:LINE: ... lines from the child
    std::string lastStep;               // "LINE SOURCE" of the step last begun
    std::string output;                 // what the child printed
    bool resultSeen = false;
    bool timedOut = false;
    int status = 0;
};

// Sorts the child's report by line: "#step 12 press 1004" leaves "12 press 1004" as the last step,
// a "#result" line sets the verdict, and other lines that are not empty are kept as failures.
// Without a result line resultSeen stays false, which tells Judge that the child ended early.
void TakeReport(const std::string& text, ChildOutcome& outcome)
{
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.starts_with("#step "))
            outcome.lastStep = line.substr(6);
        else if (line == "#result pass")
            outcome.resultSeen = outcome.passed = true;
        else if (line == "#result fail")
            outcome.resultSeen = true;
        else if (!line.empty())
            outcome.failures.push_back(line);
    }
}

// Reads both pipes until the child closes them or the time is up.
void Collect(int reportFd, int outputFd, std::chrono::steady_clock::time_point deadline, std::string& report,
             std::string& output, bool& timedOut)
{
    // Both pipes are watched together: a child blocked on one full pipe while the parent waited on
    // the other would never finish.
    pollfd fds[2] = {{reportFd, POLLIN, 0}, {outputFd, POLLIN, 0}};
    std::string* sinks[2] = {&report, &output};
    int open = 2;
    while (open > 0) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        // The time left is worked out anew on each pass, so interrupted or early wake-ups do not
        // stretch the deadline. Less than a millisecond rounds down to 0 and counts as over.
        if (left.count() <= 0) {
            timedOut = true;
            return;
        }
        const int ready = poll(fds, 2, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR)
            continue;
        // A poll that ran out of time goes back to the check above, which ends the loop.
        if (ready <= 0)
            continue;
        for (int i = 0; i < 2; ++i) {
            // POLLHUP is read too: data may still be waiting after the writer has closed, and only
            // a read of 0 bytes marks the end.
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            char buffer[4096];
            const ssize_t got = read(fds[i].fd, buffer, sizeof buffer);
            if (got > 0) {
                sinks[i]->append(buffer, static_cast<std::size_t>(got));
            } else if (got == 0 || errno != EINTR) {
                // poll skips negative descriptors, so the finished pipe drops out while the other
                // is still read.
                fds[i].fd = -1;
                --open;
            }
        }
    }
}

// Starts the child, gathers its output until it ends or the time is up, and reaps it. A pipe or
// process that cannot be made is recorded as a failure in the outcome.
ChildOutcome RunChild(const std::string& file, const Options& options, const std::string& storeDir)
{
    ChildOutcome outcome;
    int reportPipe[2];
    int outputPipe[2];
    if (pipe(reportPipe) != 0 || pipe(outputPipe) != 0) {
        outcome.failures.push_back(file + ": cannot make a pipe: " + std::strerror(errno));
        return outcome;
    }
    // /proc/self/exe is the running executable, so the child is the same program whatever name or
    // folder it was called by. The strings are built before the fork and outlive the exec call
    // that points into them.
    std::vector<std::string> args = {"/proc/self/exe",          kChildOption,    file,    kReportFdOption,
                                     std::to_string(kReportFd), kStoreDirOption, storeDir};
    if (!options.shots.empty()) {
        args.push_back("--shots");
        args.push_back(options.shots);
    }
    const pid_t pid = fork();
    if (pid == 0) {
        const int devNull = open("/dev/null", O_RDONLY);
        dup2(devNull, STDIN_FILENO);
        dup2(outputPipe[1], STDOUT_FILENO);
        dup2(outputPipe[1], STDERR_FILENO);
        dup2(reportPipe[1], kReportFd);
        // Closes the spare copies of the pipe ends. A descriptor that happens to be kReportFd
        // already is left open, since by now it is the report pipe.
        for (int fd : {reportPipe[0], reportPipe[1], outputPipe[0], outputPipe[1], devNull}) {
            if (fd != kReportFd && fd > STDERR_FILENO)
                close(fd);
        }
        std::vector<char*> argv;
        for (std::string& arg : args)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        // Reached only if the exec failed. _exit skips the parent's exit handlers and buffered
        // output, which the fork copied; Judge then tells of code 127 before any report.
        _exit(127);
    }
    // The parent must give up its write ends, or its reads would never see the end of the pipes.
    close(reportPipe[1]);
    close(outputPipe[1]);
    if (pid < 0) {
        outcome.failures.push_back(file + ": cannot start a process: " + std::strerror(errno));
        close(reportPipe[0]);
        close(outputPipe[0]);
        return outcome;
    }
    std::string report;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(options.timeoutSeconds);
    Collect(reportPipe[0], outputPipe[0], deadline, report, outcome.output, outcome.timedOut);
    if (outcome.timedOut)
        kill(pid, SIGKILL);
    close(reportPipe[0]);
    close(outputPipe[0]);
    // Reaps the child, killed or not, and fills in the status that Judge reads; a signal that
    // interrupts the wait only repeats it.
    while (waitpid(pid, &outcome.status, 0) < 0 && errno == EINTR) {
    }
    TakeReport(report, outcome);
    return outcome;
}

// "FILE:LINE: " for the step last begun, "FILE: " before any.
std::string Where(const std::string& file, const ChildOutcome& outcome)
{
    if (outcome.lastStep.empty())
        return file + ": ";
    // From "12 press 1004" this takes "12" and gives "FILE:12: ".
    const std::size_t space = outcome.lastStep.find(' ');
    return file + ":" + outcome.lastStep.substr(0, space) + ": ";
}

std::string During(const ChildOutcome& outcome)
{
    // From "12 press 1004" this takes the part after the space; with no step begun the result is
    // empty.
    const std::size_t space = outcome.lastStep.find(' ');
    if (space == std::string::npos)
        return "";
    return " during `" + outcome.lastStep.substr(space + 1) + "`";
}

void PrintTail(const std::string& output)
{
    std::vector<std::string> lines;
    std::istringstream in(output);
    std::string line;
    while (std::getline(in, line))
        lines.push_back(line);
    const std::size_t from = lines.size() > kOutputTailLines ? lines.size() - kOutputTailLines : 0;
    if (from < lines.size())
        std::cout << "  its output" << (from > 0 ? " (last lines)" : "") << ":\n";
    for (std::size_t i = from; i < lines.size(); ++i)
        std::cout << "  | " << lines[i] << '\n';
}

// Prints the file's outcome; true when it passed.
bool Judge(const std::string& file, const ChildOutcome& outcome, int timeoutSeconds)
{
    const bool exitedCleanly = WIFEXITED(outcome.status) && WEXITSTATUS(outcome.status) == 0;
    if (outcome.passed && exitedCleanly && !outcome.timedOut) {
        std::cout << "PASS " << file << '\n';
        return true;
    }
    std::cout << "FAIL " << file << '\n';
    for (const std::string& failure : outcome.failures)
        std::cout << failure << '\n';
    // Checked before the signal, because a child stopped at the deadline was killed by SIGKILL and
    // would otherwise be called a crash.
    if (outcome.timedOut) {
        std::cout << Where(file, outcome) << "no end after " << timeoutSeconds << " s" << During(outcome)
                  << "; the process was stopped\n";
    } else if (WIFSIGNALED(outcome.status)) {
        const int signal = WTERMSIG(outcome.status);
        std::cout << Where(file, outcome) << "the process crashed (signal " << signal << ", " << strsignal(signal)
                  << ")" << During(outcome) << '\n';
    } else if (outcome.passed) {
        // Here the child reported a pass, yet its exit code was not 0.
        std::cout << file << ": every step passed, but the process ended with code " << WEXITSTATUS(outcome.status)
                  << '\n';
    } else if (!outcome.resultSeen) {
        std::cout << Where(file, outcome) << "the process ended with code " << WEXITSTATUS(outcome.status)
                  << " before it reported" << During(outcome) << '\n';
    }
    // A child that reported failed steps has explained itself; in the other cases its output may
    // be the only clue.
    if (outcome.timedOut || !outcome.resultSeen || outcome.passed)
        PrintTail(outcome.output);
    return false;
}

}  // namespace

// Returns 0 when every file passed, 1 when one or more failed and 2 for a wrong command line.
int RunScenarioMain(int argc, char** argv, ProgramEntry program, std::span<const IdName> names)
{
    Options options;
    if (auto error = ParseOptions(argc, argv, options)) {
        std::fprintf(stderr, "%s: %s\n\n", argv[0], error->c_str());
        std::fprintf(stderr, kUsage, argv[0]);
        return 2;
    }
    if (options.child)
        return RunOne(argc, argv, options, program, names);
    int passed = 0;
    int failed = 0;
    for (const std::string& file : options.files) {
        // The store's folder outlives a child that crashed or hung, and goes.
        std::string storeDir = (std::filesystem::temp_directory_path() / "vantorel-scenario-XXXXXX").string();
        // mkdtemp writes the folder's real name over the X's in place, so storeDir holds the final
        // path from here on. A failure counts against this file only, and the next one still runs.
        if (!mkdtemp(storeDir.data())) {
            std::cerr << file << ": cannot make a folder for the store: " << std::strerror(errno) << '\n';
            ++failed;
            continue;
        }
        const ChildOutcome outcome = RunChild(file, options, storeDir);
        // An error while removing the folder is dropped, so leftovers do not change the file's
        // verdict.
        std::error_code ignored;
        std::filesystem::remove_all(storeDir, ignored);
        (Judge(file, outcome, options.timeoutSeconds) ? passed : failed) += 1;
        // Shows each verdict before the next child starts, even when the output goes to a file or
        // pipe.
        std::cout.flush();
    }
    std::cout << passed << " passed, " << failed << " failed\n";
    return failed == 0 ? 0 : 1;
}

}  // namespace scenario
