// The fields the fuel and trip forms compute while the user types, as pure
// functions of the texts the forms hold. Each reads its inputs as the form
// does, no more characters of each than its field takes (the field
// catalogue, schema/fields.h, gives the limits), and gives the text
// the computed field shows: empty when there is nothing to show. The forms
// only wire these to their controls; anything else that needs a total (an
// import that lacks one, a report) gets the same answer from here.
#pragma once

#include "schema/fields.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace vantorel {

// A product as a total cost shows it: "%.2f", or empty when the product is
// not finite or its text would not fit a total's 50 characters.
std::u16string TotalCostText(double product);

// The fuel entry's total cost: price times amount, each read as a decimal
// number (TextToDouble); empty when either reads as 0. The unit never enters it.
std::u16string FuelTotalCost(std::u16string_view amount, std::u16string_view price);

// The trip odometer: end minus start, each read as a whole number
// (TextToInteger), while both are non-zero and the start is the smaller;
// otherwise empty.
std::u16string TripOdometer(std::u16string_view start, std::u16string_view end);

// The trip's total cost: the trip odometer, read as a whole number, times the
// mileage rate, read as a decimal number; empty when either reads as 0.
std::u16string TripTotalCost(std::u16string_view tripOdometer, std::u16string_view rate);

}  // namespace vantorel
