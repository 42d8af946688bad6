// A file read into the records it asks for: each row that can be read
// becomes a draft, with the texts and date-times its record is to hold by
// position, cut to the form's limits, and is handed on at once, so that a
// reading holds one row at a time. Which vehicle it belongs to and its
// number are settled when it is added (import.h).
#pragma once

#include "exchange/text_source.h"
#include "exchange/values.h"

#include "store/record_store.h"

#include <array>
#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vantorel::exchange {

// How a row names its vehicle.
struct VehicleNaming {
    enum class Kind {
        None,  // the file names no vehicle: --vehicle does
        Ref,   // display name and key, as our own files carry them
        Name,  // another program's name for it, whole, the name of a new vehicle
    };
    Kind kind = Kind::None;
    std::u16string name;
    std::u16string key;  // Ref only
};

inline constexpr std::size_t kMostProperties = 16;

struct Draft {
    std::size_t line = 0;
    TableId table = TableId::Fuel;
    // A log row's vehicle; for a vehicle row of another program (its list
    // of vehicles), the vehicle itself, by name, with its plate in the texts.
    VehicleNaming vehicle;
    // By 1-based position; what a draft leaves unset the record gets as a
    // form would (empty texts, the date text from the date).
    std::array<std::optional<std::u16string>, kMostProperties> texts;
    std::array<std::optional<std::uint64_t>, kMostProperties> times;
    std::array<std::optional<std::int32_t>, kMostProperties> integers;
};

struct Notice {
    std::size_t line = 0;
    std::string text;
};

// Past this many of a file, warnings and refusals are only counted.
inline constexpr std::size_t kMostNoticesKept = 100;

// What a first reading of a file settles for the second: the decimal mark
// of each column, by section and column, and the order of its dates.
struct FileSurvey {
    std::map<std::pair<std::size_t, std::size_t>, DecimalEvidence> decimals;
    std::optional<DateOrder> date_order;
    std::size_t date_order_line = 0;  // the first row that settles it
};

struct FileReading {
    std::string format;    // what the file was read as: "Fuelly fill-ups"
    std::size_t rows = 0;  // rows of records read, headers aside
    std::size_t rows_cut = 0;
    std::size_t warning_count = 0;
    std::size_t refused_count = 0;
    // By table, in catalogue order; a row refused before its table is known
    // counts in refused_count only.
    std::array<std::size_t, kAllTableCount> cut_by_table{};
    std::array<std::size_t, kAllTableCount> refused_by_table{};
    std::vector<Notice> warnings;  // texts cut, columns dropped: the first kMostNoticesKept
    std::vector<Notice> refused;   // rows that cannot be read: the first kMostNoticesKept
    // The fuel unit taken where the file does not say one; empty when it does.
    std::u16string unit_assumed;
    // The distance unit the file states, where it states one ("km", "mi").
    std::string distance_unit;
    FileSurvey survey;
};

// Which of our logs a file goes to where it cannot say (--log).
enum class LogChoice { Repairs, Maintenance, Expenses };

struct ReadOptions {
    std::optional<DateOrder> date_order;
    std::optional<LogChoice> log;
    // --volume-unit: the fuel unit ("Gallon" or "Liter") of a file that does not say.
    std::optional<std::u16string> volume_unit;
    // The first reading's findings, for the second; none for the first.
    const FileSurvey* survey = nullptr;
};

using DraftSink = std::function<void(Draft&&)>;

// Reads a whole file of UTF-8 text as it comes (encoding.h), handing each
// draft to `sink`. Fails, with the line where it applies, when the file is
// not one we read or is not CSV, or its text cannot be read; a row that
// cannot be read is refused and the reading goes on, so that every refused
// row can be told at once.
[[nodiscard]] Result<FileReading> ReadExchangeFile(TextSource& text, const ReadOptions& options, const DraftSink& sink);
// The same of a text the caller holds.
[[nodiscard]] Result<FileReading> ReadExchangeFile(std::string_view text, const ReadOptions& options,
                                                   const DraftSink& sink);

}  // namespace vantorel::exchange
