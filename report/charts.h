// The report's charts, drawn by Qt Charts and written as SVG by Qt SVG, each
// one <svg> element to put into the page as it is. Drawing needs the
// application object (a QApplication: charts are graphics widgets), which
// may run on the offscreen platform.
#pragma once

#include "report/report_rules.h"

#include <QString>

namespace vantorel::report {

// Economy over time with its moving mean, and the price per unit, on two
// scales.
QString EconomyChart(const FuelEconomy& economy);
// The cost of each month, stacked by log.
QString CostChart(const CostSummary& costs);
// The distance of each year, business and personal side by side.
QString TripChart(const TripSummary& trips);

}  // namespace vantorel::report
