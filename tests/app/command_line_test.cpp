// The command line as main() reads it: what each list of arguments asks
// for, or the one line that says what is wrong with it and the exit code;
// and the lines --help and --version show.
#include "app/command_line.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

namespace vantorel {
namespace {

// What a command line asks for, as "action field=value switch ...": the
// action first, then only what differs from the defaults.
std::string Described(const CommandLine& line)
{
    // The action's value is the index, so the names must stand in the order of the enumerators,
    // and Described may be given only actions that are listed here. A new action in the middle of
    // the enumeration would shift the names after it.
    static const char* const kActions[] = {"run", "help", "version", "dump", "restore",
                                           "report", "due", "calendar", "export", "import"};
    std::string text = kActions[static_cast<int>(line.action)];
    // Empty text stands for "as by default" and is left out, so an option that was given with an
    // empty value would look like one not given. The calls below turn a default into empty text
    // for that reason.
    auto value = [&text](const char* name, const std::string& given) {
        if (!given.empty())
            text += std::string(" ") + name + "=" + given;
    };
    auto flag = [&text](const char* name, bool given) {
        if (given)
            text += std::string(" ") + name;
    };
    // The order of these calls is the order in the `asked` texts, whatever order was typed:
    // "--restore x.jsonl --store new.db" is described as "restore store=new.db restore=x.jsonl".
    value("store", line.store);
    // 0 is a zoom not given; it cannot be mistaken for a typed one, as the table has 0 refused.
    value("zoom", line.zoom != 0 ? std::to_string(line.zoom) : "");
    value("restore", line.restoreFrom);
    value("vehicle", line.vehicle);
    // An invalid QDate is a date not given. A valid one is written back as YYYY-MM-DD, the form it
    // is typed in, so the table can use the same text on both sides.
    value("from", line.from.isValid() ? line.from.toString(Qt::ISODate).toStdString() : "");
    value("to", line.to.isValid() ? line.to.toString(Qt::ISODate).toStdString() : "");
    value("out", line.out);
    // 30 is the default and is left out, so "--days 30" would read like no --days at all. 0 is a
    // real choice and shows as "days=0".
    value("days", line.days != 30 ? std::to_string(line.days) : "");
    flag("notify", line.notify);
    flag("tell-none", line.tellNone);
    // The units are optionals, empty unless given, and are named in the spelling the option takes,
    // such as "mpg-uk" or "km/l".
    value("economy", line.economy ? report::EconomyUnitName(*line.economy).toStdString() : "");
    value("distance", line.distance ? report::DistanceUnitName(*line.distance).toStdString() : "");
    flag("raw-damaged", line.rawDamaged);
    flag("accept-shared-folder", line.acceptSharedFolder);
    value("calendar", line.calendarTo);
    value("export", line.exportTo);
    value("import", line.importFrom);
    value("date-order", line.dateOrder);
    flag("force", line.force);
    flag("dry-run", line.dryRun);
    value("log", line.log);
    value("encoding", line.encoding);
    value("volume-unit", line.volumeUnit);
    return text;
}

// `refusal` decides how a row is read: when it is empty, the line must be accepted and match
// `asked`; when it is not, the line must be refused with that text and `asked` plays no part.
struct ArgumentsCase {
    std::vector<std::string> arguments;  // after the program's name
    // What the line asks for; empty when it is refused.
    std::string asked;
    // The refusal's first line and exit code.
    std::string refusal;
    // Compared for refused lines only; the 0 in the accepted rows just fills the place.
    int exitCode;
};

// Builds the argument list as main() gets it. The strings are a copy of the caller's and end with
// this function, so the result must hold nothing that points into argv.
Result<CommandLine> Parse(std::vector<std::string> arguments)
{
    // Put in before any pointer is taken, since an insertion moves the strings and would leave
    // earlier pointers dangling.
    arguments.insert(arguments.begin(), "vantorel");
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    // The C rules ask for a null pointer after the last argument, and it is not counted: for
    // "--dump" the vector holds three pointers and the count passed is 2.
    argv.push_back(nullptr);
    return ParseCommandLine(static_cast<int>(argv.size()) - 1, argv.data());
}

// Names the failing row in a test's output. Nothing is quoted, so an argument with a blank in it
// looks like two.
std::string Shown(const std::vector<std::string>& arguments)
{
    std::string text;
    for (const std::string& argument : arguments)
        text += (text.empty() ? "" : " ") + argument;
    return text;
}

TEST(CommandLine, ArgumentsTable)
{
    // Ranges are tried at both ends and just beyond: zoom takes 1 and 32 but not 0 or 33, days
    // takes 0 and 36500 but not -1 or 36501, and a report may begin and end on the same day but
    // not end before it begins. Options come both as "--name value" and as "--name=value". After
    // "--" an option's name is a plain argument, which is why "--dump -- --store" is refused. With
    // two unknown options, the first is the one told.
    const std::vector<ArgumentsCase> cases = {
        // What each action takes.
        {{}, "run", "", 0},
        {{"--store", "cars.db", "--zoom", "3"}, "run store=cars.db zoom=3", "", 0},
        {{"--store=cars.db", "--accept-shared-folder"}, "run store=cars.db accept-shared-folder", "", 0},
        {{"--zoom", "1"}, "run zoom=1", "", 0},
        {{"--zoom=32"}, "run zoom=32", "", 0},
        {{"--help"}, "help", "", 0},
        {{"-h"}, "help", "", 0},
        {{"--version"}, "version", "", 0},
        {{"--dump", "--raw-damaged"}, "dump raw-damaged", "", 0},
        {{"--dump", "--"}, "dump", "", 0},
        {{"--restore", "x.jsonl", "--store", "new.db"}, "restore store=new.db restore=x.jsonl", "", 0},
        {{"--report", "--out", "-"}, "report out=-", "", 0},
        {{"--report", "--vehicle", "7", "--from", "2025-01-01", "--to=2025-12-31", "--out", "r.html"},
         "report vehicle=7 from=2025-01-01 to=2025-12-31 out=r.html",
         "",
         0},
        {{"--report", "--from", "2025-03-01", "--to", "2025-03-01"}, "report from=2025-03-01 to=2025-03-01", "", 0},
        {{"--due", "--days", "0", "--notify"}, "due days=0 notify", "", 0},
        {{"--due", "--days=36500"}, "due days=36500", "", 0},
        {{"--report", "--economy", "mpg-uk", "--distance=mi"}, "report economy=mpg-uk distance=mi", "", 0},
        {{"--report", "--economy=l/100km", "--distance", "km"}, "report economy=l/100km distance=km", "", 0},
        {{"--report", "--economy", "km/l"}, "report economy=km/l", "", 0},
        {{"--due", "--notify", "--tell-none"}, "due notify tell-none", "", 0},
        {{"--calendar", "due.ics", "--store", "a.db"}, "calendar store=a.db calendar=due.ics", "", 0},
        {{"--export", "out", "--force", "--vehicle", "2"}, "export vehicle=2 export=out force", "", 0},
        {{"--import", "f.csv", "--date-order", "dmy", "--dry-run"}, "import import=f.csv date-order=dmy dry-run", "",
         0},
        {{"--import", "f.csv", "--log", "repairs", "--encoding=CP1252", "--volume-unit", "liter"},
         "import import=f.csv log=repairs encoding=CP1252 volume-unit=liter",
         "",
         0},
        // Qt's own options pass, with or without their values, in either dash form.
        {{"-platform", "offscreen", "-style", "Fusion", "--reverse", "-widgetcount", "--store", "a.db"},
         "run store=a.db",
         "",
         0},
        {{"-qwindowgeometry=200x300", "--dump"}, "dump", "", 0},
        // A file name's bytes as typed, whatever the locale.
        {{"--store", "caf\xE9.db"}, "run store=caf\xE9.db", "", 0},

        // Refused: the reason, exit code 2.
        {{"--bogus"}, "", "vantorel: unknown option '--bogus'", 2},
        {{"-bogus"}, "", "vantorel: unknown option '-bogus'", 2},
        {{"--bogus=1", "--other"}, "", "vantorel: unknown option '--bogus'", 2},
        {{"--dump=yes"}, "", "vantorel: unexpected value after '--dump'", 2},
        {{"cars.db"}, "", "vantorel: unexpected argument 'cars.db'", 2},
        {{"--dump", "--", "--store"}, "", "vantorel: unexpected argument '--store'", 2},
        {{"--store"}, "", "vantorel: missing value after '--store'", 2},
        {{"-platform"}, "", "vantorel: missing value after '-platform'", 2},
        {{"--store="}, "", "vantorel: --store needs a file", 2},
        {{"--restore="}, "", "vantorel: --restore needs a dump file", 2},
        {{"--export="}, "", "vantorel: --export needs a folder", 2},
        {{"--import="}, "", "vantorel: --import needs a file", 2},
        {{"--calendar="}, "", "vantorel: --calendar needs a file", 2},
        {{"--calendar", "c.ics", "--days", "3"}, "", "vantorel: --days does not go with --calendar", 2},
        {{"--calendar", "c.ics", "--due"}, "", "vantorel: --due and --calendar do not go together", 2},
        {{"--report", "--vehicle="}, "", "vantorel: --vehicle needs a vehicle's key", 2},
        {{"--report", "--out="}, "", "vantorel: --out needs a file", 2},
        {{"--zoom", "33"}, "", "vantorel: --zoom needs a whole number from 1 to 32", 2},
        {{"--zoom", "0"}, "", "vantorel: --zoom needs a whole number from 1 to 32", 2},
        {{"--zoom", "two"}, "", "vantorel: --zoom needs a whole number from 1 to 32", 2},
        {{"--zoom", "2x"}, "", "vantorel: --zoom needs a whole number from 1 to 32", 2},
        {{"--dump", "--restore", "x.jsonl"}, "", "vantorel: --dump and --restore do not go together", 2},
        {{"--report", "--due"}, "", "vantorel: --report and --due do not go together", 2},
        {{"--help", "--version"}, "", "vantorel: --help and --version do not go together", 2},
        {{"--dump", "--zoom", "2"}, "", "vantorel: --zoom does not go with --dump", 2},
        {{"--report", "--from", "2025-13-01"}, "", "vantorel: --from needs a date as YYYY-MM-DD", 2},
        {{"--report", "--to=12/31/2025"}, "", "vantorel: --to needs a date as YYYY-MM-DD", 2},
        {{"--report", "--from", "2025-02-01", "--to", "2025-01-31"}, "", "vantorel: --to is before --from", 2},
        {{"--due", "--out", "x.html"}, "", "vantorel: --out does not go with --due", 2},
        {{"--due", "--days", "soon"}, "", "vantorel: --days needs a whole number from 0 to 36500", 2},
        {{"--due", "--days=-1"}, "", "vantorel: --days needs a whole number from 0 to 36500", 2},
        {{"--due", "--days", "36501"}, "", "vantorel: --days needs a whole number from 0 to 36500", 2},
        {{"--notify"}, "", "vantorel: --notify does not go with starting the program", 2},
        {{"--report", "--economy", "mpg-us"}, "", "vantorel: --economy needs l/100km, km/l, mpg or mpg-uk", 2},
        {{"--report", "--economy="}, "", "vantorel: --economy needs l/100km, km/l, mpg or mpg-uk", 2},
        {{"--report", "--distance", "miles"}, "", "vantorel: --distance needs km or mi", 2},
        {{"--due", "--economy", "mpg"}, "", "vantorel: --economy does not go with --due", 2},
        {{"--report", "--tell-none"}, "", "vantorel: --tell-none does not go with --report", 2},
        {{"--vehicle", "1", "--dump"}, "", "vantorel: --vehicle does not go with --dump", 2},
        {{"--raw-damaged"}, "", "vantorel: --raw-damaged does not go with starting the program", 2},
        {{"--export", "d", "--dry-run"}, "", "vantorel: --dry-run does not go with --export", 2},
        {{"--import", "f.csv", "--force"}, "", "vantorel: --force does not go with --import", 2},
        {{"--import", "f.csv", "--date-order", "dym"}, "", "vantorel: --date-order needs mdy, dmy or ymd", 2},
        {{"--import", "f.csv", "--log", "fuel"}, "", "vantorel: --log needs repairs, maintenance or expenses", 2},
        {{"--import", "f.csv", "--encoding", "ebcdic"},
         "",
         "vantorel: --encoding needs utf-8, utf-16, utf-16le, utf-16be, windows-1252 or latin1",
         2},
        {{"--import", "f.csv", "--volume-unit", "litre"}, "", "vantorel: --volume-unit needs gallon or liter", 2},
        {{"--export", "d", "--log", "repairs"}, "", "vantorel: --log does not go with --export", 2},
    };
    for (const ArgumentsCase& c : cases) {
        // One test runs the whole table, so without this a failure would not say which row it
        // belongs to.
        SCOPED_TRACE(Shown(c.arguments));
        Result<CommandLine> line = Parse(c.arguments);
        if (c.refusal.empty()) {
            // An ASSERT, as the next line reads the value, which is there only on success. It ends
            // the whole test, so the rows after it are not tried; a failed EXPECT lets them run.
            ASSERT_TRUE(line.ok()) << line.message();
            EXPECT_EQ(Described(*line), c.asked);
            continue;
        }
        // The text after << is worked out only when the check fails, that is, when there is a
        // value to describe.
        ASSERT_FALSE(line.ok()) << Described(*line);
        std::ostringstream err;
        // One call gives both things to check: the exit code as its result and the message in
        // `err`.
        EXPECT_EQ(RefuseCommandLine(line.status(), err), c.exitCode);
        const std::string told = err.str();
        // Only the first line is compared here, as the rest is the same hint for each refusal and
        // has a test of its own. Without a line break, find gives npos and the whole text is
        // taken.
        EXPECT_EQ(told.substr(0, told.find('\n')), c.refusal);
    }
}

TEST(CommandLine, ARefusalIsTheReasonAndTheHint)
{
    std::ostringstream err;
    // Starts from a status made by hand, so this checks the wording around a reason apart from the
    // parsing: the program's name before it, the hint on a second line, and a line break at the
    // end.
    EXPECT_EQ(RefuseCommandLine(Status::Error("unknown option '--bogus'"), err), 2);
    EXPECT_EQ(err.str(), "vantorel: unknown option '--bogus'\nTry 'vantorel --help' for more information.\n");
}

// Every form of the usage names each option that goes with its action, the
// store and the shared folder's acceptance included.
TEST(CommandLine, TheUsageHasAFormForEachActionWithEveryOptionItTakes)
{
    // Compared whole, so a new option, another order or a changed blank in the usage must be
    // changed here too. Neighbouring literals join without a break: a form written over two
    // literals is still one line, and only \n ends it.
    EXPECT_EQ(UsageText(),
              "Usage: vantorel [--zoom N] [--store FILE] [--accept-shared-folder]\n"
              "  or:  vantorel --dump [--raw-damaged] [--store FILE] [--accept-shared-folder]\n"
              "  or:  vantorel --restore DUMP [--store FILE] [--accept-shared-folder]\n"
              "  or:  vantorel --report [--vehicle KEY] [--from DATE] [--to DATE] [--out FILE] [--economy UNIT] "
              "[--distance UNIT] [--store FILE] [--accept-shared-folder]\n"
              "  or:  vantorel --due [--days N] [--notify] [--tell-none] [--store FILE] [--accept-shared-folder]\n"
              "  or:  vantorel --calendar FILE [--store FILE] [--accept-shared-folder]\n"
              "  or:  vantorel --export DIR [--vehicle KEY] [--force] [--store FILE] [--accept-shared-folder]\n"
              "  or:  vantorel --import FILE [--vehicle KEY] [--date-order ORDER] [--dry-run] [--log LOG] "
              "[--encoding NAME] [--volume-unit UNIT] [--store FILE] [--accept-shared-folder]\n"
              "  or:  vantorel --backup [DIR] [--keep-days N] [--keep-weeks N] [--keep-months N] [--store FILE] "
              "[--accept-shared-folder]\n"
              "  or:  vantorel --backups [--store FILE] [--accept-shared-folder]\n"
              "  or:  vantorel --restore-backup NAME [--store FILE] [--accept-shared-folder]\n"
              "  or:  vantorel --sync-folder DIR [--store FILE] [--accept-shared-folder]\n"
              "  or:  vantorel --sync [--store FILE] [--accept-shared-folder]\n"
              "  or:  vantorel --sync-leave [--store FILE] [--accept-shared-folder]\n"
              "  or:  vantorel -h | --help | --version\n");
}

TEST(CommandLine, TheVersionSaysTheCopyrightAndTheLicence)
{
    // The version number and the year are part of the text, so raising either in the program means
    // changing it here as well.
    EXPECT_EQ(VersionText(), "vantorel 1.0.0\n"
                             "Copyright (C) 2026 The Vantorel project.\n"
                             "License MIT <https://spdx.org/licenses/MIT.html>.\n"
                             "This is free software: you are free to change and redistribute it.\n"
                             "There is NO WARRANTY, to the extent permitted by law.\n");
}

// A line break at the end of the text adds no empty line, so back() is the last line with words on
// it. Blank lines in between are kept as empty strings, which the help test looks for.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// The expected lines show the layout: descriptions begin after 26 characters, and wrapped ones go
// on at the same place. "--accept-shared-folder" reaches to 28 with its indent, so it stands alone
// on its line.
TEST(CommandLine, HelpShowsEveryOptionWithItsValueAndWrapsUnderItsColumn)
{
    const std::vector<std::string> lines = Lines(HelpText());
    // Stops the test here, since front() and back() on an empty vector are undefined.
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "Usage: vantorel [--zoom N] [--store FILE] [--accept-shared-folder]");
    // A few options as they show, each line found in order.
    const std::vector<std::string> expected = {
        "Keeps the records of your vehicles: fuel, repairs, maintenance, other",
        "expenses, trips and key dates.",
        "",
        "      --store FILE        the store to work on (default: $VANTOREL_STORE, else",
        "                          vantorel/store.db in your XDG data folder)",
        "      --dump              write the whole store to standard output as JSON",
        "                          lines",
        "      --days N            how soon is soon for --due, in days (default 30)",
        "      --date-order ORDER  how --import reads dates such as 05/06/2023: mdy",
        "                          (month first), dmy (day first) or ymd",
        "      --accept-shared-folder",
        "  -h, --help              show this help and exit",
        "      --version           show the version and exit",
        "",
        "Exit status:",
        "  0  done; with --due, something is due",
        "  1  it failed, as the message says; with --due, nothing is due",
        "  2  the command line is wrong",
        "  3  with --due, it failed, as the message says",
        "",
        "Report bugs to: <vantorel@example.org>",
        "Vantorel home page: <https://example.org/vantorel>",
    };
    // The search goes on from the last line found and never back, which is what checks the order;
    // lines in between that are not listed are passed over. It starts on the found line itself, so
    // two equal lines in a row in `expected` would both match one line. The blank ones there are
    // kept apart by others.
    auto at = lines.begin();
    for (const std::string& line : expected) {
        at = std::find(at, lines.end(), line);
        // An ASSERT, because a search from the end would fail for the lines that follow as well
        // and bury the one that is missing. The message shows the whole help text to compare with.
        ASSERT_NE(at, lines.end()) << "not found in order: \"" << line << "\"\n" << HelpText();
    }
    // The search alone would allow more text after the last expected line; this does not.
    EXPECT_EQ(lines.back(), expected.back());
    // The usage is one line a form, longer if need be; what follows fits 79
    // columns, and Qt's own options are not shown.
    const std::size_t about = static_cast<std::size_t>(std::find(lines.begin(), lines.end(), expected[0]) - lines.begin());
    // Starts at the first line of the description, which the search above has shown to be there,
    // so the long usage forms are left out. size() counts bytes, which are columns as long as the
    // help is plain ASCII.
    for (std::size_t i = about; i < lines.size(); ++i)
        EXPECT_LE(lines[i].size(), 79u) << lines[i];
    // The arguments table has "-platform offscreen" accepted, so this is about the help alone: the
    // option works but is not listed.
    EXPECT_EQ(HelpText().find("platform"), std::string::npos);
}

}  // namespace
}  // namespace vantorel
