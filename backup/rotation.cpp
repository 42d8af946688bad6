/*
 * Turns stamps into running day, week, month and second numbers and does its calendar work on
 * those. Kept sorts the stamps newest first and makes the same pass over them once with each of
 * the day, week and month numbers, while the time arithmetic goes through SecondNumber. Every day
 * counts as 24 hours: no time zone or clock change is applied. ParseStamp is where ranges are
 * checked; the other functions take a stamp's fields as they come.
 */
#include "backup/rotation.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <numeric>

namespace vantorel::backup {
namespace {

std::chrono::year_month_day DayOf(const Stamp& stamp)
{
    return std::chrono::year{stamp.year} / std::chrono::month{static_cast<unsigned>(stamp.month)} /
           std::chrono::day{static_cast<unsigned>(stamp.day)};
}

// sys_days serves as a day count with 1970-01-01 as 0; the stamp is not converted to UTC.
long DayNumber(const Stamp& stamp)
{
    return std::chrono::sys_days(DayOf(stamp)).time_since_epoch().count();
}

// Weeks counted from Monday 1969-12-29: the first day of the epoch,
// 1970-01-01, was a Thursday.
long WeekNumber(const Stamp& stamp)
{
    const long days = DayNumber(stamp) + 3;
    // Integer division rounds towards zero, so negative days need the 6 taken off to round down:
    // -1 gives -7 / 7 = -1, where -1 / 7 would give 0 and join two weeks.
    return days >= 0 ? days / 7 : (days - 6) / 7;
}

// Consecutive across years: December 2023 is 24287, January 2024 is 24288.
long MonthNumber(const Stamp& stamp)
{
    return long{stamp.year} * 12 + stamp.month - 1;
}

long long SecondNumber(const Stamp& stamp)
{
    // 24LL makes the whole sum long long, as long has 32 bits on some platforms.
    return ((DayNumber(stamp) * 24LL + stamp.hour) * 60 + stamp.minute) * 60 + stamp.second;
}

}  // namespace

std::string StampText(const Stamp& stamp)
{
    char text[32];
    std::snprintf(text, sizeof text, "%04d%02d%02dT%02d%02d%02d", stamp.year, stamp.month, stamp.day, stamp.hour,
                  stamp.minute, stamp.second);
    return text;
}

std::optional<Stamp> ParseStamp(std::string_view text)
{
    // The length is checked first, so the fixed positions read below all exist.
    if (text.size() != 15 || text[8] != 'T')
        return std::nullopt;
    // Takes digits alone, so signs and spaces are refused; four digits at most cannot overflow an
    // int.
    auto number = [&text](std::size_t from, std::size_t length) -> std::optional<int> {
        int value = 0;
        for (std::size_t i = from; i < from + length; ++i) {
            if (text[i] < '0' || text[i] > '9')
                return std::nullopt;
            value = value * 10 + (text[i] - '0');
        }
        return value;
    };
    const auto year = number(0, 4), month = number(4, 2), day = number(6, 2);
    const auto hour = number(9, 2), minute = number(11, 2), second = number(13, 2);
    if (!year || !month || !day || !hour || !minute || !second)
        return std::nullopt;
    Stamp stamp{*year, *month, *day, *hour, *minute, *second};
    // ok() knows month lengths and leap years: 20240229 passes, 20230229 does not.
    if (*month < 1 || *month > 12 || *day < 1 || !DayOf(stamp).ok())
        return std::nullopt;
    if (*hour > 23 || *minute > 59 || *second > 59)
        return std::nullopt;
    return stamp;
}

std::vector<bool> Kept(std::span<const Stamp> taken, const Keep& keep)
{
    std::vector<bool> kept(taken.size(), false);
    std::vector<std::size_t> newest_first(taken.size());
    std::iota(newest_first.begin(), newest_first.end(), std::size_t{0});
    // Sorts indexes, not stamps, so that the verdicts stay in the caller's order. Among equal
    // stamps the one given first counts as the newest.
    std::stable_sort(newest_first.begin(), newest_first.end(),
                     [&taken](std::size_t a, std::size_t b) { return taken[b] < taken[a]; });
    if (!newest_first.empty())
        kept[newest_first.front()] = true;
    // One pass per period: the first backup met in each new period, newest
    // first, is that period's newest.
    const auto keep_newest_of_each = [&](long (*period)(const Stamp&), int count) {
        std::optional<long> last;
        for (std::size_t index : newest_first) {
            if (count <= 0)
                return;
            const long here = period(taken[index]);
            // Sorting puts a period's stamps side by side, so comparing with the last period is
            // enough. `count` drops just for periods that have a backup: with 2 days and backups
            // on the 10th, 10th and 7th, the later one of the 10th and that of the 7th are kept.
            if (last == here)
                continue;
            last = here;
            kept[index] = true;
            --count;
        }
    };
    keep_newest_of_each(DayNumber, keep.days);
    keep_newest_of_each(WeekNumber, keep.weeks);
    keep_newest_of_each(MonthNumber, keep.months);
    return kept;
}

Stamp SecondsLater(const Stamp& stamp, long long seconds)
{
    const long long total = SecondNumber(stamp) + seconds;
    // Rounds down, so that `second` stays within 0 to 86399 before 1970 too: a total of -1 gives
    // day -1 and second 86399, which is 23:59:59 on 1969-12-31.
    const long long day = total >= 0 ? total / 86400 : (total - 86399) / 86400;
    const long long second = total - day * 86400;
    const std::chrono::year_month_day date{std::chrono::sys_days(std::chrono::days(day))};
    return {static_cast<int>(date.year()),
            static_cast<int>(static_cast<unsigned>(date.month())),
            static_cast<int>(static_cast<unsigned>(date.day())),
            static_cast<int>(second / 3600),
            static_cast<int>(second / 60 % 60),
            static_cast<int>(second % 60)};
}

bool MoreThanADayApart(const Stamp& earlier, const Stamp& later)
{
    // Exactly 24 hours is not more than a day, and a `later` that lies before `earlier` gives
    // false.
    return SecondNumber(later) - SecondNumber(earlier) > 24LL * 60 * 60;
}

}  // namespace vantorel::backup
