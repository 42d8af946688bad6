/*
 * Turns the program's arguments into a CommandLine, and writes its help, usage and version texts.
 * One table, Options(), drives all of it: the parser is filled from it, the action and its allowed
 * companions are checked against it, and the usage and help are printed from it. Parsing runs in a
 * fixed order: syntax, the one action, stray arguments, companions, then the values, so the first
 * thing wrong is what the user hears. Arguments go through QString as Latin-1 on the way in and
 * out, which keeps their bytes.
 */
#include "app/command_line.h"

#include "exchange/encoding.h"
#include "platform/device.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QStringList>

#include <algorithm>
#include <array>
#include <charconv>
#include <initializer_list>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace vantorel {
namespace {

constexpr std::string_view kAbout = "Keeps the records of your vehicles: fuel, repairs, maintenance, other\n"
                                    "expenses, trips and key dates.\n";

// What the exit status says, for every action.
constexpr std::string_view kExitStatus = "Exit status:\n"
                                         "  0  done; with --due, something is due\n"
                                         "  1  it failed, as the message says; with --due, nothing is due\n"
                                         "  2  the command line is wrong\n"
                                         "  3  with --due, it failed, as the message says\n";

// An option of ours: its long name, the name of its value (empty for a
// switch), what it does for --help, and the action it asks for, if it is one.
// An option that is not an action goes only with the actions listed in
// `with`; an empty list means with any.
struct OptionInfo {
    // Without dashes, as QCommandLineOption takes it; Dashed() puts them on for messages and help.
    const char* name;
    // An empty string, not a null pointer, for a switch: Written() reads its first character to
    // decide.
    const char* value;
    const char* description;
    // ActionName() compares this directly with an Action; an option without one equals none of
    // them, so Run finds no option and gets its own words.
    std::optional<Action> action;
    std::vector<Action> with;
};

// Built at the first call and constant from then on, so ChosenAction() and UsageText() may hold
// pointers to its entries. The order of the entries is visible to users: it is the order of the
// help and usage lines, and of the two names in a message about clashing actions.
const std::vector<OptionInfo>& Options()
{
    // A new option needs an entry here and code that reads it into CommandLine; the parser, the
    // companion check and the help take it from the table by themselves. The names are repeated as
    // plain strings where the values are read, so a rename must be made in both places.
    static const std::vector<OptionInfo> options = {
        {"store",
         "FILE",
         "the store to work on (default: $VANTOREL_STORE, else vantorel/store.db in your XDG data folder)",
         std::nullopt,
         {}},
        {"zoom",
         "N",
         "show the screen N times its size (1 to 32; by default the largest that fits)",
         std::nullopt,
         {Action::Run}},
        {"dump", "", "write the whole store to standard output as JSON lines", Action::Dump, {}},
        {"raw-damaged",
         "",
         "also write each damaged record, one that cannot be read, as its stored bytes in hex",
         std::nullopt,
         {Action::Dump}},
        {"restore", "DUMP", "read a dump into a store that holds no records yet", Action::Restore, {}},
        {"report",
         "",
         "write what the records say (fuel economy, costs, trips, what is due) as one HTML page and open it",
         Action::Report,
         {}},
        {"vehicle",
         "KEY",
         "report on, export or import into the vehicle of this key only",
         std::nullopt,
         {Action::Report, Action::Export, Action::Import}},
        {"from", "DATE", "report from this day on (YYYY-MM-DD)", std::nullopt, {Action::Report}},
        {"to", "DATE", "report up to this day (YYYY-MM-DD)", std::nullopt, {Action::Report}},
        {"out",
         "FILE",
         "write the report to FILE (- for standard output) and do not open it (default: vantorel/report.html in "
         "your cache folder, opened in your browser)",
         std::nullopt,
         {Action::Report}},
        {"economy",
         "UNIT",
         "how the report tells fuel economy: l/100km, km/l, mpg (US gallons) or mpg-uk (UK gallons); "
         "by default the one of your locale's measurement system",
         std::nullopt,
         {Action::Report}},
        {"distance",
         "UNIT",
         "what the odometers count, for the report: km or mi; by default the one of your locale's measurement "
         "system",
         std::nullopt,
         {Action::Report}},
        {"due",
         "",
         "list the key dates, expiries and reminders that are overdue or due soon (exit status 0 when any is, 1 "
         "when none); also rewrites the calendar file that calendar/file in vantorel.conf names",
         Action::Due,
         {}},
        {"days", "N", "how soon is soon for --due, in days (default 30)", std::nullopt, {Action::Due}},
        {"notify",
         "",
         "also tell of them in one desktop notification; without a notification service, a warning",
         std::nullopt,
         {Action::Due}},
        {"tell-none",
         "",
         "when nothing is due, say so (\"nothing is due in the next N days\"), in the notification too",
         std::nullopt,
         {Action::Due}},
        {"calendar",
         "FILE",
         "write the key dates, expiries and reminders as an iCalendar file a desktop calendar can subscribe to "
         "(one event each, with an alarm a week before)",
         Action::Calendar,
         {}},
        {"export", "DIR", "write every table as a CSV file into the folder DIR", Action::Export, {}},
        {"force", "", "let --export replace files it wrote before", std::nullopt, {Action::Export}},
        {"import",
         "FILE",
         "add the records of a CSV file: one that --export wrote (or its whole folder), or an export of "
         "LubeLogger, Fuelly, aCar, Drivvo, Simply Auto, Fuelio or Spritmonitor, known by what it holds; "
         "records already there are not added again; all of it or, on a bad row, nothing",
         Action::Import,
         {}},
        {"date-order",
         "ORDER",
         "how --import reads dates such as 05/06/2023: mdy (month first), dmy (day first) or ymd",
         std::nullopt,
         {Action::Import}},
        {"dry-run", "", "show what --import would add, and write nothing", std::nullopt, {Action::Import}},
        {"log",
         "LOG",
         "the log --import puts a file into where the file cannot say: repairs, maintenance or expenses "
         "(LubeLogger's service, repair and upgrade records share one layout)",
         std::nullopt,
         {Action::Import}},
        {"encoding",
         "NAME",
         "the character encoding of the file --import reads: utf-8, utf-16, utf-16le, utf-16be, windows-1252 or "
         "latin1 (by default UTF-8 or UTF-16 by its byte-order mark, else Windows-1252 with a warning)",
         std::nullopt,
         {Action::Import}},
        {"volume-unit",
         "UNIT",
         "the fuel unit of a file that does not say its own: gallon or liter (by default Gallon, as the fuel "
         "form's)",
         std::nullopt,
         {Action::Import}},
        {"accept-shared-folder",
         "",
         "work on a store whose folder belongs to someone else or that others may write to (refused "
         "otherwise: they could change the store behind your back)",
         std::nullopt,
         {}},
        {"backup",
         "",
         "write a checked copy of the store into STORE.backups beside it and let the oldest go (7 days, 4 weeks "
         "and 12 months are kept); with a folder DIR after it, one copy into DIR, which the rotation leaves alone",
         Action::Backup,
         {}},
        {"keep-days", "N", "how many days' newest backups --backup keeps (default 7)", std::nullopt,
         {Action::Backup}},
        {"keep-weeks", "N", "how many weeks' newest backups --backup keeps (default 4)", std::nullopt,
         {Action::Backup}},
        {"keep-months", "N", "how many months' newest backups --backup keeps (default 12)", std::nullopt,
         {Action::Backup}},
        {"backups", "", "list the store's backups: name, date, size and records", Action::Backups, {}},
        {"restore-backup",
         "NAME",
         "put the backup NAME (as --backups lists it) back in place of the store, after backing up the store as "
         "it is",
         Action::RestoreBackup,
         {}},
        {"sync-folder",
         "DIR",
         "join the store to the folder DIR, which Syncthing or another file sync carries between your machines, "
         "and sync once; the store itself stays where it is",
         Action::SyncFolder,
         {}},
        {"sync",
         "",
         "write this store's changes into its sync folder and apply those of the other machines",
         Action::Sync,
         {}},
        {"sync-leave", "", "leave the sync folder; the records stay in the store", Action::SyncLeave, {}},
        {"help", "", "show this help and exit", Action::Help, {}},
        {"version", "", "show the version and exit", Action::Version, {}},
    };
    return options;
}

// Those marked true take a value.
constexpr std::array<QtOption, 15> kQtOptions = {{
    {"platform", true},
    {"platformpluginpath", true},
    {"platformtheme", true},
    {"plugin", true},
    {"qmljsdebugger", true},
    {"qwindowgeometry", true},
    {"qwindowicon", true},
    {"qwindowtitle", true},
    {"reverse", false},
    {"session", true},
    {"display", true},
    {"geometry", true},
    {"style", true},
    {"stylesheet", true},
    {"widgetcount", false},
}};

// The result is a std::string so that callers can go on joining text to it with +.
std::string Dashed(const char* name)
{
    return std::string("--") + name;
}

// "--store FILE", or "--dump" for a switch.
std::string Written(const OptionInfo& option)
{
    // The first character of the value's name decides: "zoom" with "N" gives "--zoom N", "dump"
    // with "" gives "--dump".
    return Dashed(option.name) + (*option.value ? std::string(" ") + option.value : std::string());
}

bool GoesWith(const OptionInfo& option, Action action)
{
    // The test for an empty list comes first because a search in it would find nothing, and would
    // turn "goes with any" into "goes with none".
    return option.with.empty() || std::find(option.with.begin(), option.with.end(), action) != option.with.end();
}

// A whole number from `lowest` to `highest`, in plain digits.
std::optional<int> ParseNumber(const std::string& text, int lowest, int highest)
{
    // from_chars takes no leading spaces and no plus sign and ignores the locale, so " 5" and "+5"
    // are refused. A minus is read, but the callers' lowest bounds of 0 and 1 then refuse the
    // number.
    int value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be used up: "12x" stops at the x and is refused. An empty text and a
    // number too large for an int both come back as an error.
    if (error != std::errc() || end != text.data() + text.size() || value < lowest || value > highest)
        return std::nullopt;
    // Both bounds are themselves allowed: with 1 and 32, "1" and "32" pass while "0" and "33" do
    // not.
    return value;
}

std::optional<int> ParseZoom(const std::string& text)
{
    // Zero is refused here because CommandLine::zoom uses 0 to mean that no zoom was given.
    return ParseNumber(text, 1, kLargestZoom);
}

// A hundred years ahead is as far as --due looks.
constexpr int kMostDays = 36'500;

// Arguments are bytes, and a file name need not be valid in the locale's
// encoding; read as Latin-1 every byte maps to one character and back, so a
// path reaches the file system exactly as typed. Option names are ASCII.
QString FromArgument(const char* argument)
{
    // Reads up to the terminating zero, so the pointer must be a C string, as the entries of argv
    // are.
    return QString::fromLatin1(argument);
}
std::string ToArgument(const QString& text)
{
    // Undoes FromArgument(): characters up to U+00FF go back to the one byte they came from. Text
    // from any other source may hold characters Latin-1 lacks, which would not survive.
    QByteArray bytes = text.toLatin1();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

// An unknown option as it was written, with its dashes and without a value
// given with "=": "--bogus" for --bogus=1.
std::string WrittenUnknown(const QStringList& arguments, const QString& name)
{
    // The first argument is the program's own name, so the search starts after it.
    for (const QString& argument : arguments.mid(1)) {
        // What follows a bare "--" is a plain argument even if it begins with a dash, so it cannot
        // be the unknown option.
        if (argument == QStringLiteral("--"))
            break;
        // Cuts at the first "=", so a value that holds further ones is dropped whole:
        // "--bogus=a=b" gives "--bogus".
        const QString written = argument.section(u'=', 0, 0);
        // Takes off two dashes or one before comparing, since single-dash words are long options
        // here: "-bogus" and "--bogus" both match the name "bogus", and the message shows the one
        // the user typed.
        if (written.startsWith(u'-') &&
            QStringView(written).mid(written.startsWith(QStringLiteral("--")) ? 2 : 1) == name)
            return ToArgument(written);
    }
    // When no argument matches, the name is still told, in the usual two-dash form.
    return ToArgument(QStringLiteral("--") + name);
}

// Qt's messages begin with a capital and end with a full stop; ours continue
// "vantorel: ". An unknown option is named as the user wrote it.
std::string ParserMessage(const QCommandLineParser& parser, const QStringList& arguments)
{
    // Of several unknown options the first alone is named, which keeps the message to one line.
    if (!parser.unknownOptionNames().isEmpty())
        return "unknown option '" + WrittenUnknown(arguments, parser.unknownOptionNames().first()) + "'";
    std::string text = ToArgument(parser.errorText());
    if (!text.empty() && text.back() == '.')
        text.pop_back();
    // Lowers the first letter by its distance from 'A', for the letters A to Z alone: 'M' is 12
    // after 'A' and becomes 'm'. Any other first character stays.
    if (!text.empty() && text.front() >= 'A' && text.front() <= 'Z')
        text.front() = static_cast<char>(text.front() - 'A' + 'a');
    return text;
}

// Puts the option's value into `value`; one given with an empty value is
// refused, saying what it takes ("--store needs a file").
Status ReadValue(const QCommandLineParser& parser, const char* name, const char* what, std::string& value)
{
    // Stored even when the option is absent; the options here have no default values, so the field
    // is then empty, which CommandLine reads as "not given".
    value = ToArgument(parser.value(name));
    // isSet() tells an option left out, which is fine, from one written with nothing in it, such
    // as --store=, which is refused.
    if (parser.isSet(name) && value.empty())
        return Status::Error(Dashed(name) + " needs " + what);
    return Status::Ok();
}

// A day as YYYY-MM-DD.
std::optional<QDate> ParseDate(const QString& text)
{
    // A text of the right shape can still be no day: 2023-02-30 gives an invalid date and so no
    // value.
    QDate date = QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
    return date.isValid() ? std::optional(date) : std::nullopt;
}

// Reads the options of --report and also those of --due. It does not look at the action:
// CheckCompanions() has already refused those that do not belong, and an option left out keeps its
// default or becomes empty.
Status ReadReportOptions(const QCommandLineParser& parser, CommandLine& line)
{
    if (Status read = ReadValue(parser, "vehicle", "a vehicle's key", line.vehicle); !read)
        return read;
    // Pairs each option's name with the address of its field, so both dates share one check and
    // one message.
    for (const auto& [name, date] : {std::pair("from", &line.from), std::pair("to", &line.to)}) {
        if (!parser.isSet(name))
            continue;
        auto parsed = ParseDate(parser.value(name));
        if (!parsed)
            return Status::Error(Dashed(name) + " needs a date as YYYY-MM-DD");
        *date = *parsed;
    }
    // Compared only when both ends were given, as an absent date is invalid. The same day at both
    // ends is allowed and makes a period of one day.
    if (line.from.isValid() && line.to.isValid() && line.to < line.from)
        return Status::Error("--to is before --from");
    if (Status read = ReadValue(parser, "out", "a file", line.out); !read)
        return read;
    // Without the option the default in CommandLine stands; 0 is accepted, and so is kMostDays
    // itself.
    if (parser.isSet("days")) {
        auto days = ParseNumber(ToArgument(parser.value("days")), 0, kMostDays);
        if (!days)
            return Status::Error("--days needs a whole number from 0 to " + std::to_string(kMostDays));
        line.days = *days;
    }
    line.notify = parser.isSet("notify");
    line.tellNone = parser.isSet("tell-none");
    if (parser.isSet("economy")) {
        // The lookup gives no value for a name it does not know. That would look the same as "not
        // given" to whoever reads the field, so it has to be refused here.
        line.economy = report::EconomyUnitNamed(ToArgument(parser.value("economy")));
        if (!line.economy)
            return Status::Error("--economy needs l/100km, km/l, mpg or mpg-uk");
    }
    if (parser.isSet("distance")) {
        line.distance = report::DistanceUnitNamed(ToArgument(parser.value("distance")));
        if (!line.distance)
            return Status::Error("--distance needs km or mi");
    }
    return Status::Ok();
}

// Reads what --export and --import need. The words are checked here but stay text in CommandLine,
// except the two switches.
Status ReadExchangeOptions(const QCommandLineParser& parser, CommandLine& line)
{
    if (Status read = ReadValue(parser, "export", "a folder", line.exportTo); !read)
        return read;
    if (Status read = ReadValue(parser, "import", "a file", line.importFrom); !read)
        return read;
    line.dateOrder = ToArgument(parser.value("date-order"));
    // isSet() is asked first because the text is empty when the option is absent, and that must
    // pass as "not given".
    if (parser.isSet("date-order") && line.dateOrder != "mdy" && line.dateOrder != "dmy" && line.dateOrder != "ymd")
        return Status::Error("--date-order needs mdy, dmy or ymd");
    line.force = parser.isSet("force");
    line.dryRun = parser.isSet("dry-run");
    line.log = ToArgument(parser.value("log"));
    if (parser.isSet("log") && line.log != "repairs" && line.log != "maintenance" && line.log != "expenses")
        return Status::Error("--log needs repairs, maintenance or expenses");
    line.encoding = ToArgument(parser.value("encoding"));
    // The accepted names come from the exchange code, and so does the list in the message.
    if (parser.isSet("encoding") && !exchange::EncodingNamed(line.encoding))
        return Status::Error("--encoding needs " + std::string(exchange::kEncodingNames));
    line.volumeUnit = ToArgument(parser.value("volume-unit"));
    if (parser.isSet("volume-unit") && line.volumeUnit != "gallon" && line.volumeUnit != "liter")
        return Status::Error("--volume-unit needs gallon or liter");
    return Status::Ok();
}

// The most backups of one kind a rotation keeps.
constexpr int kMostKept = 1000;

// Reads the name for --restore-backup and the three counts for --backup; a count left out keeps
// its default of 7, 4 or 12.
Status ReadBackupOptions(const QCommandLineParser& parser, CommandLine& line)
{
    if (Status read = ReadValue(parser, "restore-backup", "a backup's name", line.restoreBackup); !read)
        return read;
    // The three counts share one loop and one range, 0 to kMostKept, and the message names the
    // option at fault.
    for (const auto& [name, count] : {std::pair("keep-days", &line.keepDays), std::pair("keep-weeks", &line.keepWeeks),
                                      std::pair("keep-months", &line.keepMonths)}) {
        if (!parser.isSet(name))
            continue;
        auto kept = ParseNumber(ToArgument(parser.value(name)), 0, kMostKept);
        if (!kept)
            return Status::Error(Dashed(name) + " needs a whole number from 0 to " + std::to_string(kMostKept));
        *count = *kept;
    }
    return Status::Ok();
}

// The one action the options ask for, or the reason there is none.
Result<Action> ChosenAction(const QCommandLineParser& parser)
{
    // Points into Options(), whose entries outlive the call.
    const OptionInfo* chosen = nullptr;
    for (const OptionInfo& option : Options()) {
        if (!option.action || !parser.isSet(option.name))
            continue;
        // --help and --version are actions like the rest, so they clash too. The table's order
        // decides the wording: "--report --dump" and "--dump --report" both give "--dump and
        // --report do not go together".
        if (chosen)
            return Result<Action>::Error(Dashed(chosen->name) + " and " + Dashed(option.name) + " do not go together");
        chosen = &option;
    }
    // No action option at all means an ordinary start.
    return chosen ? *chosen->action : Action::Run;
}

// How a message names an action: by its option, or as the program's start.
std::string ActionName(Action action)
{
    // Run stands in no entry, so the loop ends without a match for it and the words below are
    // used.
    for (const OptionInfo& option : Options())
        if (option.action == action)
            return Dashed(option.name);
    return "starting the program";
}

// Refuses an option given with an action it does not serve: "--dump --zoom 2" fails with "--zoom
// does not go with --dump", and "--days 5" alone with "--days does not go with starting the
// program".
Status CheckCompanions(const QCommandLineParser& parser, Action action)
{
    for (const OptionInfo& option : Options()) {
        // Actions were compared with one another in ChosenAction(), and an option with an empty
        // list fits any action, so neither needs the check.
        if (option.action || option.with.empty() || !parser.isSet(option.name))
            continue;
        if (!GoesWith(option, action))
            return Status::Error(Dashed(option.name) + " does not go with " + ActionName(action));
    }
    return Status::Ok();
}

}  // namespace

// The steps build on each other: the action must be known before the plain arguments can be
// judged, since --backup alone takes one, and the companions are checked before any value is read,
// so a misplaced option is reported as misplaced and not for its value.
Result<CommandLine> ParseCommandLine(int argc, char** argv)
{
    QCommandLineParser parser;
    // Qt's own options are single-dash words; so that they are not read as
    // bundles of one-letter options, every single-dash word is a long option.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    for (const OptionInfo& option : Options()) {
        // A list, because one option can have several names; -h becomes a second name of help, and
        // asking the parser for "help" finds either.
        QStringList names{QString::fromLatin1(option.name)};
        if (std::string_view(option.name) == "help")
            names.prepend(QStringLiteral("h"));
        parser.addOption(
            QCommandLineOption(names, QString::fromLatin1(option.description), QString::fromLatin1(option.value)));
    }
    // Registered so that the parser does not call them unknown, and hidden so that they stay out
    // of any help Qt writes. Their values are not read here.
    for (const auto& [name, takesValue] : QtOwnOptions()) {
        QCommandLineOption option(QString::fromLatin1(name));
        // The value's name is what makes the parser expect a value; without it, "-platform
        // offscreen" would leave "offscreen" as a stray argument.
        if (takesValue)
            option.setValueName(QStringLiteral("VALUE"));
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }

    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << FromArgument(argv[i]);
    // parse() only reports a failure, where process() would print and end the program by itself;
    // this way the caller decides what is shown and with which exit status.
    if (!parser.parse(arguments))
        return Result<CommandLine>::Error(ParserMessage(parser, arguments));
    CommandLine line;
    auto action = ChosenAction(parser);
    if (!action)
        return action.status();
    line.action = *action;
    // --backup takes the folder it writes to as the one argument after it.
    QStringList positional = parser.positionalArguments();
    // Taken off the list, so whatever is left is too much: "--backup A B" writes to A and
    // complains of B.
    if (line.action == Action::Backup && !positional.isEmpty())
        line.backupTo = ToArgument(positional.takeFirst());
    // The first of them is named, with the bytes it was typed with.
    if (!positional.isEmpty())
        return Result<CommandLine>::Error("unexpected argument '" + ToArgument(positional.first()) + "'");
    // Status converts to the Result this function returns, so the message passes on unchanged.
    if (auto fits = CheckCompanions(parser, line.action); !fits)
        return fits;

    if (Status read = ReadValue(parser, "store", "a file", line.store); !read)
        return read;
    if (parser.isSet("zoom")) {
        auto zoom = ParseZoom(ToArgument(parser.value("zoom")));
        if (!zoom)
            return Result<CommandLine>::Error("--zoom needs a whole number from 1 to " + std::to_string(kLargestZoom));
        line.zoom = *zoom;
    }
    // Switches need no check of their own: the companion check has already refused --raw-damaged
    // without --dump.
    line.rawDamaged = parser.isSet("raw-damaged");
    line.acceptSharedFolder = parser.isSet("accept-shared-folder");
    if (Status read = ReadValue(parser, "restore", "a dump file", line.restoreFrom); !read)
        return read;
    if (Status read = ReadValue(parser, "calendar", "a file", line.calendarTo); !read)
        return read;
    // These helpers run whatever the action is; for options not given they leave the defaults or
    // empty texts.
    if (auto report = ReadReportOptions(parser, line); !report)
        return report;
    if (auto exchange = ReadExchangeOptions(parser, line); !exchange)
        return exchange;
    if (auto backup = ReadBackupOptions(parser, line); !backup)
        return backup;
    if (Status read = ReadValue(parser, "sync-folder", "a folder", line.syncFolder); !read)
        return read;
    return line;
}

// Prints to the stream it is given and returns the exit code without ending the program.
int RefuseCommandLine(const Status& error, std::ostream& err)
{
    err << "vantorel: " << error.message() << "\nTry 'vantorel --help' for more information.\n";
    return 2;
}

// The span looks into a constant array that lives as long as the program, so it may be kept.
std::span<const QtOption> QtOwnOptions()
{
    return kQtOptions;
}

// Calls one form for the plain start and one for each action except help and version, which share
// the last line.
std::string UsageText()
{
    // An action's form: the option that asks for it, those that go only
    // with it, then those that go with any; "  or:" before each further one,
    // as the man page's maker reads them.
    const auto form = [](const OptionInfo* action) {
        // A null `action` stands for the plain start, which has no option to write after the
        // program's name.
        std::string line = "vantorel";
        const Action asked = action ? *action->action : Action::Run;
        if (action)
            line += " " + Written(*action);
        if (asked == Action::Backup)
            line += " [DIR]";  // the one argument --backup takes after it
        // Two passes over the table: options bound to this action first, then those with an empty
        // list. For the plain start that gives [--zoom N] before [--store FILE], though the table
        // has them the other way round.
        for (bool general : {false, true}) {
            for (const OptionInfo& option : Options()) {
                if (!option.action && option.with.empty() == general && GoesWith(option, asked))
                    line += " [" + Written(option) + "]";
            }
        }
        return line + '\n';
    };
    // "Usage: " and "  or:  " are both seven characters, so the program's name lines up in every
    // form.
    std::string text = "Usage: " + form(nullptr);
    for (const OptionInfo& option : Options()) {
        if (option.action && *option.action != Action::Help && *option.action != Action::Version)
            text += "  or:  " + form(&option);
    }
    return text + "  or:  vantorel -h | --help | --version\n";
}

namespace {

// `words` broken into lines of at most `width` characters at its spaces,
// each line after the first indented by `indent`; `column` is where the
// first line starts.
std::string Wrapped(std::string_view words, std::size_t column, std::size_t indent, std::size_t width)
{
    // Cuts only at spaces, so a word longer than the width gets a line of its own, uncut.
    std::string text;
    bool lineEmpty = true;
    while (!words.empty()) {
        std::size_t space = words.find(' ');
        std::string_view word = words.substr(0, space);
        // The 1 is the space that would go before the word. With a width of 10, "repairs and"
        // breaks after "repairs": 7 + 1 + 3 is 11.
        if (!lineEmpty && column + 1 + word.size() > width) {
            text += '\n' + std::string(indent, ' ');
            column = indent;
            lineEmpty = true;
        }
        // No space at the start of a line, neither the first nor a wrapped one.
        if (!lineEmpty) {
            text += ' ';
            ++column;
        }
        text += word;
        column += word.size();
        lineEmpty = false;
        // Without a further space the rest becomes empty, which ends the loop; substr(space + 1)
        // after npos would begin again at 0 and never end.
        words = space == std::string_view::npos ? std::string_view() : words.substr(space + 1);
    }
    return text;
}

}  // namespace

std::string VersionText()
{
    // The build's macros must be string literals, since they are joined to the text around them at
    // compile time.
    return "vantorel " VANTOREL_VERSION "\n"
           "Copyright (C) " VANTOREL_COPYRIGHT_YEAR " " VANTOREL_DEVELOPER ".\n"
           "License " VANTOREL_LICENSE " <https://spdx.org/licenses/" VANTOREL_LICENSE ".html>.\n"
           "This is free software: you are free to change and redistribute it.\n"
           "There is NO WARRANTY, to the extent permitted by law.\n";
}

// Lays the options out in two columns, names on the left and wrapped descriptions from column 26
// on.
std::string HelpText()
{
    constexpr std::size_t kNameWidth = 26;
    constexpr std::size_t kLineWidth = 79;
    std::string text = UsageText() + '\n' + std::string(kAbout) + '\n';
    for (const OptionInfo& option : Options()) {
        const bool help = std::string_view(option.name) == "help";
        // Both beginnings are six characters wide, so the two-dash names line up whether or not a
        // short form stands before them.
        std::string line = (help ? "  -h, " : "      ") + Written(option);
        // A name too long for its column has its description on the next line.
        if (line.size() + 1 > kNameWidth) {
            text += line + '\n';
            // A whole blank name column, so the description starts under the others.
            // "--restore-backup NAME" is 21 characters, 27 with the indent, and goes this way.
            line = std::string(kNameWidth, ' ');
        }
        // Pads to the column's width: "      --zoom N" is 14 characters and gets 12 spaces. The
        // test above leaves room for one space at least.
        line.append(kNameWidth - line.size(), ' ');
        // At this point the line is exactly 26 long, so the first line of the description and the
        // wrapped ones start in the same column.
        text += line + Wrapped(option.description, line.size(), kNameWidth, kLineWidth) + '\n';
    }
    return text + '\n' + std::string(kExitStatus) + "\nReport bugs to: <" VANTOREL_BUG_ADDRESS ">\n" +
           "Vantorel home page: <" VANTOREL_HOME_PAGE ">\n";
}

}  // namespace vantorel
