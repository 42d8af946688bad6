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
    if (text.size() > kTotalLimit)
        return {};
    return text;
}
