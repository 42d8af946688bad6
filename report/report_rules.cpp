/*
 * Turns the texts of a vehicle's log entries into numbers and those into the figures of the
 * report. ReadRecords comes first: it reads the entries, puts the dated odometer readings of all
 * logs into one chain, drops those that OdometerVerdicts rejects and then lets Spans measure from
 * one full fill-up to the next. FuelEconomyOf, CostsOf and TripsOf take that result and sum it up
 * for a period without going back to the texts. Reasons for leaving something out, and notes on
 * how an unusual text was read, travel along with the entries into the skipped and read_as lists.
 * What is due is worked out separately, from key dates, expiries and reminders.
 */
#include "report/report_rules.h"

#include "rules/cost_rules.h"
#include "rules/runtime_numbers.h"
#include "schema/fields.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <map>
#include <numeric>
#include <utility>

namespace vantorel::report {
namespace {

QString Text(std::u16string_view text)
{
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}
QString Quoted(std::u16string_view text)
{
    return u'"' + Text(text) + u'"';
}
QString Quoted(const QString& text)
{
    return u'"' + text + u'"';
}
// A value as a note shows it: as many digits as it has, up to 15.
QString Plain(double value)
{
    // Fifteen significant digits show an entered decimal without the tail of its binary form: 0.1
    // stays "0.1".
    return QString::number(value, 'g', 15);
}

// Stable, so that entries of one day keep their stored order.
template <typename Entry>
std::vector<const Entry*> InDateOrder(std::span<const Entry> entries)
{
    // The pointers lead into the caller's entries and hold as long as that storage is neither
    // freed nor moved. Invalid dates compare as earlier than valid ones, so undated entries come
    // first.
    std::vector<const Entry*> ordered;
    for (const Entry& entry : entries)
        ordered.push_back(&entry);
    std::stable_sort(ordered.begin(), ordered.end(), [](const Entry* a, const Entry* b) { return a->date < b->date; });
    return ordered;
}

// The two units the fuel form offers: "Gallon" and "Liter".
std::optional<bool> IsGallon(std::u16string_view unit)
{
    // The comparison is exact. Another text gives no value at all, which callers must keep apart
    // from a value of false, meaning liters.
    if (unit == fields::kFuelUnits[0])
        return true;
    if (unit == fields::kFuelUnits[1])
        return false;
    return std::nullopt;
}

bool HasMark(std::u16string_view notes, std::u16string_view mark)
{
    // Finds the mark anywhere in the notes and in any case, so "Topped up #Partial" counts.
    return Text(notes).contains(Text(mark), Qt::CaseInsensitive);
}

// Counts the digits after the first point, up to the first character that is no digit: "1.459"
// gives 3, "1.2e3" gives 1, "12" gives 0. A decimal comma must have been turned into a point
// before.
int DecimalsIn(const QString& number)
{
    const qsizetype point = number.indexOf(u'.');
    if (point < 0)
        return 0;
    qsizetype digits = 0;
    while (point + 1 + digits < number.size() && number[point + 1 + digits].isDigit())
        ++digits;
    return static_cast<int>(digits);
}

// A plain number, or digits grouped in thousands, or a decimal comma with
// one or two decimals: the value and how many decimals it has; none for any
// other text.
std::optional<std::pair<double, int>> WholeNumber(const QString& text, bool& plain)
{
    // Takes "12", "12.", ".5" and "1.2e3", with or without a sign.
    static const QRegularExpression kPlain(QStringLiteral(R"(^[-+]?(\d+\.?\d*|\.\d+)([eE][-+]?\d+)?$)"));
    // "1,200" alone may be 1.2 written with a decimal comma; "1,200.00" and
    // "1,200,000" may not.
    static const QRegularExpression kCommaGroups(QStringLiteral(R"(^[-+]?\d{1,3}((,\d{3})+\.\d+|(,\d{3}){2,})$)"));
    // The groups may be parted by a plain, a no-break or a narrow no-break space: "12 500,75"
    // becomes 12500.75.
    static const QRegularExpression kSpaceGroups(
        QStringLiteral(R"(^[-+]?\d{1,3}([ \x{00A0}\x{202F}]\d{3})+([.,]\d+)?$)"));
    // At most two decimals are taken after a comma. "1,200" therefore matches none of the patterns
    // and is left to the last step of ReadNumber.
    static const QRegularExpression kDecimalComma(QStringLiteral(R"(^[-+]?\d+,\d{1,2}$)"));
    // Tells the caller whether the text was taken as it stands; when it was rewritten first,
    // ReadNumber adds a note on how it was read.
    plain = kPlain.match(text).hasMatch();
    QString number = text;
    if (!plain) {
        if (kCommaGroups.match(text).hasMatch()) {
            number.remove(u',');
        } else if (kSpaceGroups.match(text).hasMatch()) {
            number.remove(u' ').remove(QChar(0x00A0)).remove(QChar(0x202F)).replace(u',', u'.');
        } else if (kDecimalComma.match(text).hasMatch()) {
            number.replace(u',', u'.');
        } else {
            return std::nullopt;
        }
    }
    // The decimals are counted after the rewriting, so "45,60" gives 45.6 with two decimals.
    return std::pair(TextToDouble(number.toStdU16String()), DecimalsIn(number));
}

}  // namespace

bool Period::Contains(const QDate& date) const
{
    // Both ends belong to the period, and an invalid end leaves that side open. An undated entry
    // is in no period, not even in one open on both sides.
    return date.isValid() && (!from.isValid() || date >= from) && (!to.isValid() || date <= to);
}

// ---- Reading the texts -----------------------------------------------------------

Reading ReadNumber(std::u16string_view stored, const QString& what)
{
    // Gives either a value or a problem, so callers may read the value once they have seen an
    // empty problem. It tries the strictest form first: a whole number, then one with a currency
    // sign, then a number followed by other text.
    const QString text = Text(stored).trimmed();
    if (text.isEmpty())
        return {std::nullopt, {}, "no " + what, 0};
    Reading reading;
    // Each of the successful readings below leaves through here, so infinity does not get into the
    // sums.
    auto finite = [&](double value, int decimals) {
        if (!std::isfinite(value)) {
            reading.problem = what + ' ' + Quoted(stored) + " is too large";
            return reading;
        }
        reading.value = value;
        reading.decimals = decimals;
        return reading;
    };

    bool plain = false;
    if (auto number = WholeNumber(text, plain)) {
        if (!plain)
            reading.note = what + ' ' + Quoted(stored) + " is read as " + Plain(number->first);
        return finite(number->first, number->second);
    }
    // One sign before or after the number, with or without space: "$45.60" or "45,60 €". The part
    // that matched is in the first or the second group, the other being empty.
    static const QRegularExpression kCurrency(QStringLiteral(R"(^(?:[$€£¥]\s*(\S.*)|(.*\S)\s*[$€£¥])$)"));
    if (QRegularExpressionMatch currency = kCurrency.match(text); currency.hasMatch()) {
        const QString inner = currency.captured(1).isEmpty() ? currency.captured(2) : currency.captured(1);
        // If what remains is not a whole number, control falls through; a text that starts with
        // the sign is then turned down below as not a number.
        if (auto number = WholeNumber(inner, plain)) {
            reading.note = what + ' ' + Quoted(stored) + " is read as " + Plain(number->first);
            return finite(number->first, number->second);
        }
    }
    // As the forms read it: the number it begins with, the rest left.
    static const QRegularExpression kBeginsWithNumber(QStringLiteral(R"(^[-+]?(\d|\.\d))"));
    // Tested before converting, so that "about 40" is reported as a problem and not taken for some
    // value.
    if (!kBeginsWithNumber.match(text).hasMatch()) {
        reading.problem = what + ' ' + Quoted(stored) + " is not a number";
        return reading;
    }
    const double value = TextToDouble(stored);
    reading.note = what + ' ' + Quoted(stored) + " is read as " + Plain(value) + ", the number it begins with";
    static const QRegularExpression kLeadingNumber(QStringLiteral(R"(^[-+]?\d*\.?\d*)"));
    // Counts the decimals of the leading number alone: in "12.5 gal" they are the one after the
    // point.
    return finite(value, DecimalsIn(kLeadingNumber.match(text).captured()));
}

// ---- Odometer readings -----------------------------------------------------------

std::vector<QString> OdometerVerdicts(std::span<const OdometerReading> readings)
{
    // One reason for each reading, at the same index; an empty one means the reading is kept.
    // ReadRecords relies on the matching positions.
    std::vector<QString> reasons(readings.size());
    std::vector<std::size_t> order(readings.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    // Readings of one day go by value, as no time of day is known: the start and end of a trip or
    // a fill-up on that day then do not contradict each other by their stored order.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return readings[a].date != readings[b].date ? readings[a].date < readings[b].date
                                                    : readings[a].value < readings[b].value;
    });
    auto named = [&](std::size_t at) {
        return Quoted(readings[at].text) + " of " + readings[at].date.toString(Qt::ISODate);
    };
    // The values in this chain do not fall from one to the next; an equal reading is accepted too.
    std::vector<std::size_t> kept;  // indices into readings, in chain order
    for (std::size_t k = 0; k < order.size(); ++k) {
        const std::size_t at = order[k];
        const double value = readings[at].value;
        if (kept.empty() || value >= readings[kept.back()].value) {
            kept.push_back(at);
            continue;
        }
        // Either this one is too low or the last one kept too high: the
        // last one is, when it stands above the one after this as well,
        // and this one fits after the one kept before it.
        const std::size_t last = kept.back();
        const std::optional<std::size_t> before =
            kept.size() >= 2 ? std::optional(kept[kept.size() - 2]) : std::nullopt;
        // The next reading acts as the witness. In 10000, 90000, 10200, 10400 the 10200 is below
        // 90000, but it fits after 10000 and 10400 is below 90000 too, so 90000 goes. In 10000,
        // 10200, 1030, 10400 the 1030 does not fit after 10000 and is itself rejected. With no
        // reading after it, the current one is rejected.
        const std::optional<std::size_t> after = k + 1 < order.size() ? std::optional(order[k + 1]) : std::nullopt;
        const bool fitsBefore = !before || value >= readings[*before].value;
        const bool lastTooHigh =
            after && readings[*after].value >= value && readings[last].value > readings[*after].value;
        if (fitsBefore && lastTooHigh) {
            reasons[last] = "odometer " + Quoted(readings[last].text) +
                            (before ? " stands above the readings on both sides (" + named(*before) + " before, " +
                                          named(at) + " after)"
                                    : " stands above the readings after it (" + named(at) + ")");
            // The current reading takes the place of the rejected one. As it is not below the one
            // kept before that, the chain stays in order.
            kept.back() = at;
        } else {
            reasons[at] = "odometer " + Quoted(readings[at].text) + " is below " + named(last) + " before it";
        }
    }
    return reasons;
}

// ---- Each entry read once ---------------------------------------------------------

QString LogName(LogKind log)
{
    return QString::fromUtf8(Describe(log).reportName);
}

namespace {

// An odometer reading of an entry: one that is not a positive number is
// told and left out.
std::optional<double> OdometerIn(std::u16string_view text, std::vector<QString>& problems, bool required,
                                 QString* fatal)
{
    // An empty text is no reading and no problem unless the caller requires one. A problem goes to
    // `fatal` when that is given, and otherwise to `problems` with the words that the entry itself
    // still counts.
    if (text.empty() && !required)
        return std::nullopt;
    Reading reading = ReadNumber(text, "odometer");
    QString problem = reading.problem;
    // The value may be read here, as an empty problem means there is one.
    if (problem.isEmpty() && !(*reading.value > 0))
        problem = "odometer " + Quoted(text) + " is not above 0";
    if (!problem.isEmpty()) {
        if (fatal)
            *fatal = problem;
        else
            problems.push_back(problem + "; left out of the distance");
        return std::nullopt;
    }
    return reading.value;
}

// A total cost: an empty one is none; one that does not read is told.
std::optional<double> TotalIn(std::u16string_view text, const QString& what, std::vector<QString>& problems,
                              std::vector<QString>& readAs)
{
    // Tests the stored text untrimmed, so one of spaces alone is not empty and is told as a
    // problem. Unlike amounts and prices, a total of 0 or below is accepted.
    if (text.empty())
        return std::nullopt;
    Reading reading = ReadNumber(text, what);
    if (!reading.problem.isEmpty()) {
        problems.push_back(reading.problem + "; left out of the costs");
        return std::nullopt;
    }
    if (!reading.note.isEmpty())
        readAs.push_back(reading.note);
    return reading.value;
}

// Reads as much of a fill-up as it can: one that is skipped may still hold its liters, price and
// cost, which later steps use. Everything is brought to liters here, whatever unit was entered.
FillUpRead ReadFillUp(const FuelEntry& entry)
{
    FillUpRead fill;
    fill.date = entry.date;
    fill.odometer_text = Text(entry.odometer);
    fill.vendor = Text(entry.vendor);
    fill.partial = HasMark(entry.notes, kPartialMark);
    fill.missed = HasMark(entry.notes, kMissedMark);
    // The first reason stays, so the order of the checks below decides which one is shown: date,
    // odometer, unit, then amount.
    auto skip = [&](const QString& reason) {
        if (fill.skipped.isEmpty())
            fill.skipped = reason;
    };
    if (!entry.date.isValid())
        skip("no date");
    QString odometerProblem;
    fill.odometer = OdometerIn(entry.odometer, fill.problems, true, &odometerProblem);
    // The text is read a second time for its note alone, because OdometerIn hands back no more
    // than the value.
    if (!odometerProblem.isEmpty())
        skip(odometerProblem);
    else if (Reading odometer = ReadNumber(entry.odometer, "odometer"); !odometer.note.isEmpty())
        fill.read_as.push_back(odometer.note);

    const std::optional<bool> gallon = IsGallon(entry.unit);
    if (!gallon)
        skip("unit " + Quoted(entry.unit) + " is neither Gallon nor Liter");
    // With an unknown unit the factor of 1 is not used, as liters and price are set below only
    // when the unit is known.
    const double toLiters = gallon == true ? kLitersPerUsGallon : 1.0;
    Reading amount = ReadNumber(entry.amount, "amount");
    if (amount.problem.isEmpty() && !(*amount.value > 0))
        amount.problem = "amount " + Quoted(entry.amount) + (*amount.value < 0 ? " is below 0" : " is 0");
    if (!amount.problem.isEmpty()) {
        skip(amount.problem);
    } else {
        if (!amount.note.isEmpty())
            fill.read_as.push_back(amount.note);
        // Asks whether the unit is known, not whether it is gallons: for "Liter" the optional
        // holds false but is itself set. Ten gallons become about 37.85 liters.
        if (gallon)
            fill.liters = *amount.value * toLiters;
    }

    Reading price = ReadNumber(entry.price, "price");
    if (price.problem.isEmpty() && !(*price.value > 0))
        price.problem = "price " + Quoted(entry.price) + (*price.value < 0 ? " is below 0" : " is 0");
    if (price.problem.isEmpty()) {
        if (!price.note.isEmpty())
            fill.read_as.push_back(price.note);
        // A price per unit is divided where an amount is multiplied: 3.50 per gallon is about
        // 0.925 per liter.
        if (gallon)
            fill.price_per_liter = *price.value / toLiters;
        // Prices show two or three decimals whatever was typed: "1.5" gives 2 and "1.4599" gives
        // 3.
        fill.price_decimals = std::clamp(price.decimals, 2, 3);
    } else if (!entry.price.empty()) {
        // A price that does not read leaves the fill-up in place: its distance and fuel do not
        // depend on it. An empty price is not reported.
        fill.problems.push_back(price.problem + "; left out of the prices");
    }

    if (entry.total.empty()) {
        // What the fuel form computes for it.
        if (const std::u16string computed = FuelTotalCost(entry.amount, entry.price); !computed.empty()) {
            // The note below tells the reader that this cost was not entered. When nothing could
            // be computed, the fill-up has no cost.
            fill.cost = TextToDouble(computed);
            fill.read_as.push_back("total cost computed as amount × price, as the fuel form does: " + Text(computed));
        }
    } else {
        fill.cost = TotalIn(entry.total, "total cost", fill.problems, fill.read_as);
    }
    return fill;
}

CostRead ReadCost(const CostEntry& entry, LogKind log)
{
    CostRead cost;
    cost.date = entry.date;
    cost.log = log;
    // An odometer is optional here, and a bad one is no reason to skip: the cost counts and the
    // problem says that the reading does not.
    cost.odometer = OdometerIn(entry.odometer, cost.problems, false, nullptr);
    if (Reading odometer = ReadNumber(entry.odometer, "odometer"); cost.odometer && !odometer.note.isEmpty())
        cost.read_as.push_back(odometer.note);
    cost.cost = TotalIn(entry.total, "total cost", cost.problems, cost.read_as);
    return cost;
}

// A trip counts whole or not at all: the first reason found is kept, and the distance is set only
// when there is none. The readings feed the odometer chain in ReadRecords.
TripRead ReadTrip(const TripEntry& entry)
{
    TripRead trip;
    trip.date = entry.date;
    trip.start = entry.start;
    trip.end = entry.end;
    trip.rate = entry.rate;
    trip.description = entry.description;
    auto skip = [&](const QString& reason) {
        if (trip.skipped.isEmpty())
            trip.skipped = reason;
    };
    if (!entry.date.isValid())
        skip("no date");
    // The two types the trip form offers: "Business" and "Personal".
    trip.business = entry.type == fields::kTripTypes[0];
    if (!trip.business && entry.type != fields::kTripTypes[1])
        skip("type " + Quoted(entry.type) + " is neither Business nor Personal");
    std::vector<QString> ignored;
    QString startProblem, endProblem;
    // Stays empty problems and all: with a place given for the fatal problem, OdometerIn adds
    // nothing to `ignored`. An empty start or end is allowed.
    trip.start_reading = OdometerIn(entry.start, ignored, false, &startProblem);
    trip.end_reading = OdometerIn(entry.end, ignored, false, &endProblem);
    // When both readings are bad the one of the start is told. The wording is changed to set it
    // apart from the trip odometer, which is the distance field checked below.
    if (!startProblem.isEmpty() || !endProblem.isEmpty())
        skip((startProblem.isEmpty() ? endProblem : startProblem).replace("odometer", "odometer reading"));
    if (trip.start_reading && trip.end_reading && *trip.end_reading < *trip.start_reading)
        skip("the odometer goes backwards, from " + Quoted(entry.start) + " to " + Quoted(entry.end));
    // The distance comes from its own field and is not worked out from start and end, so a trip
    // without odometer readings can count.
    Reading distance = ReadNumber(entry.distance, "trip odometer");
    if (distance.problem.isEmpty() && !(*distance.value > 0))
        distance.problem = "trip odometer " + Quoted(entry.distance) + " is not above 0";
    if (!distance.problem.isEmpty())
        skip(distance.problem);
    else if (!distance.note.isEmpty())
        trip.read_as.push_back(distance.note);
    if (!trip.skipped.isEmpty()) {
        // The readings of a skipped trip must not enter the odometer chain, where they could push
        // out good ones of other logs. An unset distance is what later marks the trip as left out.
        trip.start_reading.reset();
        trip.end_reading.reset();
        return trip;
    }
    trip.distance = distance.value;
    std::vector<QString> problems;
    // Collected apart from the trip's own problems, because TotalIn words them for costs and they
    // are reworded below. An unreadable total gives a claim of 0, while the distance still counts.
    trip.claim = TotalIn(entry.total, "total", problems, trip.read_as).value_or(0);
    // A total left empty is what the trip form computes.
    if (const std::u16string computed = TripTotalCost(entry.distance, entry.rate);
        entry.total.empty() && !computed.empty()) {
        trip.claim = TextToDouble(computed);
        trip.read_as.push_back("mileage computed as rate × distance, as the trip form does: " + Text(computed));
    }
    for (QString& problem : problems)
        trip.problems.push_back(problem.replace("left out of the costs", "its distance counts, its mileage does not"));
    return trip;
}

// Runs the fill-ups in date order, from one full fill-up to the next.
void Spans(std::vector<FillUpRead>& fuel)
{
    // Needs the fill-ups in date order and the rejected odometer readings already cleared, as it
    // measures between the readings that are left. A span belongs to the full fill-up that ends
    // it.
    std::optional<double> start;  // the odometer of the last full fill-up
    double carried = 0;           // the fuel put in since then
    bool known = true;            // whether every amount since then is known
    for (FillUpRead& fill : fuel) {
        if (!fill.date.isValid())
            continue;
        // Without a reading this fill-up cannot end a span, but its fuel was used on the way: it
        // is carried on. If its amount is missing as well, the span it falls in cannot be worked
        // out.
        if (!fill.odometer) {
            if (fill.liters) {
                carried += *fill.liters;
                fill.note = "its fuel counts in the next full fill-up's economy";
            } else {
                known = false;
            }
            continue;
        }
        if (fill.missed) {
            // The distance back to the last full fill-up includes fuel nobody recorded, so the
            // measuring starts anew. If this fill-up is full, it becomes the next start below.
            start.reset();
            fill.note = "after fill-ups that were not recorded: no economy since the one before";
        }
        // A full fill-up without an amount ends no span but is a good start for the next one, as
        // the tank was full at that reading. After a partial one the level is unknown, so there is
        // no start until the next full one.
        if (!fill.liters) {
            if (fill.partial)
                start.reset();
            else
                start = fill.odometer;
            carried = 0;
            known = true;
            continue;
        }
        if (fill.partial) {
            // Without a start there is no span for the fuel to belong to, and the next full
            // fill-up will only begin one.
            if (start)
                carried += *fill.liters;
            if (fill.note.isEmpty())
                fill.note = "partial: its fuel counts in the next full fill-up's economy";
            continue;
        }
        // No distance was covered, so there is nothing to divide by. The fuel is carried into the
        // next span, and the start stays where it is.
        if (start && *fill.odometer == *start) {
            fill.skipped = "odometer " + Quoted(fill.odometer_text) + " is not past the previous full fill-up's";
            carried += *fill.liters;
            continue;
        }
        if (start && known) {
            // Full at 50000, 20 liters partial at 50300, then 30 liters full at 50700: the span is
            // 700 long and took 50 liters. The fuel of the fill-up at the start is not in it, as
            // it was used for what came before or is still in the tank.
            fill.span_distance = *fill.odometer - *start;
            fill.span_liters = carried + *fill.liters;
        } else if (start) {
            fill.note = "a fill-up since the previous full one has no amount: no economy";
        }
        // Done also when no span could be worked out: a full tank at a known reading is a fresh
        // start either way.
        start = fill.odometer;
        carried = 0;
        known = true;
    }
}

}  // namespace

VehicleRead ReadRecords(const VehicleRecords& vehicle)
{
    // The order matters: entries are read first, then the chain clears bad readings, then trips
    // that lost one are emptied, and Spans runs last on what remains.
    VehicleRead read;
    for (const FuelEntry* entry : InDateOrder(std::span(vehicle.fuel)))
        read.fuel.push_back(ReadFillUp(*entry));
    // Also walked by the loop that fills the chain, which counts through read.costs in step. Both
    // must use this same order, so the costs are not sorted by date.
    const std::pair<LogKind, const std::vector<CostEntry>*> logs[] = {
        {LogKind::Repair, &vehicle.repairs},
        {LogKind::Maintenance, &vehicle.maintenance},
        {LogKind::OtherExpenses, &vehicle.expenses},
    };
    for (const auto& [log, entries] : logs)
        for (const CostEntry& entry : *entries)
            read.costs.push_back(ReadCost(entry, log));
    for (const TripEntry* entry : InDateOrder(std::span(vehicle.trips)))
        read.trips.push_back(ReadTrip(*entry));

    // One chain of every dated reading; each entry then holds only the
    // readings the chain keeps.
    std::vector<OdometerReading> chain;
    // These point into the vectors of `read`, at the same index as the chain. None of those
    // vectors may grow or be reordered until the verdicts are applied, or the pointers would
    // dangle.
    std::vector<std::optional<double>*> holders;
    std::vector<QString*> reasons;
    auto add = [&](const QDate& date, std::optional<double>& reading, std::u16string_view text, QString* reason) {
        if (!date.isValid() || !reading)
            return;
        chain.push_back({date, *reading, Text(text)});
        holders.push_back(&reading);
        reasons.push_back(reason);
    };
    // Kept apart because a rejected reading does not make a cost skipped, as it does a fill-up or
    // a trip: here the reason becomes one more problem of the entry.
    std::vector<QString> costReasons(read.costs.size());
    for (std::size_t i = 0; i < read.fuel.size(); ++i)
        add(read.fuel[i].date, read.fuel[i].odometer, read.fuel[i].odometer_text.toStdU16String(),
            &read.fuel[i].skipped);
    std::size_t costIndex = 0;
    for (const auto& [log, entries] : logs) {
        for (const CostEntry& entry : *entries) {
            add(entry.date, read.costs[costIndex].odometer, entry.odometer, &costReasons[costIndex]);
            ++costIndex;
        }
    }
    for (TripRead& trip : read.trips) {
        add(trip.date, trip.start_reading, trip.start, &trip.skipped);
        // Both readings share one reason: if either is rejected, the whole trip is.
        add(trip.date, trip.end_reading, trip.end, &trip.skipped);
    }
    const std::vector<QString> verdicts = OdometerVerdicts(chain);
    for (std::size_t i = 0; i < chain.size(); ++i) {
        if (verdicts[i].isEmpty())
            continue;
        // Takes the reading out of the entry itself, so that no later sum of distances can use it.
        // An earlier reason for skipping the entry stays in place.
        holders[i]->reset();
        if (reasons[i]->isEmpty())
            *reasons[i] = verdicts[i];
    }
    for (std::size_t i = 0; i < read.costs.size(); ++i)
        if (!costReasons[i].isEmpty())
            read.costs[i].problems.push_back(costReasons[i] + "; left out of the distance");
    // A trip the chain leaves a reading of is left out whole.
    for (TripRead& trip : read.trips) {
        if (!trip.skipped.isEmpty()) {
            trip.distance.reset();
            // Clears the reading the chain kept too, so the trip cannot stretch the odometer range
            // in CostsOf. The problems go as well, since they would say that its distance counts.
            trip.start_reading.reset();
            trip.end_reading.reset();
            trip.claim = 0;
            trip.problems.clear();
        }
    }
    Spans(read.fuel);
    return read;
}

// ---- Fuel ----------------------------------------------------------------------

FuelEconomy FuelEconomyOf(const VehicleRead& read, const Period& period, const ReportOptions& options)
{
    // Sums are kept in liters and in the distances as read; conversion to the chosen units happens
    // when a figure is made.
    FuelEconomy economy;
    economy.options = options;
    const double perVolume = LitersPerVolumeUnit(options.economy);
    const bool higherBetter = HigherIsBetter(options.economy);
    double distance = 0, liters = 0;
    struct YearSums {
        double distance = 0, spanLiters = 0, liters = 0, pricedLiters = 0, paid = 0;
        int decimals = 2;
    };
    std::map<int, YearSums> years;
    for (const FillUpRead& fill : read.fuel) {
        // Undated entries fall in no period, so they are listed here before the period test,
        // whichever period was asked for.
        if (!fill.date.isValid()) {
            economy.skipped.push_back({fill.date, fill.skipped});
            continue;
        }
        if (!period.Contains(fill.date))
            continue;
        FillUp row;
        row.date = fill.date;
        row.odometer = fill.odometer_text;
        row.vendor = fill.vendor;
        row.cost = fill.cost;
        row.skipped = !fill.skipped.isEmpty();
        row.note = row.skipped ? fill.skipped : fill.note;
        // Both can be true: a fill-up without a reading is skipped and yet its fuel counts in the
        // next span, and the row says so.
        if (row.skipped && !fill.note.isEmpty())
            row.note += "; " + fill.note;
        if (fill.liters)
            row.volume = *fill.liters / perVolume;
        // Back from liters to the unit shown: 1.50 per liter is about 5.68 per US gallon.
        if (fill.price_per_liter)
            row.price = *fill.price_per_liter * perVolume;
        row.price_decimals = fill.price_decimals;
        YearSums& year = years[fill.date.year()];
        if (fill.liters) {
            year.liters += *fill.liters;
            // The average price is weighted by amount: 40 liters at 1.50 and 10 at 2.00 give 80 /
            // 50 = 1.60, not 1.75. Fuel without a price is left out of both sums.
            if (fill.price_per_liter) {
                year.pricedLiters += *fill.liters;
                year.paid += *fill.liters * *fill.price_per_liter;
                year.decimals = std::max(year.decimals, fill.price_decimals);
            }
        }
        // A span counts whole for the period and the year of the fill-up that ends it, even when
        // it began before.
        if (fill.span_distance && fill.span_liters) {
            row.distance = fill.span_distance;
            row.economy = Economy(*fill.span_distance, *fill.span_liters, options);
            distance += *fill.span_distance;
            liters += *fill.span_liters;
            year.distance += *fill.span_distance;
            year.spanLiters += *fill.span_liters;
            if (row.economy) {
                // For a unit like liters per 100 km the lower figure is the better one, so the two
                // comparisons swap.
                auto better = [&](double a, double b) { return higherBetter ? std::max(a, b) : std::min(a, b); };
                auto worse = [&](double a, double b) { return higherBetter ? std::min(a, b) : std::max(a, b); };
                // The first economy is compared with itself through value_or, which sets both best
                // and worst.
                economy.best = better(economy.best.value_or(*row.economy), *row.economy);
                economy.worst = worse(economy.worst.value_or(*row.economy), *row.economy);
            }
        }
        if (row.skipped)
            economy.skipped.push_back({fill.date, fill.skipped});
        for (const QString& problem : fill.problems)
            economy.skipped.push_back({fill.date, problem});
        for (const QString& note : fill.read_as)
            economy.read_as.push_back({fill.date, note});
        economy.fill_ups.push_back(std::move(row));
    }
    // From the total distance and fuel rather than the mean of the single economies, so a long
    // span weighs more than a short one.
    economy.average = Economy(distance, liters, options);
    for (const auto& [number, sums] : years) {
        FuelYear year;
        year.year = number;
        year.distance = sums.distance;
        year.volume = sums.liters / perVolume;
        // Uses the fuel of complete spans, while the volume above is everything bought in the
        // year; the two differ when a fill-up ends no span.
        year.economy = Economy(sums.distance, sums.spanLiters, options);
        if (sums.pricedLiters > 0)
            year.average_price = sums.paid / sums.pricedLiters * perVolume;
        year.price_decimals = sums.decimals;
        economy.years.push_back(year);
    }
    return economy;
}

// ---- Costs ---------------------------------------------------------------------

CostSummary CostsOf(const VehicleRead& read, const Period& period)
{
    CostSummary summary;
    std::map<std::pair<int, int>, CostsOfSpan> months;
    std::map<int, CostsOfSpan> years;
    std::optional<double> lowest, highest;

    auto reading = [&](const std::optional<double>& odometer) {
        if (!odometer)
            return;
        // Starts from the reading itself when there is none yet, so the first one becomes both
        // lowest and highest.
        lowest = std::min(lowest.value_or(*odometer), *odometer);
        highest = std::max(highest.value_or(*odometer), *odometer);
    };
    auto add = [&](LogKind log, const QDate& date, const std::optional<double>& cost) {
        if (!cost)
            return;
        // The value of LogKind is the position in by_log, which the cost table prints in that
        // order. The date must be valid here; callers have tested the period first.
        const auto index = static_cast<std::size_t>(log);
        CostsOfSpan& month = months[{date.year(), date.month()}];
        month.by_log[index] += *cost;
        month.total += *cost;
        CostsOfSpan& year = years[date.year()];
        year.by_log[index] += *cost;
        year.total += *cost;
        summary.total += *cost;
    };

    for (const FillUpRead& fill : read.fuel) {
        if (!period.Contains(fill.date))
            continue;
        add(LogKind::Fuel, fill.date, fill.cost);
        reading(fill.odometer);
    }
    for (const CostRead& cost : read.costs) {
        // Told whatever the period, and then dropped by the test below, as an invalid date is in
        // no period. Undated fill-ups are listed by FuelEconomyOf instead.
        if (!cost.date.isValid())
            summary.skipped.push_back({QDate(), LogName(cost.log) + ": no date"});
        if (!period.Contains(cost.date))
            continue;
        add(cost.log, cost.date, cost.cost);
        reading(cost.odometer);
        for (const QString& problem : cost.problems)
            summary.skipped.push_back({cost.date, LogName(cost.log) + ' ' + problem});
        for (const QString& note : cost.read_as)
            summary.read_as.push_back({cost.date, LogName(cost.log) + ' ' + note});
    }
    for (const TripRead& trip : read.trips) {
        if (!period.Contains(trip.date))
            continue;
        // Trips add to the odometer range alone. Their mileage is a claim, so it is not added to
        // the costs.
        reading(trip.start_reading);
        reading(trip.end_reading);
    }

    // The months between the first and the last are listed too, so that the
    // chart shows the gaps, when they are few enough: far-apart dates cost
    // what their entries cost.
    if (!months.empty()) {
        auto [year, month] = months.begin()->first;
        const auto last = months.rbegin()->first;
        // The number of steps from the first month to the last: November 2025 to February 2026 is
        // 12 + (2 - 11) = 3.
        const int span = (last.first - year) * 12 + (last.second - month);
        if (span > kMonthsFilled) {
            for (auto& [when, costs] : months) {
                costs.year = when.first;
                costs.month = when.second;
                summary.months.push_back(costs);
            }
        } else {
            for (;;) {
                // Looks up without inserting, so the map keeps just the months that have costs; a
                // month in between gets zeros.
                auto found = months.find({year, month});
                CostsOfSpan costs = found != months.end() ? found->second : CostsOfSpan{};
                costs.year = year;
                costs.month = month;
                summary.months.push_back(costs);
                if (std::pair(year, month) == last)
                    break;
                // The month is stepped first, and the year follows when it has wrapped round to 1:
                // after 2025-12 comes 2026-01.
                month = month == 12 ? 1 : month + 1;
                year += month == 1 ? 1 : 0;
            }
        }
    }
    for (auto& [year, costs] : years) {
        costs.year = year;
        summary.years.push_back(costs);
    }
    // One reading, or several equal ones, give no distance to divide by. The three values are set
    // together, and the page relies on that. Costs of 1600 between 50000 and 58000 come to 0.20
    // per unit of distance.
    if (lowest && highest && *highest > *lowest) {
        summary.lowest_odometer = lowest;
        summary.highest_odometer = highest;
        summary.cost_per_distance = summary.total / (*highest - *lowest);
    }
    return summary;
}

// ---- Trips ---------------------------------------------------------------------

TripSummary TripsOf(const VehicleRead& read, const Period& period)
{
    TripSummary summary;
    std::map<int, TripYear> years;
    for (const TripRead& trip : read.trips) {
        if (!trip.date.isValid()) {
            summary.skipped.push_back({trip.date, trip.skipped});
            continue;
        }
        if (!period.Contains(trip.date))
            continue;
        // Added before the test for a distance, so a skipped trip also shows how its texts were
        // read.
        for (const QString& note : trip.read_as)
            summary.read_as.push_back({trip.date, note});
        // ReadRecords leaves the distance unset exactly for the trips that have a reason for being
        // skipped.
        if (!trip.distance) {
            summary.skipped.push_back({trip.date, trip.skipped});
            continue;
        }
        for (const QString& problem : trip.problems)
            summary.skipped.push_back({trip.date, problem});
        TripYear& year = years[trip.date.year()];
        year.year = trip.date.year();
        (trip.business ? year.business_distance : year.personal_distance) += *trip.distance;
        (trip.business ? year.business_mileage : year.personal_mileage) += trip.claim;
        // Business trips are listed one by one as well as summed up; personal ones go into the
        // sums alone.
        if (trip.business)
            summary.mileage_log.push_back(
                {trip.date, trip.start, trip.end, trip.rate, trip.description, *trip.distance, trip.claim});
    }
    for (const auto& [number, year] : years)
        summary.years.push_back(year);
    return summary;
}

// ---- What is due ---------------------------------------------------------------

std::vector<DueDate> DueDatesOf(const VehicleRecords& vehicle)
{
    std::vector<DueDate> dates;
    const auto dated = [](QDate date, QString what) {
        DueDate due;
        due.date = date;
        due.what = std::move(what);
        return due;
    };
    // The row number ties the vehicle's date to its name in kRows, so both must keep the same
    // order.
    for (std::size_t row = 0; row < kKeyDateCount; ++row) {
        if (vehicle.key_dates[row] && vehicle.key_dates[row]->isValid())
            dates.push_back(dated(*vehicle.key_dates[row], QString::fromUtf8(fields::keydates::kRows[row].name)));
    }
    // An expiry that was not picked holds a date all the same, the moment the vehicle was made;
    // without this test it would show up as overdue.
    if (vehicle.expiries_picked.registration && vehicle.registration_expires.isValid())
        dates.push_back(dated(vehicle.registration_expires, "Registration expires"));
    if (vehicle.expiries_picked.insurance && vehicle.insurance_expires.isValid())
        dates.push_back(dated(vehicle.insurance_expires, "Insurance expires"));
    for (const ReminderShown& reminder : vehicle.reminders) {
        if (!reminder.due)
            continue;
        // A reminder can be due at a distance while no day can be told for it yet. It is still
        // listed, with an invalid date that callers have to test for.
        const QDate date = reminder.due->day ? DateOfDay(*reminder.due->day) : QDate();
        dates.push_back({date, QString::fromStdU16String(reminder.reminder.what) + " " + reminder.text, reminder.done,
                         reminder.due->overdue});
    }
    std::stable_sort(dates.begin(), dates.end(), [](const DueDate& a, const DueDate& b) {
        // Puts undated lines last. Two of them compare as equal, which the sort needs for a
        // consistent order, and they keep the order they were added in.
        return a.date.isValid() && (!b.date.isValid() || a.date < b.date);
    });
    return dates;
}

QString DueWords(const QDate& date, const QDate& today)
{
    // Positive when the date lies ahead. Both dates must be valid, as daysTo gives 0 otherwise.
    // From 2026-09-10, the next day gives "in 1 day" and 2026-09-07 gives "3 days overdue".
    const qint64 days = today.daysTo(date);
    if (days == 0)
        return "today";
    const qint64 count = days < 0 ? -days : days;
    const QString span = QString::number(count) + (count == 1 ? " day" : " days");
    return days > 0 ? "in " + span : span + " overdue";
}

std::vector<DueLine> DueWithin(std::span<const VehicleRecords> vehicles, const QDate& today, int days)
{
    std::vector<DueLine> lines;
    for (const VehicleRecords& vehicle : vehicles) {
        const QString name = QString::fromStdU16String(vehicle.vehicle.name);
        for (const DueDate& due : DueDatesOf(vehicle)) {
            // Overdue dates have a negative count and so pass for any `days` of 0 or more; 0 lists
            // what is due today or overdue.
            if (due.date.isValid() && today.daysTo(due.date) <= days)
                lines.push_back({due.date, name, due.what, DueWords(due.date, today)});
        }
    }
    // Merges the vehicles' lists into one by date; lines of the same day keep the order of the
    // vehicles.
    std::stable_sort(lines.begin(), lines.end(), [](const DueLine& a, const DueLine& b) { return a.date < b.date; });
    return lines;
}

QString DueLineText(const DueLine& line)
{
    QString vehicle = line.vehicle;
    for (QChar& c : vehicle) {
        // The line is parted by tabs, so a tab or line break within the vehicle's name would shift
        // the fields or split the line. Each such character becomes a space in a copy; the DueLine
        // is left as it is.
        if (c.category() == QChar::Other_Control || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            c = u' ';
    }
    return line.date.toString(Qt::ISODate) + u'\t' + vehicle + u'\t' + line.what + u'\t' + line.words;
}

}  // namespace vantorel::report
