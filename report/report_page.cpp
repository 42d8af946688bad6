#include "report/report_page.h"

#include "report/charts.h"

#include <QStringList>

#include <cmath>

namespace vantorel::report {
namespace {

constexpr const char* kStyle = R"css(
:root { color-scheme: light; }
body { font-family: "DejaVu Sans", "Liberation Sans", sans-serif; font-size: 10.5pt; color: #111;
       margin: 2em auto; max-width: 52em; padding: 0 1em; }
h1 { font-size: 1.7em; margin-bottom: 0.2em; }
h2 { font-size: 1.4em; border-bottom: 2px solid #1f77b4; padding-bottom: 0.2em; margin-top: 0; }
h3 { font-size: 1.15em; margin: 1.4em 0 0.4em; }
h4 { font-size: 1em; margin: 0.8em 0 0.2em; }
.vehicle { margin-top: 3em; }
table { border-collapse: collapse; margin: 0.4em 0; }
th, td { border: 1px solid #bbb; padding: 0.15em 0.5em; text-align: left; vertical-align: top; }
td:first-child { white-space: nowrap; }
td.number, th.number { text-align: right; font-variant-numeric: tabular-nums; }
th { background: #eef3f8; }
dl.figures { display: grid; grid-template-columns: max-content auto; gap: 0.1em 1em; margin: 0.4em 0; }
dl.figures dt { font-weight: bold; }
dl.figures dd { margin: 0; }
figure { margin: 0.6em 0; break-inside: avoid; }
figure svg { width: 100%; height: auto; }
.note { font-style: italic; }
.skipped { color: #7a4b00; }
.skipped li { margin: 0.1em 0; }
tr.overdue td { color: #b00000; font-weight: bold; }
.empty { color: #555; }
@media print {
  body { margin: 0; max-width: none; font-size: 10pt; }
  .vehicle { margin-top: 0; }
  .vehicle + .vehicle { break-before: page; }
  section section, table, tr { break-inside: avoid; }
  a { color: inherit; text-decoration: none; }
}
)css";

QString Escaped(const QString& text)
{
    return text.toHtmlEscaped();
}
QString Escaped(std::u16string_view text)
{
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size())).toHtmlEscaped();
}

QString DateText(const QDate& date)
{
    return date.isValid() ? date.toString(Qt::ISODate) : QStringLiteral("no date");
}

// Two decimals for money and economy; whole distances without them.
QString Money(double value)
{
    return QString::number(value, 'f', 2);
}
QString Distance(double value)
{
    return value == std::floor(value) && std::abs(value) < 1e15 ? QString::number(static_cast<qint64>(value))
                                                                : QString::number(value, 'f', 1);
}

QString Cell(const QString& text, const char* cls = nullptr)
{
    return cls ? QStringLiteral("<td class=\"%1\">%2</td>").arg(QLatin1String(cls), text)
               : QStringLiteral("<td>%1</td>").arg(text);
}
QString NumberCell(const QString& text)
{
    return Cell(text, "number");
}

QString HeaderRow(const QStringList& headers, int textColumns)
{
    QString row = QStringLiteral("<tr>");
    for (qsizetype i = 0; i < headers.size(); ++i)
        row += i < textColumns ? "<th>" + headers[i] + "</th>" : "<th class=\"number\">" + headers[i] + "</th>";
    return row + "</tr>";
}

QString Figure(const QString& name, const QString& cls, const QString& value)
{
    return QStringLiteral("<dt>%1</dt><dd class=\"%2\">%3</dd>").arg(name, cls, value);
}

QString SkippedList(const std::vector<Skipped>& skipped)
{
    if (skipped.empty())
        return {};
    QString html = QStringLiteral("<div class=\"skipped\"><h4>Skipped</h4><ul>");
    for (const Skipped& entry : skipped)
        html += "<li>" + DateText(entry.date) + ": " + Escaped(entry.reason) + "</li>";
    return html + "</ul></div>";
}

QString Chart(const QString& svg)
{
    return "<figure>" + svg + "</figure>";
}

// ---- The sections --------------------------------------------------------------

QString FuelSection(const VehicleRecords& vehicle, const Period& period)
{
    const FuelEconomy economy = FuelEconomyOf(vehicle.fuel, period);
    const QString& unit = economy.unit;
    QString html = QStringLiteral("<section class=\"fuel\"><h3>Fuel economy</h3>");
    if (economy.converted)
        html += "<p class=\"note\">This vehicle's fill-ups are in gallons and in liters: the gallons (US "
                "gallons, 3.785411784 liters each) are converted to liters.</p>";
    if (economy.fill_ups.empty()) {
        html += "<p class=\"empty\">No fill-ups in this period.</p>";
    } else {
        html += "<dl class=\"figures\">";
        auto figure = [&](const char* name, const char* cls, const std::optional<double>& value) {
            html += Figure(QLatin1String(name), QLatin1String(cls),
                           value ? Money(*value) + " per " + unit : QStringLiteral("none yet"));
        };
        figure("Average", "average", economy.average);
        figure("Best", "best", economy.best);
        figure("Worst", "worst", economy.worst);
        html += "</dl>" + Chart(EconomyChart(economy)) + "<table class=\"fill-ups\">" +
                HeaderRow({"Date", "Odometer", "Distance", "Amount (" + unit + "s)", "Distance per " + unit,
                           "Price per " + unit},
                          1);
        for (const FillUp& fill : economy.fill_ups) {
            html += "<tr>" + Cell(DateText(fill.date)) + NumberCell(Distance(fill.odometer)) +
                    NumberCell(fill.distance ? Distance(*fill.distance) : QStringLiteral("first reading")) +
                    NumberCell(Money(fill.amount)) + NumberCell(fill.economy ? Money(*fill.economy) : QString()) +
                    NumberCell(fill.price ? Money(*fill.price) : QString()) + "</tr>";
        }
        html += "</table>";
    }
    return html + SkippedList(economy.skipped) + "</section>";
}

QString CostRow(const QString& label, const CostsOfSpan& span)
{
    QString row = "<tr>" + Cell(label);
    for (double cost : span.by_log)
        row += NumberCell(Money(cost));
    return row + NumberCell("<strong>" + Money(span.total) + "</strong>") + "</tr>";
}

QString CostSection(const VehicleRecords& vehicle, const Period& period)
{
    const CostSummary costs = CostsOf(vehicle, period);
    QString html = QStringLiteral("<section class=\"costs\"><h3>Costs</h3>");
    if (costs.months.empty()) {
        html += "<p class=\"empty\">No costs in this period.</p>";
    } else {
        QStringList headers{QString()};
        for (std::size_t log = 0; log < kLogKindCount; ++log)
            headers << LogName(static_cast<LogKind>(log));
        headers << "Total";
        html += Chart(CostChart(costs));
        headers[0] = "Year";
        html += "<h4>Per year</h4><table class=\"years\">" + HeaderRow(headers, 1);
        for (const CostsOfSpan& year : costs.years)
            html += CostRow(QString::number(year.year), year);
        html += "</table>";
        headers[0] = "Month";
        html += "<h4>Per month</h4><table class=\"months\">" + HeaderRow(headers, 1);
        for (const CostsOfSpan& month : costs.months)
            html += CostRow(QStringLiteral("%1-%2").arg(month.year).arg(month.month, 2, 10, QLatin1Char('0')), month);
        html += "</table>";
    }
    html += "<dl class=\"figures\">" + Figure("Total cost", "total-cost", Money(costs.total));
    if (costs.cost_per_distance) {
        html += Figure("Distance driven", "distance-driven",
                       Distance(*costs.highest_odometer - *costs.lowest_odometer) + " (odometer " +
                           Distance(*costs.lowest_odometer) + " to " + Distance(*costs.highest_odometer) + ")");
        html += Figure("Cost per distance", "cost-per-distance", Money(*costs.cost_per_distance));
    } else {
        html += Figure("Cost per distance", "cost-per-distance", "needs two odometer readings in the period");
    }
    return html + "</dl>" + SkippedList(costs.skipped) + "</section>";
}

QString TripSection(const VehicleRecords& vehicle, const Period& period)
{
    const TripSummary trips = TripsOf(vehicle.trips, period);
    QString html = QStringLiteral("<section class=\"trips\"><h3>Trips</h3>");
    if (trips.years.empty()) {
        html += "<p class=\"empty\">No trips in this period.</p>";
    } else {
        html += "<table class=\"trip-years\">" +
                HeaderRow({"Year", "Business distance", "Business cost", "Personal distance", "Personal cost"}, 1);
        for (const TripYear& year : trips.years) {
            html += "<tr>" + Cell(QString::number(year.year)) + NumberCell(Distance(year.business_distance)) +
                    NumberCell(Money(year.business_cost)) + NumberCell(Distance(year.personal_distance)) +
                    NumberCell(Money(year.personal_cost)) + "</tr>";
        }
        html += "</table>" + Chart(TripChart(trips));
        html += "<h4>Business mileage log</h4>";
        if (trips.mileage_log.empty()) {
            html += "<p class=\"empty\">No business trips in this period.</p>";
        } else {
            html += "<table class=\"mileage-log\">" +
                    HeaderRow({"Date", "Description", "Odometer start", "Odometer end", "Distance", "Rate", "Cost"}, 2);
            for (const BusinessTrip& trip : trips.mileage_log) {
                html += "<tr>" + Cell(DateText(trip.date)) + Cell(Escaped(trip.description)) +
                        NumberCell(Escaped(trip.start)) + NumberCell(Escaped(trip.end)) +
                        NumberCell(Distance(trip.distance)) + NumberCell(Escaped(trip.rate)) +
                        NumberCell(Money(trip.cost)) + "</tr>";
            }
            html += "</table>";
        }
    }
    return html + SkippedList(trips.skipped) + "</section>";
}

QString DueSection(const VehicleRecords& vehicle, const QDate& today)
{
    QString html = QStringLiteral("<section class=\"due\"><h3>What is due</h3><table class=\"due-dates\">") +
                   HeaderRow({"Date", "What", "When"}, 3);
    for (const DueDate& due : DueDatesOf(vehicle)) {
        const bool overdue = due.date < today;
        html += QStringLiteral("<tr%1>").arg(overdue ? " class=\"overdue\"" : "") + Cell(DateText(due.date)) +
                Cell(Escaped(due.what)) + Cell(DueWords(due.date, today)) + "</tr>";
    }
    return html + "</table></section>";
}

QString PeriodText(const Period& period)
{
    if (!period.from.isValid() && !period.to.isValid())
        return QStringLiteral("all records");
    if (!period.to.isValid())
        return "from " + DateText(period.from);
    if (!period.from.isValid())
        return "up to " + DateText(period.to);
    return "from " + DateText(period.from) + " to " + DateText(period.to);
}

}  // namespace

QByteArray ReportPage(std::span<const VehicleRecords> vehicles, const Period& period, const QDate& today)
{
    QString html = QStringLiteral("<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
                                  "<meta name=\"viewport\" content=\"width=device-width\">"
                                  "<title>Vantorel: what the records say</title><style>") +
                   QLatin1String(kStyle) + "</style></head><body>\n<header><h1>What the records say</h1>" +
                   "<p>Period: <span class=\"period\">" + PeriodText(period) + "</span>. Made on " + DateText(today) +
                   ". Distances are in the units of the odometer readings.</p></header>\n";
    if (vehicles.empty())
        html += "<p class=\"empty\">No vehicles.</p>";
    int number = 0;
    for (const VehicleRecords& vehicle : vehicles) {
        html += QStringLiteral("<section class=\"vehicle\" id=\"vehicle-%1\"><h2>").arg(++number) +
                Escaped(vehicle.vehicle.name) + "</h2>\n" + FuelSection(vehicle, period) + '\n' +
                CostSection(vehicle, period) + '\n' + TripSection(vehicle, period) + '\n' + DueSection(vehicle, today) +
                "</section>\n";
    }
    html += "</body></html>\n";
    return html.toUtf8();
}

}  // namespace vantorel::report
