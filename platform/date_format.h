// Dates as the pickers show them and as the store keeps them: the device's
// display formats in Qt's terms, always with English names, and calendar time
// to and from Qt's date-time with no time zone.
#pragma once

#include "platform/platform.h"

#include <QDateTime>
#include <QString>

#include <string_view>

// The device's format letters (d dd ddd dddd, M MM MMM MMMM, y yy yyyy,
// h hh H HH, m mm, s ss, t tt; text in single quotes is literal, as is
// every other character) in Qt's. "t" and "tt" both give "AM"/"PM".
QString ToQtDateFormat(std::u16string_view deviceFormat);
// The text a picker with that display format shows for `value`: English
// day and month names and AM/PM, whatever the user's locale.
QString FormatForDisplay(const QDateTime& value, std::u16string_view deviceFormat);

QDateTime ToDateTime(const SYSTEMTIME& time);
SYSTEMTIME ToSystemTime(const QDateTime& value);
