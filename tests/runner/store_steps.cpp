// The steps that look into the store: a table read record by record in
// stored order, through a connection of the runner's own.
#include "tests/runner/verbs.h"

#include "tests/runner/args.h"
#include "tests/support/fault_injection.h"
#include "store/dump.h"
#include "store/object_store.h"

#include <QStringList>

namespace scenario {

namespace {

// The records count only while `failure` is empty: a read error midway leaves those read before it
// in place, so callers look at the failure first.
struct TableRead {
    std::vector<vantorel::PropertyRecord> records;
    QString failure;
};

// Writes may be failing on the program's behalf; the runner's own read must
// not be refused for it, so the switch is off while it opens the store.
class WritesWork {
public:
    // Remembers the state at construction; when writes are not failing, both constructor and
    // destructor leave the switch alone.
    explicit WritesWork(const Context& context) : restore_(context.writesFail)
    {
        if (restore_)
            vantorel::SetWriteFailure(false);
    }
    // Works on every return path of ReadTable, so an early failure cannot leave the program's
    // writes healed by accident.
    ~WritesWork()
    {
        if (restore_)
            vantorel::SetWriteFailure(true);
    }
    // A copy would turn the failure back on when it is destroyed, perhaps while the store is still
    // open.
    WritesWork(const WritesWork&) = delete;
    WritesWork& operator=(const WritesWork&) = delete;

private:
    bool restore_;
};

QString Text(const std::string& utf8)
{
    return QString::fromStdString(utf8);
}

// Opens the store anew on each call, so a check sees what is stored now and not what an earlier
// step read. Problems are returned in `failure`.
TableRead ReadTable(const Context& context, const QString& name)
{
    TableRead read;
    // Declared before the store and the table handle, and so destroyed after them: writes stay
    // allowed until both are gone.
    WritesWork writes(context);
    // Beside the program's own connection, which holds the store's lock.
    vantorel::StoreOpenOptions beside;
    beside.lock = vantorel::StoreOpenOptions::Lock::None;
    auto store = vantorel::ObjectStore::Open(context.storePath.toStdString(), beside);
    if (!store) {
        read.failure = QString("cannot open the store: %1").arg(Text(store.message()));
        return read;
    }
    auto tables = store->Tables();
    if (!tables) {
        read.failure = QString("cannot list the store's tables: %1").arg(Text(tables.message()));
        return read;
    }
    QStringList names;
    bool present = false;
    // The tables are listed before opening so that a misspelt name can be answered with the names
    // that exist. The comparison is exact, including case.
    for (const vantorel::TableEntry& table : *tables) {
        names << Quote(QString::fromStdU16String(table.name));
        present = present || QString::fromStdU16String(table.name) == name;
    }
    if (!present) {
        read.failure = QString("the store has no table %1 (it has %2)")
                           .arg(Quote(name), names.isEmpty() ? QString("none") : names.join(", "));
        return read;
    }
    vantorel::CEOID id = 0;
    auto handle = store->OpenTable(id, name.toStdU16String());
    if (!handle) {
        read.failure = QString("cannot open the table %1: %2").arg(Quote(name), Text(handle.message()));
        return read;
    }
    // Three outcomes per round: a failed result is an error, a value of 0 ends the table, and
    // otherwise the record is kept.
    for (;;) {
        vantorel::PropertyRecord record;
        auto next = handle->ReadNext(record);
        if (!next) {
            read.failure = QString("cannot read the table %1: %2").arg(Quote(name), Text(next.message()));
            return read;
        }
        if (*next == 0)
            return read;
        read.records.push_back(std::move(record));
    }
}

// Writes a stored value much as a scenario does, so expected and found can be compared by eye: the
// number 5 appears as 5, the text 5 as "5", and a time starts with @. Other kinds show as a
// question mark.
QString Render(const vantorel::PropertyValue& property)
{
    if (auto number = property.AsInteger())
        return QString::number(*number);
    if (auto text = property.AsText())
        return Quote(QString::fromStdU16String(std::u16string(*text)));
    if (auto ticks = property.AsFileTime())
        return "@" + Text(vantorel::FormatFileTime(*ticks));
    return "?";
}

bool Matches(const StoredValue& expected, const vantorel::PropertyValue& property)
{
    // The kind must fit as well as the value: an empty optional is unequal to any number, so a
    // property that is no integer does not match.
    if (auto* number = std::get_if<std::int32_t>(&expected))
        return property.AsInteger() == *number;
    if (auto* text = std::get_if<QString>(&expected)) {
        auto stored = property.AsText();
        return stored && QString::fromStdU16String(std::u16string(*stored)) == *text;
    }
    const auto& time = std::get<ExpectedTime>(expected);
    auto ticks = property.AsFileTime();
    if (!ticks)
        return false;
    const QString stored = Text(vantorel::FormatFileTime(*ticks));  // YYYY-MM-DDTHH:MM:SS.fffffff
    // In 2024-05-01T08:30:00.1234567 the first 19 characters run to the seconds, position 19 is
    // the dot and the fraction starts at 20. An expected time without a fraction matches any
    // fraction; one with a fraction must equal all stored digits.
    return stored.left(19) == time.seconds && (time.fraction.isEmpty() || stored.mid(20) == time.fraction);
}

// Record R of the step's table, counted from 1, or why there is none.
template <typename Check>
PhaseResult OnRecord(const Context& context, const Step& step, Check check)
{
    const QString table = step.args[0].text;
    TableRead read = ReadTable(context, table);
    if (!read.failure.isEmpty())
        return PhaseResult::Fail(read.failure);
    const int number = IntAt(step.args, 1);
    // Checking both ends makes the index below valid: with 3 records, 1 to 3 pass while 0 and 4
    // are reported.
    if (number < 1 || number > static_cast<int>(read.records.size()))
        return PhaseResult::Fail(QString("the table %1 has no record %2 (it has %3)")
                                     .arg(Quote(table))
                                     .arg(number)
                                     .arg(read.records.size()));
    // The record lives in the local `read`, so the check must not keep a reference to it.
    return check(read.records[static_cast<std::size_t>(number - 1)]);
}

}  // namespace

PhaseResult CheckRecords(Context& context, const Step& step)
{
    TableRead read = ReadTable(context, step.args[0].text);
    if (!read.failure.isEmpty())
        return PhaseResult::Fail(read.failure);
    const auto count = static_cast<int>(read.records.size());
    if (count == IntAt(step.args, 1))
        return PhaseResult::Done();
    // The arguments are the table and then the expected count; the mismatch gives the count found.
    return Mismatch(QString("%1 records in %2").arg(IntAt(step.args, 1)).arg(Quote(step.args[0].text)),
                    QString::number(count));
}

PhaseResult CheckRecord(Context& context, const Step& step)
{
    return OnRecord(context, step, [&](const vantorel::PropertyRecord& record) {
        QStringList expected, found;
        // The first two arguments are the table and the record number, so four arguments demand
        // exactly two properties. A record with extra properties fails even when the listed ones
        // match.
        bool same = record.size() == step.args.size() - 2;
        // Runs to the end even after a difference, because the message shows the whole expected
        // record.
        for (std::size_t i = 2; i < step.args.size(); ++i) {
            expected << (step.args[i].quoted ? Quote(step.args[i].text) : step.args[i].text);
            const std::size_t at = i - 2;
            // Guards against more expected values than stored properties; the size comparison has
            // already made `same` false then.
            if (at < record.size())
                same = same && Matches(ToStoredValue(step.args[i]).value(), record[at]);
        }
        for (const vantorel::PropertyValue& property : record)
            found << Render(property);
        if (same)
            return PhaseResult::Done();
        return Mismatch(QString("record %1 %2").arg(IntAt(step.args, 1)).arg(expected.join(' ')), found.join(' '));
    });
}

PhaseResult CheckProp(Context& context, const Step& step)
{
    return OnRecord(context, step, [&](const vantorel::PropertyRecord& record) {
        const int id = IntAt(step.args, 2);
        QStringList ids;
        // The first property with the wanted id decides, and a later one with the same id is not
        // looked at. The list of ids is used only when none matched, and by then it is complete.
        for (const vantorel::PropertyValue& property : record) {
            ids << QString::number(property.id());
            if (property.id() != id)
                continue;
            const StoredValue expected = ToStoredValue(step.args[3]).value();
            if (Matches(expected, property))
                return PhaseResult::Done();
            const QString written = step.args[3].quoted ? Quote(step.args[3].text) : step.args[3].text;
            return Mismatch(QString("property %1 %2").arg(id).arg(written), Render(property));
        }
        return PhaseResult::Fail(QString("record %1 has no property %2 (it has %3)")
                                     .arg(IntAt(step.args, 1))
                                     .arg(id)
                                     .arg(ids.isEmpty() ? QString("none") : ids.join(", ")));
    });
}

}  // namespace scenario
