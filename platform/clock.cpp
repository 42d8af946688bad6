// The layer's one clock ("now" for GetLocalTime and new pickers), and the
// conversions between calendar time and 100-nanosecond file time.
#include "platform/date_format.h"
#include "platform/platform.h"
#include "platform/probe.h"

#include <QElapsedTimer>

#include <optional>

namespace {

constexpr std::int64_t kTicksPerMillisecond = 10'000;
constexpr std::int64_t kMillisecondsPerDay = 86'400'000;

// Days from 1 January 1601 to the date (proleptic Gregorian calendar).
std::int64_t DaysSince1601(int year, unsigned month, unsigned day)
{
    // Years are counted from March, which puts the leap day last; January and February belong to
    // the year before.
    year -= month <= 2 ? 1 : 0;
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const unsigned yearOfEra = static_cast<unsigned>(year - era * 400);
    // Gives 0 for 1 March and 306 for 1 January. So 1 January 1601 is day 306 of year 1600, era 4:
    // 584388 + 306 - 719468 = -134774, and the final addition makes it 0.
    const unsigned dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    const std::int64_t daysSince1970 = era * 146097 + static_cast<std::int64_t>(dayOfEra) - 719468;
    return daysSince1970 + 134774;  // 1601-01-01 is 134774 days before 1970-01-01
}

struct FixedClock {
    QDateTime start;
    QElapsedTimer since;
};

std::optional<FixedClock>& Fixed()
{
    static std::optional<FixedClock> fixed;
    return fixed;
}

}  // namespace

std::uint64_t SystemTimeToFileTime(const SYSTEMTIME& st)
{
    const std::int64_t days = DaysSince1601(st.wYear, st.wMonth, st.wDay);
    const std::int64_t ms =
        days * kMillisecondsPerDay + ((st.wHour * 60LL + st.wMinute) * 60 + st.wSecond) * 1000 + st.wMilliseconds;
    // A date before 1601 becomes 0, since the unsigned result cannot hold a negative time.
    return static_cast<std::uint64_t>(ms < 0 ? 0 : ms) * kTicksPerMillisecond;
}

SYSTEMTIME FileTimeToSystemTime(std::uint64_t fileTime)
{
    // Ticks below a millisecond are dropped, as SYSTEMTIME cannot hold them.
    const std::int64_t ms = static_cast<std::int64_t>(fileTime / kTicksPerMillisecond);
    std::int64_t days = ms / kMillisecondsPerDay;
    std::int64_t rest = ms % kMillisecondsPerDay;
    // Back to a civil date, counting from 1970-03-01 based eras.
    const std::int64_t z = days - 134774 + 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned dayOfEra = static_cast<unsigned>(z - era * 146097);
    // The corrections take out leap days before dividing. Day 1460, the leap day closing the
    // fourth year, gives 1459 / 365 = 3; undivided by them it would give 4, a year too late.
    const unsigned yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const unsigned mp = (5 * dayOfYear + 2) / 153;
    const unsigned day = dayOfYear - (153 * mp + 2) / 5 + 1;
    const unsigned month = mp < 10 ? mp + 3 : mp - 9;
    const std::int64_t year = static_cast<std::int64_t>(yearOfEra) + era * 400 + (month <= 2 ? 1 : 0);

    SYSTEMTIME st;
    st.wYear = static_cast<std::uint16_t>(year);
    st.wMonth = static_cast<std::uint16_t>(month);
    st.wDay = static_cast<std::uint16_t>(day);
    st.wDayOfWeek = static_cast<std::uint16_t>((days + 1) % 7);  // 1601-01-01 was a Monday
    st.wHour = static_cast<std::uint16_t>(rest / 3'600'000);
    rest %= 3'600'000;
    st.wMinute = static_cast<std::uint16_t>(rest / 60'000);
    rest %= 60'000;
    st.wSecond = static_cast<std::uint16_t>(rest / 1000);
    st.wMilliseconds = static_cast<std::uint16_t>(rest % 1000);
    return st;
}

SYSTEMTIME GetLocalTime()
{
    // A set clock keeps running: the time that has passed since SetClock is added to its start.
    if (const auto& fixed = Fixed())
        return ToSystemTime(fixed->start.addMSecs(fixed->since.elapsed()));
    const QDateTime now = QDateTime::currentDateTime();
    // The local wall-clock reading is only relabelled as UTC, so 14:30 stays 14:30 and no zone or
    // daylight-saving shift applies to it.
    return ToSystemTime(QDateTime(now.date(), now.time(), Qt::UTC));
}

namespace probe {

void SetClock(const SYSTEMTIME& now)
{
    FixedClock fixed{ToDateTime(now), {}};
    // The timer must be running before the copy is stored, because elapsed() is undefined on a
    // timer never started. A later call replaces both start and timer.
    fixed.since.start();
    Fixed() = fixed;
}

}  // namespace probe
