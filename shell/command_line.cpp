#include "command_line.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QStringList>

#include <array>
#include <charconv>
#include <initializer_list>
#include <optional>
#include <string_view>
#include <vector>

namespace vantorel {
namespace {

constexpr std::string_view kUsage =
    "Usage: vantorel [--store FILE] [--zoom N]\n"
    "       vantorel --dump [--store FILE]\n"
    "       vantorel --restore DUMP [--store FILE]\n"
    "       vantorel --export DIR [--vehicle KEY] [--force] [--store FILE]\n"
    "       vantorel --import FILE [--vehicle KEY] [--date-order mdy|dmy|ymd] [--dry-run] [--store FILE]\n"
    "       vantorel --help | --version\n";

constexpr std::string_view kAbout =
    "Keeps the records of your vehicles: fuel, repairs, maintenance, other\n"
    "expenses, trips and key dates.\n";

// An option of ours: its long name, the name of its value (empty for a
// switch), what it does for --help, and the action it asks for, if it is one.
// An option that is not an action goes only with the actions listed in
// `with`; an empty list means with any.
struct OptionInfo {
    const char* name;
    const char* value;
    const char* description;
    std::optional<Action> action;
    std::vector<Action> with;
};

const std::vector<OptionInfo>& Options()
{
    static const std::vector<OptionInfo> options = {
        {"store", "FILE",
         "the store to work on (default: $VANTOREL_STORE, else vantorel/store.db in your XDG data folder)",
         std::nullopt, {}},
        {"zoom", "N", "show the screen N times its size (1 to 8)", std::nullopt, {Action::Run}},
        {"dump", "", "write the whole store to standard output as JSON lines", Action::Dump, {}},
        {"restore", "DUMP", "read a dump into a store that holds no records yet", Action::Restore, {}},
        {"export", "DIR", "write every table as a CSV file into the folder DIR", Action::Export, {}},
        {"import", "FILE",
         "add the records of a CSV file: one that --export wrote (or its whole folder), or a file of "
         "LubeLogger, Fuelly, Drivvo or Simply Auto; all of it or, on a bad row, nothing",
         Action::Import, {}},
        {"vehicle", "KEY", "export only, or import into, the vehicle of this key", std::nullopt,
         {Action::Export, Action::Import}},
        {"force", "", "let --export replace files it wrote before", std::nullopt, {Action::Export}},
        {"date-order", "ORDER", "how --import reads dates such as 05/06/2023: mdy (month first), dmy (day first) or ymd", std::nullopt,
         {Action::Import}},
        {"dry-run", "", "show what --import would add, and write nothing", std::nullopt, {Action::Import}},
        {"help", "", "show this help and exit", Action::Help, {}},
        {"version", "", "show the version and exit", Action::Version, {}},
    };
    return options;
}

// The options Qt's application object reads itself; they are accepted here
// and left in the arguments for it. Those marked true take a value.
constexpr std::array<std::pair<const char*, bool>, 15> kQtOptions = {{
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

std::string Dashed(const char* name) { return std::string("--") + name; }

std::optional<int> ParseZoom(const std::string& text)
{
    int value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < 1 || value > 8)
        return std::nullopt;
    return value;
}

// Arguments are bytes, and a file name need not be valid in the locale's
// encoding; read as Latin-1 every byte maps to one character and back, so a
// path reaches the file system exactly as typed. Option names are ASCII.
QString FromArgument(const char* argument) { return QString::fromLatin1(argument); }
std::string ToArgument(const QString& text)
{
    QByteArray bytes = text.toLatin1();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

// Qt's messages begin with a capital and end with a full stop; ours continue
// "vantorel: ".
std::string ParserMessage(const QCommandLineParser& parser)
{
    std::string text = ToArgument(parser.errorText());
    if (!text.empty() && text.back() == '.')
        text.pop_back();
    if (!text.empty() && text.front() >= 'A' && text.front() <= 'Z')
        text.front() = static_cast<char>(text.front() - 'A' + 'a');
    return text;
}

// The one action the options ask for, or the reason there is none.
Result<Action> ChosenAction(const QCommandLineParser& parser)
{
    const OptionInfo* chosen = nullptr;
    for (const OptionInfo& option : Options()) {
        if (!option.action || !parser.isSet(option.name))
            continue;
        if (chosen)
            return Result<Action>::Error(Dashed(chosen->name) + " and " + Dashed(option.name) +
                                         " do not go together");
        chosen = &option;
    }
    return chosen ? *chosen->action : Action::Run;
}

// How a message names an action: by its option, or as the program's start.
std::string ActionName(Action action)
{
    for (const OptionInfo& option : Options())
        if (option.action == action)
            return Dashed(option.name);
    return "starting the program";
}

Status CheckCompanions(const QCommandLineParser& parser, Action action)
{
    for (const OptionInfo& option : Options()) {
        if (option.action || option.with.empty() || !parser.isSet(option.name))
            continue;
        bool fits = false;
        for (Action allowed : option.with)
            fits = fits || allowed == action;
        if (!fits)
            return Status::Error(Dashed(option.name) + " does not go with " + ActionName(action));
    }
    return Status::Ok();
}

}  // namespace

Result<CommandLine> ParseCommandLine(int argc, char** argv)
{
    QCommandLineParser parser;
    // Qt's own options are single-dash words; so that they are not read as
    // bundles of one-letter options, every single-dash word is a long option.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    for (const OptionInfo& option : Options()) {
        QStringList names{QString::fromLatin1(option.name)};
        if (std::string_view(option.name) == "help")
            names.prepend(QStringLiteral("h"));
        parser.addOption(QCommandLineOption(names, QString::fromLatin1(option.description),
                                            QString::fromLatin1(option.value)));
    }
    for (const auto& [name, takesValue] : kQtOptions) {
        QCommandLineOption option(QString::fromLatin1(name));
        if (takesValue)
            option.setValueName(QStringLiteral("VALUE"));
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }

    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << FromArgument(argv[i]);
    if (!parser.parse(arguments))
        return Result<CommandLine>::Error(ParserMessage(parser));
    if (!parser.positionalArguments().isEmpty())
        return Result<CommandLine>::Error("unexpected argument '" +
                                          ToArgument(parser.positionalArguments().first()) + "'");

    CommandLine line;
    auto action = ChosenAction(parser);
    if (!action)
        return action.status();
    line.action = *action;
    if (auto fits = CheckCompanions(parser, line.action); !fits)
        return fits;

    line.store = ToArgument(parser.value("store"));
    if (parser.isSet("store") && line.store.empty())
        return Result<CommandLine>::Error("--store needs a file");
    if (parser.isSet("zoom")) {
        auto zoom = ParseZoom(ToArgument(parser.value("zoom")));
        if (!zoom)
            return Result<CommandLine>::Error("--zoom needs a whole number from 1 to 8");
        line.zoom = *zoom;
    }
    line.restoreFrom = ToArgument(parser.value("restore"));
    if (line.action == Action::Restore && line.restoreFrom.empty())
        return Result<CommandLine>::Error("--restore needs a dump file");
    line.exportTo = ToArgument(parser.value("export"));
    if (line.action == Action::Export && line.exportTo.empty())
        return Result<CommandLine>::Error("--export needs a folder");
    line.importFrom = ToArgument(parser.value("import"));
    if (line.action == Action::Import && line.importFrom.empty())
        return Result<CommandLine>::Error("--import needs a file");
    line.vehicle = ToArgument(parser.value("vehicle"));
    if (parser.isSet("vehicle") && line.vehicle.empty())
        return Result<CommandLine>::Error("--vehicle needs a vehicle key");
    line.dateOrder = ToArgument(parser.value("date-order"));
    if (parser.isSet("date-order") && line.dateOrder != "mdy" && line.dateOrder != "dmy" && line.dateOrder != "ymd")
        return Result<CommandLine>::Error("--date-order needs mdy, dmy or ymd");
    line.force = parser.isSet("force");
    line.dryRun = parser.isSet("dry-run");
    return line;
}

std::string UsageText() { return std::string(kUsage); }

namespace {

// `words` broken into lines of at most `width` characters at its spaces,
// each line after the first indented by `indent`; `column` is where the
// first line starts.
std::string Wrapped(std::string_view words, std::size_t column, std::size_t indent, std::size_t width)
{
    std::string text;
    bool lineEmpty = true;
    while (!words.empty()) {
        std::size_t space = words.find(' ');
        std::string_view word = words.substr(0, space);
        if (!lineEmpty && column + 1 + word.size() > width) {
            text += '\n' + std::string(indent, ' ');
            column = indent;
            lineEmpty = true;
        }
        if (!lineEmpty) {
            text += ' ';
            ++column;
        }
        text += word;
        column += word.size();
        lineEmpty = false;
        words = space == std::string_view::npos ? std::string_view() : words.substr(space + 1);
    }
    return text;
}

}  // namespace

std::string HelpText()
{
    constexpr std::size_t kNameWidth = 18;
    constexpr std::size_t kLineWidth = 79;
    std::string text = UsageText() + '\n' + std::string(kAbout) + '\n';
    for (const OptionInfo& option : Options()) {
        std::string line = "  " + Dashed(option.name);
        if (*option.value)
            line += std::string(" ") + option.value;
        // A name too long for its column has its words on the next line.
        if (line.size() >= kNameWidth - 1)
            line += '\n' + std::string(kNameWidth, ' ');
        else
            line.append(kNameWidth - line.size(), ' ');
        text += line + Wrapped(option.description, kNameWidth, kNameWidth, kLineWidth) + '\n';
    }
    return text;
}

}  // namespace vantorel
