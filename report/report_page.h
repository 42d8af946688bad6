// The report as one printable HTML page: UTF-8, its style and charts inside
// it, no script, nothing fetched. One section per vehicle, each on pages of
// its own when printed.
#pragma once

#include "report/report_rules.h"
#include "report/units.h"
#include "report/vehicle_records.h"

#include <QDate>
#include <QIODevice>

#include <cstddef>
#include <span>

namespace vantorel::report {

struct PageRequest {
    Period period;
    QDate today;
    ReportOptions options;
    std::size_t damaged = 0;  // records of the store that could not be read
};

// Writes the page to `out` a vehicle's section at a time; every text goes
// through one writer that escapes it. False when `out` took not all of it.
// Needs the application object for the charts (charts.h).
[[nodiscard]] bool WriteReportPage(QIODevice& out, std::span<const VehicleRecords> vehicles,
                                   const PageRequest& request);

}  // namespace vantorel::report
