// The units a report speaks in: how fuel economy is told and what the
// odometers count. One choice for the whole run; by default the one the
// locale's measurement system suggests.
#pragma once

#include <QLocale>
#include <QString>

#include <cstdint>
#include <optional>
#include <string_view>

namespace vantorel::report {

inline constexpr double kLitersPerUsGallon = 3.785411784;  // a stored "Gallon"
inline constexpr double kLitersPerUkGallon = 4.54609;
inline constexpr double kKilometersPerMile = 1.609344;

enum class EconomyUnit : std::uint8_t { LitersPer100Km, KilometersPerLiter, MilesPerUsGallon, MilesPerUkGallon };
enum class DistanceUnit : std::uint8_t { Kilometers, Miles };

struct ReportOptions {
    EconomyUnit economy = EconomyUnit::LitersPer100Km;
    DistanceUnit distance = DistanceUnit::Kilometers;
};

// Metric (the C locale's too): l/100km and km; US: mpg and miles; UK: UK
// mpg and miles.
ReportOptions DefaultReportOptions(const QLocale& locale);

// The preferences file's keys for the units, in
// $XDG_CONFIG_HOME/vantorel/vantorel.conf, where the program keeps the
// user's preferences; their values are the names below.
inline constexpr const char* kEconomyKey = "report/economy";
inline constexpr const char* kDistanceKey = "report/distance";

// The preferences file itself, and the key naming the calendar file the
// daily --due run rewrites (empty or missing: none).
QString PreferencesFile();
inline constexpr const char* kCalendarFileKey = "calendar/file";
QString PreferredCalendarFile();

// The units saved in the preferences file, each one not saved (or not one
// of the names) the locale's.
ReportOptions PreferredReportOptions();

// The names the command line and the preferences file use: "l/100km",
// "km/l", "mpg", "mpg-uk"; "km", "mi".
QString EconomyUnitName(EconomyUnit unit);
QString DistanceUnitName(DistanceUnit unit);
std::optional<EconomyUnit> EconomyUnitNamed(std::string_view name);
std::optional<DistanceUnit> DistanceUnitNamed(std::string_view name);

// The volume an economy unit counts fuel in: "liter", "US gallon",
// "UK gallon", and how many liters one is.
QString VolumeUnitName(EconomyUnit unit);
double LitersPerVolumeUnit(EconomyUnit unit);

// `distance` (in the odometers' unit) driven on `liters` of fuel, in the
// economy unit; none when either is not above 0.
std::optional<double> Economy(double distance, double liters, const ReportOptions& options);
// Whether an economy of the unit is better when higher (all but l/100km).
bool HigherIsBetter(EconomyUnit unit);

}  // namespace vantorel::report
