#include "vehicles/vehicle_profile_form.h"

#include "shell/app_state.h"
#include "shell/command_bar.h"
#include "shell/record_fields.h"
#include "schema/fields.h"
#include "resources/resource.h"
#include "shell/screen_style.h"
#include "shell/screen_switch.h"
#include "shell/store_messages.h"
#include "store/expiry_flags.h"

#include <algorithm>
#include <array>

using vantorel::PropertyRecord;
using vantorel::PropertyValue;
using vantorel::TableId;

namespace {

// The vehicle record's positions and limits come from the field catalogue.
namespace vehicle = vantorel::fields::vehicle;

// An edit of the form and the property it holds, with the property's limit.
struct TextField {
    int control;
    vantorel::FieldDescriptor property;
};

// In the order the form reads them; the name combo box comes first. The
// texts stand one after another from the name to the location.
constexpr std::array<TextField, 8> kTextFields = {{
    {IDC_PROFILE_NAME, vehicle::kName},
    {IDC_PROFILE_PLATE, vehicle::kPlate},
    {IDC_PROFILE_ODOMETER, vehicle::kOdometer},
    {IDC_PROFILE_POLICY, vehicle::kPolicy},
    {IDC_PROFILE_AGENT, vehicle::kAgent},
    {IDC_PROFILE_AGENT2, vehicle::kAgentSecond},
    {IDC_PROFILE_DEALER_PHONE, vehicle::kDealerPhone},
    {IDC_PROFILE_LOCATION, vehicle::kLocation},
}};
constexpr bool TextFieldsInPositionOrder()
{
    for (std::size_t i = 0; i < kTextFields.size(); ++i)
        if (kTextFields[i].property.position != vehicle::kName.position + i)
            return false;
    return true;
}
static_assert(TextFieldsInPositionOrder());
// The record is written in position order: the key, the two dates and the
// display name follow the texts.
static_assert(vehicle::kKey.position == vehicle::kLocation.position + 1 &&
              vehicle::kRegistrationExpires.position == vehicle::kKey.position + 1 &&
              vehicle::kInsuranceExpires.position == vehicle::kRegistrationExpires.position + 1 &&
              vehicle::kDisplayName.position == vehicle::kInsuranceExpires.position + 1);

constexpr std::array<std::u16string_view, 45> kMakes = {
    u"Acura",     u"Aston Martin",  u"Audi",        u"Bentley",  u"BMW",        u"Buick",  u"Cadillac",
    u"Chevrolet", u"Chrysler",      u"Daewoo",      u"Dodge",    u"Ferrari",    u"Ford",   u"GMC",
    u"Honda",     u"Hummer",        u"Hyundai",     u"Infiniti", u"Isuzu",      u"Jaguar", u"Jeep",
    u"Kia",       u"Lamborghini",   u"Land Rover",  u"Lexus",    u"Lincoln",    u"Lotus",  u"Maserati",
    u"Mazda",     u"Mercedes-Benz", u"Mercury",     u"Mini",     u"Mitsubishi", u"Nissan", u"Oldsmobile",
    u"Pontiac",   u"Porsche",       u"Rolls-Royce", u"Saab",     u"Saturn",     u"Subaru", u"Suzuki",
    u"Toyota",    u"Volkswagen",    u"Volvo",
};

void SetLimits(HWND dialog)
{
    // The name is limited too, so that what is typed is what is kept.
    SendDlgItemMessageW(dialog, IDC_PROFILE_NAME, CB_LIMITTEXT, vehicle::kName.limit, 0);
    for (const TextField& field : kTextFields) {
        if (field.control != IDC_PROFILE_NAME)
            SendDlgItemMessageW(dialog, field.control, EM_LIMITTEXT, field.property.limit, 0);
    }
}

void AddMakes(HWND dialog)
{
    for (std::u16string_view make : kMakes) {
        std::u16string text(make);
        SendDlgItemMessageW(dialog, IDC_PROFILE_NAME, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
    }
}

// What the form knew of the two expiries when it opened: the pickers' values
// as it set them, and whether the user had picked each before. A picker
// whose value at Save is another was picked; one picked before stays picked.
// One profile form is open at a time.
struct OpenedExpiries {
    std::uint64_t registration = 0;
    std::uint64_t insurance = 0;
    vantorel::ExpiryFlags picked;
};
OpenedExpiries opened;

// Every matching record is loaded in turn, so the last one's values stay.
void LoadVehicle(HWND dialog)
{
    AppState& app = App();
    const auto match = vantorel::RecordMatch::Vehicle(app.vehicleRef);
    std::optional<vantorel::ExpiryFlags> byTheExpiries;
    app.records->ScanMatching(TableId::Vehicle, match, [&](const PropertyRecord& record) {
        for (const TextField& field : kTextFields)
            SetDlgItemTextW(dialog, field.control, TextIn(record, field.property.position));
        const auto registration = TimeIn(record, vehicle::kRegistrationExpires.position);
        const auto insurance = TimeIn(record, vehicle::kInsuranceExpires.position);
        SetPickerTime(dialog, IDC_PROFILE_REGISTRATION, registration);
        SetPickerTime(dialog, IDC_PROFILE_EXPIRATION, insurance);
        byTheExpiries = registration && insurance
                            ? std::optional(vantorel::FlagsByTheExpiries(*registration, *insurance))
                            : std::nullopt;
        app.profileNumber = NumberIn(record);
    });
    // A vehicle saved before the flags were kept: as the reminders read it.
    const std::optional<vantorel::ExpiryFlags> kept = vantorel::FindExpiryFlags(*app.records, app.vehicleRef);
    opened.picked = kept.value_or(byTheExpiries.value_or(vantorel::ExpiryFlags{}));
}

void OnInitDialog(HWND dialog)
{
    InitFullScreenDialog(dialog);
    for (int picker : {IDC_PROFILE_REGISTRATION, IDC_PROFILE_EXPIRATION})
        SendDlgItemMessageW(dialog, picker, DTM_SETFORMATW, 0, reinterpret_cast<LPARAM>(kLongDateFormat.data()));
    SetLimits(dialog);
    AddMakes(dialog);
    opened = {};
    if (App().profileMode == EntryMode::Editing)
        LoadVehicle(dialog);
    opened.registration = PickerTime(dialog, IDC_PROFILE_REGISTRATION);
    opened.insurance = PickerTime(dialog, IDC_PROFILE_EXPIRATION);
}

// The flags the vehicle's record of them gets on Save.
vantorel::ExpiryFlags PickedAtSave(HWND dialog)
{
    return {opened.picked.registration || PickerTime(dialog, IDC_PROFILE_REGISTRATION) != opened.registration,
            opened.picked.insurance || PickerTime(dialog, IDC_PROFILE_EXPIRATION) != opened.insurance};
}

// The vehicle a record of it names.
vantorel::VehicleRef RefOf(const PropertyRecord& record)
{
    return {std::u16string(TextIn(record, vehicle::kDisplayName.position)),
            std::u16string(TextIn(record, vehicle::kKey.position))};
}

bool IsBlank(std::u16string_view name)
{
    return std::all_of(name.begin(), name.end(), [](char16_t c) { return c == u' '; });
}

// The 13 properties as the form holds them, with the given number.
PropertyRecord ReadVehicle(HWND dialog, std::int16_t number)
{
    std::array<std::u16string, kTextFields.size()> texts;
    for (std::size_t i = 0; i < kTextFields.size(); ++i)
        texts[i] = GetDlgItemTextW(dialog, kTextFields[i].control, kTextFields[i].property.limit + 1);
    PropertyRecord record;
    record.push_back(vantorel::RecordNumberProperty(number));
    for (std::size_t i = 0; i < kTextFields.size(); ++i)
        record.push_back(PropertyValue::Text(kTextFields[i].property.position, texts[i]));
    // The name and the plate are the first two fields.
    const std::u16string displayName = vantorel::DisplayName(texts[0], texts[1]);
    record.push_back(PropertyValue::Text(vehicle::kKey.position, vantorel::RecordNumberText(number)));
    record.push_back(
        PropertyValue::Time(vehicle::kRegistrationExpires.position, PickerTime(dialog, IDC_PROFILE_REGISTRATION)));
    record.push_back(
        PropertyValue::Time(vehicle::kInsuranceExpires.position, PickerTime(dialog, IDC_PROFILE_EXPIRATION)));
    record.push_back(PropertyValue::Text(vehicle::kDisplayName.position, displayName));
    return record;
}

// The vehicle's record and its expiry flags, together or not at all.
bool AddVehicle(HWND dialog)
{
    vantorel::RecordStore& records = *App().records;
    const vantorel::ExpiryFlags picked = PickedAtSave(dialog);
    vantorel::Status saved = [&]() -> vantorel::Status {
        auto transaction = records.objects().BeginTransaction();
        if (!transaction)
            return transaction.status();
        PropertyRecord made;
        auto added = records.AddNumberedRecord(TableId::Vehicle, [&](const vantorel::NewRecordNumber& number) {
            made = ReadVehicle(dialog, number.number);
            return made;
        });
        if (!added)
            return added.status();
        if (vantorel::Status flagged = vantorel::WriteExpiryFlags(records, RefOf(made), picked); !flagged)
            return flagged;
        return transaction->Commit();
    }();
    if (!saved) {
        ReportStoreFailure(dialog, u"The vehicle was not saved.", saved);
        return false;
    }
    return true;
}

// The vehicle's record, every record that carries its name and its expiry
// flags change together.
bool SaveEditedVehicle(HWND dialog)
{
    AppState& app = App();
    vantorel::RecordStore& records = *app.records;
    const PropertyRecord record = ReadVehicle(dialog, app.profileNumber);
    const vantorel::ExpiryFlags picked = PickedAtSave(dialog);
    vantorel::Status saved = [&]() -> vantorel::Status {
        auto transaction = records.objects().BeginTransaction();
        if (!transaction)
            return transaction.status();
        if (vantorel::Status edited = records.EditVehicle(app.vehicleRef, record); !edited)
            return edited;
        if (vantorel::Status flagged = vantorel::WriteExpiryFlags(records, RefOf(record), picked); !flagged)
            return flagged;
        return transaction->Commit();
    }();
    if (!saved) {
        ReportStoreFailure(dialog, u"The vehicle was not saved.", saved);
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
    if (IsBlank(GetDlgItemTextW(dialog, IDC_PROFILE_NAME, vehicle::kName.limit + 1)))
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
    return CreateDialogIndirectParamW(App().instance, TemplateOf(IDD_VEHICLE_PROFILE), owner, VehicleProfileFormProc,
                                      0);
}
