// Which backups a rotation keeps: the newest of each of the last days,
// weeks and months that have one. Pure: the moments in, the verdicts out.
#pragma once

#include <compare>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vantorel::backup {

// A moment as the local clock showed it, to the second: what a backup's name
// carries (YYYYMMDDTHHMMSS).
struct Stamp {
    int year = 0;
    int month = 0;  // 1 to 12
    int day = 0;    // 1 to 31
    int hour = 0;
    int minute = 0;
    int second = 0;
    auto operator<=>(const Stamp&) const = default;
};

// "20240131T235959"
std::string StampText(const Stamp& stamp);
// The stamp of that text; none unless it is exactly fifteen characters of a
// real day and time.
std::optional<Stamp> ParseStamp(std::string_view text);

// How much the rotation keeps: the newest backup of each of the last `days`
// days, `weeks` weeks (Monday to Sunday) and `months` calendar months that
// have any. A backup kept for one reason counts for the others too.
struct Keep {
    int days = 7;
    int weeks = 4;
    int months = 12;
};

// For each of `taken`, in its order, whether the rotation keeps it. The
// newest is always kept, whatever the counts.
std::vector<bool> Kept(std::span<const Stamp> taken, const Keep& keep);

// The moment that many seconds after `stamp`.
Stamp SecondsLater(const Stamp& stamp, long long seconds);

// Whether `later` is more than a day after `earlier`.
bool MoreThanADayApart(const Stamp& earlier, const Stamp& later);

}  // namespace vantorel::backup
