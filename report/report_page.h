// The report as one printable HTML page: UTF-8, its style and charts inside
// it, no script, nothing fetched. One section per vehicle, each on pages of
// its own when printed.
#pragma once

#include "report/report_rules.h"
#include "report/vehicle_records.h"

#include <QByteArray>
#include <QDate>

#include <span>

namespace vantorel::report {

// Needs the application object for the charts (charts.h).
QByteArray ReportPage(std::span<const VehicleRecords> vehicles, const Period& period, const QDate& today);

}  // namespace vantorel::report
