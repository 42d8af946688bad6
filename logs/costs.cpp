/*
 * Turns typed amounts and prices into total text, with an empty string for a total that cannot be
 * shown.
 */
#include "costs.h"

#include "runtime_numbers.h"

#include <cmath>

namespace {
constexpr std::size_t kTotalLimit = 50;
}

std::u16string CostText(double product)
{
    if (!std::isfinite(product))
        return {};
    std::u16string text = vantorel::FormatTwoDecimals(product);
    // A finite product can still have hundreds of digits.
    if (text.size() > kTotalLimit)
        return {};
    return text;
}

std::u16string FuelTotalText(std::u16string_view amount, std::u16string_view price)
{
    double amountValue = vantorel::TextToDouble(amount);
    double priceValue = vantorel::TextToDouble(price);
    return amountValue != 0 && priceValue != 0 ? CostText(priceValue * amountValue) : u"";
}
