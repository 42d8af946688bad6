// Drives the running program through a benchmark's steps with the scenario
// runner's verbs (real input events to the real widgets) and times the steps
// it is asked to: from the first input event of the step (the button press)
// to the moment the program came to rest after it.
//
// The program is at rest once its event loop went to wait with no event
// having reached any of its objects since, and stayed so for a settle time;
// the rest began at that first wait, so the settle time is not counted.
// Painting is counted: a repaint is an event to the program's widgets.
#pragma once

#include "tests/runner/engine.h"
#include "tests/runner/idle.h"
#include "tests/runner/scenario.h"
#include "store/status.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <map>
#include <vector>

namespace bench {

using Clock = std::chrono::steady_clock;

// A scenario line made when its step runs ("tap 1007 row 12"), or why it
// cannot be made.
struct Line {
    QString text;
    QString failure;
};

struct BenchStep {
    // A scenario step, made when the step runs.
    std::function<Line()> line;
    // Else the bench's own work, done while the program is at rest (restoring
    // what an action deleted); not timed.
    std::function<vantorel::Status()> work;
    // Not empty: the step's time is a sample of this name. A step with neither
    // a line nor work times the start-up: from Begin() to the first rest.
    QString sample;
};

BenchStep Do(QString line);
BenchStep Do(std::function<Line()> line);
BenchStep Timed(QString sample, QString line);
BenchStep Work(std::function<vantorel::Status()> work);
BenchStep StartUpTimed(QString sample);

using Samples = std::map<QString, std::vector<double>>;  // milliseconds

class Driver : public QObject {
public:
    Driver(scenario::Context& context, std::vector<BenchStep> steps);
    ~Driver() override;

    // Starts driving from the next event loop the program runs.
    void Begin();
    const Samples& samples() const { return samples_; }

    // Called inside the program's loop once every step has run (failure
    // empty) or one failed.
    std::function<void(const QString& failure)> finished;

protected:
    void timerEvent(QTimerEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool AtRest();
    void Turn();
    void StartStep();
    void EndStep();
    void Apply(scenario::PhaseResult result);
    void Fail(const QString& why);
    void Schedule();

    scenario::Context& context_;
    std::vector<BenchStep> steps_;
    std::size_t next_ = 0;
    const BenchStep* current_ = nullptr;
    scenario::Scenario parsed_;  // the current step's scenario line, alive while it runs
    std::function<scenario::PhaseResult()> pending_;
    scenario::IdleWatch idle_;
    Samples samples_;
    int timer_ = 0;
    bool done_ = false;

    Clock::time_point begun_;
    Clock::time_point stepStarted_;
    // The first input event of the timed step (none yet: not armed).
    bool armed_ = false;
    bool inputSeen_ = false;
    Clock::time_point inputAt_;
    // Whether an event reached the program since its loop last went to wait,
    // and when it went to wait with none since.
    bool busySinceWait_ = true;
    Clock::time_point restSince_;
};

}  // namespace bench
