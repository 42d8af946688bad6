// Reminders by distance and by months: when each comes due, as tables of
// schedules, odometer readings and the day, with the dates worked out by hand;
// and which logged work marks one done.
#include "rules/reminders.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace vantorel {
namespace {

using std::chrono::year;

constexpr Day D(int y, unsigned m, unsigned d) { return Day{year{y} / m / d}; }

std::string Narrow(const std::u16string& text)
{
    std::string narrow;
    for (char16_t c : text)
        narrow.push_back(c < 0x80 ? static_cast<char>(c) : '?');
    return narrow;
}

std::string Shown(std::optional<Day> day) { return day ? IsoDateText(*day) : "none"; }

// "Oil change" every 8000 km and/or 12 months, last done on 1 March 2026 at
// 50000 km: due at 58000 km or on 2027-03-01.
ReminderSchedule OilChange(std::optional<double> distance = 8000, std::optional<int> months = 12)
{
    return {u"Oil change", distance, months, D(2026, 3, 1), 50000};
}

constexpr Day kToday = D(2026, 12, 25);  // the window starts after 2026-06-28

// 1 Sep to 30 Nov is 90 days for 3600 km: 40 km a day; the 2400 km still to
// go from 55600 take 60 days, to 29 Jan.
const std::vector<OdometerReading> kDriven = {{D(2026, 9, 1), 52000}, {D(2026, 11, 30), 55600}};

struct DueCase {
    const char* name;
    ReminderSchedule schedule;
    std::vector<OdometerReading> readings;
    Day today;
    std::string day;  // the due date, "none" when there is none
    bool overdue;
    std::string text;
};

const std::vector<DueCase> kDueCases = {
    {"no readings: the month date", OilChange(), {}, kToday, "2027-03-01", false,
     "at 58000 km or 2027-03-01, whichever first"},
    {"one reading gives no projection", OilChange(), {{D(2026, 12, 1), 55000}}, kToday, "2027-03-01", false,
     "at 58000 km or 2027-03-01, whichever first"},
    {"a vehicle not driven gives no projection", OilChange(),
     {{D(2026, 9, 1), 55000}, {D(2026, 12, 1), 55000}}, kToday, "2027-03-01", false,
     "at 58000 km or 2027-03-01, whichever first"},
    {"readings less than 30 days apart give no projection", OilChange(),
     {{D(2026, 12, 1), 55000}, {D(2026, 12, 20), 56000}}, kToday, "2027-03-01", false,
     "at 58000 km or 2027-03-01, whichever first"},
    {"both: the projection comes first", OilChange(), kDriven, kToday, "2027-01-29", false,
     "at 58000 km or 2027-03-01, whichever first; expected about 2027-01-29"},
    // 900 km in 90 days: 10 a day, 5100 km to go take 510 days, to 2028-04-23.
    {"both: the month date comes first", OilChange(), {{D(2026, 9, 1), 52000}, {D(2026, 11, 30), 52900}}, kToday,
     "2027-03-01", false, "at 58000 km or 2027-03-01, whichever first; expected about 2028-04-23"},
    {"a reading before the window does not count", OilChange(),
     {{D(2026, 6, 28), 50000}, {D(2026, 9, 1), 52000}, {D(2026, 11, 30), 55600}}, kToday, "2027-01-29", false,
     "at 58000 km or 2027-03-01, whichever first; expected about 2027-01-29"},
    // 4200 km in the 154 days from 29 Jun to 30 Nov; 2400 km to go take
    // exactly 88 days, to 26 Feb, not a day more.
    {"the window's first day counts, and a whole quotient stays whole", OilChange(),
     {{D(2026, 6, 29), 51400}, {D(2026, 11, 30), 55600}}, kToday, "2027-02-26", false,
     "at 58000 km or 2027-03-01, whichever first; expected about 2027-02-26"},
    // 2390 km to go at 40 a day: 59.75 days, rounded up to 60.
    {"a part of a day rounds up", OilChange(7990), kDriven, kToday, "2027-01-29", false,
     "at 57990 km or 2027-03-01, whichever first; expected about 2027-01-29"},
    {"a reading going back below an earlier one is left out", OilChange(),
     {{D(2026, 9, 1), 52000}, {D(2026, 10, 15), 5300}, {D(2026, 11, 30), 55600}, {D(2026, 12, 20), 55000}},
     kToday, "2027-01-29", false, "at 58000 km or 2027-03-01, whichever first; expected about 2027-01-29"},
    {"readings at 0 are no readings", OilChange(),
     {{D(2026, 9, 1), 52000}, {D(2026, 11, 30), 55600}, {D(2026, 12, 20), 0}}, kToday, "2027-01-29", false,
     "at 58000 km or 2027-03-01, whichever first; expected about 2027-01-29"},
    {"a reading dated after today is left out", OilChange(),
     {{D(2026, 9, 1), 52000}, {D(2026, 11, 30), 55600}, {D(2027, 1, 5), 59000}}, kToday, "2027-01-29", false,
     "at 58000 km or 2027-03-01, whichever first; expected about 2027-01-29"},
    {"distance only, projected", OilChange(8000, std::nullopt), kDriven, kToday, "2027-01-29", false,
     "at 58000 km; expected about 2027-01-29"},
    {"distance only, without readings: no date", OilChange(8000, std::nullopt), {}, kToday, "none", false,
     "at 58000 km"},
    {"months only", OilChange(std::nullopt, 12), kDriven, kToday, "2027-03-01", false, "on 2027-03-01"},
    {"months only, due today: not yet overdue", {u"Inspection", std::nullopt, 24, D(2024, 12, 25), 0}, {}, kToday,
     "2026-12-25", false, "on 2026-12-25"},
    {"overdue by months", {u"Oil change", 8000, 12, D(2025, 11, 1), 50000}, {{D(2026, 12, 1), 52000}}, kToday,
     "2026-11-01", true, "at 58000 km or 2026-11-01, whichever first"},
    {"overdue by distance: the first reading past it", OilChange(),
     {{D(2026, 10, 10), 57000}, {D(2026, 11, 20), 58140}, {D(2026, 12, 20), 58900}}, kToday, "2026-11-20", true,
     "at 58000 km or 2027-03-01, whichever first; reached 2026-11-20 at 58140 km"},
    {"a reading exactly at the distance reaches it", OilChange(8000, std::nullopt), {{D(2026, 12, 24), 58000}},
     kToday, "2026-12-24", true, "at 58000 km; reached 2026-12-24 at 58000 km"},
    {"overdue by distance before the month date", OilChange(), {{D(2026, 12, 25), 60000}}, kToday, "2026-12-25",
     true, "at 58000 km or 2027-03-01, whichever first; reached 2026-12-25 at 60000 km"},
    // 40 km a day for 1000000000 km is 68000 years.
    {"a projection more than a hundred years on is none", OilChange(1e9), kDriven, kToday, "2027-03-01", false,
     "at 1000050000 km or 2027-03-01, whichever first"},
    {"a fractional odometer is told in whole units", {u"Tyre rotation", 10000.4, std::nullopt, D(2026, 3, 1), 50000.3},
     {}, kToday, "none", false, "at 60001 km"},
};

TEST(ReminderDue, Table)
{
    for (const DueCase& c : kDueCases) {
        SCOPED_TRACE(c.name);
        std::optional<ReminderDue> due = DueOf(c.schedule, c.readings, c.today);
        ASSERT_TRUE(due.has_value());
        EXPECT_EQ(Shown(due->day), c.day);
        EXPECT_EQ(due->overdue, c.overdue);
        EXPECT_EQ(Narrow(DueText(*due, u"km")), c.text);
    }
}

TEST(ReminderDue, AScheduleThatDoesNotRepeatHasNoDue)
{
    constexpr double kInfinity = std::numeric_limits<double>::infinity();
    constexpr double kNotANumber = std::numeric_limits<double>::quiet_NaN();
    const ReminderSchedule kNone[] = {
        OilChange(std::nullopt, std::nullopt),
        OilChange(0, 0),
        OilChange(-8000, -12),
        OilChange(std::nullopt, 1201),          // more than a hundred years
        OilChange(8000, 1201),                  // even with a distance
        OilChange(kInfinity, std::nullopt),     // an infinite distance
        OilChange(kNotANumber, 12),             // not a number, even with months
    };
    for (const ReminderSchedule& schedule : kNone) {
        EXPECT_FALSE(Repeats(schedule));
        EXPECT_FALSE(DueOf(schedule, kDriven, kToday).has_value());
    }
}

// The last done date, the months, the month date.
struct MonthCase {
    Day last;
    int months;
    const char* expected;
};

TEST(ReminderDue, MonthDateKeepsTheDayOrTakesTheMonthsLast)
{
    const MonthCase kCases[] = {
        {D(2026, 1, 31), 1, "2026-02-28"},  // February of a common year
        {D(2024, 1, 31), 1, "2024-02-29"},  // and of a leap year
        {D(2026, 3, 31), 1, "2026-04-30"},
        {D(2026, 8, 31), 6, "2027-02-28"},
        {D(2027, 8, 31), 6, "2028-02-29"},
        {D(2024, 2, 29), 12, "2025-02-28"},
        {D(2026, 2, 28), 1, "2026-03-28"},  // a day that fits stays
        {D(2026, 11, 15), 3, "2027-02-15"},
        {D(2026, 5, 10), 120, "2036-05-10"},
        {D(2026, 5, 10), 1200, "2126-05-10"},  // the most months
    };
    for (const MonthCase& c : kCases) {
        SCOPED_TRACE(IsoDateText(c.last) + " + " + std::to_string(c.months));
        std::optional<ReminderDue> due = DueOf({u"Service", std::nullopt, c.months, c.last, 0}, {}, c.last);
        ASSERT_TRUE(due.has_value());
        EXPECT_EQ(Shown(due->month_date), c.expected);
    }
}

// Back from a next due to the last done, as a backup that says when a
// reminder is next due is read: the same rule for the month's end.
TEST(ReminderDue, MonthsBackKeepTheDayOrTakeTheMonthsLast)
{
    const MonthCase kCases[] = {
        {D(2025, 1, 20), -12, "2024-01-20"},
        {D(2026, 3, 31), -1, "2026-02-28"},
        {D(2024, 3, 31), -1, "2024-02-29"},
        {D(2027, 2, 28), -6, "2026-08-28"},  // not the 31st it may have come from
        {D(2026, 1, 15), -2, "2025-11-15"},
    };
    for (const MonthCase& c : kCases) {
        SCOPED_TRACE(IsoDateText(c.last) + " " + std::to_string(c.months));
        EXPECT_EQ(IsoDateText(AddMonths(c.last, c.months)), c.expected);
    }
}

TEST(ReminderDue, DistancePerDayOverTheWindow)
{
    EXPECT_EQ(DistancePerDay(kDriven, kToday), 40.0);
    EXPECT_FALSE(DistancePerDay({}, kToday).has_value());
    // 180 days on, 1 Sep has left the window: only 30 Nov is left.
    EXPECT_FALSE(DistancePerDay(kDriven, D(2027, 2, 28)).has_value());
}

// ---- Done ------------------------------------------------------------------------

struct WordsCase {
    std::u16string description;
    std::u16string what;
    bool holds;
};

TEST(ReminderDone, HoldsTheWordsWholeInAnyCase)
{
    const WordsCase kCases[] = {
        {u"Engine oil change + filter", u"Oil change", true},
        {u"OIL CHANGE", u"Oil change", true},
        {u"oil-change", u"Oil change", true},
        {u"oil\tchange\n", u"Oil change", true},
        {u"Oil change\u00D72", u"oil change", true},  // ×
        {u"Oil changer", u"Oil change", false},
        {u"Toil change", u"Oil change", false},
        {u"Change oil", u"Oil change", false},
        {u"Brake pads; washer fluid", u"Brake fluid", false},
        {u"Tyre rotation \U0001F697", u"tyre rotation", true},
        {u"\u00D6lwechsel", u"\u00F6LWECHSEL", true},           // Ölwechsel, öLWECHSEL
        {u"\u00D6lwechselfilter", u"\u00D6lwechsel", false},     // a longer word
        {u"Wymiana oleju, \u0141O\u017BYSKA", u"\u0142o\u017Cyska", true},  // ŁOŻYSKA, łożyska
        {u"\u0417\u0430\u043C\u0435\u043D\u0430 \u041C\u0410\u0421\u041B\u0410",
         u"\u043C\u0430\u0441\u043B\u0430", true},  // Замена МАСЛА, масла
        {u"R\u00E9vision", u"Revision", false},  // an accent is a different letter
        {u"Timing belt", u"", false},
        {u"Timing belt", u"\u2014 ", false},  // no words
        {u"", u"Timing belt", false},
    };
    for (const WordsCase& c : kCases) {
        SCOPED_TRACE(Narrow(c.description) + " / " + Narrow(c.what));
        EXPECT_EQ(HoldsWords(c.description, c.what), c.holds);
    }
}

struct DoneCase {
    const char* name;
    std::vector<LoggedWork> work;
    std::vector<OdometerReading> readings;
    std::string day;  // "none" when nothing moves the reminder on
    double odometer;
};

const std::vector<DoneCase> kDoneCases = {
    {"no work", {}, {}, "none", 0},
    {"work that is not this", {{D(2026, 9, 10), 57950, u"Oil changer"}, {D(2026, 9, 11), 57990, u"Toil change"}}, {},
     "none", 0},
    {"one entry holding the words", {{D(2026, 9, 10), 57950, u"Engine oil change + filter"}}, {}, "2026-09-10",
     57950},
    {"of two, the latest, in whatever order they come",
     {{D(2026, 9, 10), 57950, u"OIL CHANGE"}, {D(2026, 5, 1), 53000, u"Oil change"}}, {}, "2026-09-10", 57950},
    {"of two on one day, the higher odometer",
     {{D(2026, 9, 10), 57990, u"oil change"}, {D(2026, 9, 10), 57950, u"oil change"}}, {}, "2026-09-10", 57990},
    {"work before the last done does not count", {{D(2025, 12, 1), 48000, u"Oil change"}}, {}, "none", 0},
    {"the entry that marked it done does not move it again", {{D(2026, 3, 1), 50000, u"Oil change"}}, {}, "none",
     0},
    {"later on its day does", {{D(2026, 3, 1), 50100, u"Oil change"}}, {}, "2026-03-01", 50100},
    {"no odometer: the highest reading up to its day",
     {{D(2026, 9, 10), std::nullopt, u"Oil change"}},
     {{D(2026, 9, 1), 57000}, {D(2026, 8, 1), 56000}, {D(2026, 9, 20), 58000}}, "2026-09-10", 57000},
    {"no odometer and no readings: the last done odometer", {{D(2026, 9, 10), std::nullopt, u"Oil change"}}, {},
     "2026-09-10", 50000},
    {"an odometer below the last done one is a slip", {{D(2026, 9, 10), 5795, u"Oil change"}}, {}, "2026-09-10",
     50000},
};

TEST(ReminderDone, MovedOnByTheLatestWork)
{
    for (const DoneCase& c : kDoneCases) {
        SCOPED_TRACE(c.name);
        std::optional<Done> done = MovedOnBy(OilChange(), c.work, c.readings);
        EXPECT_EQ(Shown(done ? std::optional(done->day) : std::nullopt), c.day);
        if (done) {
            EXPECT_EQ(done->odometer, c.odometer);
        }
    }
}

}  // namespace
}  // namespace vantorel
