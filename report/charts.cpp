/*
 * Builds three charts from figures already worked out and returns each as SVG text. Each public
 * function fills its series, notes the lowest and highest values, adds the axes to the chart and
 * attaches the series to them. ToSvg then lays the finished chart out, paints it once and trims
 * the markup. It also destroys the chart, so a chart must be complete before that call and is not
 * to be used after it.
 */
#include "report/charts.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QBuffer>
#include <QCategoryAxis>
#include <QChart>
#include <QCoreApplication>
#include <QDateTime>
#include <QFont>
#include <QGraphicsScene>
#include <QLineSeries>
#include <QLocale>
#include <QPainter>
#include <QRegularExpression>
#include <QStackedBarSeries>
#include <QSvgGenerator>
#include <QPen>
#include <QValueAxis>

#include <algorithm>

namespace vantorel::report {
namespace {

// Serves as the scene's size, the SVG's size and its view box alike, so the drawing is rendered at
// one to one.
constexpr int kWidth = 720;
constexpr int kHeight = 300;

// One colour per log, kept the same in every chart and in print.
constexpr QRgb kLogColours[kSpendingLogCount] = {0x1f77b4, 0xd62728, 0x2ca02c, 0x9467bd};
constexpr QRgb kBusinessColour = 0x1f77b4;
constexpr QRgb kPersonalColour = 0xbbbbbb;

// Noon, so that no time zone moves a point to the day before or after.
qint64 Milliseconds(const QDate& date)
{
    return QDateTime(date, QTime(12, 0)).toMSecsSinceEpoch();
}

// The generic family, which the browser resolves as Qt does.
QFont ChartFont(int pixels, bool bold = false)
{
    QFont font(QStringLiteral("sans-serif"));
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

// Reaches just the axes the chart has at this moment, so it must run after the axes are added;
// ToSvg calls it on the finished chart.
void SetFonts(QChart* chart)
{
    chart->setTitleFont(ChartFont(14, true));
    chart->legend()->setFont(ChartFont(11));
    for (QAbstractAxis* axis : chart->axes()) {
        axis->setLabelsFont(ChartFont(11));
        axis->setTitleFont(ChartFont(11));
    }
}

// The chart drawn once into SVG; the scene owns the chart and lets it go.
QString ToSvg(QChart* chart, const QString& title)
{
    SetFonts(chart);
    QGraphicsScene scene;
    // The chart is painted once and at once: an animation would be caught at its start, with the
    // series not yet drawn in full.
    chart->setAnimationOptions(QChart::NoAnimation);
    chart->setBackgroundRoundness(0);
    chart->setMargins(QMargins(4, 4, 4, 4));
    chart->legend()->setAlignment(Qt::AlignBottom);
    // The scene takes the chart over and deletes it when this function returns.
    scene.addItem(chart);
    chart->setGeometry(0, 0, kWidth, kHeight);
    // The chart lays itself out on posted events.
    QCoreApplication::sendPostedEvents();

    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QSvgGenerator generator;
    generator.setOutputDevice(&buffer);
    generator.setSize(QSize(kWidth, kHeight));
    generator.setViewBox(QRect(0, 0, kWidth, kHeight));
    generator.setTitle(title);
    {
        // The painter has a scope of its own because the generator completes its output when
        // painting ends; the buffer must not be read before that.
        QPainter painter(&generator);
        painter.setRenderHint(QPainter::Antialiasing);
        scene.render(&painter, QRectF(0, 0, kWidth, kHeight), QRectF(0, 0, kWidth, kHeight));
    }
    // Inline in HTML the element stands alone, without the XML declaration;
    // the generator writes a group for every change of pen, most of them
    // empty, and those go too.
    QString svg = QString::fromUtf8(buffer.data());
    qsizetype start = svg.indexOf(QStringLiteral("<svg"));
    // With no svg element in the output the result is an empty string.
    if (start < 0)
        return {};
    static const QRegularExpression kEmptyGroup(QStringLiteral("<g [^>]*>\\s*</g>\\s*"));
    return svg.mid(start).remove(kEmptyGroup);
}

QValueAxis* ValueAxis(const QString& title, double lowest, double highest)
{
    auto* axis = new QValueAxis;
    axis->setTitleText(title);
    axis->setLabelFormat(QStringLiteral("%.2f"));
    // Leaves a tenth of the span free at both ends, but does not go below zero: 5 to 10 becomes
    // 4.5 to 10.5. Where the values are all alike there is no span, and the room is a tenth of the
    // value or at least 1: 8 alone gives 7 to 9, and 0 alone gives 0 to 1. Without it the range
    // would be empty.
    const double span = highest - lowest;
    const double pad = span > 0 ? span * 0.1 : std::max(1.0, highest * 0.1);
    axis->setRange(std::max(0.0, lowest - pad), highest + pad);
    // Widens the range further, to round numbers at the ticks.
    axis->applyNiceNumbers();
    return axis;
}

QString MonthLabel(int year, int month)
{
    // The C locale keeps the month names in English, whatever the user's language.
    return QLocale::c().monthName(month, QLocale::ShortFormat) + ' ' + QString::number(year);
}

// Up to two years, every month has its label, slanted so that each is
// whole; over a longer time those would not fit, and the years are
// labelled instead, each under its months.
constexpr std::size_t kMonthsLabelled = 24;

QAbstractAxis* MonthAxis(const std::vector<CostsOfSpan>& months)
{
    if (months.size() <= kMonthsLabelled) {
        auto* axis = new QBarCategoryAxis;
        for (const CostsOfSpan& month : months)
            axis->append(MonthLabel(month.year, month.month));
        axis->setLabelsAngle(-45);
        return axis;
    }
    // Bar i stands at i; a year's label spans its months.
    auto* axis = new QCategoryAxis;
    axis->setLabelsPosition(QCategoryAxis::AxisLabelsPositionCenter);
    // Half a bar's width is left on either side, so that the first and last bars are whole.
    axis->setRange(-0.5, static_cast<double>(months.size()) - 0.5);
    axis->setStartValue(-0.5);
    for (std::size_t i = 0; i < months.size(); ++i) {
        // A year's label is closed at its last month, or at the end of the data. For November 2020
        // to January 2023 the ends are 1.5 for 2020, 13.5 for 2021, 25.5 for 2022 and 26.5 for
        // 2023.
        if (i + 1 == months.size() || months[i + 1].year != months[i].year)
            axis->append(QString::number(months[i].year), static_cast<double>(i) + 0.5);
    }
    return axis;
}

// Time with its ticks on the first days of months: every month over a year,
// every quarter up to three, else whole years, a dozen labels at most.
constexpr int kMostTicks = 12;
QCategoryAxis* TimeAxis(const QDate& first, const QDate& last)
{
    QDate start(first.year(), first.month(), 1);
    const QDate lastMonth(last.year(), last.month(), 1);
    // Both end months count: January to December of one year gives 12.
    const int months = (lastMonth.year() - start.year()) * 12 + lastMonth.month() - start.month() + 1;
    int step = 1;
    if (months > 36) {
        // Years by 1, 2 or 5 times a power of ten, as a reader counts them.
        const int years = (months + 11) / 12;
        int stepYears = 1;
        // Goes through 1, 2, 5, 10, 20, 50 and so on until a dozen steps cover the years. For 25
        // years, 2 covers only 24, so 5 is taken.
        for (int power = 1; years > stepYears * kMostTicks; power *= 10) {
            for (int times : {1, 2, 5}) {
                stepYears = times * power;
                if (years <= stepYears * kMostTicks)
                    break;
            }
        }
        step = 12 * stepYears;
        // Moved back to a multiple of the step, so that the labels are round years: with a step of
        // 5, 2003 starts at 2000.
        start = QDate(start.year() - start.year() % stepYears, 1, 1);
    } else if (months > 12) {
        step = 3;
        // Back to the first month of the quarter: May gives (5 - 1) / 3 * 3 + 1 = 4, April.
        start = QDate(start.year(), (start.month() - 1) / 3 * 3 + 1, 1);
    }
    QDate end = start;
    // Ends on the first tick after the last month, so the last point lies inside the axis, and a
    // single month still has some width.
    while (end <= lastMonth)
        end = end.addMonths(step);
    auto* axis = new QCategoryAxis;
    axis->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    const auto at = [](const QDate& date) { return static_cast<qreal>(Milliseconds(date)); };
    axis->setRange(at(start), at(end));
    // Each label sits on the end of its category. Starting a millisecond early keeps the first
    // category from being empty.
    axis->setStartValue(at(start) - 1);
    // Labels on a category axis must be unique, which is why a month's label carries its year.
    for (QDate tick = start; tick <= end; tick = tick.addMonths(step))
        axis->append(step >= 12 ? QString::number(tick.year()) : MonthLabel(tick.year(), tick.month()), at(tick));
    axis->setLabelsAngle(step == 1 ? -45 : 0);
    return axis;
}

// The mean of the economies of this fill-up and the ones before it, up to
// kAveraged of them.
constexpr std::size_t kAveraged = 5;

}  // namespace

QString EconomyChart(const FuelEconomy& economy)
{
    const QString unit = EconomyUnitName(economy.options.economy);
    const QString volume = VolumeUnitName(economy.options.economy);
    auto* chart = new QChart;
    chart->setTitle(QStringLiteral("Economy (%1) and price per %2").arg(unit, volume));
    auto* economyLine = new QLineSeries;
    economyLine->setName(QStringLiteral("Economy (%1)").arg(unit));
    auto* averageLine = new QLineSeries;
    averageLine->setName(QStringLiteral("Mean of the last %1").arg(kAveraged));
    auto* priceLine = new QLineSeries;
    priceLine->setName(QStringLiteral("Price per %1").arg(volume));
    double lowEconomy = 0, highEconomy = 0, lowPrice = 0, highPrice = 0;
    bool anyEconomy = false, anyPrice = false;
    // The last economies in order, at most kAveraged of them. Fill-ups with no economy are passed
    // over and take no place among them.
    std::vector<double> recent;
    for (const FillUp& fill : economy.fill_ups) {
        const auto x = static_cast<qreal>(Milliseconds(fill.date));
        if (fill.economy) {
            economyLine->append(x, *fill.economy);
            // The first value sets both bounds. Starting from the 0 they are declared with would
            // hold the lowest at 0 and flatten the line.
            lowEconomy = anyEconomy ? std::min(lowEconomy, *fill.economy) : *fill.economy;
            highEconomy = anyEconomy ? std::max(highEconomy, *fill.economy) : *fill.economy;
            anyEconomy = true;
            recent.push_back(*fill.economy);
            if (recent.size() > kAveraged)
                recent.erase(recent.begin());
            double sum = 0;
            for (double value : recent)
                sum += value;
            // Early points are the mean of what there is so far. With 6, 7, 8, 9, 10, 12 the fifth
            // point is 8; the sixth drops the 6 and gives 46 / 5 = 9.2.
            averageLine->append(x, sum / static_cast<double>(recent.size()));
        }
        if (fill.price) {
            priceLine->append(x, *fill.price);
            lowPrice = anyPrice ? std::min(lowPrice, *fill.price) : *fill.price;
            highPrice = anyPrice ? std::max(highPrice, *fill.price) : *fill.price;
            anyPrice = true;
        }
    }
    economyLine->setPointsVisible(true);
    priceLine->setPointsVisible(true);
    chart->addSeries(economyLine);
    chart->addSeries(averageLine);
    chart->addSeries(priceLine);

    // Relies on the fill-ups being in date order, as the first and last set the time axis. With
    // none, a fixed month gives the axis a valid range.
    const QDate first = economy.fill_ups.empty() ? QDate(2000, 1, 1) : economy.fill_ups.front().date;
    const QDate last = economy.fill_ups.empty() ? first : economy.fill_ups.back().date;
    QCategoryAxis* time = TimeAxis(first, last);
    chart->addAxis(time, Qt::AlignBottom);
    QValueAxis* economyAxis = ValueAxis(economyLine->name(), lowEconomy, highEconomy);
    QValueAxis* priceAxis = ValueAxis(priceLine->name(), lowPrice, highPrice);
    priceAxis->setLabelFormat(QStringLiteral("%.3f"));
    chart->addAxis(economyAxis, Qt::AlignLeft);
    chart->addAxis(priceAxis, Qt::AlignRight);
    // An axis can be attached once both it and the series are in the chart. Economy and its mean
    // share one scale, so that they can be compared.
    for (QLineSeries* line : {economyLine, averageLine}) {
        line->attachAxis(time);
        line->attachAxis(economyAxis);
    }
    priceLine->attachAxis(time);
    priceLine->attachAxis(priceAxis);
    economyLine->setColor(QColor(kLogColours[0]));
    QPen averagePen{QColor(kLogColours[2])};
    averagePen.setWidth(2);
    averagePen.setStyle(Qt::DashLine);
    averageLine->setPen(averagePen);
    priceLine->setColor(QColor(kLogColours[3]));
    return ToSvg(chart, chart->title());
}

QString CostChart(const CostSummary& costs)
{
    auto* chart = new QChart;
    chart->setTitle(QStringLiteral("Costs per month"));
    auto* series = new QStackedBarSeries;
    double highest = 0;
    for (std::size_t log = 0; log < kSpendingLogCount; ++log) {
        auto* set = new QBarSet(LogName(static_cast<LogKind>(log)));
        set->setColor(QColor(kLogColours[log]));
        set->setBorderColor(QColor(kLogColours[log]));
        // One value for each month in the order of costs.months. MonthAxis uses the same order,
        // and this alone ties a bar to its label.
        for (const CostsOfSpan& month : costs.months)
            set->append(month.by_log[log]);
        series->append(set);
    }
    for (const CostsOfSpan& month : costs.months)
        highest = std::max(highest, month.total);
    chart->addSeries(series);
    QAbstractAxis* categories = MonthAxis(costs.months);
    chart->addAxis(categories, Qt::AlignBottom);
    QValueAxis* amount = ValueAxis(QStringLiteral("Cost"), 0, highest);
    chart->addAxis(amount, Qt::AlignLeft);
    series->attachAxis(categories);
    series->attachAxis(amount);
    return ToSvg(chart, chart->title());
}

QString TripChart(const TripSummary& trips)
{
    auto* chart = new QChart;
    chart->setTitle(QStringLiteral("Distance per year"));
    auto* series = new QBarSeries;
    auto* business = new QBarSet(QStringLiteral("Business"));
    auto* personal = new QBarSet(QStringLiteral("Personal"));
    business->setColor(QColor(kBusinessColour));
    personal->setColor(QColor(kPersonalColour));
    QStringList years;
    double highest = 0;
    for (const TripYear& year : trips.years) {
        business->append(year.business_distance);
        personal->append(year.personal_distance);
        years << QString::number(year.year);
        // The bars stand side by side, so the larger of the two sets the height, not their sum.
        highest = std::max({highest, year.business_distance, year.personal_distance});
    }
    series->append(business);
    series->append(personal);
    chart->addSeries(series);
    auto* categories = new QBarCategoryAxis;
    categories->append(years);
    chart->addAxis(categories, Qt::AlignBottom);
    QValueAxis* distance = ValueAxis(QStringLiteral("Distance"), 0, highest);
    distance->setLabelFormat(QStringLiteral("%d"));
    chart->addAxis(distance, Qt::AlignLeft);
    series->attachAxis(categories);
    series->attachAxis(distance);
    return ToSvg(chart, chart->title());
}

}  // namespace vantorel::report
