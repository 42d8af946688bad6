/*
 * Works out when repeating work falls due, by months, by distance or by whichever comes first, and
 * whether logged work has moved the schedule on. ForwardReadings puts the odometer readings in
 * order for everything that uses them. DueOf combines the month date with a reading that reached
 * the distance or, failing that, a projection at the recent rate, and DueText words the result.
 * Nothing is kept between calls; today's date is passed in.
 */
#include "rules/reminders.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace vantorel {
namespace {

using std::chrono::days;
using std::chrono::months;
using std::chrono::year_month_day;
using std::chrono::year_month_day_last;

// Copies byte by byte, which is right only for ASCII; the callers pass just digits, signs and
// dates.
std::u16string Widen(std::string_view text) { return {text.begin(), text.end()}; }

std::string WholeNumberText(double value)
{
    char text[400];  // the widest double written whole
    std::snprintf(text, sizeof text, "%.0f", value);
    return text;
}

// ---- Words ---------------------------------------------------------------------

// Not part of a word above ASCII: the Latin-1 punctuation and signs, the
// general punctuation, the symbol blocks and the CJK punctuation, the
// fullwidth ASCII punctuation, the pictographs.
bool IsPunctuationAboveAscii(char32_t c)
{
    // The three exceptions are ª, µ and º, which count as letters.
    if (c <= 0x00BF)
        return c != 0x00AA && c != 0x00B5 && c != 0x00BA;
    return c == 0x00D7 || c == 0x00F7 || (c >= 0x2000 && c <= 0x2BFF) || (c >= 0x3000 && c <= 0x3003) ||
           (c >= 0xFF01 && c <= 0xFF0F) || (c >= 0xFF1A && c <= 0xFF20) || (c >= 0xFF3B && c <= 0xFF40) ||
           (c >= 0xFF5B && c <= 0xFF65) || c == 0xFEFF || (c >= 0x1F000 && c <= 0x1FAFF);
}

bool IsWordCharacter(char32_t c)
{
    if (c < 0x80)
        return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
    return !IsPunctuationAboveAscii(c);
}

// Simple case folding of the Latin, Greek and Cyrillic letters.
char32_t Folded(char32_t c)
{
    if (c >= u'A' && c <= u'Z')
        return c + 0x20;
    if (c < 0xC0)
        return c;
    if (c <= 0xDE)  // À..Þ, but for ×
        return c == 0xD7 ? c : c + 0x20;
    if (c >= 0x0100 && c <= 0x017F) {  // Latin Extended-A: pairs
        // This and the next two checks must come before the pair rule, which would turn İ into ı
        // and Ÿ into Ź.
        if (c == 0x0130)                 // İ
            return u'i';
        if (c == 0x0178)  // Ÿ
            return 0x00FF;
        if (c == 0x017F)  // ſ
            return u's';
        // In these two stretches the capitals have odd code points, so 0x0139 folds to 0x013A;
        // elsewhere in the block they are even, as 0x0100 to 0x0101.
        const bool oddUpper = (c >= 0x0139 && c <= 0x0148) || (c >= 0x0179 && c <= 0x017E);
        if (oddUpper)
            return (c % 2 == 1) ? c + 1 : c;
        if (c == 0x0131 || c == 0x0138 || c == 0x0149)
            return c;
        return (c % 2 == 0) ? c + 1 : c;
    }
    if (c >= 0x1E00 && c <= 0x1EFF) {  // Latin Extended Additional: pairs
        if (c == 0x1E9E)               // ẞ
            return 0x00DF;
        if (c >= 0x1E96 && c <= 0x1E9F)
            return c;
        return (c % 2 == 0) ? c + 1 : c;
    }
    if (c >= 0x0391 && c <= 0x03AB && c != 0x03A2)  // Greek capitals
        return c + 0x20;
    // Both small sigmas fold to one, so a word matches whether it was written in capitals or not.
    if (c == 0x03C2)  // final sigma
        return 0x03C3;
    if (c >= 0x0410 && c <= 0x042F)  // Cyrillic А..Я
        return c + 0x20;
    if (c >= 0x0400 && c <= 0x040F)  // Ѐ..Џ
        return c + 0x50;
    return c;
}

// The words of a text, each case folded.
std::vector<std::u32string> WordsOf(std::u16string_view text)
{
    std::vector<std::u32string> words;
    std::u32string word;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        // Joins a surrogate pair into one character: D83D DE00 becomes 0x1F600, a pictograph,
        // which separates words. An unpaired half is kept as it is and counts as part of a word.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        }
        if (IsWordCharacter(c)) {
            word.push_back(Folded(c));
        } else if (!word.empty()) {
            words.push_back(std::move(word));
            word.clear();
        }
    }
    if (!word.empty())
        words.push_back(std::move(word));
    return words;
}

// Orders by day, then by odometer. It is strict, so an entry is not later than itself.
bool Later(Day day, double odometer, Day thanDay, double thanOdometer)
{
    return day > thanDay || (day == thanDay && odometer > thanOdometer);
}

}  // namespace

Day AddMonths(Day day, int count)
{
    year_month_day date{day};
    year_month_day moved = date + months{count};
    // A day the month lacks becomes the month's last: January 31 plus one month is the end of
    // February. Adding two months at once gives March 31, but adding one month twice would not.
    if (!moved.ok())
        moved = year_month_day_last{moved.year(), std::chrono::month_day_last{moved.month()}};
    return Day{moved};
}

std::string IsoDateText(Day day)
{
    year_month_day date{day};
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
    return text;
}

bool Repeats(const ReminderSchedule& schedule)
{
    const std::optional<double>& distance = schedule.every_distance;
    const std::optional<int>& months = schedule.every_months;
    const bool byDistance = distance && *distance > 0 && std::isfinite(*distance);
    const bool byMonths = months && *months > 0 && *months <= kMostMonths;
    // A zero or negative interval merely counts as not set, but an infinite or NaN distance or too
    // many months rules out the whole schedule, even if the other interval is good. The negated
    // comparison is what lets NaN through to the finite check.
    const bool outOfBounds =
        (distance && !(*distance <= 0) && !std::isfinite(*distance)) || (months && *months > kMostMonths);
    return (byDistance || byMonths) && !outOfBounds;
}

std::vector<OdometerReading> ForwardReadings(std::span<const OdometerReading> readings)
{
    std::vector<OdometerReading> sorted;
    for (const OdometerReading& reading : readings) {
        // An infinite reading would otherwise become the highest and shut out every later one.
        if (reading.odometer > 0 && std::isfinite(reading.odometer))
            sorted.push_back(reading);
    }
    std::stable_sort(sorted.begin(), sorted.end(), [](const OdometerReading& a, const OdometerReading& b) {
        return a.day < b.day || (a.day == b.day && a.odometer < b.odometer);
    });
    std::vector<OdometerReading> forward;
    for (const OdometerReading& reading : sorted) {
        // Keeps only readings that do not fall below the last one kept: 1000, 1500, 1400, 1600
        // becomes 1000, 1500, 1600.
        if (forward.empty() || reading.odometer >= forward.back().odometer)
            forward.push_back(reading);
    }
    return forward;
}

std::optional<double> DistancePerDay(std::span<const OdometerReading> readings, Day today)
{
    const Day windowStart = today - days{kProjectionWindowDays};
    std::optional<OdometerReading> first, last;
    for (const OdometerReading& reading : ForwardReadings(readings)) {
        // The window excludes its first day and includes today. Filtering comes after
        // ForwardReadings, so older readings still decide which recent ones count.
        if (reading.day <= windowStart || reading.day > today)
            continue;
        if (!first)
            first = reading;
        last = reading;
    }
    if (!first)
        return std::nullopt;
    const auto span = (last->day - first->day).count();
    // Requiring real movement keeps the rate above zero, which DueOf relies on when it divides by
    // it. For example, 900 over 30 days gives 30 a day.
    if (span < kProjectionLeastSpanDays || last->odometer <= first->odometer)
        return std::nullopt;
    return (last->odometer - first->odometer) / static_cast<double>(span);
}

std::optional<ReminderDue> DueOf(const ReminderSchedule& schedule, std::span<const OdometerReading> readings,
                                 Day today)
{
    if (!Repeats(schedule))
        return std::nullopt;
    ReminderDue due;
    if (schedule.every_months && *schedule.every_months > 0)
        due.month_date = AddMonths(schedule.last_done, *schedule.every_months);

    std::optional<Day> distanceDay;
    if (schedule.every_distance && *schedule.every_distance > 0) {
        const double distance = schedule.last_odometer + *schedule.every_distance;
        due.distance = distance;
        std::optional<OdometerReading> latest;
        for (const OdometerReading& reading : ForwardReadings(readings)) {
            // The readings are sorted by day, so the first future one ends the search.
            if (reading.day > today)
                break;
            latest = reading;
            // A reading from before the work was last done cannot count as reaching the new
            // distance. The first one that does is kept, as its day is when the work fell due.
            if (reading.day >= schedule.last_done && reading.odometer >= distance) {
                due.reached = reading;
                break;
            }
        }
        if (due.reached) {
            distanceDay = due.reached->day;
        } else if (std::optional<double> rate = DistancePerDay(readings, today); rate && latest) {
            // Rounded up, but a quotient that is whole up to its rounding stays whole.
            const double toGo = std::ceil((distance - latest->odometer) / *rate - 1e-9);
            // Tested before the cast, so a tiny rate cannot overflow the int. With 1000 to go at
            // 30 a day, toGo is 34, counted from the latest reading's day, not from today. Beyond
            // the horizon the distance gives no day at all.
            if (toGo <= kProjectionHorizonDays) {
                due.projected = Projection{*rate, latest->day + days{static_cast<int>(toGo)}};
                distanceDay = due.projected->day;
            }
        }
    }

    if (due.month_date && distanceDay)
        due.day = std::min(*due.month_date, *distanceDay);
    else
        due.day = due.month_date ? due.month_date : distanceDay;
    // A month date of today is not yet overdue, and a projected day that has passed does not
    // count, because it is only an estimate.
    due.overdue = (due.month_date && *due.month_date < today) || due.reached.has_value();
    return due;
}

std::u16string DueText(const ReminderDue& due, std::u16string_view unit)
{
    std::u16string text;
    if (due.distance) {
        text = u"at " + Widen(WholeNumberText(*due.distance)) + u" " + std::u16string(unit);
        if (due.month_date)
            text += u" or " + Widen(IsoDateText(*due.month_date)) + u", whichever first";
    } else if (due.month_date) {
        text = u"on " + Widen(IsoDateText(*due.month_date));
    }
    // A reading that reached the distance replaces the estimate. In results from DueOf both come
    // only with a distance, so neither ending stands alone.
    if (due.reached) {
        text += u"; reached " + Widen(IsoDateText(due.reached->day)) + u" at " +
                Widen(WholeNumberText(due.reached->odometer)) + u" " + std::u16string(unit);
    } else if (due.projected) {
        text += u"; expected about " + Widen(IsoDateText(due.projected->day));
    }
    return text;
}

bool HoldsWords(std::u16string_view description, std::u16string_view what)
{
    const std::vector<std::u32string> wanted = WordsOf(what);
    // An empty sequence would be found in any description that has words, so a schedule without
    // words matches nothing.
    if (wanted.empty())
        return false;
    const std::vector<std::u32string> words = WordsOf(description);
    // Whole words must follow one another: "oil change" is found in "Oil-change, filter" but not
    // in "oil filter change" or "oil changed".
    return std::search(words.begin(), words.end(), wanted.begin(), wanted.end()) != words.end();
}

std::optional<Done> MovedOnBy(const ReminderSchedule& schedule, std::span<const LoggedWork> work,
                              std::span<const OdometerReading> readings)
{
    const std::vector<OdometerReading> forward = ForwardReadings(readings);
    auto odometerOf = [&](const LoggedWork& entry) {
        // Starts from the schedule's own odometer, so the result never falls below it. An entry
        // without a usable odometer takes the highest reading up to and including its day.
        double odometer = schedule.last_odometer;
        if (entry.odometer && *entry.odometer > 0 && std::isfinite(*entry.odometer)) {
            odometer = std::max(odometer, *entry.odometer);
        } else {
            for (const OdometerReading& reading : forward) {
                if (reading.day > entry.day)
                    break;
                odometer = std::max(odometer, reading.odometer);
            }
        }
        return odometer;
    };

    std::optional<Done> done;
    for (const LoggedWork& entry : work) {
        const double odometer = odometerOf(entry);
        // Work on the day of the last one counts only with a higher odometer, so the entry that
        // set the schedule does not move it on again.
        if (!Later(entry.day, odometer, schedule.last_done, schedule.last_odometer))
            continue;
        if (!HoldsWords(entry.description, schedule.what))
            continue;
        // Keeps the latest match whatever order the log is in; on a tie the first one stays.
        if (!done || Later(entry.day, odometer, done->day, done->odometer))
            done = Done{entry.day, odometer};
    }
    return done;
}

}  // namespace vantorel
