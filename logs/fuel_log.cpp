// What only the fuel log does: the unit with its price label, the total
// computed while the user types, and the amount shown with its unit.
#include "rules/cost_rules.h"
#include "logs/log_kind.h"
#include "shell/record_fields.h"
#include "schema/fields.h"
#include "resources/resource.h"
#include "rules/runtime_numbers.h"

using vantorel::PropertyRecord;
using vantorel::PropertyValue;

namespace {

namespace fuel = vantorel::fields::fuel;
using vantorel::fields::kFuelUnits;

constexpr int kAmountColumn = 2;

void ShowPriceLabelFor(HWND form, LRESULT unit)
{
    ShowWindow(GetDlgItem(form, IDC_FUEL_PRICE_GALLON), unit == 0 ? SW_SHOW : SW_HIDE);
    ShowWindow(GetDlgItem(form, IDC_FUEL_PRICE_LITER), unit == 1 ? SW_SHOW : SW_HIDE);
}

void SetUpForm(HWND form)
{
    ShowPriceLabelFor(form, 0);
    for (std::u16string_view unit : kFuelUnits)
        SendDlgItemMessageW(form, IDC_FUEL_UNIT, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(unit.data()));
    SendDlgItemMessageW(form, IDC_FUEL_UNIT, CB_SETCURSEL, 0, 0);
}

// The unit never enters the total; it only names the price.
void UpdatePriceLabel(HWND form)
{
    LRESULT unit = SendDlgItemMessageW(form, IDC_FUEL_UNIT, CB_GETCURSEL, 0, 0);
    if (unit != CB_ERR)
        ShowPriceLabelFor(form, unit);
}

void RecomputeTotal(HWND form)
{
    std::u16string amount = FieldText(form, IDC_FUEL_AMOUNT, fuel::kAmount.limit);
    std::u16string price = FieldText(form, IDC_FUEL_PRICE, fuel::kPrice.limit);
    SetDlgItemTextW(form, IDC_FUEL_TOTAL, vantorel::FuelTotalCost(amount, price));
}

void OnCommand(HWND form, int control, int code)
{
    if (control == IDC_FUEL_UNIT && (code == CBN_SELCHANGE || code == CBN_EDITCHANGE || code == CBN_CLOSEUP))
        UpdatePriceLabel(form);
    else if ((control == IDC_FUEL_AMOUNT || control == IDC_FUEL_PRICE) && code == EN_CHANGE)
        RecomputeTotal(form);
}

// An unknown unit leaves the first selected, as the form opened.
void LoadUnit(HWND form, int, const PropertyRecord& record)
{
    std::u16string_view unit = TextIn(record, fuel::kUnit.position);
    for (int index = 0; index < static_cast<int>(kFuelUnits.size()); ++index) {
        if (unit == kFuelUnits[index]) {
            SendDlgItemMessageW(form, IDC_FUEL_UNIT, CB_SETCURSEL, index, 0);
            ShowPriceLabelFor(form, index);
        }
    }
}

PropertyValue ReadUnit(HWND form, int position)
{
    HWND combo = GetDlgItem(form, IDC_FUEL_UNIT);
    LRESULT selected = SendMessageW(combo, CB_GETCURSEL, 0, 0);
    std::u16string unit = selected == CB_ERR ? u"" : ComboBox_GetLBText(combo, static_cast<int>(selected));
    return PropertyValue::Text(static_cast<std::uint16_t>(position), unit.substr(0, fuel::kUnit.limit));
}

// "12.5 Gallon"; an amount that reads as zero (empty, "0", "abc") stands alone.
std::optional<std::u16string> AmountWithUnit(const PropertyRecord& record, int column)
{
    if (column != kAmountColumn)
        return std::nullopt;
    std::u16string amount(TextIn(record, fuel::kAmount.position));
    if (vantorel::TextToDouble(amount) == 0)
        return amount;
    return amount + u" " + std::u16string(TextIn(record, fuel::kUnit.position));
}

}  // namespace

const LogKindHooks kFuelHooks = {SetUpForm, OnCommand, LoadUnit, ReadUnit, AmountWithUnit};
