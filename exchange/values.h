// Dates and numbers in the cells of the files we read, and the ISO 8601
// date-times of the files we write.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vantorel::exchange {

// ---- Date-times of our own files --------------------------------------------

// "2003-06-02T14:05:00", with the fraction of a second (".1234567") only when
// there is one: the stored date-time to the tick.
std::string FormatIsoDateTime(std::uint64_t ticks);
// That form, or a date alone ("2003-06-02", midnight); none for anything else.
std::optional<std::uint64_t> ParseIsoDateTime(std::string_view text);

// "MM/dd/yyyy", as the forms' date pickers give it.
std::u16string DateText(std::uint64_t ticks);

// ---- Dates of other programs' files -------------------------------------------

// Which of the day and the month comes first in 05/06/2023; a year that comes
// first is always followed by the month.
enum class DateOrder { MonthDayYear, DayMonthYear, YearMonthDay };

struct DateReading {
    enum class Outcome { Read, NotADate, FitsBothOrders };
    Outcome outcome = Outcome::NotADate;
    std::uint64_t ticks = 0;
    // For a date read without an order given, the one order it fits, when
    // only one does (25/12/2023 fits only day first); none when it fits
    // both the same way (05/05/2023) or names the year first.
    std::optional<DateOrder> settled;
};

// A date with an optional time of day: ISO 8601 ("2023-01-15",
// "2023-01-15T10:30:00", "2023-01-15 10:30"), or day, month and a
// four-digit year joined by "/", "-" or "." in the order given, optionally
// followed by "10:30", "10:30:15" and "AM" or "PM". Without an order, a
// date that fits both day first and month first differently is not read.
DateReading ReadDate(std::string_view text, std::optional<DateOrder> order);

// The date-time of a calendar date and time; none for a date that does not exist.
std::optional<std::uint64_t> TicksOf(int year, int month, int day, int hour = 0, int minute = 0, int second = 0);

// ---- Numbers -----------------------------------------------------------------------

// What a lone separator means where the file does not say. 3,5 litres and
// 1,599 a litre are decimal commas; 1,250 dollars and 12,345 or 12.345 miles
// are thousands.
enum class NumberStyle {
    Decimal,  // amounts and prices: a lone comma or point is a decimal one
    Grouped,  // costs: a lone comma before exactly three digits groups thousands
    Whole,    // odometers: a lone comma or point before exactly three digits groups thousands
};

// The decimal separator of a column, as all of its cells show it.
enum class DecimalMark { Unknown, Point, Comma };

// What the cells of one column say of its decimal separator: 27,64 and
// 1.234,5 say a comma, 1,234,567 and 3.5 a point; 15,990 says nothing.
class DecimalEvidence {
public:
    void Add(std::string_view cell);
    // The mark most cells show; unknown when none shows one, or as many
    // show each.
    DecimalMark Decided() const;

private:
    std::size_t points_ = 0;
    std::size_t commas_ = 0;
};

// The number in a cell as plain text ("-1234.5"): currency signs and codes
// (any letters or signs before or after the digits), spaces and thousands
// separators left out (groups of three, or of two before the last three as
// 1,23,456), a decimal comma made a point. With the column's mark known, a
// lone separator is a decimal one when it is that mark and groups thousands
// when it is the other; else `style` says. Empty for an empty cell; none
// when the cell holds something else.
std::optional<std::string> PlainNumberText(std::string_view cell, NumberStyle style,
                                           DecimalMark mark = DecimalMark::Unknown);

// `value` with exactly `decimals` digits after the point, whatever the locale.
std::string FixedText(double value, int decimals);

}  // namespace vantorel::exchange
