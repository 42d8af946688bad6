/*
 * Turns missing record values into plain defaults for the screens, and carries times between the
 * FILETIME form that records hold and the SYSTEMTIME form that pickers use.
 */
#include "shell/record_fields.h"

#include "store/record_store.h"

using vantorel::PropertyRecord;

// The view does not own its text, so the record must outlive it.
std::u16string_view TextIn(const PropertyRecord& record, int position)
{
    return vantorel::TextAt(record, static_cast<std::uint16_t>(position)).value_or(std::u16string_view());
}

std::optional<std::uint64_t> TimeIn(const PropertyRecord& record, int position)
{
    const vantorel::PropertyValue* property = vantorel::PropertyAt(record, static_cast<std::uint16_t>(position));
    return property ? property->AsFileTime() : std::nullopt;
}

std::int16_t NumberIn(const PropertyRecord& record)
{
    return vantorel::ReadRecordNumber(record).value_or(0);
}

void SetPickerTime(HWND dialog, int picker, std::optional<std::uint64_t> fileTime)
{
    if (!fileTime)
        return;
    SYSTEMTIME time = FileTimeToSystemTime(*fileTime);
    SendDlgItemMessageW(dialog, picker, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&time));
}

std::uint64_t PickerTime(HWND dialog, int picker)
{
    SYSTEMTIME time;
    SendDlgItemMessageW(dialog, picker, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&time));
    return SystemTimeToFileTime(time);
}

std::u16string FieldText(HWND dialog, int control, std::size_t limit)
{
    // One more than the limit leaves room for the terminator: a limit of 20 asks for 21.
    return GetDlgItemTextW(dialog, control, static_cast<int>(limit) + 1);
}
