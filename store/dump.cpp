/*
 * Writes a store as lines of JSON and reads such lines back into a store that holds no records.
 * DumpStore keeps one read snapshot while it writes the header and then the tables, a name line
 * ahead of their records. RestoreStore feeds length-bounded lines to a Restorer inside one
 * transaction and commits after the last. A record line names no table, so it belongs to the
 * nearest table line above it and the order of lines matters. Times travel as calendar text, which
 * FormatFileTime and ParseFileTime convert from and to ticks through the date functions here.
 */
#include "store/dump.h"

#include "schema/tables.h"
#include "store/json.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <istream>
#include <limits>
#include <ostream>
#include <set>

namespace vantorel {
namespace {

// Written as the first line and quoted in the error for a wrong header. Its version must stay
// equal to kDumpVersion, or a fresh dump would be refused on restore.
constexpr std::string_view kHeader = R"({"format":"vantorel-store","version":1})";
constexpr std::int64_t kDumpVersion = 1;

// A tick is 100 nanoseconds, counted from 1601-01-01, so the seven digits after the point in a
// time are whole ticks.
constexpr std::uint64_t kTicksPerSecond = 10'000'000;
constexpr std::uint64_t kTicksPerDay = 86'400 * kTicksPerSecond;
constexpr std::int64_t kDaysFrom1601To1970 = 134'774;

// ---- Calendar --------------------------------------------------------------
// Days since 1970-01-01 to and from a proleptic Gregorian date, for any year.

struct Date {
    std::int64_t year;
    unsigned month;
    unsigned day;
};

Date DateFromDays(std::int64_t days) {
    days += 719'468;  // counted from 0000-03-01, so that leap days end a year
    // Division truncates toward zero, so negative counts are shifted first to round down: day -1
    // gives era -1 and day 146,096 of it. An era is 400 years, after which the calendar repeats.
    const std::int64_t era = (days >= 0 ? days : days - 146'096) / 146'097;
    const auto day_of_era = static_cast<unsigned>(days - era * 146'097);
    // Takes out the leap days so that dividing by 365 gives 0 to 399. The last term matters on the
    // era's final day: 146,096 - 100 + 4 - 1 = 145,999 gives year 399, where 146,000 would give
    // 400.
    const unsigned year_of_era = (day_of_era - day_of_era / 1460 + day_of_era / 36'524 - day_of_era / 146'096) / 365;
    const unsigned day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
    // Months count from March as 0, and (153 * m + 2) / 5 is the number of days before month m: 0,
    // 31, 61, 92. For 1970-01-01 the day of the year is 306, so the month is 1532 / 153 = 10 and
    // the day 306 - 306 + 1 = 1.
    const unsigned shifted_month = (5 * day_of_year + 2) / 153;
    const unsigned day = day_of_year - (153 * shifted_month + 2) / 5 + 1;
    const unsigned month = shifted_month < 10 ? shifted_month + 3 : shifted_month - 9;
    // January and February close a year that began in March, so they belong to the next calendar
    // year.
    return {static_cast<std::int64_t>(year_of_era) + era * 400 + (month <= 2 ? 1 : 0), month, day};
}

// Inverse of DateFromDays, for a date already checked to exist. 1970-01-01 counts as year 1969:
// era 4, year 369 of it, day 306 of that year, so day 135,080 of the era; 4 * 146,097 + 135,080 -
// 719,468 = 0.
std::int64_t DaysFromDate(Date date) {
    const std::int64_t year = date.year - (date.month <= 2 ? 1 : 0);
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const auto year_of_era = static_cast<unsigned>(year - era * 400);
    const unsigned day_of_year = (153 * (date.month > 2 ? date.month - 3 : date.month + 9) + 2) / 5 + date.day - 1;
    const unsigned day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
    return era * 146'097 + static_cast<std::int64_t>(day_of_era) - 719'468;
}

unsigned DaysInMonth(std::int64_t year, unsigned month) {
    static constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    // `month` must be 1 to 12, as it indexes the array; ParseFileTime checks that before it calls.
    return month == 2 && leap ? 29 : kDays[month - 1];
}

// Reads exactly `count` digits at `pos`.
std::optional<std::uint64_t> Digits(std::string_view text, std::size_t& pos, std::size_t count) {
    // `pos` must not lie past the end, or the unsigned subtraction wraps. It moves on success
    // alone, so a failed read leaves it where it was.
    if (text.size() - pos < count) return std::nullopt;
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const char c = text[pos + i];
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
    }
    pos += count;
    return value;
}

bool Literal(std::string_view text, std::size_t& pos, char wanted) {
    if (pos >= text.size() || text[pos] != wanted) return false;
    ++pos;
    return true;
}

// ---- Writing ---------------------------------------------------------------

void AppendProperty(std::string& line, const PropertyValue& property) {
    // Yields [id,type,value]: property 5 holding the number 7 becomes [5,"i4",7]. ReadProperty
    // takes the same three type names back, so the two must change together.
    line += '[';
    line += std::to_string(property.id());
    switch (property.type()) {
        case PropertyType::Integer:
            line += R"(,"i4",)";
            line += std::to_string(*property.AsInteger());
            break;
        case PropertyType::Text:
            line += R"(,"text",)";
            json::AppendString(line, *property.AsText());
            break;
        case PropertyType::FileTime:
            line += R"(,"filetime",")";
            line += FormatFileTime(*property.AsFileTime());
            line += '"';
            break;
    }
    line += ']';
}

std::string RecordLine(const PropertyRecord& record) {
    std::string line = R"({"props":[)";
    for (std::size_t i = 0; i < record.size(); ++i) {
        if (i > 0) line += ',';
        AppendProperty(line, record[i]);
    }
    line += "]}";
    return line;
}

// Keeps the stored bytes as two hex digits each, high half first: record 12 with bytes A5 0F gives
// "a50f". Restorer refuses such a line, so it serves for rescue and not for restoring.
std::string DamagedLine(CEOID id, std::span<const std::uint8_t> bytes) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string line = R"({"damaged":{"record":)" + std::to_string(id) + R"(,"bytes":")";
    line.reserve(line.size() + bytes.size() * 2 + 3);
    for (const std::uint8_t byte : bytes) {
        line += kHex[byte >> 4];
        line += kHex[byte & 0xF];
    }
    line += "\"}}";
    return line;
}

Status DumpTable(ObjectStore& store, const TableEntry& table, std::ostream& out, const DumpOptions& options,
                 std::vector<DamagedRecord>& damaged) {
    // A table of our own shows only once it holds records, so that a store
    // that never needed one dumps as the seven alone.
    bool own = false;
    for (const TableDescriptor& described : kOwnTableCatalogue) own = own || described.name == table.name;
    bool named = false;
    // Writes the table line at most once and before anything that belongs to the table, because
    // Restorer puts records into the table named last. Tables outside kOwnTableCatalogue get
    // theirs at once, even when empty.
    const auto name_table = [&] {
        if (named) return;
        named = true;
        std::string line = R"({"table":)";
        json::AppendString(line, table.name);
        line += '}';
        out << line << '\n';
    };
    if (!own) name_table();

    CEOID id = table.id;
    Result<DatabaseHandle> handle = store.OpenTable(id, table.name);
    if (!handle) return handle.status();
    PropertyRecord record;
    std::vector<std::uint8_t> bytes;
    while (true) {
        // Three outcomes: id 0 ends the table, empty `bytes` means `record` was read, and filled
        // `bytes` are the stored form of a record that could not be.
        Result<CEOID> read = handle->ReadNextStored(record, bytes);
        if (!read) return read.status();
        if (*read == 0) return Status::Ok();
        if (bytes.empty()) {
            name_table();
            out << RecordLine(record) << '\n';
            continue;
        }
        // Noted whether or not the bytes are written, so the caller can learn what is missing from
        // the dump.
        damaged.push_back({table.id, table.name, *read, bytes.size()});
        if (options.raw_damaged) {
            name_table();
            out << DamagedLine(*read, bytes) << '\n';
        }
    }
}

// Reads one line, without its end, into `line`; false at the end of the
// input. A line past the bound stops the read with `too_long` set, so no
// input can make the restore hold more than that.
bool ReadBoundedLine(std::istream& in, std::string& line, bool& too_long) {
    // True means that a line was met, even one that is too long, so the caller must look at
    // `too_long` before using `line`.
    line.clear();
    too_long = false;
    constexpr std::streamsize kChunk = 64 * 1024;
    char chunk[kChunk];
    bool any = false;
    auto append = [&](std::size_t count) {
        // Checked before the append, so `line` itself never grows past the bound.
        if (line.size() + count > kMaxDumpLineBytes) {
            too_long = true;
            return false;
        }
        line.append(chunk, count);
        return true;
    };
    while (true) {
        in.getline(chunk, kChunk);
        const auto got = static_cast<std::size_t>(in.gcount());
        if (in.eof()) {  // the last line, without an end
            if (!append(got)) return true;
            // An unterminated last line still counts as a line; with nothing read, the input is at
            // its end.
            return any || got > 0;
        }
        if (!in.fail()) {  // ended by its line end, which gcount counts
            (void)append(got - 1);
            return true;
        }
        if (in.bad()) return false;
        // The chunk filled up and the line goes on.
        if (!append(got)) return true;
        any = true;
        // A full buffer sets failbit, which would make the next getline read nothing. A line of
        // 100,000 characters comes as 65,535, then 34,465 and its line end. End of input and a
        // broken stream have been dealt with above, so no other state is lost.
        in.clear();
    }
}

// ---- Reading ---------------------------------------------------------------

Status LineError(std::size_t line, std::string_view what) {
    return Status::Error("line " + std::to_string(line) + ": " + std::string(what));
}
// The store's failure on the line, which keeps SQLite's code.
Status LineError(std::size_t line, const Status& why) { return why.WithMessage(LineError(line, why.message()).message()); }

// The member names of an object, each exactly once and no others.
bool HasExactly(const json::Value& value, std::initializer_list<std::u16string_view> names) {
    // With as many members as there are distinct names, finding every name leaves no room for an
    // extra or repeated member. Callers rely on a true result to use Find without a null check.
    if (value.kind != json::Value::Kind::Object || value.members.size() != names.size()) return false;
    for (std::u16string_view name : names) {
        if (value.Find(name) == nullptr) return false;
    }
    return true;
}

std::string Quoted(std::u16string_view text) {
    std::string out;
    json::AppendString(out, text);
    return out;
}

Result<PropertyValue> ReadProperty(const json::Value& item) {
    using Kind = json::Value::Kind;
    // The size is tested before the items are looked at, so a short array is refused and not read
    // past its end.
    if (item.kind != Kind::Array || item.items.size() != 3 || item.items[0].kind != Kind::Integer ||
        item.items[1].kind != Kind::String) {
        return Status::Error("a property is not [id, type, value]");
    }
    const std::int64_t id = item.items[0].integer;
    // Must come before the cast, which would turn 65536 into 0.
    if (id < 0 || id > 0xFFFF) return Status::Error("a property id is not between 0 and 65535");
    const auto property_id = static_cast<std::uint16_t>(id);
    const std::u16string& type = item.items[1].string;
    const json::Value& value = item.items[2];
    if (type == u"i4") {
        if (value.kind != Kind::Integer || value.integer < std::numeric_limits<std::int32_t>::min() ||
            value.integer > std::numeric_limits<std::int32_t>::max()) {
            return Status::Error("an i4 value is not a 32-bit whole number");
        }
        return PropertyValue::Integer(property_id, static_cast<std::int32_t>(value.integer));
    }
    if (type == u"text") {
        if (value.kind != Kind::String) return Status::Error("a text value is not a string");
        return PropertyValue::Text(property_id, value.string);
    }
    if (type == u"filetime") {
        std::optional<std::uint64_t> ticks;
        if (value.kind == Kind::String) {
            const std::u16string& text = value.string;
            // Narrowing to char keeps just the low byte, so U+0130 would pass as the digit 0. Text
            // with such characters is refused before it is narrowed.
            const bool ascii = std::all_of(text.begin(), text.end(), [](char16_t c) { return c < 0x80; });
            if (ascii) ticks = ParseFileTime(std::string(text.begin(), text.end()));
        }
        if (!ticks) return Status::Error("a filetime value is not \"YYYY-MM-DDTHH:MM:SS.fffffff\"");
        // The date pickers end there; a store holds no later date.
        static const std::uint64_t kPastLastDay = *ParseFileTime("10000-01-01T00:00:00.0000000");
        // ParseFileTime itself accepts five-digit years, which is how the bound can be written as
        // 10000-01-01. The narrower limit therefore belongs here.
        if (*ticks >= kPastLastDay) {
            return Status::Error("a filetime value is past 9999-12-31, the last day a date can be");
        }
        return PropertyValue::Time(property_id, *ticks);
    }
    return Status::Error("unknown property type " + Quoted(type));
}

Result<PropertyRecord> ReadRecord(const json::Value& props) {
    if (props.kind != json::Value::Kind::Array) return Status::Error("\"props\" is not an array");
    PropertyRecord record;
    record.reserve(props.items.size());
    for (std::size_t i = 0; i < props.items.size(); ++i) {
        Result<PropertyValue> property = ReadProperty(props.items[i]);
        // Properties are counted from 1 in messages. One bad property refuses the whole record.
        if (!property) return Status::Error("property " + std::to_string(i + 1) + ": " + property.message());
        record.push_back(std::move(*property));
    }
    return record;
}

// Restores line by line into an open transaction.
class Restorer {
public:
    explicit Restorer(ObjectStore& store) : store_(store) {}

    Status Line(std::size_t number, std::string_view text) {
        // Blank lines are errors wherever they stand, also at the end of the dump.
        if (text.find_first_not_of(" \t\r") == std::string_view::npos) return LineError(number, "empty line");
        Result<json::Value> value = json::Parse(text);
        if (!value) return LineError(number, value.message());
        Status read = number == 1 ? Header(*value) : Entry(*value);
        return read ? read : LineError(number, read);
    }

private:
    static Status Header(const json::Value& value) {
        if (!HasExactly(value, {u"format", u"version"})) {
            return Status::Error("expected the header " + std::string(kHeader));
        }
        const json::Value* format = value.Find(u"format");
        const json::Value* version = value.Find(u"version");
        if (format->kind != json::Value::Kind::String || format->string != u"vantorel-store") {
            return Status::Error("not a Vantorel store dump");
        }
        if (version->kind != json::Value::Kind::Integer || version->integer != kDumpVersion) {
            return Status::Error("dump version is not 1");
        }
        return Status::Ok();
    }

    Status Entry(const json::Value& value) {
        // Refused with its own message, so a dump holding damaged records cannot be restored with
        // those silently dropped.
        if (HasExactly(value, {u"damaged"})) {
            return Status::Error("a damaged record, kept as its bytes; take the line out to restore the others");
        }
        if (HasExactly(value, {u"table"})) return Table(*value.Find(u"table"));
        if (HasExactly(value, {u"props"})) return Record(*value.Find(u"props"));
        return Status::Error(R"(expected {"table":...} or {"props":[...]})");
    }

    Status Table(const json::Value& name) {
        if (name.kind != json::Value::Kind::String) return Status::Error("a table name is not a string");
        // Tracks the names in the dump, not in the store: a table that the store already has is
        // fine, a second line for it is not.
        if (!seen_.insert(name.string).second) return Status::Error("table " + Quoted(name.string) + " appears twice");
        Result<CEOID> created = CeCreateDatabase(store_, name.string);
        if (!created) return created.status();
        CEOID id = *created;  // 0 for a table that exists: opened by name
        Result<DatabaseHandle> handle = store_.OpenTable(id, name.string);
        if (!handle) return handle.status();
        // Records that follow go into this table until another table line replaces the handle.
        table_ = std::move(*handle);
        return Status::Ok();
    }

    Status Record(const json::Value& props) {
        // `table_` starts closed and opens with the first table line, so this catches a record
        // that has no table.
        if (!table_.is_open()) return Status::Error("a record comes before any table");
        Result<PropertyRecord> record = ReadRecord(props);
        if (!record) return record.status();
        // Id 0 asks for a new record. Record lines carry no id, so a restored record need not have
        // the id it had before.
        return CeWriteRecordProps(table_, 0, *record).status();
    }

    ObjectStore& store_;
    std::set<std::u16string> seen_;
    DatabaseHandle table_;
};

}  // namespace

std::string FormatFileTime(std::uint64_t ticks) {
    // Signed before the subtraction, because days before 1970 are negative: tick 0 is day
    // -134,774, which is 1601-01-01.
    const Date date = DateFromDays(static_cast<std::int64_t>(ticks / kTicksPerDay) - kDaysFrom1601To1970);
    const std::uint64_t of_day = ticks % kTicksPerDay;
    const std::uint64_t seconds = of_day / kTicksPerSecond;
    char text[48];
    // The largest tick count falls in a five-digit year and gives 28 characters, so the buffer has
    // room to spare.
    std::snprintf(text, sizeof text, "%04lld-%02u-%02uT%02u:%02u:%02u.%07llu", static_cast<long long>(date.year),
                  date.month, date.day, static_cast<unsigned>(seconds / 3600), static_cast<unsigned>(seconds / 60 % 60),
                  static_cast<unsigned>(seconds % 60), static_cast<unsigned long long>(of_day % kTicksPerSecond));
    return text;
}

std::optional<std::uint64_t> ParseFileTime(std::string_view text) {
    std::size_t year_digits = 0;
    while (year_digits < text.size() && text[year_digits] >= '0' && text[year_digits] <= '9') ++year_digits;
    // Four digits, or more without a leading zero; the largest tick count
    // falls in a five-digit year.
    if (year_digits < 4 || year_digits > 5 || (year_digits > 4 && text[0] == '0')) return std::nullopt;
    std::size_t pos = 0;
    // The digits are counted beforehand because Digits needs an exact length and the year may have
    // four or five.
    const auto year = Digits(text, pos, year_digits);
    std::optional<std::uint64_t> month, day, hour, minute, second, fraction;
    // Stops at the first part that does not fit. Each assignment is tested for holding a value,
    // not for being nonzero, so hour 00 passes. The last test refuses text after the fraction.
    const bool shaped = Literal(text, pos, '-') && (month = Digits(text, pos, 2)) && Literal(text, pos, '-') &&
                        (day = Digits(text, pos, 2)) && Literal(text, pos, 'T') && (hour = Digits(text, pos, 2)) &&
                        Literal(text, pos, ':') && (minute = Digits(text, pos, 2)) && Literal(text, pos, ':') &&
                        (second = Digits(text, pos, 2)) && Literal(text, pos, '.') &&
                        (fraction = Digits(text, pos, 7)) && pos == text.size();
    // The lower bound on the year keeps the day count below from going negative, which its
    // unsigned cast needs. A leap second, written as 60, is refused.
    if (!shaped || *year < 1601 || *month < 1 || *month > 12 || *hour > 23 || *minute > 59 || *second > 59) {
        return std::nullopt;
    }
    const auto y = static_cast<std::int64_t>(*year);
    const auto m = static_cast<unsigned>(*month);
    if (*day < 1 || *day > DaysInMonth(y, m)) return std::nullopt;

    const std::int64_t days_since_1970 = DaysFromDate({y, m, static_cast<unsigned>(*day)});
    const auto days = static_cast<std::uint64_t>(days_since_1970 + kDaysFrom1601To1970);
    // 01:02:03.5000000 is 3,723 seconds and 5,000,000 ticks, together 37,235,000,000.
    const std::uint64_t of_day = ((*hour * 60 + *minute) * 60 + *second) * kTicksPerSecond + *fraction;
    // Tests the sum by dividing, before it is formed, since the product could wrap. Day 21,350,398
    // is the last that can fit, and then just for its first hours; year 99999 is refused.
    if (days > (std::numeric_limits<std::uint64_t>::max() - of_day) / kTicksPerDay) return std::nullopt;
    return days * kTicksPerDay + of_day;
}

Status DumpStore(ObjectStore& store, std::ostream& out, const DumpOptions& options) {
    // One view for the whole dump: a commit made meanwhile is in it whole or
    // not at all.
    Result<StoreReadSnapshot> snapshot = store.ReadSnapshot();
    if (!snapshot) return snapshot.status();
    Result<std::vector<TableEntry>> tables = store.Tables();
    if (!tables) return tables.status();
    std::vector<DamagedRecord> own;
    // With a list from the caller, damage is reported there and the dump still succeeds. Without
    // one, the local list turns it into an error at the end, after the readable records have been
    // written.
    std::vector<DamagedRecord>& damaged = options.damaged != nullptr ? *options.damaged : own;
    out << kHeader << '\n';
    for (const TableEntry& table : *tables) {
        if (Status dumped = DumpTable(store, table, out, options, damaged); !dumped) return dumped;
    }
    // Flushed before the test, so a failure to write buffered text is seen here and not lost.
    out.flush();
    if (!out) return Status::Error("writing the dump failed");
    if (options.damaged == nullptr && !own.empty()) {
        return Status::Error(std::to_string(own.size()) + " damaged records were left out of the dump");
    }
    return Status::Ok();
}

Status RestoreStore(ObjectStore& store, std::istream& in) {
    Result<bool> holds = store.HoldsRecords();
    if (!holds) return holds.status();
    // Asked before the transaction begins; tables may exist, but a single record in the store
    // refuses the restore.
    if (*holds) {
        return Status::Error("the store \"" + store.path().string() + "\" already holds records; nothing was restored");
    }
    Result<StoreTransaction> transaction = store.BeginTransaction();
    if (!transaction) return transaction.status();

    Restorer restorer(store);
    std::string text;
    std::size_t number = 0;
    bool too_long = false;
    while (ReadBoundedLine(in, text, too_long)) {
        ++number;
        if (too_long) {
            return LineError(number, "the line is longer than " + std::to_string(kMaxDumpLineBytes >> 20) +
                                         " MiB; nothing was restored");
        }
        // Leaves without reaching Commit, as do the other errors in and after this loop, so a dump
        // is taken whole or not at all.
        if (Status read = restorer.Line(number, text); !read) return read;
    }
    // ReadBoundedLine returns false both at the end and on a broken stream. Telling them apart
    // here keeps a dump that was cut short by a read error from being committed.
    if (in.bad()) return Status::Error("reading the dump failed");
    if (number == 0) return LineError(1, "the dump is empty");
    return transaction->Commit();
}

}  // namespace vantorel
