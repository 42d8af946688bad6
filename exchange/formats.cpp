/*
 * Finds which format a text is in and hands the reading over to it. The first row is read once and
 * offered to the entries of AllFormats in turn; the first that recognises it reads the remaining
 * rows from the same reader, with the state built around the result. When none does, the error
 * quotes the header.
 */
#include "exchange/formats.h"

#include "exchange/text.h"

#include <array>

namespace vantorel::exchange {

std::span<const Format* const> AllFormats()
{
    // The count must match the entries: one too few would leave a null pointer at the end, which
    // ReadExchangeFile would dereference.
    static constexpr std::array<const Format*, 15> kFormats = {
        &kOwnFormat,          &kLubeLoggerFuel,  &kLubeLoggerOdometer, &kLubeLoggerService, &kLubeLoggerTax,
        &kFuellyWeb,          &kFuellyApp,       &kAcarSections,       &kDrivvoSections,    &kSimplyAutoLog,
        &kSimplyAutoVehicles, &kSimplyAutoTrips, &kFuelioBackup,       &kSpritmonitorFuel,  &kSpritmonitorCosts,
    };
    return kFormats;
}

TableId TableOf(LogChoice log)
{
    switch (log) {
    case LogChoice::Repairs:
        return TableId::Repair;
    case LogChoice::Maintenance:
        return TableId::Maintain;
    case LogChoice::Expenses:
        return TableId::Expenses;
    }
    return TableId::Maintain;
}

Result<FileReading> ReadExchangeFile(std::string_view text, const ReadOptions& options, const DraftSink& sink)
{
    if (!IsUtf8(text))
        return Status::Error("the text is not UTF-8");
    TextInPieces pieces(text);
    return ReadExchangeFile(pieces, options, sink);
}

Result<FileReading> ReadExchangeFile(TextSource& text, const ReadOptions& options, const DraftSink& sink)
{
    CsvReader reader(text);
    FileReading out;
    ReadingState state(out, options, sink);

    Result<std::optional<CsvRow>> first = reader.Next();
    if (!first)
        return first.status();
    if (!*first)
        return Status::Error("the file is empty");
    // Refers into `first`, which has to outlive the format's reading.
    const CsvRow& first_row = **first;
    const Header header(first_row);
    for (const Format* format : AllFormats()) {
        if (!format->recognises(first_row, header))
            continue;
        out.format = std::string(format->name);
        // A failure here is final: the reader may have moved on, so no later format is tried.
        if (Status read = format->read(reader, first_row, state); !read)
            return read;
        return out;
    }
    std::string names;
    // A header of eight cells is quoted by its first six, joined with commas.
    for (std::size_t i = 0; i < first_row.cells.size() && i < 6; ++i)
        names += (i > 0 ? "," : "") + first_row.cells[i];
    return Status::Error("line " + std::to_string(first_row.line) + ": the header " + Quoted(names) +
                         " is not one of a file Vantorel reads (see docs/data-exchange.md)");
}

}  // namespace vantorel::exchange
