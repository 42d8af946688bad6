/*
 * Streams a self-contained HTML page to a device, one vehicle after another, through a single XML
 * writer. WriteReportPage writes the head and the introduction, then for each vehicle loads the
 * logs, has ReadRecords turn them into a VehicleRead, lets the logs go and calls the four section
 * functions. The fuel, cost and trip sections ask the report rules for figures cut to the
 * requested period and write them as tables and charts; the due section works from the vehicle's
 * own records. The writer's stack of open elements is shared by all these functions, so each Open
 * needs its Close in the same nesting. A write error stays set in the writer and is looked at
 * once, after the last element.
 */
#include "report/report_page.h"

#include "report/charts.h"

#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <cmath>
#include <initializer_list>
#include <utility>

namespace vantorel::report {
namespace {

// No quotes and no markup characters: the style is written as text.
constexpr const char* kStyle = R"css(
:root { color-scheme: light; }
body { font-family: DejaVu Sans, Liberation Sans, sans-serif; font-size: 10.5pt; color: #111;
       margin: 2em auto; max-width: 60em; padding: 0 1em; }
h1 { font-size: 1.7em; margin-bottom: 0.2em; }
h2 { font-size: 1.4em; border-bottom: 2px solid #1f77b4; padding-bottom: 0.2em; margin-top: 0; }
h3 { font-size: 1.15em; margin: 1.4em 0 0.4em; }
h4 { font-size: 1em; margin: 0.8em 0 0.2em; }
.vehicle { margin-top: 3em; }
table { border-collapse: collapse; margin: 0.4em 0; }
th, td { border: 1px solid #bbb; padding: 0.15em 0.4em; text-align: left; vertical-align: top; }
th { background: #eef3f8; }
td:first-child { white-space: nowrap; }
td.number, th.number { text-align: right; font-variant-numeric: tabular-nums; }
td.number { white-space: nowrap; }
tr.skipped td { color: #888; }
table.fill-ups td:last-child { min-width: 12em; }
dl.figures { display: grid; grid-template-columns: max-content auto; gap: 0.1em 1em; margin: 0.4em 0; }
dl.figures dt { font-weight: bold; }
dl.figures dd { margin: 0; }
figure { margin: 0.6em 0; break-inside: avoid; }
figure svg { width: 100%; height: auto; }
.note { font-style: italic; }
.skipped { color: #7a4b00; }
.skipped li, .read-as li { margin: 0.1em 0; }
.damaged { color: #b00000; font-weight: bold; }
tr.overdue td { color: #b00000; font-weight: bold; }
.empty { color: #555; }
@media print {
  body { margin: 0; max-width: none; font-size: 9pt; }
  .vehicle { margin-top: 0; }
  .vehicle + .vehicle { break-before: page; }
  h1, h2, h3, h4 { break-after: avoid; page-break-after: avoid; }
  thead { display: table-header-group; }
  tr, figure, dl, li { break-inside: avoid; page-break-inside: avoid; }
  a { color: inherit; text-decoration: none; }
}
)css";

// XML cannot carry every character a stored text may hold (controls, lone
// surrogates, U+FFFE, U+FFFF), and the writer would drop such a text whole:
// each such character becomes U+FFFD, shown rather than lost.
QString Writable(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // A proper surrogate pair is copied as its two units, and the ++i keeps the low half from
        // being looked at again. A high surrogate at the very end of the text fails the length
        // test and falls through to be replaced.
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            out += c;
            out += text[++i];
            continue;
        }
        const char16_t unit = c.unicode();
        // Tab, line feed and carriage return are the controls below 0x20 that XML 1.0 allows.
        // Proper pairs were handled above, so a surrogate that gets here is a lone one.
        const bool allowed = unit == u'\t' || unit == u'\n' || unit == u'\r' ||
                             (unit >= 0x20 && !c.isSurrogate() && unit != 0xFFFE && unit != 0xFFFF);
        out += allowed ? c : QChar(QChar::ReplacementCharacter);
    }
    return out;
}

// One writer for the whole page: every text and attribute it is given is
// escaped on the way. An HTML element is always closed by an end tag; the
// charts' SVG is copied element by element from what Qt drew.
class Html {
public:
    // The device is written to directly, not owned: it must be open for writing and outlive this
    // object.
    explicit Html(QIODevice& out) : writer_(&out) {}

    void Doctype() { writer_.writeDTD(QStringLiteral("<!DOCTYPE html>")); }
    // The class and id skip Writable, so they must come from fixed words or numbers of this code,
    // not from stored text. The start tag stays open for further attributes until text, a child or
    // Close follows.
    void Open(const char* tag, const QString& cls = {}, const QString& id = {})
    {
        writer_.writeStartElement(QLatin1String(tag));
        if (!cls.isEmpty())
            writer_.writeAttribute(QStringLiteral("class"), cls);
        if (!id.isEmpty())
            writer_.writeAttribute(QStringLiteral("id"), id);
    }
    // Has to come right after Open or the start of an empty element: once text or a child is
    // written, the start tag is finished and takes no more attributes.
    void Attribute(const char* name, const QString& value)
    {
        writer_.writeAttribute(QLatin1String(name), Writable(value));
    }
    void Close()
    {
        // Writing empty text finishes the start tag, so that the writer puts out <td></td> and not
        // <td/>. An HTML parser ignores that slash and would leave the element open, nesting the
        // rest of the page in it.
        writer_.writeCharacters(QString());
        writer_.writeEndElement();
    }
    void Text(const QString& text) { writer_.writeCharacters(Writable(text)); }
    void Element(const char* tag, const QString& text, const QString& cls = {})
    {
        Open(tag, cls);
        Text(text);
        Close();
    }
    // For elements such as meta that have no end tag. The writer closes them itself, so no Close
    // may follow, or it would close the element around them.
    void Void(const char* tag, std::initializer_list<std::pair<const char*, QString>> attributes)
    {
        writer_.writeEmptyElement(QLatin1String(tag));
        for (const auto& [name, value] : attributes)
            Attribute(name, value);
    }
    // Copies the drawing token by token, so that its elements join the page's own nesting. The SVG
    // has to be well formed: a start element without its end would make the later Close calls end
    // the wrong elements.
    void Svg(const QString& svg)
    {
        QXmlStreamReader reader(svg);
        while (!reader.atEnd()) {
            switch (reader.readNext()) {
            case QXmlStreamReader::StartElement:
                writer_.writeStartElement(reader.qualifiedName().toString());
                // The reader reports xmlns declarations apart from the ordinary attributes.
                // Without writing them back by hand, prefixed names in the drawing would lose
                // their namespace.
                for (const QXmlStreamNamespaceDeclaration& declared : reader.namespaceDeclarations()) {
                    const QString prefix = declared.prefix().toString();
                    writer_.writeAttribute(prefix.isEmpty() ? QStringLiteral("xmlns") : "xmlns:" + prefix,
                                           declared.namespaceUri().toString());
                }
                for (const QXmlStreamAttribute& attribute : reader.attributes())
                    writer_.writeAttribute(attribute.qualifiedName().toString(), attribute.value().toString());
                break;
            case QXmlStreamReader::EndElement:
                writer_.writeEndElement();
                break;
            case QXmlStreamReader::Characters:
                // Indentation between the elements is dropped; text with something in it is kept
                // and escaped again, as the reader has resolved its entities.
                if (!reader.isWhitespace())
                    writer_.writeCharacters(reader.text().toString());
                break;
            // The XML declaration, document type and comments of the drawing end here and are left
            // out: in the middle of an HTML body the first two have no place.
            default:
                break;
            }
        }
    }
    // The writer does not clear its error once set, so one call after the last Close covers the
    // whole page.
    bool Failed() const { return writer_.hasError(); }

private:
    QXmlStreamWriter writer_;
};

// Takes the length from the view, so the stored text needs no terminating zero.
QString Of(std::u16string_view text)
{
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

// Gives "2026-09-10", or words for a date that is not set, so that a row without one does not show
// an empty cell.
QString DateText(const QDate& date)
{
    return date.isValid() ? date.toString(Qt::ISODate) : QStringLiteral("no date");
}

// Money and economy with two decimals, prices with the decimals entered.
QString Money(double value)
{
    // No digit grouping and a decimal point whatever the locale: 1234.5 gives "1234.50".
    return QString::number(value, 'f', 2);
}
QString Distance(double value)
{
    // A whole distance shows no decimals, another one shows one: 57950 gives "57950" and 312.46
    // gives "312.5". The bound of 1e15 keeps the cast within the range of qint64; greater values
    // take the other branch.
    return value == std::floor(value) && std::abs(value) < 1e15 ? QString::number(static_cast<qint64>(value))
                                                                : QString::number(value, 'f', 1);
}
// Takes the formatter as a plain function pointer, so Money and Distance can be handed over as
// they are. A missing value gives `none`, by default an empty cell rather than a 0 that would look
// like a figure.
QString Optional(const std::optional<double>& value, QString (*shown)(double), const QString& none = {})
{
    return value ? shown(*value) : none;
}

// A heading and whether its column holds numbers; the flag gives the heading the same
// right-aligned class that NumberCell gives the cells under it.
struct Column {
    QString header;
    bool number;
};

// Leaves the table and its tbody open for the rows; TableEnd must follow once they are written.
// The rows have to bring their cells in the order of `columns`, as nothing checks one against the
// other.
void TableHead(Html& html, const char* cls, std::initializer_list<Column> columns)
{
    html.Open("table", QLatin1String(cls));
    html.Open("thead");
    html.Open("tr");
    for (const Column& column : columns)
        html.Element("th", column.header, column.number ? QStringLiteral("number") : QString());
    html.Close();
    html.Close();
    html.Open("tbody");
}
// Closes the tbody, then the table, which TableHead left open. The last row must be closed by
// then.
void TableEnd(Html& html)
{
    html.Close();
    html.Close();
}
void Cell(Html& html, const QString& text)
{
    html.Element("td", text);
}
void NumberCell(Html& html, const QString& text)
{
    html.Element("td", text, QStringLiteral("number"));
}

// Writes one name and value pair; the caller must have the dl element open. The class on the value
// marks which figure it is.
void Figure(Html& html, const QString& name, const char* cls, const QString& value)
{
    html.Element("dt", name);
    html.Element("dd", value, QLatin1String(cls));
}

void List(Html& html, const char* cls, const QString& heading, const std::vector<Skipped>& entries)
{
    // Without entries not even the heading is written, so callers can pass their lists
    // unconditionally.
    if (entries.empty())
        return;
    html.Open("div", QLatin1String(cls));
    html.Element("h4", heading);
    html.Open("ul");
    for (const Skipped& entry : entries)
        html.Element("li", DateText(entry.date) + ": " + entry.reason);
    html.Close();
    html.Close();
}

void Chart(Html& html, const QString& svg)
{
    html.Open("figure");
    html.Svg(svg);
    html.Close();
}

// ---- The sections --------------------------------------------------------------

void FuelSection(Html& html, const VehicleRead& read, const PageRequest& request)
{
    // The spans between full fill-ups were worked out over the whole history by ReadRecords; here
    // they are only picked by period. The first fill-up of a period can therefore show an economy
    // that began before it.
    const FuelEconomy economy = FuelEconomyOf(read, request.period, request.options);
    const QString unit = EconomyUnitName(request.options.economy);
    const QString volume = VolumeUnitName(request.options.economy);
    html.Open("section", QStringLiteral("fuel"));
    html.Element("h3", QStringLiteral("Fuel economy"));
    if (economy.fill_ups.empty()) {
        html.Element("p", QStringLiteral("No fill-ups in this period."), QStringLiteral("empty"));
    } else {
        html.Open("dl", QStringLiteral("figures"));
        auto figure = [&](const char* name, const char* cls, const std::optional<double>& value) {
            // Without one complete span between two full fill-ups there is no average, best or
            // worst, and the words stand in for a number.
            Figure(html, QLatin1String(name), cls, value ? Money(*value) + ' ' + unit : QStringLiteral("none yet"));
        };
        figure("Average", "average", economy.average);
        figure("Best", "best", economy.best);
        figure("Worst", "worst", economy.worst);
        html.Close();
        Chart(html, EconomyChart(economy));

        html.Element("h4", QStringLiteral("Per year"));
        TableHead(html, "fuel-years",
                  {{"Year", false},
                   {"Distance", true},
                   {"Fuel (" + volume + "s)", true},
                   {"Economy (" + unit + ")", true},
                   {"Average price per " + volume, true}});
        for (const FuelYear& year : economy.years) {
            html.Open("tr");
            Cell(html, QString::number(year.year));
            NumberCell(html, Distance(year.distance));
            NumberCell(html, Money(year.volume));
            NumberCell(html, Optional(year.economy, Money));
            // Prices take the year's own number of decimals instead of going through Money, which
            // would round a price of 1.459 to 1.46.
            NumberCell(html, year.average_price ? QString::number(*year.average_price, 'f', year.price_decimals)
                                                : QString());
            html.Close();
        }
        TableEnd(html);

        html.Element("h4", QStringLiteral("Fill-ups"));
        TableHead(html, "fill-ups",
                  {{"Date", false},
                   {"Odometer", true},
                   {"Distance", true},
                   {"Fuel (" + volume + "s)", true},
                   {"Economy (" + unit + ")", true},
                   {"Price per " + volume, true},
                   {"Cost", true},
                   {"Vendor", false},
                   {"Note", false}});
        for (const FillUp& fill : economy.fill_ups) {
            // A skipped fill-up stays in the table, greyed by its class, with the reason in the
            // note column; it is listed again under Skipped below.
            html.Open("tr", fill.skipped ? QStringLiteral("skipped") : QString());
            Cell(html, DateText(fill.date));
            // The odometer is the text as entered, so a reading that was rejected can still be
            // recognised and looked up.
            NumberCell(html, fill.odometer);
            NumberCell(html, Optional(fill.distance, Distance));
            NumberCell(html, Optional(fill.volume, Money));
            NumberCell(html, Optional(fill.economy, Money));
            NumberCell(html, fill.price ? QString::number(*fill.price, 'f', fill.price_decimals) : QString());
            NumberCell(html, Optional(fill.cost, Money));
            Cell(html, fill.vendor);
            Cell(html, fill.note);
            html.Close();
        }
        TableEnd(html);
    }
    html.Element("p",
                 QStringLiteral("Economy runs from one full fill-up to the next. Write #partial in a fill-up's notes "
                                "when the tank was not filled up: its fuel counts with the next full fill-up. Write "
                                "#missed when fill-ups before it were not recorded: no economy is counted across "
                                "the gap."),
                 QStringLiteral("how"));
    // Both lists are outside the branch above: undated fill-ups are reported there even when the
    // period itself has none.
    List(html, "read-as", QStringLiteral("Read as"), economy.read_as);
    List(html, "skipped", QStringLiteral("Skipped"), economy.skipped);
    html.Close();
}

void CostRow(Html& html, const QString& label, const CostsOfSpan& span)
{
    html.Open("tr");
    Cell(html, label);
    // The cells follow by_log, which CostsOf indexes by the value of LogKind. The headings in
    // CostTable must keep that same order, or costs would appear under the wrong log.
    for (double cost : span.by_log)
        NumberCell(html, Money(cost));
    NumberCell(html, Money(span.total));
    html.Close();
}

// Shared by the year and the month table, which differ in their first heading and class. The rows
// come from CostRow, and the caller ends the table with TableEnd.
void CostTable(Html& html, const char* cls, const char* first)
{
    TableHead(html, cls,
              {{QLatin1String(first), false},
               {LogName(LogKind::Fuel), true},
               {LogName(LogKind::Repair), true},
               {LogName(LogKind::Maintenance), true},
               {LogName(LogKind::OtherExpenses), true},
               {"Total", true}});
}

void CostSection(Html& html, const VehicleRead& read, const PageRequest& request)
{
    const CostSummary costs = CostsOf(read, request.period);
    const QString distance = DistanceUnitName(request.options.distance);
    html.Open("section", QStringLiteral("costs"));
    html.Element("h3", QStringLiteral("Costs"));
    // No months means that no cost was added in the period. The total below is written all the
    // same, then as 0.00.
    if (costs.months.empty()) {
        html.Element("p", QStringLiteral("No costs in this period."), QStringLiteral("empty"));
    } else {
        Chart(html, CostChart(costs));
        html.Element("h4", QStringLiteral("Per year"));
        CostTable(html, "years", "Year");
        for (const CostsOfSpan& year : costs.years)
            CostRow(html, QString::number(year.year), year);
        TableEnd(html);
        html.Element("h4", QStringLiteral("Per month"));
        CostTable(html, "months", "Month");
        // The month is padded to two digits, so March 2026 reads "2026-03".
        for (const CostsOfSpan& month : costs.months)
            CostRow(html, QStringLiteral("%1-%2").arg(month.year).arg(month.month, 2, 10, QLatin1Char('0')), month);
        TableEnd(html);
    }
    html.Open("dl", QStringLiteral("figures"));
    Figure(html, QStringLiteral("Total cost"), "total-cost", Money(costs.total));
    // CostsOf sets the lowest and highest odometer together with cost_per_distance, so testing the
    // one allows reading all three. With readings of 50000 and 58000 the distance shown is 8000,
    // followed by both readings.
    if (costs.cost_per_distance) {
        Figure(html, QStringLiteral("Distance driven"), "distance-driven",
               Distance(*costs.highest_odometer - *costs.lowest_odometer) + ' ' + distance + " (odometer " +
                   Distance(*costs.lowest_odometer) + " to " + Distance(*costs.highest_odometer) + ")");
        Figure(html, "Cost per " + distance, "cost-per-distance", Money(*costs.cost_per_distance));
    } else {
        Figure(html, "Cost per " + distance, "cost-per-distance",
               QStringLiteral("needs two odometer readings in the period"));
    }
    html.Close();
    html.Element("p",
                 QStringLiteral("The total cost is what was spent: fuel, repairs, maintenance and other expenses. "
                                "Its distance runs from the lowest odometer reading of the period to the highest, "
                                "of every log, leaving out the readings listed as skipped. Trips' mileage is money "
                                "claimed, not spent: it is under Trips."),
                 QStringLiteral("how"));
    List(html, "read-as", QStringLiteral("Read as"), costs.read_as);
    List(html, "skipped", QStringLiteral("Skipped"), costs.skipped);
    html.Close();
}

void TripSection(Html& html, const VehicleRead& read, const PageRequest& request)
{
    const TripSummary trips = TripsOf(read, request.period);
    html.Open("section", QStringLiteral("trips"));
    html.Element("h3", QStringLiteral("Trips"));
    // A year appears in the summary once a trip of it was counted, so skipped trips alone leave
    // this empty and show up in the list at the end.
    if (trips.years.empty()) {
        html.Element("p", QStringLiteral("No trips in this period."), QStringLiteral("empty"));
    } else {
        TableHead(html, "trip-years",
                  {{"Year", false},
                   {"Business distance", true},
                   {"Business mileage", true},
                   {"Personal distance", true},
                   {"Personal mileage", true}});
        for (const TripYear& year : trips.years) {
            html.Open("tr");
            Cell(html, QString::number(year.year));
            NumberCell(html, Distance(year.business_distance));
            NumberCell(html, Money(year.business_mileage));
            NumberCell(html, Distance(year.personal_distance));
            NumberCell(html, Money(year.personal_mileage));
            html.Close();
        }
        TableEnd(html);
        html.Element("p",
                     QStringLiteral("Mileage is each trip's rate times its distance, for claims and tax; it is not "
                                    "among the costs."),
                     QStringLiteral("how"));
        Chart(html, TripChart(trips));
        html.Element("h4", QStringLiteral("Business mileage log"));
        // A period with personal trips alone has years but no log, so this needs its own test.
        if (trips.mileage_log.empty()) {
            html.Element("p", QStringLiteral("No business trips in this period."), QStringLiteral("empty"));
        } else {
            TableHead(html, "mileage-log",
                      {{"Date", false},
                       {"Description", false},
                       {"Odometer start", true},
                       {"Odometer end", true},
                       {"Distance", true},
                       {"Rate", true},
                       {"Mileage", true}});
            for (const BusinessTrip& trip : trips.mileage_log) {
                html.Open("tr");
                Cell(html, DateText(trip.date));
                Cell(html, Of(trip.description));
                // Start, end and rate are shown as they were entered, while distance and mileage
                // are the figures as read, the ones the yearly sums are made of.
                NumberCell(html, Of(trip.start));
                NumberCell(html, Of(trip.end));
                NumberCell(html, Distance(trip.distance));
                NumberCell(html, Of(trip.rate));
                NumberCell(html, Money(trip.mileage));
                html.Close();
            }
            TableEnd(html);
        }
    }
    List(html, "read-as", QStringLiteral("Read as"), trips.read_as);
    List(html, "skipped", QStringLiteral("Skipped"), trips.skipped);
    html.Close();
}

// Works on the vehicle's records and not on the VehicleRead, as key dates, expiries and reminders
// are not part of the logs. The period of the request does not apply here: what is due depends on
// today alone.
void DueSection(Html& html, const VehicleRecords& vehicle, const QDate& today)
{
    html.Open("section", QStringLiteral("due"));
    html.Element("h3", QStringLiteral("What is due"));
    TableHead(html, "due-dates", {{"Date", false}, {"What", false}, {"When", false}});
    for (const DueDate& due : DueDatesOf(vehicle)) {
        // A reminder brings its own overdue flag, which counts even when it has no date. A plain
        // date is overdue from the day after it: one that falls on today is not.
        const bool overdue = due.overdue || (due.date.isValid() && due.date < today);
        html.Open("tr", overdue ? QStringLiteral("overdue") : QString());
        Cell(html, due.date.isValid() ? DateText(due.date) : QStringLiteral("not known yet"));
        Cell(html, due.done.isEmpty() ? due.what : due.what + "; " + due.done);
        // DueWords needs a valid date, since the day count from an invalid one is 0 and would read
        // as "today".
        Cell(html, due.date.isValid() ? DueWords(due.date, today) : QString());
        html.Close();
    }
    TableEnd(html);
    const ExpiryFlags& picked = vehicle.expiries_picked;
    if (!picked.registration || !picked.insurance) {
        // The verb is part of each choice, so that the sentence is right for one expiry as well as
        // for both.
        const QString which = !picked.registration && !picked.insurance
                                  ? QStringLiteral("registration and insurance expiries were")
                              : !picked.registration ? QStringLiteral("registration expiry was")
                                                     : QStringLiteral("insurance expiry was");
        html.Element("p",
                     "The " + which +
                         " never picked in the vehicle's profile (the date stored is the moment the vehicle was "
                         "made): no reminder for it.",
                     QStringLiteral("empty"));
    }
    html.Close();
}

// An invalid date is an open end, as in Period::Contains, so the text names the same range by
// which the entries are picked.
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

// The page goes out while it is being made. When reading a vehicle's logs fails, the device
// already holds the part before it, so the caller has to discard that output on an error status.
Status WriteReportPage(QIODevice& out, StoreReader& store, const PageRequest& request)
{
    const std::size_t damaged = store.damaged().size();
    Html html(out);
    html.Doctype();
    html.Open("html");
    html.Attribute("lang", QStringLiteral("en"));
    html.Open("head");
    // Stands first in the head, because a browser has to find the encoding near the start of the
    // file; the writer puts out UTF-8.
    html.Void("meta", {{"charset", QStringLiteral("utf-8")}});
    html.Void("meta", {{"name", QStringLiteral("viewport")}, {"content", QStringLiteral("width=device-width")}});
    html.Element("title", QStringLiteral("Vantorel: what the records say"));
    // HTML reads the content of a style element without resolving entities, so anything the writer
    // escaped here would reach the browser as broken CSS. That is why the style sheet must stay
    // free of quotes, ampersands and angle brackets.
    html.Element("style", QLatin1String(kStyle));
    html.Close();
    html.Open("body");
    html.Open("header");
    html.Element("h1", QStringLiteral("What the records say"));
    html.Open("p");
    html.Text(QStringLiteral("Period: "));
    html.Element("span", PeriodText(request.period), QStringLiteral("period"));
    html.Text(". Made on " + DateText(request.today) + '.');
    html.Close();
    const QString distance = DistanceUnitName(request.options.distance);
    const QString volume = VolumeUnitName(request.options.economy);
    html.Element(
        "p",
        "The odometers count " +
            (request.options.distance == DistanceUnit::Miles ? QStringLiteral("miles") : QStringLiteral("kilometers")) +
            " (" + distance + "); fuel economy is in " + EconomyUnitName(request.options.economy) + ", fuel in " +
            volume + "s; a stored gallon is a US gallon (" + QString::number(kLitersPerUsGallon, 'g', 10) + " liters).",
        QStringLiteral("units"));
    if (damaged > 0)
        html.Element("p",
                     (damaged == 1 ? QStringLiteral("1 record of the store could not be read")
                                           : QString::number(damaged) +
                                                 " records of the store could not be read") +
                         ": no figure here holds them (vantorel --dump names them).",
                     QStringLiteral("damaged"));
    html.Close();
    if (store.vehicles().empty())
        html.Element("p", QStringLiteral("No vehicles."), QStringLiteral("empty"));
    // The ids are numbered by position, vehicle-1, vehicle-2 and so on: two vehicles of the same
    // name still get different ones, and no stored text gets into an id.
    int number = 0;
    for (VehicleRecords& vehicle : store.vehicles()) {
        if (Status read = store.ReadLogs(vehicle); !read)
            return read;
        // Has to run between the other two steps: it needs the logs that ReadLogs loaded, and
        // ReleaseLogs lets them go. The sections then use what was read from them, so the logs of
        // one vehicle at a time are held here.
        const VehicleRead read = ReadRecords(vehicle);
        ReleaseLogs(vehicle);
        html.Open("section", QStringLiteral("vehicle"), QStringLiteral("vehicle-%1").arg(++number));
        html.Element("h2", Of(vehicle.vehicle.name));
        FuelSection(html, read, request);
        CostSection(html, read, request);
        TripSection(html, read, request);
        // Can run after the logs are let go, as DueDatesOf looks at the key dates, expiries and
        // reminders and at no log.
        DueSection(html, vehicle, request.today);
        html.Close();
    }
    html.Close();
    html.Close();
    // Checked after the last Close so that the end tags count too; a full disk part way through is
    // found here as well.
    if (html.Failed())
        return Status::Error("the file took not all of the page");
    return Status::Ok();
}

}  // namespace vantorel::report
