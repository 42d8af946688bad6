// The calendar file as its bytes: the escaping of TEXT values and the folding
// of long lines as tables, one whole file written out, and the UIDs, which
// must never change from one version of the program to the next.
#include "report/calendar.h"

#include <gtest/gtest.h>

#include <QTimeZone>

#include <string>
#include <vector>

namespace vantorel::report {
namespace {

using namespace Qt::Literals::StringLiterals;

// Both texts are what the program holds in memory, so a doubled backslash in the table's source
// stands for a single one.
struct EscapeCase {
    const char* name;
    QString text;
    QString expected;
};

// Escaping must work in one pass over the input. A backslash followed by n is two plain characters
// and gives a doubled backslash and n, not a line break, while CR LF counts as one break: CR LF CR
// gives two, the pair and the lone CR.
TEST(CalendarText, EscapesText)
{
    const std::vector<EscapeCase> kCases = {
        {"plain text", u"Oil change"_s, u"Oil change"_s},
        {"comma, semicolon, backslash", u"a,b;c\\d"_s, u"a\\,b\\;c\\\\d"_s},
        {"an escape is not read twice", u"\\n"_s, u"\\\\n"_s},
        {"LF", u"one\ntwo"_s, u"one\\ntwo"_s},
        {"CR LF is one line break", u"one\r\ntwo"_s, u"one\\ntwo"_s},
        {"a lone CR", u"one\rtwo"_s, u"one\\ntwo"_s},
        {"LF CR is two", u"\n\r"_s, u"\\n\\n"_s},
        {"CR LF CR", u"\r\n\r"_s, u"\\n\\n"_s},
        {"a tab stays", u"a\tb"_s, u"a\tb"_s},
        {"other control characters become spaces", u"bell\u0007 del\u007F nul"_s + QChar(u'\0'),
         u"bell  del  nul "_s},
        {"colons and quotes stay", u"note: \"sic\""_s, u"note: \"sic\""_s},
        {"other scripts stay", u"\u00D6l, 5 \u20AC"_s, u"\u00D6l\\, 5 \u20AC"_s},
    };
    for (const EscapeCase& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(EscapedText(c.text), c.expected);
    }
}

// Lines are held as UTF-8 bytes because the limit counts octets, not characters.
struct FoldCase {
    const char* name;
    std::string line;
    std::string expected;
};

// Each letter is one octet, so `count` is also the length in octets.
std::string As(int count) { return std::string(static_cast<std::size_t>(count), 'a'); }

// The space that opens a continued line counts towards its 75 octets, which leaves 74 for content:
// 149 octets fit on two lines as 75 and 74, and 150 need a third. A character that would cross the
// limit moves down whole, so a line may end short.
TEST(CalendarText, FoldsAt75OctetsBetweenCharacters)
{
    // é is 2 octets in UTF-8, € 3, 🚗 4.
    const std::vector<FoldCase> kCases = {
        {"empty", "", ""},
        {"75 octets stay on one line", As(75), As(75)},
        {"76 fold once", As(76), As(75) + "\r\n a"},
        {"a line after a fold holds 74 and its space", As(149), As(75) + "\r\n " + As(74)},
        {"150 fold twice", As(150), As(75) + "\r\n " + As(74) + "\r\n a"},
        {"a 2-octet character ending at 75 stays", As(73) + "\u00E9", As(73) + "\u00E9"},
        {"a 2-octet character across 75 moves down", As(74) + "\u00E9", As(74) + "\r\n \u00E9"},
        {"a 3-octet character ending at 75 stays", As(72) + "\u20AC", As(72) + "\u20AC"},
        {"a 3-octet character across 75 moves down", As(73) + "\u20AC", As(73) + "\r\n \u20AC"},
        {"a 4-octet character across 75 moves down", As(74) + "\U0001F697", As(74) + "\r\n \U0001F697"},
        {"and across the second line's end", As(75) + As(73) + "\u00E9",
         As(75) + "\r\n " + As(73) + "\r\n \u00E9"},
        {"a run of 2-octet characters", std::string(40, 'x') + "\u00E9\u00E9\u00E9\u00E9\u00E9\u00E9\u00E9\u00E9"
                                            "\u00E9\u00E9\u00E9\u00E9\u00E9\u00E9\u00E9\u00E9\u00E9\u00E9",
         std::string(40, 'x') + "\u00E9\u00E9\u00E9\u00E9\u00E9\u00E9\u00E9\u00E9\u00E9\u00E9\u00E9\u00E9"
                                "\u00E9\u00E9\u00E9\u00E9\u00E9\r\n \u00E9"},
    };
    for (const FoldCase& c : kCases) {
        SCOPED_TRACE(c.name);
        // The bytes are passed on unchanged. In the last case 40 letters and 18 two-octet
        // characters make 76 octets; the 18th would end at 76, so the first line stops at 74.
        const QByteArray folded = FoldedLine(QByteArray::fromStdString(c.line));
        EXPECT_EQ(folded.toStdString(), c.expected);
    }
}

// A fixed time, already in UTC, keeps the expected file the same on every run.
const QDateTime kStamp{QDate(2026, 12, 25), QTime(8, 0), QTimeZone::utc()};

// The first three texts make up the event's identity and decide its UID; summary, date and
// description do not. Each call returns a new item, so a test can change its own.
CalendarItem OilChange()
{
    return {u"V1"_s,
            u"reminder"_s,
            u"7"_s,
            u"Oil change: Corolla"_s,
            QDate(2027, 1, 29),
            u"at 58000 km or 2027-03-01, whichever first; expected about 2027-01-29"_s};
}

TEST(CalendarText, TheWholeFile)
{
    // Three items give two events: the one without a date is left out and is no error. The
    // registration has no third identity part and no description.
    const CalendarItem items[] = {
        OilChange(),
        {u"V1"_s, u"registration"_s, {}, u"Registration expires: Corolla"_s, QDate(2027, 2, 28), {}},
        {u"V1"_s, u"key date 2"_s, {}, u"Insurance due: Corolla"_s, QDate(), {}},  // not set: no event
    };
    Result<QByteArray> text = CalendarText(items, {kStamp, 7});
    ASSERT_TRUE(text.ok()) << text.message();
    // The end date is the day after the event, as an all-day event's end is exclusive: 28 February
    // 2027 ends on 1 March. The long description shows escaping before folding: with its two added
    // backslashes the first line comes to exactly 75 octets. An empty description writes no line
    // of its own, while the alarm repeats the summary.
    EXPECT_EQ(text->toStdString(),
              "BEGIN:VCALENDAR\r\n"
              "VERSION:2.0\r\n"
              "PRODID:-//Vantorel//Vantorel//EN\r\n"
              "CALSCALE:GREGORIAN\r\n"
              "X-WR-CALNAME:Vantorel\r\n"
              "BEGIN:VEVENT\r\n"
              "UID:117e3d4a-1932-5e17-a9f6-9e08cd57d9f9\r\n"
              "DTSTAMP:20261225T080000Z\r\n"
              "DTSTART;VALUE=DATE:20270129\r\n"
              "DTEND;VALUE=DATE:20270130\r\n"
              "SUMMARY:Oil change: Corolla\r\n"
              "DESCRIPTION:at 58000 km or 2027-03-01\\, whichever first\\; expected about 20\r\n"
              " 27-01-29\r\n"
              "TRANSP:TRANSPARENT\r\n"
              "BEGIN:VALARM\r\n"
              "ACTION:DISPLAY\r\n"
              "DESCRIPTION:Oil change: Corolla\r\n"
              "TRIGGER:-P7D\r\n"
              "END:VALARM\r\n"
              "END:VEVENT\r\n"
              "BEGIN:VEVENT\r\n"
              "UID:6fd10170-92df-5c31-9702-af4793f5bb12\r\n"
              "DTSTAMP:20261225T080000Z\r\n"
              "DTSTART;VALUE=DATE:20270228\r\n"
              "DTEND;VALUE=DATE:20270301\r\n"
              "SUMMARY:Registration expires: Corolla\r\n"
              "TRANSP:TRANSPARENT\r\n"
              "BEGIN:VALARM\r\n"
              "ACTION:DISPLAY\r\n"
              "DESCRIPTION:Registration expires: Corolla\r\n"
              "TRIGGER:-P7D\r\n"
              "END:VALARM\r\n"
              "END:VEVENT\r\n"
              "END:VCALENDAR\r\n");
}

TEST(CalendarText, TheStampIsWrittenInUtc)
{
    const CalendarItem items[] = {OilChange()};
    // 10:30:05 at two hours ahead of UTC is 08:30:05 in UTC, which the Z in the file stands for.
    const QDateTime twoHoursAhead{QDate(2026, 7, 1), QTime(10, 30, 5), QTimeZone(2 * 3600)};
    Result<QByteArray> text = CalendarText(items, {twoHoursAhead, 3});
    ASSERT_TRUE(text.ok()) << text.message();
    // The line breaks on both sides make this match a whole line, not a part of one.
    EXPECT_TRUE(text->contains("\r\nDTSTAMP:20260701T083005Z\r\n"));
    EXPECT_TRUE(text->contains("\r\nTRIGGER:-P3D\r\n"));
}

// The UID is the same whatever the date, the summary or the description,
// and differs with any part of the identity, however the parts are cut.
TEST(CalendarText, UidsFollowTheIdentityAlone)
{
    // Everything outside the identity is changed, so the UID must equal the one in the whole file
    // above.
    CalendarItem moved = OilChange();
    moved.date = QDate(2028, 1, 1);
    moved.summary = u"Oil and filter change: Corolla"_s;
    moved.description.clear();
    EXPECT_EQ(CalendarUid(moved).toString(QUuid::WithoutBraces), u"117e3d4a-1932-5e17-a9f6-9e08cd57d9f9"_s);

    // Joined without a separator, both identities would read "abc" and share a UID; the cut
    // between the parts has to count.
    CalendarItem ab{u"ab"_s, u"c"_s, {}, {}, {}, {}};
    CalendarItem a{u"a"_s, u"bc"_s, {}, {}, {}, {}};
    // The values are written out because comparing the two with each other would not notice if
    // both changed. A calendar that imports the file again knows an event by its UID, so a changed
    // one would appear as a second event.
    EXPECT_EQ(CalendarUid(ab).toString(QUuid::WithoutBraces), u"35c2afd7-0dda-559b-b8c9-7824957d64d9"_s);
    EXPECT_EQ(CalendarUid(a).toString(QUuid::WithoutBraces), u"97c2c32f-e55a-5c37-801c-31958c00ee58"_s);
}

TEST(CalendarText, RefusesWhatCannotBeWritten)
{
    // A new summary does not change the UID, so this item collides with the original.
    CalendarItem renamed = OilChange();
    renamed.summary = u"Oil: Corolla"_s;
    const CalendarItem twice[] = {OilChange(), renamed};
    Result<QByteArray> text = CalendarText(twice, {kStamp, 7});
    // The whole calendar is refused and neither event is dropped in silence; the message names the
    // second of the two.
    ASSERT_FALSE(text.ok());
    EXPECT_EQ(text.message(), "two events of one vehicle and kind would share a UID: \"Oil: Corolla\"");

    const CalendarItem one[] = {OilChange()};
    // A default QDateTime is invalid, and every event needs a stamp, so the call fails before any
    // text is returned.
    Result<QByteArray> unstamped = CalendarText(one, {QDateTime(), 7});
    ASSERT_FALSE(unstamped.ok());
    EXPECT_EQ(unstamped.message(), "the calendar has no time to stamp its events with");
}

}  // namespace
}  // namespace vantorel::report
