// Reading a stored record by position, and moving date-times between records
// and pickers, as every screen does.
#pragma once

#include "platform/platform.h"
#include "store/property.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The text at a 1-based position; empty when the record is shorter or holds
// something else there.
std::u16string_view TextIn(const vantorel::PropertyRecord& record, int position);
std::optional<std::uint64_t> TimeIn(const vantorel::PropertyRecord& record, int position);
// The record's RecordNumber; 0 when it has none.
std::int16_t NumberIn(const vantorel::PropertyRecord& record);

// What a form reads of an edit that holds at most `limit` characters.
std::u16string FieldText(HWND dialog, int control, std::size_t limit);

// A picker shows a stored date-time unchanged; no value leaves it as it is.
void SetPickerTime(HWND dialog, int picker, std::optional<std::uint64_t> fileTime);
std::uint64_t PickerTime(HWND dialog, int picker);
