/*
 * Turns dated items into the text of an iCalendar file. CalendarText checks the time stamp, then
 * writes one event with its alarm for each dated item, taking the UID from CalendarUid. Lines
 * gathers the output: it escapes text values, folds each line and ends it with CR LF. An error
 * gives no partial text, so a caller can keep the file it had.
 */
#include "report/calendar.h"

#include <QSet>

#include <algorithm>

namespace vantorel::report {
namespace {

// The namespace of the program's name-based UUIDs; fixed for good, since
// every UID a calendar holds is made from it.
const QUuid kUidNamespace{"8aad32b0-bbf1-41b6-99a3-e60499ea17e0"};

constexpr qsizetype kLineOctets = 75;

// Octets 0x80 to 0xBF carry on a UTF-8 character begun earlier. The cast matters where char is
// signed.
bool IsContinuationOctet(char octet) { return (static_cast<unsigned char>(octet) & 0xC0) == 0x80; }

QByteArray DateValue(const QDate& date) { return date.toString(u"yyyyMMdd").toLatin1(); }

class Lines {
public:
    // Takes a line that is already well formed. Free text must go through the other overload,
    // which escapes it first.
    void Add(const QByteArray& line) { text_ += FoldedLine(line) + "\r\n"; }
    void Add(const char* name, const QString& value) { Add(QByteArray(name) + ':' + EscapedText(value).toUtf8()); }
    QByteArray Take() { return std::move(text_); }

private:
    QByteArray text_;
};

}  // namespace

QUuid CalendarUid(const CalendarItem& item)
{
    // Each part with its length before it, so that no two identities give one name.
    QByteArray name;
    // "ab" and "c" give "2:ab1:c", while "a" and "bc" give "1:a2:bc". Changing the order or the
    // form of the parts would change the UIDs calendars already hold.
    for (const QString* part : {&item.vehicle_key, &item.kind, &item.what}) {
        const QByteArray utf8 = part->toUtf8();
        name += QByteArray::number(utf8.size()) + ':' + utf8;
    }
    return QUuid::createUuidV5(kUidNamespace, name);
}

QString EscapedText(QStringView text)
{
    QString escaped;
    escaped.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        switch (c.unicode()) {
        case u'\\':
        case u';':
        case u',':
            escaped += u'\\';
            escaped += c;
            break;
        case u'\r':
            // The LF of a CR LF pair is skipped here, so the pair gives one escaped break and not
            // two.
            if (i + 1 < text.size() && text[i + 1] == u'\n')
                ++i;
            [[fallthrough]];
        case u'\n':
            escaped += u"\\n";
            break;
        case u'\t':
            escaped += c;
            break;
        default:
            escaped += (c.unicode() < 0x20 || c.unicode() == 0x7F) ? QChar(u' ') : c;
        }
    }
    return escaped;
}

QByteArray FoldedLine(const QByteArray& line)
{
    QByteArray folded;
    qsizetype start = 0;
    qsizetype room = kLineOctets;
    while (line.size() - start > room) {
        qsizetype end = start + room;
        // Steps back to the start of the character that the cut would split: with a two-octet
        // character at 74 and 75, the cut moves from 75 to 74.
        while (end > start && IsContinuationOctet(line[end]))
            --end;
        if (end == start)  // no character starts there: not UTF-8, parted anyway
            end = start + room;
        folded += line.mid(start, end - start) + "\r\n ";
        start = end;
        room = kLineOctets - 1;  // after the space that marks the fold
    }
    return folded + line.mid(start);
}

Result<QByteArray> CalendarText(std::span<const CalendarItem> items, const CalendarOptions& options)
{
    if (!options.stamp.isValid())
        return Result<QByteArray>::Error("the calendar has no time to stamp its events with");
    const QByteArray stamp = options.stamp.toUTC().toString(u"yyyyMMdd'T'HHmmss'Z'").toLatin1();
    const QByteArray trigger = "TRIGGER:-P" + QByteArray::number(std::max(0, options.alarm_days)) + 'D';

    Lines lines;
    lines.Add("BEGIN:VCALENDAR");
    lines.Add("VERSION:2.0");
    lines.Add("PRODID:-//Vantorel//Vantorel//EN");
    lines.Add("CALSCALE:GREGORIAN");
    lines.Add("X-WR-CALNAME", QStringLiteral("Vantorel"));
    QSet<QUuid> uids;
    for (const CalendarItem& item : items) {
        // Skipped before the UID is made, so an undated item cannot clash with another.
        if (!item.date.isValid())
            continue;
        const QUuid uid = CalendarUid(item);
        if (uids.contains(uid))
            return Result<QByteArray>::Error("two events of one vehicle and kind would share a UID: \"" +
                                             item.summary.toStdString() + "\"");
        uids.insert(uid);
        lines.Add("BEGIN:VEVENT");
        lines.Add("UID:" + uid.toByteArray(QUuid::WithoutBraces));
        lines.Add("DTSTAMP:" + stamp);
        lines.Add("DTSTART;VALUE=DATE:" + DateValue(item.date));
        // The end date is exclusive: an event on 31 December ends on 1 January.
        lines.Add("DTEND;VALUE=DATE:" + DateValue(item.date.addDays(1)));
        lines.Add("SUMMARY", item.summary);
        if (!item.description.isEmpty())
            lines.Add("DESCRIPTION", item.description);
        lines.Add("TRANSP:TRANSPARENT");
        lines.Add("BEGIN:VALARM");
        lines.Add("ACTION:DISPLAY");
        lines.Add("DESCRIPTION", item.summary);
        lines.Add(trigger);
        lines.Add("END:VALARM");
        lines.Add("END:VEVENT");
    }
    lines.Add("END:VCALENDAR");
    return lines.Take();
}

}  // namespace vantorel::report
