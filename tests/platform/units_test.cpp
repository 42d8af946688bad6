// Dialog units, calendar time, the pickers' display formats and the zoom
// that fits a desktop.
#include "platform/date_format.h"
#include "platform/device.h"
#include "platform/dialog_units.h"
#include "platform/platform.h"

#include <QLocale>

#include <gtest/gtest.h>

namespace {

// The widths fit (width / 26 + 1) / 2 in whole-number division: 181 gives (6 + 1) / 2 = 3, 182
// gives (7 + 1) / 2 = 4, and 234 gives (9 + 1) / 2 = 5. The height is expected back unchanged as
// y.
TEST(BaseUnits, RoundTheAverageLetterWidthAsTheDeviceDoes)
{
    struct Case {
        const char* name;
        int width;
        int expected;
    };
    const Case cases[] = {
        {"narrow 9 px", 224, 4},   {"lowest for 4", 182, 4}, {"just below", 181, 3},
        {"highest for 4", 233, 4}, {"just above", 234, 5},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BaseUnitsFromMetrics(c.width, 10).x, c.expected) << c.name;
    EXPECT_EQ(BaseUnitsFromMetrics(224, 10).y, 10);
}

TEST(DialogUnits, ConvertEachValueRoundingHalfAwayFromZero)
{
    // With these units a horizontal value keeps its number and a vertical one is multiplied by 10
    // / 8.
    const BaseUnits units{4, 10};
    EXPECT_EQ(DluToPixelsX(212, units), 212);
    EXPECT_EQ(DluToPixelsY(1, units), 1);  // 1.25
    EXPECT_EQ(DluToPixelsY(2, units), 3);  // 2.5
    EXPECT_EQ(DluToPixelsY(128, units), 160);
    // Top and height are rounded separately: 94 becomes 117.5 and then 118, 14 becomes 17.5 and
    // then 18. The bottom edge is therefore 136, though 108 converted in one step would be 135.
    EXPECT_EQ(DialogRectToPixels(61, 94, 37, 14, units), QRect(61, 118, 37, 18));
}

// Leaves wDayOfWeek unset, so a test that needs the weekday has to take it from
// FileTimeToSystemTime.
SYSTEMTIME Time(int year, int month, int day, int hour = 0, int minute = 0, int second = 0, int ms = 0)
{
    SYSTEMTIME st;
    st.wYear = static_cast<std::uint16_t>(year);
    st.wMonth = static_cast<std::uint16_t>(month);
    st.wDay = static_cast<std::uint16_t>(day);
    st.wHour = static_cast<std::uint16_t>(hour);
    st.wMinute = static_cast<std::uint16_t>(minute);
    st.wSecond = static_cast<std::uint16_t>(second);
    st.wMilliseconds = static_cast<std::uint16_t>(ms);
    return st;
}

TEST(Zoom, TheLargestWholeZoomThatFitsWithAWindowFrame)
{
    struct Case {
        const char* name;
        int width, height;
        int expected;
    };
    // The frame takes 48 pixels of the height: 687 - 48 = 639 is one short of 2 times 320, and
    // 2160 - 48 = 2112 holds 320 six times but not seven.
    const Case cases[] = {
        {"a 3840 by 2160 display: no cap at 3", 3840, 2160, 6},
        {"tall and narrow: the width decides", 1024, 1500, 4},
        {"wide and low: the height decides", 1920, 1040, 3},
        {"just too low for 2: the frame counts", 1920, 687, 1},
        {"smaller than the screen: still 1", 200, 300, 1},
        {"taller than any display: at most 32", 20000, 40000, 32},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FittingZoom(c.width, c.height), c.expected) << c.name;

    // With the desktop's 20-pixel bar above the device screen, 340 pixels a
    // zoom: 1400 - 48 fits 4 times 320, only 3 times 340.
    EXPECT_EQ(FittingZoom(1920, 1400), 4);
    EXPECT_EQ(FittingZoom(1920, 1400, 20), 3);
    // The exact edge: 1407 - 48 = 1359 is one short of 4 times 340, and the next line's 1408
    // reaches 1360.
    EXPECT_EQ(FittingZoom(1920, 1407, 20), 3);
    EXPECT_EQ(FittingZoom(1920, 1408, 20), 4);
}

TEST(FileTime, CountsHundredNanosecondsSince1601)
{
    EXPECT_EQ(SystemTimeToFileTime(Time(1601, 1, 1)), 0u);
    // 134774 days lie between the two dates, each of 864000000000 units.
    EXPECT_EQ(SystemTimeToFileTime(Time(1970, 1, 1)), 116444736000000000u);
    EXPECT_EQ(SystemTimeToFileTime(Time(1601, 1, 2, 0, 0, 0, 1)), 864000000000u + 10000u);
}

TEST(FileTime, RoundTripsEveryField)
{
    // Edges of the calendar: a leap day, the last millisecond of a day, the zero point, the day
    // after 29 February in a century year that is a leap year, and the end of 9999.
    const SYSTEMTIME cases[] = {
        Time(2003, 6, 2, 14, 5, 7, 123),     Time(2004, 2, 29, 23, 59, 59, 999), Time(1601, 1, 1), Time(2000, 3, 1, 12),
        Time(9999, 12, 31, 23, 59, 59, 999),
    };
    for (const SYSTEMTIME& st : cases) {
        const SYSTEMTIME back = FileTimeToSystemTime(SystemTimeToFileTime(st));
        EXPECT_EQ(back.wYear, st.wYear);
        EXPECT_EQ(back.wMonth, st.wMonth);
        EXPECT_EQ(back.wDay, st.wDay);
        EXPECT_EQ(back.wHour, st.wHour);
        EXPECT_EQ(back.wMinute, st.wMinute);
        EXPECT_EQ(back.wSecond, st.wSecond);
        EXPECT_EQ(back.wMilliseconds, st.wMilliseconds);
    }
}

TEST(FileTime, GivesTheDayOfTheWeek)
{
    EXPECT_EQ(FileTimeToSystemTime(0).wDayOfWeek, 1);  // a Monday
    EXPECT_EQ(FileTimeToSystemTime(SystemTimeToFileTime(Time(2003, 6, 2))).wDayOfWeek, 1);
    // A Sunday, which counts as 0, so the week runs from 0 to 6.
    EXPECT_EQ(FileTimeToSystemTime(SystemTimeToFileTime(Time(2003, 6, 8))).wDayOfWeek, 0);
}

TEST(DisplayFormat, ShowsTheDeviceFormatsWithEnglishNames)
{
    // With a German default, a formatter that followed the default locale would show German day
    // and month names and fail.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    struct Case {
        const char16_t* format;
        SYSTEMTIME time;
        const char* shown;
    };
    // Half past midnight must show hour 12, not 0. Quoted text is copied, with a doubled quote
    // inside it giving one quote. The letters a and z have a meaning in Qt's own formats but must
    // come out as plain text here.
    const Case cases[] = {
        {u"ddd, MMM dd, yyyy", Time(2003, 6, 2, 14, 5), "Mon, Jun 02, 2003"},
        {u"MM/dd/yyyy", Time(2003, 6, 2, 14, 5), "06/02/2003"},
        {u"h:mm tt", Time(2003, 6, 2, 14, 5), "2:05 PM"},
        {u"h:mm tt", Time(2003, 6, 2, 0, 30), "12:30 AM"},
        {u"HH:mm:ss", Time(2003, 6, 2, 9, 5, 7), "09:05:07"},
        {u"dddd d MMMM", Time(2003, 6, 2), "Monday 2 June"},
        {u"'Day' d, 'o''clock'", Time(2003, 6, 2), "Day 2, o'clock"},
        {u"d a z", Time(2003, 6, 2), "2 a z"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatForDisplay(ToDateTime(c.time), c.format).toStdString(), c.shown)
            << QString::fromStdU16String(c.format).toStdString();
    // The default locale belongs to the whole program, so it is set to C for the tests that
    // follow. The loop uses EXPECT, so this line is reached even when a case fails.
    QLocale::setDefault(QLocale::c());
}

}  // namespace
