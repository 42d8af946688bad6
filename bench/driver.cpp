/*
 * A state machine turned by a zero timer inside the program's event loop. Begin() schedules the
 * first turn, and a turn that finds the program busy only schedules another. At rest, a turn runs
 * the step's next phase if a verb left one in pending_; otherwise it records the finished step's
 * time and starts the next step. An application-wide event filter and the dispatcher's
 * aboutToBlock signal supply the times, through busySinceWait_ and restSince_. After the last step
 * or a failure, done_ stops further turns and finished is called.
 */
#include "bench/driver.h"

#include "tests/runner/scenario.h"
#include "tests/runner/verbs.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEvent>
#include <QTimerEvent>

namespace bench {

namespace {

// How long the program must stay at rest before its rest counts.
constexpr auto kSettle = std::chrono::milliseconds(20);
// A step after which the program has not come to rest this long is stuck.
constexpr auto kStuck = std::chrono::seconds(60);

double Milliseconds(Clock::duration duration)
{
    return std::chrono::duration<double, std::milli>(duration).count();
}

}  // namespace

BenchStep Do(QString line)
{
    return {[line] { return Line{line, {}}; }, {}, {}};
}

BenchStep Do(std::function<Line()> line)
{
    return {std::move(line), {}, {}};
}

BenchStep Timed(QString sample, QString line)
{
    return {[line] { return Line{line, {}}; }, {}, std::move(sample)};
}

BenchStep Work(std::function<vantorel::Status()> work)
{
    return {{}, std::move(work), {}};
}

BenchStep StartUpTimed(QString sample)
{
    return {{}, {}, std::move(sample)};
}

Driver::Driver(scenario::Context& context, std::vector<BenchStep> steps)
    : context_(context), steps_(std::move(steps)), idle_({this, context.input})
{
    QCoreApplication::instance()->installEventFilter(this);
    // Only the first wait after some activity sets restSince_; later waits with no event in
    // between leave it, so the rest keeps its true beginning.
    connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, this, [this] {
        if (busySinceWait_) {
            busySinceWait_ = false;
            restSince_ = Clock::now();
        }
    });
}

Driver::~Driver()
{
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeEventFilter(this);
}

void Driver::Begin()
{
    begun_ = Clock::now();
    stepStarted_ = begun_;
    busySinceWait_ = true;
    Schedule();
}

bool Driver::eventFilter(QObject* watched, QEvent* event)
{
    // Events to the driver itself and to the input queue don't count as activity; if they did, the
    // timer that asks whether the program rests would itself end the rest.
    if (watched != this && watched != context_.input) {
        busySinceWait_ = true;
        if (armed_ && (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::KeyPress)) {
            armed_ = false;
            inputSeen_ = true;
            inputAt_ = Clock::now();
        }
    }
    return QObject::eventFilter(watched, event);
}

void Driver::Schedule()
{
    if (!timer_)
        timer_ = startTimer(0);
}

void Driver::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != timer_)
        return;
    killTimer(timer_);
    timer_ = 0;
    Turn();
}

bool Driver::AtRest()
{
    const bool idle = idle_.Turn();  // counts turns, so it is asked every turn
    return idle && context_.input->Empty() && !busySinceWait_ && Clock::now() - restSince_ >= kSettle;
}

void Driver::Turn()
{
    if (done_)
        return;
    if (!AtRest()) {
        // The minute covers the whole step, as stepStarted_ is not reset between its phases.
        if (Clock::now() - stepStarted_ > kStuck)
            Fail("the program did not come to rest within a minute");
        else
            Schedule();
        return;
    }
    if (pending_) {
        // Emptied before the call, because Apply stores the following phase, if there is one, in
        // the same member.
        auto next = std::move(pending_);
        pending_ = {};
        Apply(next());
    } else {
        if (current_)
            EndStep();
        if (!done_)
            StartStep();
    }
    if (done_)
        return;
    idle_.Restart();
    Schedule();
}

void Driver::StartStep()
{
    if (next_ >= steps_.size()) {
        done_ = true;
        if (finished)
            finished({});
        return;
    }
    current_ = &steps_[next_++];
    stepStarted_ = Clock::now();
    if (current_->work) {
        if (vantorel::Status worked = current_->work(); !worked)
            Fail(QString::fromStdString(worked.message()));
        return;
    }
    if (!current_->line)
        return;  // the start-up: ends at this rest, which has come
    const Line line = current_->line();
    if (!line.failure.isEmpty()) {
        Fail(line.failure);
        return;
    }
    // After `start`, as the language wants actions.
    parsed_ = scenario::Parse("start\n" + line.text, scenario::Verbs());
    // The added start line is itself a step, so one action makes two; the last is the one run.
    if (!parsed_.errors.empty() || parsed_.steps.size() != 2) {
        Fail(QString("cannot run \"%1\": %2")
                 .arg(line.text, parsed_.errors.empty() ? "not one step" : parsed_.errors[0].message));
        return;
    }
    // Armed before the verb runs, so that a press sent at once is caught too.
    armed_ = !current_->sample.isEmpty();
    inputSeen_ = false;
    const scenario::Step& step = parsed_.steps.back();
    Apply(step.verb->run(context_, step));
}

void Driver::EndStep()
{
    const BenchStep& step = *current_;
    current_ = nullptr;
    if (step.sample.isEmpty())
        return;
    if (!step.line && !step.work) {
        samples_[step.sample].push_back(Milliseconds(restSince_ - begun_));
        return;
    }
    if (!inputSeen_) {
        Fail(QString("no input event reached the program for \"%1\"").arg(step.sample));
        return;
    }
    // A press at 100 ms with rest from 112 ms gives 12, although the turn that records it comes at
    // 132 ms or later.
    samples_[step.sample].push_back(Milliseconds(restSince_ - inputAt_));
}

void Driver::Apply(scenario::PhaseResult result)
{
    if (!result.failure.isEmpty()) {
        Fail(result.failure);
        return;
    }
    pending_ = std::move(result.next);
}

void Driver::Fail(const QString& why)
{
    // Turn looks at done_ after each step and then schedules nothing more; input still queued is
    // dropped with the step.
    done_ = true;
    pending_ = {};
    context_.input->Clear();
    if (finished)
        finished(why);
}

}  // namespace bench
