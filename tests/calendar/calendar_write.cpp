// Writes the calendar of two vehicles' dates to a file, as read_back.py
// expects it:
//   calendar_write FILE first    the dates as first written
//   calendar_write FILE second   a day later, the oil change done and moved
//                                on, the registration renewed
#include "report/calendar.h"

#include <QFile>
#include <QTimeZone>

#include <cstdio>
#include <cstring>
#include <vector>

using namespace Qt::Literals::StringLiterals;
using vantorel::report::CalendarItem;

int main(int argc, char** argv)
{
    if (argc != 3 || (std::strcmp(argv[2], "first") != 0 && std::strcmp(argv[2], "second") != 0)) {
        std::fprintf(stderr, "usage: calendar_write FILE first|second\n");
        return 2;
    }
    const bool second = std::strcmp(argv[2], "second") == 0;

    // A description long enough to be folded twice, with a character of 2
    // octets at each place a fold by octets alone would part, characters of
    // 3 and 4 octets, and every character TEXT escapes.
    const QString longNotes =
        u"Purge du liquide de frein DOT 5.1, r\u00E9servoir et \u00E9trier arri\u00E8re gauche: pr\u00E9vu 95 "
        u"\u20AC\\TTC; \u00E0 faire au garage avant le contr\u00F4le, \u00E9t\u00E9 comme hiver \U0001F697\n"
        u"puis contr\u00F4le; \u00E9\u00E9\u00E9\u00E9\u00E9\u00E9\u00E9\u00E9 fin"_s;

    const std::vector<CalendarItem> items = {
        {u"V1"_s, u"reminder"_s, u"7"_s, u"Oil change: Corolla"_s,
         second ? QDate(2027, 7, 10) : QDate(2027, 1, 29),
         second ? u"at 66000 km or 2027-12-24, whichever first; expected about 2027-07-10"_s
                : u"at 58000 km or 2027-03-01, whichever first; expected about 2027-01-29"_s},
        {u"V1"_s, u"registration"_s, {}, u"Registration expires: Corolla"_s,
         second ? QDate(2028, 2, 29) : QDate(2027, 2, 28), {}},
        {u"V1"_s, u"key date 2"_s, {}, u"Insurance due: Corolla"_s, QDate(2027, 4, 1), {}},
        {u"V2"_s, u"reminder"_s, u"3"_s, u"Brake fluid: Transit, van; 2"_s, QDate(2027, 5, 15), longNotes},
        {u"V2"_s, u"insurance"_s, {}, u"Insurance expires: Transit, van; 2"_s, QDate(2026, 12, 31), {}},
    };
    const QDateTime stamp{second ? QDate(2026, 12, 26) : QDate(2026, 12, 25), QTime(6, 0), QTimeZone::utc()};

    vantorel::Result<QByteArray> text = vantorel::report::CalendarText(items, {stamp, 7});
    if (!text) {
        std::fprintf(stderr, "calendar_write: %s\n", text.message().c_str());
        return 1;
    }
    QFile file(QString::fromLocal8Bit(argv[1]));
    if (!file.open(QIODevice::WriteOnly) || file.write(*text) != text->size() || !file.flush()) {
        std::fprintf(stderr, "calendar_write: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
