/*
 * Judges rest from two flags that the event loop sets and Turn() reads and clears: one when the
 * dispatcher is about to block, one when the application-wide filter sees an event for an object
 * not listed as quiet.
 */
#include "tests/runner/idle.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>

#include <algorithm>

namespace scenario {

namespace {
constexpr int kRestfulTurns = 2;
}

IdleWatch::IdleWatch(std::vector<const QObject*> quiet) : quiet_(std::move(quiet))
{
    quiet_.push_back(this);
    QCoreApplication::instance()->installEventFilter(this);
    connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, this,
            [this] { waited_ = true; });
}

IdleWatch::~IdleWatch()
{
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeEventFilter(this);
}

bool IdleWatch::Turn()
{
    const bool restful = waited_ && !busy_;
    waited_ = false;
    busy_ = false;
    // Two restful turns count 1, then 2, and give true; one busy turn between them puts the count
    // back to 0.
    restfulTurns_ = restful ? restfulTurns_ + 1 : 0;
    return restfulTurns_ >= kRestfulTurns;
}

void IdleWatch::Restart()
{
    waited_ = false;
    busy_ = false;
    restfulTurns_ = 0;
}

bool IdleWatch::eventFilter(QObject* watched, QEvent* event)
{
    if (std::find(quiet_.begin(), quiet_.end(), watched) == quiet_.end())
        busy_ = true;
    return QObject::eventFilter(watched, event);
}

}  // namespace scenario
