// The step driver: runs a scenario's steps in order, each once the program is
// at rest, from timers inside whatever event loop the program is running.
#pragma once

#include "tests/runner/idle.h"
#include "tests/runner/input.h"
#include "tests/runner/scenario.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>

#include <cstdio>
#include <functional>
#include <span>

namespace scenario {

// What one phase of a step leaves to the driver: a failure, or what to do
// next once the input given so far is delivered and the program is at rest.
struct [[nodiscard]] PhaseResult {
    QString failure;
    std::function<PhaseResult()> next;

    static PhaseResult Done() { return {}; }
    static PhaseResult Fail(QString why) { return {std::move(why), {}}; }
    static PhaseResult Then(std::function<PhaseResult()> next) { return {{}, std::move(next)}; }
};

// "expected X, found Y", the shape of every failed check.
PhaseResult Mismatch(const QString& expected, const QString& found);

struct Context {
    QString scenarioDir;      // restore paths are relative to it
    QString shotsDir;         // empty: pictures are taken but not saved
    QString storePath;        // the fresh store the program runs on
    bool writesFail = false;  // the store's writes fail (fail writes)
    bool ended = false;       // the program's entry has returned
    int exitCode = 0;
    InputQueue* input = nullptr;
};

// Where the outcome goes: progress and failures, one line each.
class Report {
public:
    Report(QString file, std::FILE* out) : file_(std::move(file)), out_(out) {}
    void Progress(const Step& step);
    void Failure(int line, const QString& message);
    void Result(bool passed);

private:
    void Line(const QString& text);
    QString file_;
    std::FILE* out_;
};

class Engine : public QObject {
public:
    Engine(Context& context, std::span<const Step> steps, Report& report);

    // Runs the steps before `start` at once; true when `start` was reached
    // with nothing failed, and the program is to be started.
    bool RunUntilStart();
    // Arms the driver; the steps after `start` run inside the program's loop.
    void BeginInProgram();
    // Called once the program's entry has returned: the steps left may only
    // look at what the program left behind.
    void ProgramEnded(int exitCode);

    bool failed() const { return failed_; }

    // Called when every step has run (or one failed) while the program still
    // runs: the process ends there, without waiting for the program.
    std::function<void(bool passed)> endInsideProgram;

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    void Turn();
    void Schedule();
    void RunStep(const Step& step);
    void Apply(const Step& step, PhaseResult result);
    void Fail(const Step& step, const QString& message);

    Context& context_;
    std::span<const Step> steps_;
    Report& report_;
    IdleWatch idle_;
    std::size_t next_ = 0;
    const Step* current_ = nullptr;
    std::function<PhaseResult()> pending_;
    QElapsedTimer busySince_;
    int timer_ = 0;
    bool failed_ = false;
};

}  // namespace scenario
