// The report as one printable HTML page: UTF-8, its style and charts inside
// it, no script, nothing fetched. One section per vehicle, each on pages of
// its own when printed.
#pragma once

#include "report/report_rules.h"
#include "report/units.h"
#include "report/vehicle_records.h"
#include "store/status.h"

#include <QDate>
#include <QIODevice>


namespace vantorel::report {

struct PageRequest {
    Period period;
    QDate today;
    ReportOptions options;
};

// Writes the page to `out`, the store's vehicles in turn, each one's logs
// read for its section and let go after it; every text goes through one
// writer that escapes it. The page says how many records could not be read.
// Fails when a read fails or `out` takes not all of it.
// Needs the application object for the charts (charts.h).
[[nodiscard]] Status WriteReportPage(QIODevice& out, StoreReader& store, const PageRequest& request);

}  // namespace vantorel::report
