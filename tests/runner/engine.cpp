/*
 * Drives a scenario one step at a time against a live program. A zero timer fires in the program's
 * own event loop; each firing asks whether the program is at rest and, if so, runs either the
 * continuation the current step left in pending_ or the next step, then arms the timer again. The
 * steps before `start` run at once without a timer, and those left over when the program ends are
 * run or refused in ProgramEnded. The first failure is latched in failed_ and stops everything
 * after it.
 */
#include "tests/runner/engine.h"

#include "tests/runner/screen.h"

#include <QTimerEvent>

namespace scenario {

namespace {
// A program that has not come to rest this long after a step is stuck.
constexpr qint64 kBusyLimitMs = 15000;
}  // namespace

// Both values go in with a single arg call, so a "%1" or "%2" inside them stays plain text.
PhaseResult Mismatch(const QString& expected, const QString& found)
{
    return PhaseResult::Fail(QString("expected %1, found %2").arg(expected, found));
}

void Report::Progress(const Step& step)
{
    Line(QString("#step %1 %2").arg(step.line).arg(step.source));
}

void Report::Failure(int line, const QString& message)
{
    if (line > 0)
        Line(QString("%1:%2: %3").arg(file_).arg(line).arg(message));
    else
        Line(QString("%1: %2").arg(file_, message));
}

void Report::Result(bool passed)
{
    Line(passed ? "#result pass" : "#result fail");
}

void Report::Line(const QString& text)
{
    const QByteArray bytes = (text + u'\n').toUtf8();
    // Flushing after each line keeps the report complete up to the last step when the process
    // aborts.
    std::fwrite(bytes.data(), 1, static_cast<std::size_t>(bytes.size()), out_);
    std::fflush(out_);
}

Engine::Engine(Context& context, std::span<const Step> steps, Report& report)
    : context_(context), steps_(steps), report_(report), idle_({this, context.input})
{
}

bool Engine::RunUntilStart()
{
    while (next_ < steps_.size() && !failed_) {
        const Step& step = steps_[next_++];
        report_.Progress(step);
        if (step.verb->kind == VerbKind::Start) {
            current_ = &step;
            return true;
        }
        RunStep(step);
    }
    return false;
}

void Engine::BeginInProgram()
{
    busySince_.start();
    Schedule();
}

void Engine::ProgramEnded(int exitCode)
{
    context_.ended = true;
    context_.exitCode = exitCode;
    context_.input->Clear();
    if (timer_)
        killTimer(timer_);
    timer_ = 0;
    // A continuation still waiting can no longer get its turn, so the step that left it fails.
    if (pending_ && current_ && !failed_)
        Fail(*current_, QString("the program ended (exit code %1) before this step was done").arg(exitCode));
    pending_ = {};
    while (next_ < steps_.size() && !failed_) {
        const Step& step = steps_[next_++];
        report_.Progress(step);
        if (step.verb->kind == VerbKind::Action) {
            Fail(step, QString("the program has ended (exit code %1); %2 needs it running")
                           .arg(exitCode)
                           .arg(step.verb->name));
            break;
        }
        RunStep(step);
    }
}

void Engine::Schedule()
{
    if (!timer_)
        timer_ = startTimer(0);
}

void Engine::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != timer_)
        return;
    // Killing the timer before the turn makes it one-shot: an event loop entered by a step cannot
    // start a second turn on top of this one.
    killTimer(timer_);
    timer_ = 0;
    Turn();
}

void Engine::Turn()
{
    if (context_.ended || failed_)
        return;
    const bool rest = idle_.Turn();
    if (!context_.input->Empty() || !rest) {
        // The clock restarts after each phase, so the 15 s bound one phase, not the scenario.
        // After the last step, that step takes the blame.
        if (busySince_.elapsed() > kBusyLimitMs && current_) {
            Fail(*current_, QString("the program did not come to rest within %1 s").arg(kBusyLimitMs / 1000));
            if (endInsideProgram)
                endInsideProgram(false);
            return;
        }
        Schedule();
        return;
    }
    if (pending_) {
        auto next = std::move(pending_);
        // A moved-from std::function has unspecified content, so pending_ is emptied by hand
        // before Apply stores what next() leaves.
        pending_ = {};
        Apply(*current_, next());
    } else if (next_ < steps_.size()) {
        const Step& step = steps_[next_++];
        report_.Progress(step);
        RunStep(step);
    } else {
        // The last step is done and the program has come to rest after it.
        if (endInsideProgram)
            endInsideProgram(true);
        return;
    }
    if (failed_) {
        if (endInsideProgram)
            endInsideProgram(false);
        return;
    }
    idle_.Restart();
    busySince_.start();
    Schedule();
}

void Engine::RunStep(const Step& step)
{
    current_ = &step;
    if (QString elsewhere = NamedOnAnotherScreen(step, ShownTemplate()); !elsewhere.isEmpty()) {
        Fail(step, elsewhere);
        return;
    }
    Apply(step, step.verb->run(context_, step));
}

void Engine::Apply(const Step& step, PhaseResult result)
{
    if (!result.failure.isEmpty()) {
        Fail(step, result.failure);
        return;
    }
    pending_ = std::move(result.next);
}

void Engine::Fail(const Step& step, const QString& message)
{
    failed_ = true;
    pending_ = {};
    context_.input->Clear();
    report_.Failure(step.line, message);
}

}  // namespace scenario
