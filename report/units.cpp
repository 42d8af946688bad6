/*
 * Settles which units a report uses and does the arithmetic in them. The choice starts from the
 * locale's measurement system, and the preferences file then overrides economy and distance
 * separately. Two small tables tie units to names and serve both directions, so a name written out
 * reads back as the same unit. Economy takes the finished choice and works through kilometers and
 * liters. Nothing is cached: the functions that need preferences open the file anew on each call.
 */
#include "report/units.h"

#include <QSettings>
#include <QStandardPaths>

#include <array>
#include <utility>

namespace vantorel::report {
namespace {

// Lookups compare exactly, so "MPG" finds nothing. A unit without a row here would get an empty
// name and could not be read back.
constexpr std::array<std::pair<std::string_view, EconomyUnit>, 4> kEconomyNames = {{
    {"l/100km", EconomyUnit::LitersPer100Km},
    {"km/l", EconomyUnit::KilometersPerLiter},
    {"mpg", EconomyUnit::MilesPerUsGallon},
    {"mpg-uk", EconomyUnit::MilesPerUkGallon},
}};
constexpr std::array<std::pair<std::string_view, DistanceUnit>, 2> kDistanceNames = {{
    {"km", DistanceUnit::Kilometers},
    {"mi", DistanceUnit::Miles},
}};

}  // namespace

ReportOptions DefaultReportOptions(const QLocale& locale)
{
    switch (locale.measurementSystem()) {
    case QLocale::ImperialUSSystem:
        return {EconomyUnit::MilesPerUsGallon, DistanceUnit::Miles};
    case QLocale::ImperialUKSystem:
        return {EconomyUnit::MilesPerUkGallon, DistanceUnit::Miles};
    case QLocale::MetricSystem:
        break;
    }
    // Metric and any system the switch does not name end here, with the struct's own defaults.
    return {};
}

QString PreferencesFile()
{
    // Named whole: Qt's own name for an INI file of the user's would end
    // in ".ini".
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/vantorel/vantorel.conf");
}

QString PreferredCalendarFile()
{
    const QSettings settings(PreferencesFile(), QSettings::IniFormat);
    return settings.value(QLatin1String(kCalendarFileKey)).toString();
}

ReportOptions PreferredReportOptions()
{
    ReportOptions options = DefaultReportOptions(QLocale::system());
    const QSettings settings(PreferencesFile(), QSettings::IniFormat);
    // A missing key reads as an empty text, which matches no name in the tables and so leaves the
    // locale's unit standing.
    const auto saved = [&](const char* key) { return settings.value(QLatin1String(key)).toString().toStdString(); };
    // The two fall back separately: under a US locale, a file that saves only "km" gives mpg with
    // kilometers.
    options.economy = EconomyUnitNamed(saved(kEconomyKey)).value_or(options.economy);
    options.distance = DistanceUnitNamed(saved(kDistanceKey)).value_or(options.distance);
    return options;
}

QString EconomyUnitName(EconomyUnit unit)
{
    for (const auto& [name, named] : kEconomyNames)
        if (named == unit)
            return QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size()));
    return {};
}

QString DistanceUnitName(DistanceUnit unit)
{
    for (const auto& [name, named] : kDistanceNames)
        if (named == unit)
            return QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size()));
    return {};
}

std::optional<EconomyUnit> EconomyUnitNamed(std::string_view name)
{
    for (const auto& [known, unit] : kEconomyNames)
        if (known == name)
            return unit;
    return std::nullopt;
}

std::optional<DistanceUnit> DistanceUnitNamed(std::string_view name)
{
    for (const auto& [known, unit] : kDistanceNames)
        if (known == name)
            return unit;
    return std::nullopt;
}

QString VolumeUnitName(EconomyUnit unit)
{
    switch (unit) {
    case EconomyUnit::MilesPerUsGallon:
        return QStringLiteral("US gallon");
    case EconomyUnit::MilesPerUkGallon:
        return QStringLiteral("UK gallon");
    case EconomyUnit::LitersPer100Km:
    case EconomyUnit::KilometersPerLiter:
        break;
    }
    return QStringLiteral("liter");
}

double LitersPerVolumeUnit(EconomyUnit unit)
{
    switch (unit) {
    case EconomyUnit::MilesPerUsGallon:
        return kLitersPerUsGallon;
    case EconomyUnit::MilesPerUkGallon:
        return kLitersPerUkGallon;
    case EconomyUnit::LitersPer100Km:
    case EconomyUnit::KilometersPerLiter:
        break;
    }
    return 1.0;
}

std::optional<double> Economy(double distance, double liters, const ReportOptions& options)
{
    // Written as negated comparisons so that NaN is turned away along with zero and negative
    // values.
    if (!(distance > 0) || !(liters > 0))
        return std::nullopt;
    const double kilometers = options.distance == DistanceUnit::Miles ? distance * kKilometersPerMile : distance;
    const double volume = liters / LitersPerVolumeUnit(options.economy);
    switch (options.economy) {
    case EconomyUnit::LitersPer100Km:
        // 40 liters over 500 km: 40 * 100 / 500 = 8.
        return liters * 100.0 / kilometers;
    case EconomyUnit::KilometersPerLiter:
        return kilometers / liters;
    case EconomyUnit::MilesPerUsGallon:
    case EconomyUnit::MilesPerUkGallon:
        // 300 miles on 37.85411784 liters is 482.8032 km and 10 US gallons, so 300 / 10 = 30 mpg.
        return kilometers / kKilometersPerMile / volume;
    }
    return std::nullopt;
}

bool HigherIsBetter(EconomyUnit unit)
{
    return unit != EconomyUnit::LitersPer100Km;
}

}  // namespace vantorel::report
