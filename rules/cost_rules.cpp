/*
 * Computes the totals and the trip distance from the raw texts of a form. The functions that take
 * texts cut each one to its field's limit, parse it and treat a reading of 0 as nothing to show;
 * both cost functions then leave the formatting to TotalCostText.
 */
#include "rules/cost_rules.h"

#include "rules/runtime_numbers.h"

#include <cmath>
#include <cstdint>

namespace vantorel {

namespace {

// What the form reads of a field: its first `limit` characters.
std::u16string_view Field(std::u16string_view text, std::size_t limit) { return text.substr(0, limit); }

}  // namespace

std::u16string TotalCostText(double product) {
    if (!std::isfinite(product)) return {};
    std::u16string text = FormatTwoDecimals(product);
    // A text that is too long is dropped whole, since a shortened one would read as a smaller
    // amount.
    if (text.size() > kTotalCostLimit) return {};
    return text;
}

std::u16string FuelTotalCost(std::u16string_view amount, std::u16string_view price) {
    const double amountRead = TextToDouble(Field(amount, fields::fuel::kAmount.limit));
    const double priceRead = TextToDouble(Field(price, fields::fuel::kPrice.limit));
    if (amountRead == 0 || priceRead == 0) return {};
    return TotalCostText(priceRead * amountRead);
}

// Readings of at most 8 characters lie within 8 digits of 0, so their
// difference always fits.
static_assert(fields::trip::kStart.limit <= 8 && fields::trip::kEnd.limit <= 8);
std::u16string TripOdometer(std::u16string_view start, std::u16string_view end) {
    const std::int32_t startRead = TextToInteger(Field(start, fields::trip::kStart.limit));
    const std::int32_t endRead = TextToInteger(Field(end, fields::trip::kEnd.limit));
    // Equal readings give nothing as well: 1200 to 1200 stays empty, 1200 to 1250 gives 50.
    if (startRead == 0 || endRead == 0 || startRead >= endRead) return {};
    return IntegerToText(endRead - startRead);
}

std::u16string TripTotalCost(std::u16string_view tripOdometer, std::u16string_view rate) {
    const std::int32_t distance = TextToInteger(Field(tripOdometer, fields::trip::kTripOdometer.limit));
    const double rateRead = TextToDouble(Field(rate, fields::trip::kRate.limit));
    if (distance == 0 || rateRead == 0) return {};
    // The distance becomes a double before multiplying, so no integer can overflow: 120 at 0.5
    // gives 60.00.
    return TotalCostText(distance * rateRead);
}

}  // namespace vantorel
