// The totals the fuel and trip forms compute while the user types, as plain
// rules over texts: the forms wire them to their fields, the import fills
// the fields a file leaves out with them.
#pragma once

#include <string>
#include <string_view>

// The product as "%.2f" text, or empty when it is not finite or its text
// would not fit the total's 50 characters.
std::u16string CostText(double product);

// The fuel total: price times amount, both read as numbers the way the
// runtime reads them; empty when either reads as zero.
std::u16string FuelTotalText(std::u16string_view amount, std::u16string_view price);
