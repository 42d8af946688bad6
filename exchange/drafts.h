// A file read into the records it asks for, before the store is touched:
// each row that can be read becomes a draft, with the texts and date-times
// its record is to hold by position, cut to the form's limits. Which vehicle
// it belongs to and its number are settled when it is added (import.h).
#pragma once

#include "exchange/values.h"

#include "store/record_store.h"

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace vantorel::exchange {

// How a row names its vehicle.
struct VehicleNaming {
    enum class Kind {
        None,  // the file names no vehicle: --vehicle does
        Ref,   // display name and key, as our own files carry them
        Name,  // another program's name for it, the name of a new vehicle
    };
    Kind kind = Kind::None;
    std::u16string name;
    std::u16string key;  // Ref only
};

inline constexpr std::size_t kMostProperties = 16;

struct Draft {
    std::size_t line = 0;
    TableId table = TableId::Fuel;
    VehicleNaming vehicle;
    // By 1-based position; what a draft leaves unset the record gets as a
    // form would (empty texts, the date text from the date).
    std::array<std::optional<std::u16string>, kMostProperties> texts;
    std::array<std::optional<std::uint64_t>, kMostProperties> times;
};

struct Notice {
    std::size_t line = 0;
    std::string text;
};

struct FileReading {
    std::string format;    // what the file was read as: "Fuelly fill-ups"
    std::size_t rows = 0;  // rows of records read, headers aside
    std::size_t rows_cut = 0;
    std::vector<Draft> drafts;
    std::vector<Notice> warnings;  // texts cut, columns dropped
    std::vector<Notice> refused;   // rows that cannot be read
};

struct ReadOptions {
    std::optional<DateOrder> date_order;
    // The file's name without its folder: it tells apart another program's
    // files that share one header.
    std::string file_name;
};

// Reads a whole file. Fails, with the line where it applies, when the file is
// not one we read or is not CSV; a row that cannot be read is refused and the
// reading goes on, so that every refused row can be told at once.
[[nodiscard]] Result<FileReading> ReadExchangeFile(std::string_view bytes, const ReadOptions& options);

}  // namespace vantorel::exchange
