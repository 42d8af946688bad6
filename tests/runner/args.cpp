/*
 * Turns scenario tokens into typed values and checks them against a step's shape string.
 * CheckShape walks the arguments and asks Fits about each one, and Fits runs the same converters,
 * ToInt and ToStoredValue, that give the value later, so a token that passed will convert again.
 * Failure shows as an empty optional, or in CheckShape as a message. No state is shared beyond the
 * compiled patterns.
 */
#include "tests/runner/args.h"

#include <QKeySequence>
#include <QRegularExpression>

namespace scenario {

namespace {

bool Fits(QChar kind, const Token& token)
{
    switch (kind.unicode()) {
    case u'i': return ToInt(token).has_value();
    case u't': return token.quoted;
    case u'n': return !token.text.isEmpty();
    case u'v': return ToStoredValue(token).has_value();
    default: return false;
    }
}

QString KindName(QChar kind)
{
    switch (kind.unicode()) {
    case u'i': return "a whole number";
    case u't': return "a quoted text";
    case u'n': return "a name";
    case u'v': return "a value (a number, a \"text\" or @YYYY-MM-DDTHH:MM:SS)";
    default: return "?";
    }
}

}  // namespace

QString CheckShape(std::span<const Token> args, QStringView shape)
{
    QChar repeated;
    qsizetype fixed = shape.size();
    bool needsOne = false;
    // A trailing '*' or '+' needs a letter before it. "iv+" gives repeated 'v' and fixed 1, so one
    // argument is refused with "takes at least 2 arguments, not 1".
    if (shape.endsWith(u'*') || shape.endsWith(u'+')) {
        needsOne = shape.endsWith(u'+');
        repeated = shape[shape.size() - 2];
        fixed = shape.size() - 2;
    }
    const auto count = static_cast<qsizetype>(args.size());
    if (count < fixed + (needsOne ? 1 : 0) || (repeated.isNull() && count > fixed))
        return QString("takes %1 argument%2, not %3")
            .arg(repeated.isNull() ? QString::number(fixed) : QString("at least %1").arg(fixed + needsOne))
            .arg(fixed + needsOne == 1 && repeated.isNull() ? "" : "s")
            .arg(count);
    for (qsizetype i = 0; i < count; ++i) {
        const QChar kind = i < fixed ? shape[i] : repeated;
        if (!Fits(kind, args[static_cast<std::size_t>(i)]))
            return QString("argument %1 must be %2, not '%3'")
                .arg(i + 1)
                .arg(KindName(kind), args[static_cast<std::size_t>(i)].text);
    }
    return {};
}

std::optional<int> ToInt(const Token& token)
{
    if (token.quoted)
        return std::nullopt;
    bool ok = false;
    const int value = token.text.toInt(&ok, 10);
    if (!ok || token.text.startsWith(u'+'))
        return std::nullopt;
    return value;
}

int IntAt(std::span<const Token> args, std::size_t index)
{
    // The index must be in range. A token that is no number reads as 0, so the shape must have
    // asked for 'i' here.
    return ToInt(args[index]).value_or(0);
}

std::optional<StoredValue> ToStoredValue(const Token& token)
{
    // Quotes decide first, so "12" in quotes stays a text while a bare 12 becomes a number.
    if (token.quoted)
        return StoredValue(token.text);
    if (auto number = ToInt(token))
        return StoredValue(std::int32_t{*number});
    static const QRegularExpression kTime(R"(^@(\d{4})-(\d\d)-(\d\d)T(\d\d):(\d\d):(\d\d)(?:\.(\d{1,7}))?$)");
    const QRegularExpressionMatch match = kTime.match(token.text);
    if (!match.hasMatch())
        return std::nullopt;
    const QDate date(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
    const QTime time(match.captured(4).toInt(), match.captured(5).toInt(), match.captured(6).toInt());
    // The pattern only counts digits; this refuses impossible dates and times such as 2003-02-30
    // or 25:00:00.
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    ExpectedTime expected;
    // Skips the '@' and takes the 19 characters up to the seconds. A fraction is padded on the
    // right, so ".5" becomes "5000000".
    expected.seconds = token.text.mid(1, 19);
    if (const QString fraction = match.captured(7); !fraction.isEmpty())
        expected.fraction = fraction.leftJustified(7, u'0');
    return StoredValue(expected);
}

std::optional<QDate> ToDate(const QString& text)
{
    static const QRegularExpression kDate(R"(^\d{4}-\d\d-\d\d$)");
    if (!kDate.match(text).hasMatch())
        return std::nullopt;
    QDate date = QDate::fromString(text, Qt::ISODate);
    return date.isValid() ? std::optional(date) : std::nullopt;
}

std::optional<QTime> ToTime(const QString& text)
{
    static const QRegularExpression kTime(R"(^\d\d:\d\d(:\d\d)?$)");
    if (!kTime.match(text).hasMatch())
        return std::nullopt;
    QTime time = QTime::fromString(text, text.size() == 5 ? "HH:mm" : "HH:mm:ss");
    return time.isValid() ? std::optional(time) : std::nullopt;
}

std::optional<QKeyCombination> ToKey(const QString& text)
{
    const QKeySequence sequence = QKeySequence::fromString(text, QKeySequence::PortableText);
    // An empty text gives count 0 and "Ctrl+K, Ctrl+C" gives 2; both are refused before the first
    // key is read.
    if (sequence.count() != 1 || sequence[0].key() == Qt::Key_unknown)
        return std::nullopt;
    return sequence[0];
}

}  // namespace scenario
