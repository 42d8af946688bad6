#include "vehicle_profile_form.h"

#include "app_state.h"
#include "command_bar.h"
#include "record_fields.h"
#include "resource.h"
#include "screen_style.h"
#include "screen_switch.h"
#include "store_messages.h"

#include <algorithm>
#include <array>

using vantorel::PropertyRecord;
using vantorel::PropertyValue;
using vantorel::TableId;

namespace {


// The vehicle record's positions; the key and the display name, by which
// every table finds the vehicle, stand where the catalogue puts them.
constexpr auto& kVehicleTable = vantorel::Describe(TableId::Vehicle);
enum VehicleProperty {
    kNumber = 1, kName, kPlate, kOdometer, kPolicy, kAgent, kAgentSecond, kDealerPhone, kLocation,
    kKey, kRegistration, kExpiration, kDisplayName,
};
static_assert(kKey == kVehicleTable.vehicle_key && kKey == kVehicleTable.number_text);
static_assert(kDisplayName == kVehicleTable.vehicle_name && kDisplayName == kVehicleTable.property_count);

// An edit of the form, the property it holds and its limit in characters.
struct TextField {
    int control;
    int property;
    int limit;
};

// In the order the form reads them; the name combo box comes first.
constexpr std::array<TextField, 8> kTextFields = {{
    {IDC_PROFILE_NAME, kName, 20},
    {IDC_PROFILE_PLATE, kPlate, 20},
    {IDC_PROFILE_ODOMETER, kOdometer, 8},
    {IDC_PROFILE_POLICY, kPolicy, 20},
    {IDC_PROFILE_AGENT, kAgent, 25},
    {IDC_PROFILE_AGENT2, kAgentSecond, 20},
    {IDC_PROFILE_DEALER_PHONE, kDealerPhone, 20},
    {IDC_PROFILE_LOCATION, kLocation, 50},
}};

constexpr std::array<std::u16string_view, 45> kMakes = {
    u"Acura", u"Aston Martin", u"Audi", u"Bentley", u"BMW", u"Buick", u"Cadillac", u"Chevrolet",
    u"Chrysler", u"Daewoo", u"Dodge", u"Ferrari", u"Ford", u"GMC", u"Honda", u"Hummer", u"Hyundai",
    u"Infiniti", u"Isuzu", u"Jaguar", u"Jeep", u"Kia", u"Lamborghini", u"Land Rover", u"Lexus",
    u"Lincoln", u"Lotus", u"Maserati", u"Mazda", u"Mercedes-Benz", u"Mercury", u"Mini",
    u"Mitsubishi", u"Nissan", u"Oldsmobile", u"Pontiac", u"Porsche", u"Rolls-Royce", u"Saab",
    u"Saturn", u"Subaru", u"Suzuki", u"Toyota", u"Volkswagen", u"Volvo",
};

void SetLimits(HWND dialog)
{
    // The name is limited too, so that what is typed is what is kept.
    SendDlgItemMessageW(dialog, IDC_PROFILE_NAME, CB_LIMITTEXT, kTextFields[0].limit, 0);
    for (const TextField& field : kTextFields) {
        if (field.control != IDC_PROFILE_NAME)
            SendDlgItemMessageW(dialog, field.control, EM_LIMITTEXT, field.limit, 0);
    }
}

void AddMakes(HWND dialog)
{
    for (std::u16string_view make : kMakes) {
        std::u16string text(make);
        SendDlgItemMessageW(dialog, IDC_PROFILE_NAME, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
    }
}

// Every matching record is loaded in turn, so the last one's values stay.
void LoadVehicle(HWND dialog)
{
    AppState& app = App();
    const auto match = vantorel::RecordMatch::Vehicle(app.vehicleRef);
    app.records->ScanMatching(TableId::Vehicle, match, [&](const PropertyRecord& record) {
        for (const TextField& field : kTextFields)
            SetDlgItemTextW(dialog, field.control, TextIn(record, field.property));
        SetPickerTime(dialog, IDC_PROFILE_REGISTRATION, TimeIn(record, kRegistration));
        SetPickerTime(dialog, IDC_PROFILE_EXPIRATION, TimeIn(record, kExpiration));
        app.profileNumber = NumberIn(record);
    });
}

void OnInitDialog(HWND dialog)
{
    InitFullScreenDialog(dialog);
    for (int picker : {IDC_PROFILE_REGISTRATION, IDC_PROFILE_EXPIRATION})
        SendDlgItemMessageW(dialog, picker, DTM_SETFORMATW, 0, reinterpret_cast<LPARAM>(kLongDateFormat.data()));
    SetLimits(dialog);
    AddMakes(dialog);
    if (App().profileMode == EntryMode::Editing)
        LoadVehicle(dialog);
}

bool IsBlank(std::u16string_view name)
{
    return std::all_of(name.begin(), name.end(), [](char16_t c) { return c == u' '; });
}

// The 13 properties as the form holds them, with the given number.
PropertyRecord ReadVehicle(HWND dialog, std::int16_t number)
{
    std::array<std::u16string, kDisplayName + 1> texts;
    for (const TextField& field : kTextFields)
        texts[field.property] = GetDlgItemTextW(dialog, field.control, field.limit + 1);
    std::u16string key = vantorel::RecordNumberText(number);
    std::u16string displayName = texts[kName] + u"  " + texts[kPlate];
    PropertyRecord record;
    record.push_back(vantorel::RecordNumberProperty(number));
    for (int position = kName; position <= kLocation; ++position)
        record.push_back(PropertyValue::Text(position, texts[position]));
    record.push_back(PropertyValue::Text(kKey, key));
    record.push_back(PropertyValue::Time(kRegistration, PickerTime(dialog, IDC_PROFILE_REGISTRATION)));
    record.push_back(PropertyValue::Time(kExpiration, PickerTime(dialog, IDC_PROFILE_EXPIRATION)));
    record.push_back(PropertyValue::Text(kDisplayName, displayName));
    return record;
}

bool AddVehicle(HWND dialog)
{
    vantorel::RecordStore& records = *App().records;
    auto number = records.NumberNewRecord(TableId::Vehicle);
    if (!number) {
        ReportStoreFailure(dialog, u"The vehicle was not saved.", number.status());
        return false;
    }
    if (auto added = records.AddRecord(TableId::Vehicle, ReadVehicle(dialog, number->number)); !added) {
        ReportStoreFailure(dialog, u"The vehicle was not saved.", added);
        return false;
    }
    return true;
}

// The vehicle's record and every record that carries its name change together.
bool SaveEditedVehicle(HWND dialog)
{
    AppState& app = App();
    if (auto edited = app.records->EditVehicle(app.vehicleRef, ReadVehicle(dialog, app.profileNumber)); !edited) {
        ReportStoreFailure(dialog, u"The vehicle was not saved.", edited);
        return false;
    }
    app.profileMode = EntryMode::Adding;
    return true;
}

void Leave(HWND dialog)
{
    SHSipPreference(dialog, SIP_DOWN);
    App().vehicleProfile = nullptr;
    ReturnToVehicleList(dialog, ScreenEnd::Destroy, kProfileBarButtons);
}

void OnSave(HWND dialog)
{
    if (IsBlank(GetDlgItemTextW(dialog, IDC_PROFILE_NAME, kTextFields[0].limit + 1)))
        return;
    bool saved = App().profileMode == EntryMode::Adding ? AddVehicle(dialog) : SaveEditedVehicle(dialog);
    if (saved)
        Leave(dialog);
}

void OnCancel(HWND dialog)
{
    App().profileMode = EntryMode::Adding;
    Leave(dialog);
}

}  // namespace

INT_PTR VehicleProfileFormProc(HWND dialog, UINT message, WPARAM wParam, LPARAM)
{
    switch (message) {
    case WM_INITDIALOG:
        OnInitDialog(dialog);
        return TRUE;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDC_PROFILE_SAVE:
            OnSave(dialog);
            return TRUE;
        case IDC_PROFILE_CANCEL:
            OnCancel(dialog);
            return TRUE;
        }
        return FALSE;
    default:
        return FALSE;
    }
}

HWND CreateVehicleProfileForm(HWND owner)
{
    return CreateDialogIndirectParamW(App().instance, TemplateOf(IDD_VEHICLE_PROFILE), owner,
                                      VehicleProfileFormProc, 0);
}
