// Fuzz target: reading a file to import. Any bytes are read to an end, as a
// file of rows or a failure; each row's cells written again as we write
// them read back the same; every text a draft takes fits its form field,
// every row line and every notice names a line of the file.
#include "exchange/columns.h"
#include "exchange/csv.h"
#include "exchange/drafts.h"
#include "exchange/encoding.h"
#include "tests/fuzz/fuzz_check.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace vantorel::exchange;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::size_t lines = static_cast<std::size_t>(std::count(bytes.begin(), bytes.end(), '\n') +
                                                       std::count(bytes.begin(), bytes.end(), '\r')) +
                              1;

    CsvReader reader(bytes);
    std::size_t last_line = 0;
    while (true) {
        vantorel::Result<std::optional<CsvRow>> row = reader.Next();
        if (!row || !*row)
            break;
        FUZZ_CHECK((*row)->line > last_line && (*row)->line <= lines);
        last_line = (*row)->line;
        // After a header row, as in every file we write: a byte-order mark
        // begins only a file.
        std::string again = "header\r\n";
        AppendRow(again, (*row)->cells);
        CsvReader back(again);
        FUZZ_CHECK(back.Next().ok());
        vantorel::Result<std::optional<CsvRow>> reread = back.Next();
        FUZZ_CHECK(reread.ok());
        const bool all_empty = std::all_of((*row)->cells.begin(), (*row)->cells.end(),
                                           [](const std::string& cell) { return cell.empty(); });
        if (!all_empty || (*row)->cells.size() > 1) {
            FUZZ_CHECK(reread->has_value());
            FUZZ_CHECK((*reread)->cells.size() == (*row)->cells.size());
            for (std::size_t i = 0; i < (*row)->cells.size(); ++i) {
                FUZZ_CHECK(StripFormulaGuard((*reread)->cells[i]) == (*row)->cells[i]);
            }
        }
    }

    vantorel::Result<DecodedText> text = DecodeFile(bytes, std::nullopt);
    if (!text)
        return 0;
    std::vector<Draft> drafts;
    vantorel::Result<FileReading> reading =
        ReadExchangeFile(text->utf8, {}, [&drafts](Draft&& draft) { drafts.push_back(std::move(draft)); });
    if (!reading)
        return 0;
    for (const Draft& draft : drafts) {
        FUZZ_CHECK(draft.line >= 1 && draft.line <= lines);
        for (const Column& column : ColumnsOf(draft.table).columns) {
            const auto& text = draft.texts[PositionOf(draft.table, column)];
            const std::size_t limit = column.field == Field::DateText ? vantorel::kDateTextLimit : column.limit;
            if (text && limit != 0)
                FUZZ_CHECK(text->size() <= limit);
        }
    }
    for (const Notice& notice : reading->refused)
        FUZZ_CHECK(notice.line >= 1 && notice.line <= lines);
    for (const Notice& notice : reading->warnings)
        FUZZ_CHECK(notice.line >= 1 && notice.line <= lines);
    return 0;
}
