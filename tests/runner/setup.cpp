// The steps that prepare the run: the clock, the store's first contents, the
// store's write failures, and the start of the program.
#include "tests/runner/verbs.h"

#include "tests/runner/args.h"
#include "tests/support/fault_injection.h"
#include "platform/probe.h"
#include "store/dump.h"
#include "store/object_store.h"
#include "store/record_store.h"

#include <QDir>

#include <fstream>

namespace scenario {

PhaseResult RunClock(Context&, const Step& step)
{
    // ClockArgs has already accepted both texts, so the fallbacks only unwrap the optionals.
    const QDate date = ToDate(step.args[0].text).value_or(QDate());
    const QTime time = ToTime(step.args[1].text).value_or(QTime());
    SYSTEMTIME now;
    now.wYear = static_cast<std::uint16_t>(date.year());
    now.wMonth = static_cast<std::uint16_t>(date.month());
    now.wDay = static_cast<std::uint16_t>(date.day());
    // Qt counts Monday as 1 to Sunday as 7, so the remainder changes Sunday alone.
    now.wDayOfWeek = static_cast<std::uint16_t>(date.dayOfWeek() % 7);  // Sunday is 0
    now.wHour = static_cast<std::uint16_t>(time.hour());
    now.wMinute = static_cast<std::uint16_t>(time.minute());
    now.wSecond = static_cast<std::uint16_t>(time.second());
    probe::SetClock(now);
    return PhaseResult::Done();
}

PhaseResult RunRestore(Context& context, const Step& step)
{
    // A relative name is looked up beside the scenario, whatever the working directory; an
    // absolute one is used as it is.
    const QString file = QDir(context.scenarioDir).filePath(step.args[0].text);
    std::ifstream dump(file.toStdString(), std::ios::binary);
    if (!dump)
        return PhaseResult::Fail(QString("cannot read the dump %1").arg(file));
    // The store object is local and goes out of scope with this step, ahead of start, since
    // CheckPlace admits restore only before it.
    auto store = vantorel::OpenProgramStore(context.storePath.toStdString());
    if (!store)
        return PhaseResult::Fail(QString("cannot open the store: %1").arg(QString::fromStdString(store.message())));
    if (vantorel::Status restored = vantorel::RestoreStore(*store, dump); !restored)
        return PhaseResult::Fail(
            QString("cannot restore %1: %2").arg(file, QString::fromStdString(restored.message())));
    return PhaseResult::Done();
}

// Has no work of its own here; the verb's kind is what divides setup steps from actions in Parse.
PhaseResult RunStart(Context&, const Step&)
{
    return PhaseResult::Done();
}

PhaseResult RunFailWrites(Context& context, const Step&)
{
    // The flag and the switch must change together: WritesWork reads the flag to decide whether to
    // turn the failure back on after the runner's own read.
    context.writesFail = true;
    vantorel::SetWriteFailure(true);
    return PhaseResult::Done();
}

PhaseResult RunHealWrites(Context& context, const Step&)
{
    context.writesFail = false;
    vantorel::SetWriteFailure(false);
    return PhaseResult::Done();
}

}  // namespace scenario
