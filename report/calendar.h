// The dates that are due as an iCalendar file (RFC 5545) a desktop calendar
// can subscribe to: one all-day event for each key date, expiry and
// reminder, each with an alarm some days before. Each event's UID is made
// from what the event stands for, never from its date or its text, so that a
// calendar reading the file again moves the event it has instead of adding
// another one beside it.
#pragma once

#include "store/status.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringView>
#include <QUuid>

#include <span>

namespace vantorel::report {

struct CalendarItem {
    // What the event stands for, the same from one run to the next: the
    // vehicle's key, the kind of date ("key date 1", "registration",
    // "reminder") and, where a kind has more than one, which (a reminder's
    // record number).
    QString vehicle_key;
    QString kind;
    QString what;

    QString summary;  // "Oil change: Corolla"
    QDate date;
    QString description;
};

struct CalendarOptions {
    // When the file's contents were made: every event's DTSTAMP.
    QDateTime stamp;
    // The alarm goes off this many days before the date's start.
    int alarm_days = 7;
};

// The event's UID: a name-based UUID (version 5) of the item's identity in
// the program's own namespace.
QUuid CalendarUid(const CalendarItem& item);

// A value of type TEXT with its backslashes, semicolons and commas escaped
// and each line break, CR LF, LF or CR, written as "\n"; other control
// characters, which TEXT may not hold, become spaces.
QString EscapedText(QStringView text);

// A content line, in UTF-8, folded into lines of at most 75 octets: each
// line after the first starts with a space, and no character's octets are
// parted. The lines are joined by CR LF, with none at the end.
QByteArray FoldedLine(const QByteArray& line);

// The whole file: a VCALENDAR holding one VEVENT for each item, in their
// order, with CR LF line ends. An item with no valid date has no day to be on
// and is left out. Two items of one identity would be two events of one UID,
// which a calendar keeps as one: refused, naming the second.
[[nodiscard]] Result<QByteArray> CalendarText(std::span<const CalendarItem> items, const CalendarOptions& options);

}  // namespace vantorel::report
