/*
 * Turns the dates, times and numbers found in cells into ticks and plain decimal texts, and ticks
 * back into texts. Dates are taken apart into year, month, day and time of day, then written as
 * one ISO text with seven decimals that ParseFileTime turns into ticks. Numbers are first stripped
 * of spaces, currency signs and letters, and only then is it decided which separator groups and
 * which is the decimal mark. What a single cell leaves open is reported or left to the caller: a
 * date that fits both orders has its own outcome, and DecimalEvidence gathers votes over many
 * cells for the mark to pass to PlainNumberText.
 */
#include "exchange/values.h"

#include "store/dump.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <vector>

namespace vantorel::exchange {
namespace {

// Seven decimals, because a tick is 100 nanoseconds; texts for ParseFileTime are filled up to this
// length.
constexpr std::string_view kNoFraction = ".0000000";

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Reads a run of digits at `pos`: its value and how many there were.
struct DigitRun {
    int value = 0;
    // Tells a missing number from a zero, and lets ReadDate know a year of four digits from a day
    // or month.
    std::size_t count = 0;
};

// Stops after `most` digits and leaves pos on the next character, so a longer run shows up as a
// leftover digit that the caller must check for. The limit, at most 7 here, also keeps the int
// from overflowing.
DigitRun ReadDigits(std::string_view text, std::size_t& pos, std::size_t most)
{
    DigitRun run;
    while (pos < text.size() && IsDigit(text[pos]) && run.count < most) {
        run.value = run.value * 10 + (text[pos] - '0');
        ++run.count;
        ++pos;
    }
    return run;
}

// Moves pos only when the character matches, so a caller can try an optional part and go on from
// the same place.
bool Take(std::string_view text, std::size_t& pos, char wanted)
{
    if (pos >= text.size() || text[pos] != wanted)
        return false;
    ++pos;
    return true;
}

std::string_view Trimmed(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

// As made, it is midnight, which is what a date without a time gets. The fraction stays text
// because its leading zeros count: .025 is not .25.
struct TimeOfDay {
    int hour = 0, minute = 0, second = 0;
    std::string fraction;  // up to seven digits
};

// "10:30", "10:30:15", "10:30:15.25", each optionally with AM or PM, or
// nothing at all; none when `text` holds anything else.
std::optional<TimeOfDay> ReadTime(std::string_view text)
{
    text = Trimmed(text);
    TimeOfDay time;
    if (text.empty())
        return time;
    // The Z is only dropped; the hours are not shifted to another zone.
    if (text.back() == 'Z')
        text.remove_suffix(1);
    std::size_t pos = 0;
    const DigitRun hour = ReadDigits(text, pos, 2);
    if (hour.count == 0 || !Take(text, pos, ':'))
        return std::nullopt;
    const DigitRun minute = ReadDigits(text, pos, 2);
    if (minute.count != 2)
        return std::nullopt;
    time.hour = hour.value;
    time.minute = minute.value;
    if (Take(text, pos, ':')) {
        const DigitRun second = ReadDigits(text, pos, 2);
        if (second.count != 2)
            return std::nullopt;
        time.second = second.value;
        if (Take(text, pos, '.')) {
            const std::size_t start = pos;
            // An eighth digit stays in the text, is then taken for an AM or PM mark, and so
            // refuses the time.
            ReadDigits(text, pos, 7);
            time.fraction = std::string(text.substr(start, pos - start));
            if (time.fraction.empty())
                return std::nullopt;
        }
    }
    std::string_view rest = Trimmed(text.substr(pos));
    if (!rest.empty()) {
        const bool am = rest == "AM" || rest == "am";
        const bool pm = rest == "PM" || rest == "pm";
        if ((!am && !pm) || time.hour < 1 || time.hour > 12)
            return std::nullopt;
        // 12 AM becomes 0 and 12 PM becomes 12, while 5 PM becomes 17. An hour outside 1 to 12
        // with such a mark was refused just above.
        time.hour = time.hour % 12 + (pm ? 12 : 0);
    }
    if (time.hour > 23 || time.minute > 59 || time.second > 59)
        return std::nullopt;
    return time;
}

// Checks the year, the month and a day of at most 31; the length of the month is not looked at
// here. The time must already be in range, and its fraction at most seven digits long, or the
// padding below would wrap around.
std::optional<std::uint64_t> TicksWithTime(int year, int month, int day, const TimeOfDay& time)
{
    // File times count from the year 1601, and four digits are all the text below has room for.
    if (year < 1601 || year > 9999 || month < 1 || month > 12 || day < 1 || day > 31)
        return std::nullopt;
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.", year, month, day, time.hour, time.minute,
                  time.second);
    std::string full = text + time.fraction;
    // Zeros go at the end, so a fraction of 25 becomes 2500000.
    full.append(7 - time.fraction.size(), '0');
    return ParseFileTime(full);
}

// Without ticks the reading is returned as it was made, so callers can pass on a failed conversion
// directly. `settled` is given only when the date itself has shown its order.
DateReading Read(std::optional<std::uint64_t> ticks, std::optional<DateOrder> settled = std::nullopt)
{
    DateReading reading;
    if (!ticks)
        return reading;
    reading.outcome = DateReading::Outcome::Read;
    reading.ticks = *ticks;
    reading.settled = settled;
    return reading;
}

}  // namespace

std::string FormatIsoDateTime(std::uint64_t ticks)
{
    std::string text = FormatFileTime(ticks);
    // Only a fraction of nothing but zeros is cut; any other keeps its seven digits.
    if (text.ends_with(kNoFraction))
        text.resize(text.size() - kNoFraction.size());
    return text;
}

std::optional<std::uint64_t> ParseIsoDateTime(std::string_view text)
{
    std::string full(text);
    // Ten characters are a date alone, as in 2024-02-28, and mean its midnight.
    if (full.size() == 10) {
        full += "T00:00:00";
    }
    const std::size_t point = full.find('.');
    if (point == std::string::npos) {
        full += kNoFraction;
    } else if (full.size() - point - 1 < 7) {
        // Fills up a short fraction: .25 becomes .2500000. A longer one goes to ParseFileTime as
        // it is.
        full.append(7 - (full.size() - point - 1), '0');
    }
    return ParseFileTime(full);
}

std::u16string DateText(std::uint64_t ticks)
{
    const std::string iso = FormatFileTime(ticks);  // YYYY-MM-DDT...
    const std::size_t dash = iso.find('-');
    // Month, day, year: 2024-02-28 becomes 02/28/2024. The year is whatever stands before the
    // first dash.
    const std::string text = iso.substr(dash + 1, 2) + "/" + iso.substr(dash + 4, 2) + "/" + iso.substr(0, dash);
    return std::u16string(text.begin(), text.end());
}

std::optional<std::uint64_t> TicksOf(int year, int month, int day, int hour, int minute, int second)
{
    TimeOfDay time;
    time.hour = hour;
    time.minute = minute;
    time.second = second;
    // TicksWithTime checks the date only, so the time has to be checked here.
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59)
        return std::nullopt;
    return TicksWithTime(year, month, day, time);
}

// Splits the text into three numbers with the same separator and an optional time. A year in front
// fixes the order; otherwise `order` decides, and without it both orders are tried. An empty
// reading is returned for whatever does not fit.
DateReading ReadDate(std::string_view original, std::optional<DateOrder> order)
{
    // Year, month and day as Korean writes them, "2020. 5. 8.", are read as 2020.5.8.
    std::string korean;
    std::string_view text = Trimmed(original);
    // The steps below expect a digit right after each separator, so the spaces of this form have
    // to go first.
    if (text.size() > 5 && text[4] == '.' && text[5] == ' ' &&
        std::all_of(text.begin(), text.begin() + 4, [](char c) { return IsDigit(c); })) {
        std::size_t pos = 0;
        for (int part = 0; part < 3 && pos < text.size(); ++part) {
            const std::size_t start = pos;
            while (pos < text.size() && IsDigit(text[pos]))
                ++pos;
            korean.append(text.substr(start, pos - start));
            if (pos >= text.size() || text[pos] != '.')
                return {};
            ++pos;
            if (part < 2) {
                korean.push_back('.');
                if (pos < text.size() && text[pos] == ' ')
                    ++pos;
            }
        }
        korean.append(text.substr(pos));
        // From here the view points into `korean`, which is why that string is declared outside
        // this block.
        text = korean;
    }
    std::size_t pos = 0;
    const DigitRun first = ReadDigits(text, pos, 4);
    if (first.count == 0 || pos >= text.size())
        return {};
    const char separator = text[pos];
    if (separator != '/' && separator != '-' && separator != '.')
        return {};
    ++pos;
    const DigitRun second = ReadDigits(text, pos, 2);
    if (second.count == 0 || !Take(text, pos, separator))
        return {};
    const DigitRun third = ReadDigits(text, pos, 4);
    // A digit left over means the last number was longer than four digits.
    if (third.count == 0 || (pos < text.size() && IsDigit(text[pos])))
        return {};

    // A T may stand before the time only when the year comes first; in the other forms a space
    // must.
    std::string_view rest = text.substr(pos);
    if (first.count == 4 && !rest.empty() && rest.front() == 'T')
        rest.remove_prefix(1);
    else if (!rest.empty() && rest.front() != ' ')
        return {};
    const std::optional<TimeOfDay> time = ReadTime(rest);
    if (!time)
        return {};

    // The year first: always year, month, day.
    if (first.count == 4) {
        if (third.count > 2)
            return {};
        return Read(TicksWithTime(first.value, second.value, third.value, *time));
    }
    // Years of two digits are refused, and so is a year at the end when the file is known to put
    // it first.
    if (first.count > 2 || third.count != 4 || order == DateOrder::YearMonthDay)
        return {};
    const int a = first.value;
    const int b = second.value;
    const int year = third.value;
    if (order == DateOrder::MonthDayYear)
        return Read(TicksWithTime(year, a, b, *time));
    if (order == DateOrder::DayMonthYear)
        return Read(TicksWithTime(year, b, a, *time));

    // With no order given, 2/28/2024 is possible only month first and settles that order. 3/4/2024
    // fits both and is reported so, while 5/5/2024 is the same day either way and is read without
    // settling anything.
    const std::optional<std::uint64_t> month_first = TicksWithTime(year, a, b, *time);
    const std::optional<std::uint64_t> day_first = TicksWithTime(year, b, a, *time);
    if (month_first && day_first && *month_first != *day_first) {
        DateReading both;
        both.outcome = DateReading::Outcome::FitsBothOrders;
        return both;
    }
    if (month_first && day_first)
        return Read(month_first);
    if (month_first)
        return Read(month_first, DateOrder::MonthDayYear);
    // When neither order gives a date, day_first is empty too, and so is the reading.
    return Read(day_first, DateOrder::DayMonthYear);
}

// ---- Numbers -----------------------------------------------------------------------

namespace {

// A space (no-break and thin ones too) or an apostrophe at `pos`: between
// digits they group thousands, elsewhere they are stepped over.
std::size_t SpaceAt(std::string_view text, std::size_t pos)
{
    static constexpr std::string_view kSpaces[] = {
        " ",
        "\t",
        "'",
        "\xC2\xA0",      // no-break space
        "\xE2\x80\xAF",  // narrow no-break space
        "\xE2\x80\x89",  // thin space
        "\xE2\x80\x99",  // right single quotation mark
    };
    for (std::string_view space : kSpaces) {
        // Returns the length in bytes, since the spaces past ASCII take two or three.
        if (text.substr(pos).starts_with(space))
            return space.size();
    }
    return 0;
}

// A currency sign at `pos`: the dollar, or any character past ASCII that is
// not a space (SpaceAt): the signs of the currency block U+20A0 to U+20CF,
// the fullwidth ones (U+FFE0 to U+FFE6), and the letters of a currency's
// name in any script (zł, руб, 円) alike.
std::size_t CurrencyAt(std::string_view text, std::size_t pos)
{
    if (text[pos] == '$')
        return 1;
    const auto lead = static_cast<unsigned char>(text[pos]);
    // ASCII and the continuation bytes of UTF-8 are below 0xC0. SpaceAt has to be asked first,
    // because a no-break space would otherwise pass for a currency sign here.
    if (lead < 0xC0)
        return 0;
    std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    // A character cut short by the end of the cell must not carry pos past it.
    return std::min(length, text.size() - pos);
}

// How a space or apostrophe between digits is kept while the number is read.
constexpr char kSpaceGrouping = '_';

bool IsLetter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool GroupedInThrees(std::string_view digits, char separator);

// The digit groups between the grouping separators: 1 to 3 digits, then 3
// each; or, as India groups them, 1 or 2, then 2 each, then the last 3.
bool Grouped(std::string_view digits, char separator)
{
    // 12,34,567 gives the lengths 2, 2, 3 and passes as Indian; 1,234,567 gives 1, 3, 3 and is
    // left to GroupedInThrees.
    std::vector<std::size_t> lengths;
    for (std::size_t start = 0;;) {
        const std::size_t next = digits.find(separator, start);
        lengths.push_back((next == std::string_view::npos ? digits.size() : next) - start);
        if (next == std::string_view::npos)
            break;
        start = next + 1;
    }
    const bool indian = lengths.size() > 2 && lengths.back() == 3 && lengths.front() >= 1 && lengths.front() <= 2 &&
                        std::all_of(lengths.begin() + 1, lengths.end() - 1, [](std::size_t n) { return n == 2; });
    if (indian)
        return true;
    return GroupedInThrees(digits, separator);
}

bool GroupedInThrees(std::string_view digits, char separator)
{
    std::size_t start = 0;
    bool first = true;
    while (true) {
        const std::size_t next = digits.find(separator, start);
        const std::size_t length = (next == std::string_view::npos ? digits.size() : next) - start;
        // The first group may be short but not empty, so a leading separator fails, as does a
        // doubled one.
        if (first ? (length < 1 || length > 3) : length != 3)
            return false;
        if (next == std::string_view::npos)
            return true;
        start = next + 1;
        first = false;
    }
}

}  // namespace

// Gives digits with an optional minus and a point as decimal mark, an empty text for an empty
// cell, and none for anything else. For example, "1.234,56 €" becomes 1234.56. Zeros at the end of
// the fraction are kept.
std::optional<std::string> PlainNumberText(std::string_view cell, NumberStyle style, DecimalMark mark)
{
    // What is left once spaces and currency are gone: a sign, then digits
    // and separators; letters (a currency code) only before or after them.
    std::string kept;
    bool seen_digit = false;
    bool after_number = false;
    for (std::size_t pos = 0; pos < cell.size();) {
        if (const std::size_t space = SpaceAt(cell, pos); space > 0) {
            // Only a single space with a digit on both sides groups. Any other space after a digit
            // ends the number, and a further digit or separator then refuses the cell.
            pos += space;
            // Between two digits: thousands, marked as such.
            if (seen_digit && !after_number && IsDigit(kept.back()) && pos < cell.size() && IsDigit(cell[pos])) {
                kept.push_back(kSpaceGrouping);
            } else if (seen_digit) {
                after_number = true;
            }
            continue;
        }
        if (const std::size_t sign = CurrencyAt(cell, pos); sign > 0) {
            pos += sign;
            if (seen_digit)
                after_number = true;
            continue;
        }
        const char c = cell[pos];
        if (IsLetter(c)) {
            if (seen_digit)
                after_number = true;
            ++pos;
            continue;
        }
        // One sign is taken, and only ahead of every digit and separator; currency may stand on
        // either side of it, as in -$5 or $-5.
        if ((c == '-' || c == '+') && !seen_digit && kept.empty()) {
            kept.push_back(c);
        } else if (IsDigit(c) || c == '.' || c == ',') {
            if (after_number)
                return std::nullopt;  // 12 34, 5 kg 3
            seen_digit = seen_digit || IsDigit(c);
            kept.push_back(c);
        } else {
            return std::nullopt;
        }
        ++pos;
    }
    if (kept.empty()) {
        // Nothing but spaces is an empty cell; a sign or letters alone are not a number.
        for (std::size_t pos = 0; pos < cell.size();) {
            const std::size_t space = SpaceAt(cell, pos);
            if (space == 0)
                return std::nullopt;
            pos += space;
        }
        return std::string();
    }
    std::string sign;
    if (kept.front() == '-' || kept.front() == '+') {
        if (kept.front() == '-')
            sign = "-";
        // The sign has to go before the positions below are taken, since they are used as the
        // count of characters before the separator. A plus is dropped for good.
        kept.erase(0, 1);
    }
    if (!seen_digit)
        return std::nullopt;

    const std::size_t last_point = kept.rfind('.');
    const std::size_t last_comma = kept.rfind(',');
    const std::size_t points = static_cast<std::size_t>(std::count(kept.begin(), kept.end(), '.'));
    const std::size_t commas = static_cast<std::size_t>(std::count(kept.begin(), kept.end(), ','));
    char decimal = 0;
    char grouping = 0;
    // With both separators present the last one is the decimal mark: in 1,234.5 that is the point.
    if (points > 0 && commas > 0) {
        decimal = last_point > last_comma ? '.' : ',';
        // The same separator more than once can only group, as in 1.234.567.
        grouping = decimal == '.' ? ',' : '.';
    } else if (points + commas > 1) {
        grouping = points > 0 ? '.' : ',';
    } else if (points + commas == 1) {
        const char separator = points == 1 ? '.' : ',';
        const std::size_t at = points == 1 ? last_point : last_comma;
        // One separator with 1 to 3 characters before it and exactly 3 after it could be either.
        // 1234.567 and 1.5 are not in doubt, so their separator is a decimal mark whatever the
        // style or mark says.
        const bool three_after = at > 0 && at <= 3 && kept.size() - at - 1 == 3;
        bool thousands =
            three_after && (style == NumberStyle::Whole || (style == NumberStyle::Grouped && separator == ','));
        // A known mark overrides the style: with a decimal comma, 1.234 is 1234 and 1,234 is
        // 1.234.
        if (mark != DecimalMark::Unknown)
            thousands = three_after && separator != (mark == DecimalMark::Comma ? ',' : '.');
        (thousands ? grouping : decimal) = separator;
    }
    std::string whole = kept;
    std::string fraction;
    if (decimal != 0) {
        const std::size_t at = kept.rfind(decimal);
        // Refuses 1,234.5.6, where the last separator would have to be the decimal mark twice.
        if (static_cast<std::size_t>(std::count(kept.begin(), kept.end(), decimal)) != 1)
            return std::nullopt;
        whole = kept.substr(0, at);
        fraction = kept.substr(at + 1);
        // Also refuses a space between the digits of the fraction, which was kept as its own mark.
        if (fraction.find_first_not_of("0123456789") != std::string::npos)
            return std::nullopt;
    }
    if (whole.find(kSpaceGrouping) != std::string::npos) {
        if (grouping != 0)
            return std::nullopt;  // 1 234,567.8
        grouping = kSpaceGrouping;
    }
    if (grouping != 0 && !whole.empty()) {
        // Groups of the wrong length refuse the cell instead of being joined: 12 34 does not
        // become 1234.
        if (!Grouped(whole, grouping))
            return std::nullopt;
        std::erase(whole, grouping);
    }
    if (whole.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    // .5 becomes 0.5.
    if (whole.empty())
        whole = "0";
    return sign + whole + (fraction.empty() ? "" : "." + fraction);
}

// Each cell that reads as a number gives at most one vote. PlainNumberText only sorts out the
// others; the separators are looked up in the cell itself, since the text it returns always has a
// point.
void DecimalEvidence::Add(std::string_view cell)
{
    const std::optional<std::string> number = PlainNumberText(cell, NumberStyle::Decimal);
    if (!number || number->empty())
        return;
    // Which separator the cell's own digits make a decimal one.
    const std::size_t last = cell.find_last_of(".,");
    if (last == std::string_view::npos)
        return;
    const std::size_t first = cell.find_first_of(".,");
    const bool both = cell.find('.') != std::string_view::npos && cell.find(',') != std::string_view::npos;
    char decimal = 0;
    if (both) {
        decimal = cell[last];
    } else if (first != last) {
        // 1,234,567 groups by commas, so it counts as a vote for the point.
        decimal = cell[last] == ',' ? '.' : ',';  // the same one twice groups
    } else {
        std::size_t digits_after = 0, digits_before = 0;
        for (std::size_t i = last + 1; i < cell.size() && IsDigit(cell[i]); ++i)
            ++digits_after;
        for (std::size_t i = last; i > 0 && IsDigit(cell[i - 1]); --i)
            ++digits_before;
        // 1,234 could be read both ways and gives no vote; 12,5 and 1234,567 can only have a
        // decimal comma.
        if (digits_after != 3 || digits_before > 3 || digits_before == 0)
            decimal = cell[last];
    }
    if (decimal == '.')
        ++points_;
    if (decimal == ',')
        ++commas_;
}

DecimalMark DecimalEvidence::Decided() const
{
    // A tie decides nothing, and neither does a column without any votes.
    if (points_ == commas_)
        return DecimalMark::Unknown;
    return points_ > commas_ ? DecimalMark::Point : DecimalMark::Comma;
}

// Rounds to the given number of decimals and writes a point whatever the locale. The largest
// double has 309 digits before the point, so with a sign and the point the buffer has room for 89
// decimals.
std::string FixedText(double value, int decimals)
{
    char text[400];
    const auto end = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals).ptr;
    return std::string(text, end);
}

}  // namespace vantorel::exchange
