// Picker formats and the calendar-time conversions.
#include "platform/date_format.h"

#include <QLocale>

#include <cstdint>

namespace {

// Translates the device's picker formats into Qt's and carries times between SYSTEMTIME and
// QDateTime. ToQtDateFormat scans the format once: runs of a format letter go through MapRun,
// while other characters gather in a literal that is quoted and written out before the next run.
// FormatForDisplay uses the result to print a value.
bool IsDeviceFormatLetter(char16_t c)
{
    return c == u'd' || c == u'M' || c == u'y' || c == u'h' || c == u'H' || c == u'm' || c == u's' || c == u't';
}

QString MapRun(char16_t letter, qsizetype count)
{
    switch (letter) {
    case u't':
        return QStringLiteral("AP");
    case u'y':
        // "y" is the year's last digit on the device; Qt has no such form.
        return count >= 3 ? QStringLiteral("yyyy") : QStringLiteral("yy");
    default: {
        // Qt would read a longer run as two fields, "HHH" as "HH" and "H", so the count is capped.
        qsizetype n = count;
        if (letter == u'd' || letter == u'M')
            n = std::min<qsizetype>(count, 4);
        else
            n = std::min<qsizetype>(count, 2);
        return QString(n, QChar(letter));
    }
    }
}

}  // namespace

// For example, "d 'de' MMM" becomes "d' de 'MMM": the spaces and the quoted word join into one
// literal.
QString ToQtDateFormat(std::u16string_view deviceFormat)
{
    QString result;
    QString literal;
    auto flushLiteral = [&] {
        if (literal.isEmpty())
            return;
        result += u'\'';
        // A quote inside a Qt literal is written twice, so o'clock becomes 'o''clock'.
        result += QString(literal).replace(u'\'', QStringLiteral("''"));
        result += u'\'';
        literal.clear();
    };
    for (std::size_t i = 0; i < deviceFormat.size();) {
        char16_t c = deviceFormat[i];
        if (c == u'\'') {
            // Quoted text up to the closing quote; '' inside is one quote.
            std::size_t j = i + 1;
            while (j < deviceFormat.size()) {
                if (deviceFormat[j] == u'\'') {
                    if (j + 1 < deviceFormat.size() && deviceFormat[j + 1] == u'\'') {
                        literal += u'\'';
                        j += 2;
                        continue;
                    }
                    break;
                }
                literal += QChar(deviceFormat[j]);
                ++j;
            }
            // Steps past the closing quote. If there is none, the rest of the format was literal
            // and this ends the loop.
            i = j + 1;
            continue;
        }
        if (IsDeviceFormatLetter(c)) {
            std::size_t j = i;
            while (j < deviceFormat.size() && deviceFormat[j] == c)
                ++j;
            flushLiteral();
            result += MapRun(c, static_cast<qsizetype>(j - i));
            i = j;
            continue;
        }
        literal += QChar(c);
        ++i;
    }
    flushLiteral();
    return result;
}

QString FormatForDisplay(const QDateTime& value, std::u16string_view deviceFormat)
{
    // A fixed locale keeps month and day names in English whatever the system's language.
    static const QLocale english(QLocale::English, QLocale::UnitedStates);
    return english.toString(value, ToQtDateFormat(deviceFormat));
}

// wDayOfWeek is ignored, and an impossible date gives an invalid QDateTime. UTC has no
// daylight-saving gaps, so each valid clock time stays as given.
QDateTime ToDateTime(const SYSTEMTIME& time)
{
    QDate date(time.wYear, time.wMonth, time.wDay);
    QTime clock(time.wHour, time.wMinute, time.wSecond, time.wMilliseconds);
    return QDateTime(date, clock, Qt::UTC);
}

SYSTEMTIME ToSystemTime(const QDateTime& value)
{
    SYSTEMTIME st;
    const QDate date = value.date();
    const QTime clock = value.time();
    st.wYear = static_cast<std::uint16_t>(date.year());
    st.wMonth = static_cast<std::uint16_t>(date.month());
    st.wDay = static_cast<std::uint16_t>(date.day());
    // Qt numbers Monday 1 to Sunday 7, SYSTEMTIME Sunday 0 to Saturday 6; 7 % 7 gives 0 and the
    // other days keep their number.
    st.wDayOfWeek = static_cast<std::uint16_t>(date.dayOfWeek() % 7);
    st.wHour = static_cast<std::uint16_t>(clock.hour());
    st.wMinute = static_cast<std::uint16_t>(clock.minute());
    st.wSecond = static_cast<std::uint16_t>(clock.second());
    st.wMilliseconds = static_cast<std::uint16_t>(clock.msec());
    return st;
}
