/*
 * Runs the entry form for a log of the kind its descriptor describes: the layout tells, position
 * by position, where a stored property comes from, and hooks supply what one kind does
 * differently. In editing mode the form opens filled from the stored entry; otherwise it starts
 * blank for a new one. Save reads the controls back into a record, adds or overwrites it, and ends
 * the dialog with the next screen as its result. The mode, the entry's number and the rows for the
 * list are kept in the log's state, outside the dialog.
 */
#include "logs/log_entry_form.h"

#include "logs/log_records.h"
#include "shell/record_fields.h"
#include "shell/screen_style.h"
#include "shell/screen_switch.h"
#include "shell/store_messages.h"

using vantorel::PropertyRecord;
using vantorel::PropertyValue;

namespace {

// Month first with leading zeros: 2 June 2003 reads 06/02/2003.
constexpr std::u16string_view kDateTextFormat = u"MM/dd/yyyy";
constexpr int kDateTextRoom = vantorel::kDateTextLimit + 1;

void SetDateFormat(HWND dialog, int picker, std::u16string_view format)
{
    // The control reads up to a terminating null and is told no length, so the view must cover a
    // whole literal, not a slice of one.
    SendDlgItemMessageW(dialog, picker, DTM_SETFORMATW, 0, reinterpret_cast<LPARAM>(format.data()));
}

void SetLimits(HWND dialog, const LogKindDescriptor& log)
{
    for (const PropertySource& property : log.layout)
        if (property.source == Source::Field)
            SendDlgItemMessageW(dialog, property.control, EM_LIMITTEXT, property.limit, 0);
    if (log.vehicleFieldLimit)
        SendDlgItemMessageW(dialog, log.vehicleField, EM_LIMITTEXT, log.vehicleFieldLimit, 0);
}

// Puts a record's properties into the form in layout order. A kind whose
// fields compute others while they fill relies on that order: a computed
// field is filled after the fields it is computed from, so the stored value
// wins.
void LoadRecord(HWND dialog, const LogKindDescriptor& log, const PropertyRecord& record)
{
    SetDlgItemTextW(dialog, log.vehicleField, TextIn(record, vantorel::Describe(log.table).vehicle_name));
    // Positions count from 1 and the layout from 0, so position 1 is described by layout[0].
    for (int position = 1; position <= static_cast<int>(log.layout.size()); ++position) {
        const PropertySource& property = log.layout[position - 1];
        switch (property.source) {
        case Source::RecordNumber:
            // Kept so that saving the edit writes the record back under the number it already has.
            LogStateOf(log.kind).workingNumber = NumberIn(record);
            break;
        case Source::Field:
            // Setting an edit control's text can send EN_CHANGE at once, so the kind's onCommand
            // may run in the middle of this loop.
            SetDlgItemTextW(dialog, property.control, TextIn(record, position));
            break;
        case Source::Picker:
            SetPickerTime(dialog, property.control, TimeIn(record, position));
            break;
        case Source::Custom:
            log.hooks->loadProperty(dialog, position, record);
            break;
        case Source::NumberText:
        case Source::DateText:
        case Source::VehicleName:
        case Source::VehicleKey:
            // Nothing to show: ReadRecord makes these afresh from the number, the picker and the
            // current vehicle.
            break;
        }
    }
}

void OnInitDialog(HWND dialog, const LogKindDescriptor& log)
{
    InitFullScreenDialog(dialog);
    SetLimits(dialog, log);
    SetDateFormat(dialog, log.datePicker, log.dateShownAsText ? kDateTextFormat : kLongDateFormat);
    // Must come before any record is loaded: the fuel log fills its unit list here, and loading
    // then selects from that list.
    if (log.hooks->setUpForm)
        log.hooks->setUpForm(dialog);
    SetDlgItemTextW(dialog, log.vehicleField, App().vehicleRef.name);
    const LogState& state = LogStateOf(log.kind);
    if (state.mode != EntryMode::Editing)
        return;
    // Matching records are loaded one over another, so the last one's values stay in the form.
    App().records->ScanMatching(log.table, EntryMatch(state.entry),
                                [&](const PropertyRecord& record) { LoadRecord(dialog, log, record); });
}

// The date as MM/dd/yyyy text, taken from what the picker displays. A picker that shows the long
// format is switched over just for the reading.
std::u16string ReadDateText(HWND dialog, const LogKindDescriptor& log)
{
    if (log.dateShownAsText)
        return GetDlgItemTextW(dialog, log.datePicker, kDateTextRoom);
    SetDateFormat(dialog, log.datePicker, kDateTextFormat);
    std::u16string text = GetDlgItemTextW(dialog, log.datePicker, kDateTextRoom);
    // The form stays open when the save fails, so the long format has to be back by then.
    SetDateFormat(dialog, log.datePicker, kLongDateFormat);
    return text;
}

// The whole record as the form holds it, numbered `number`.
PropertyRecord ReadRecord(HWND dialog, const LogKindDescriptor& log, std::int16_t number)
{
    const vantorel::VehicleRef& vehicle = App().vehicleRef;
    // Read once ahead of the loop, as reading may reformat the picker; the layout's date text
    // properties share the result.
    const std::u16string dateText = ReadDateText(dialog, log);
    PropertyRecord record;
    record.reserve(log.layout.size());
    for (int position = 1; position <= static_cast<int>(log.layout.size()); ++position) {
        const PropertySource& property = log.layout[position - 1];
        const auto id = static_cast<std::uint16_t>(position);
        switch (property.source) {
        case Source::RecordNumber:
            record.push_back(vantorel::RecordNumberProperty(number));
            break;
        case Source::NumberText:
            record.push_back(PropertyValue::Text(id, vantorel::RecordNumberText(number)));
            break;
        case Source::Field:
            // One more than the limit, for the terminating null.
            record.push_back(PropertyValue::Text(id, GetDlgItemTextW(dialog, property.control, property.limit + 1)));
            break;
        case Source::Picker:
            record.push_back(PropertyValue::Time(id, PickerTime(dialog, property.control)));
            break;
        case Source::DateText:
            record.push_back(PropertyValue::Text(id, dateText));
            break;
        case Source::VehicleName:
            record.push_back(PropertyValue::Text(id, vehicle.name));
            break;
        case Source::VehicleKey:
            record.push_back(PropertyValue::Text(id, vehicle.key));
            break;
        case Source::Custom:
            record.push_back(log.hooks->readProperty(dialog, position));
            break;
        }
    }
    return record;
}

// Stores the form as a new entry. The record is built inside the callback because its number is
// known only once the store has assigned one.
bool AddEntry(HWND dialog, const LogKindDescriptor& log)
{
    // The number and the record land together, or neither does.
    auto added = App().records->AddNumberedRecord(
        log.table, [&](const vantorel::NewRecordNumber& number) { return ReadRecord(dialog, log, number.number); });
    if (!added) {
        ReportStoreFailure(dialog, u"The entry was not saved.", added.status());
        return false;
    }
    LogStateOf(log.kind).workingNumber = added->number;
    return true;
}

// Rewrites the entry found by its date text from before the edit.
bool SaveEditedEntry(HWND dialog, const LogKindDescriptor& log)
{
    LogState& state = LogStateOf(log.kind);
    // The same read finds the entry and gives the list its rows.
    auto rewritten = App().records->OverwriteMatchingReading(log.table, EntryMatch(state.entry),
                                                             ReadRecord(dialog, log, state.workingNumber));
    if (!rewritten) {
        ReportStoreFailure(dialog, u"The entry was not saved.", rewritten.status());
        return false;
    }
    // The store did not fail, but no record matched the entry, so nothing was overwritten. The
    // mode stays Editing and the form stays open.
    if (rewritten->matched == 0) {
        MessageBoxW(dialog, u"This entry is no longer in the log. Nothing was saved.", u"Vantorel",
                    MB_OK | MB_ICONWARNING);
        return false;
    }
    // Left until the write has succeeded: after a failure, the next Save must still be an edit and
    // not add a second entry.
    state.mode = EntryMode::Adding;
    state.savedEntries = std::move(rewritten->records);
    return true;
}

void OnSave(HWND dialog, const LogKindDescriptor& log)
{
    bool saved = LogStateOf(log.kind).mode == EntryMode::Adding ? AddEntry(dialog, log) : SaveEditedEntry(dialog, log);
    // The user has already been told why, and the typed values remain for another try.
    if (!saved)
        return;
    SHSipPreference(dialog, SIP_DOWN);
    EndDialog(dialog, static_cast<INT_PTR>(NextScreen::List));
}

void OnCancel(HWND dialog, const LogKindDescriptor& log)
{
    AppState& app = App();
    // Without this, an abandoned edit would leave the mode at Editing and the next form would load
    // that entry again.
    LogStateOf(log.kind).mode = EntryMode::Adding;
    SHSipPreference(dialog, SIP_DOWN);
    bool hasEntries = app.records->HasEntries(log.table, app.vehicleRef);
    // With no entries there is no list to go back to, so the vehicle list comes next.
    EndDialog(dialog, static_cast<INT_PTR>(hasEntries ? NextScreen::List : NextScreen::VehicleList));
}

// Save and Cancel are handled here and other controls go to the kind's hook. With a hook, a
// command counts as handled even if the hook ignores it.
INT_PTR OnCommand(HWND dialog, const LogKindDescriptor& log, int control, int code)
{
    if (control == log.save) {
        OnSave(dialog, log);
    } else if (control == log.formCancel) {
        OnCancel(dialog, log);
    } else if (log.hooks->onCommand) {
        log.hooks->onCommand(dialog, control, code);
    } else {
        return FALSE;
    }
    return TRUE;
}

INT_PTR HandleFormMessage(const LogKindDescriptor& log, HWND dialog, UINT message, WPARAM wParam, LPARAM)
{
    switch (message) {
    case WM_INITDIALOG:
        OnInitDialog(dialog, log);
        return TRUE;
    case WM_COMMAND:
        return OnCommand(dialog, log, LOWORD(wParam), HIWORD(wParam));
    default:
        return FALSE;
    }
}

}  // namespace

DLGPROC LogEntryFormProc(LogKind kind)
{
    // A dialog procedure has no parameter for the kind, so the kind must be settled in the choice
    // of procedure.
    return ProcedureOf<HandleFormMessage>(kind);
}

NextScreen RunLogEntryForm(LogKind kind)
{
    return RunLogScreen(DescriptorOf(kind).formTemplate, LogEntryFormProc(kind));
}
