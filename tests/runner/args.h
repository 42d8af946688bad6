// Reading a step's arguments: checked once when the scenario is parsed, read
// again (and then trusted) when the step runs.
#pragma once

#include "tests/runner/scenario.h"

#include <QDate>
#include <QKeyCombination>
#include <QTime>

#include <cstdint>
#include <optional>
#include <span>
#include <variant>

namespace scenario {

// Checks the arguments against a shape, one letter per argument:
//   i  a bare whole number          t  a quoted text
//   n  a name: a bare word or text  v  a stored value (see StoredValue)
// A last letter followed by '*' repeats zero or more times, by '+' once or
// more. Empty when they fit.
QString CheckShape(std::span<const Token> args, QStringView shape);

std::optional<int> ToInt(const Token& token);
int IntAt(std::span<const Token> args, std::size_t index);  // checked before

// A date-time as the store keeps it, to the second or finer.
struct ExpectedTime {
    QString seconds;   // "2003-06-02T14:05:00", wall-clock time
    QString fraction;  // seven digits, or empty when only the seconds count
};
// A property value as a scenario writes it: 12, "text" or @2003-06-02T14:05:00.
using StoredValue = std::variant<std::int32_t, QString, ExpectedTime>;
std::optional<StoredValue> ToStoredValue(const Token& token);

std::optional<QDate> ToDate(const QString& text);  // YYYY-MM-DD
std::optional<QTime> ToTime(const QString& text);  // HH:MM or HH:MM:SS
// A key combination as written in `key "Ctrl+Q"`: one key, with modifiers.
std::optional<QKeyCombination> ToKey(const QString& text);

}  // namespace scenario
