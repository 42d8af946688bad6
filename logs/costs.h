// The total cost the fuel and trip forms compute while the user types.
#pragma once

#include <string>

// The product as "%.2f" text, or empty when it is not finite or its text
// would not fit the total's 50 characters.
std::u16string CostText(double product);
