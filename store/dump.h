// The whole store as text, one JSON value a line, and back:
//
//   {"format":"vantorel-store","version":1}
//   {"table":"Tarrowvindle_Vehicle"}
//   {"props":[[1,"i4",1],[2,"text","Ford"],[11,"filetime","2003-06-02T14:05:00.0000000"]]}
//   ...
//
// Tables come in creation order, each followed by its records in stored
// order (a table of our own only when it holds records), each record's properties in stored order as [id, type, value]. A
// date-time is its tick count as a proleptic Gregorian wall-clock time since
// 1601-01-01, seven fraction digits, no time zone. Texts are JSON strings;
// unpaired surrogates and control characters are written as \u escapes, so
// every text survives exactly.
#pragma once

#include "store/object_store.h"
#include "store/status.h"

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantorel {

struct DumpOptions {
    // Each damaged record is also written, in its place, as
    //   {"damaged":{"record":ID,"bytes":"HEX"}}
    // so that nothing is lost; a restore refuses such a line.
    bool raw_damaged = false;
    // Where the damaged records go, table by table; when null, a store with
    // damaged records fails the dump once every other record is written.
    std::vector<DamagedRecord>* damaged = nullptr;
};

// The whole store as it is at one moment (one read snapshot), every record
// that decodes; damaged records are left out (or written raw) and told.
[[nodiscard]] Status DumpStore(ObjectStore& store, std::ostream& out, const DumpOptions& options = {});

// The longest line a restore reads; a longer one fails with its number.
inline constexpr std::size_t kMaxDumpLineBytes = std::size_t{64} << 20;

// Reads a dump into a store that holds no records yet, in one transaction:
// tables it names are created when missing, and its records added in order.
// Refuses a store that holds records; bad input fails with the line number,
// and either way the store is left as it was.
[[nodiscard]] Status RestoreStore(ObjectStore& store, std::istream& in);

// "YYYY-MM-DDTHH:MM:SS.fffffff" for a tick count, and back; parsing accepts
// exactly that form (a year of four or more digits) and valid dates only.
std::string FormatFileTime(std::uint64_t ticks);
std::optional<std::uint64_t> ParseFileTime(std::string_view text);

}  // namespace vantorel
