// Everything the program keeps for the whole run, in one place.
#pragma once

#include "platform/platform.h"
#include "store/record_store.h"
#include "schema/logs.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The screens name the logs as the catalogue does.
using vantorel::kLogKindCount;
using vantorel::LogKind;

enum class EntryMode { Adding, Editing };

// The log entry last tapped in a log's list: its date text and number text.
struct EntryRef {
    std::u16string dateText;
    std::u16string numberText;
};

struct LogState {
    EntryMode mode = EntryMode::Adding;
    EntryRef entry;
    std::int16_t workingNumber = 0;
    // The vehicle's entries as the form's save left them, read by the save
    // itself: the list shows them instead of reading them again.
    std::optional<std::vector<vantorel::PropertyRecord>> savedEntries;
};

struct AppState {
    HINSTANCE instance = nullptr;
    HWND mainWindow = nullptr;
    HWND commandBar = nullptr;
    HWND vehicleList = nullptr;     // the current vehicle list, null while another screen shows
    HWND vehicleProfile = nullptr;  // the current vehicle profile form
    HFONT bannerFont = nullptr;     // made once with the main window
    SHACTIVATEINFO activateInfo;    // kept for the settings-change handling

    std::unique_ptr<vantorel::RecordStore> records;  // over the store file
    bool damageReported = false;                     // the damaged records have been told

    vantorel::VehicleRef vehicleRef;            // the vehicle last tapped in the list
    EntryMode profileMode = EntryMode::Adding;  // of the vehicle profile form
    std::int16_t profileNumber = 0;             // RecordNumber of the vehicle being edited
    std::array<LogState, kLogKindCount> logs;

    // The screens the main window opens, filled in by the program's wiring:
    // the vehicle list (every screen's way back ends there) and the vehicle
    // profile (New Vehicle).
    HWND (*createVehicleList)(HWND owner) = nullptr;
    HWND (*createVehicleProfile)(HWND owner) = nullptr;
    // What the main window answers another copy's WM_COPYDATA with (a
    // second start's request); set by RunVantorel in app/, 0 when unset.
    LRESULT (*answerCopyData)(const COPYDATASTRUCT* data) = nullptr;
};

AppState& App();

inline LogState& LogStateOf(LogKind kind)
{
    return App().logs[static_cast<int>(kind)];
}
