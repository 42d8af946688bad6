/*
 * Defines the language of scenarios as one table: each row joins a verb's words with its kind, its
 * argument validator, the function that runs it and which arguments are ids. Parse matches lines
 * against these rows and calls the validator after id names have become numbers; an empty text
 * means that the arguments fit. Run functions index their arguments without checking the count, so
 * a validator must be at least as strict as its run function needs.
 */
#include "tests/runner/verbs.h"

#include "tests/runner/args.h"

namespace scenario {

namespace {

// Lets a string literal be a template argument, which a plain pointer to a literal cannot be. N
// includes the closing zero, so u"it" has N = 3. The array must stay public for the type to be
// usable this way.
template <std::size_t N>
struct Shape {
    char16_t text[N];
    constexpr Shape(const char16_t (&s)[N]) { std::copy_n(s, N, text); }
};

// A validator for a fixed shape (see CheckShape).
template <Shape shape>
QString Fits(std::span<const Token> args)
{
    // Elements less the closing zero: u"it" takes 6 bytes, 6 / 2 - 1 = 2, and u"" gives 0. Each
    // shape yields a function of its own, which fits the plain function pointer in Verb.
    return CheckShape(args, QStringView(shape.text, static_cast<qsizetype>(sizeof(shape.text) / 2 - 1)));
}

QString ClockArgs(std::span<const Token> args)
{
    // The count is tested first, so the indexing after it is in range. The length of 8 insists on
    // seconds: 08:30:00 passes and 08:30 does not.
    if (args.size() != 2 || args[0].quoted || args[1].quoted || !ToDate(args[0].text) || args[1].text.size() != 8 ||
        !ToTime(args[1].text))
        return "takes a date and a time: YYYY-MM-DD HH:MM:SS";
    return {};
}

QString PickArgs(std::span<const Token> args)
{
    // Settles the number of arguments before args[1] is read.
    if (QString bad = CheckShape(args, u"in"); !bad.isEmpty())
        return bad;
    // A time must have 5 characters here, so 08:30 passes and 08:30:00 is refused, the reverse of
    // the clock step.
    if (ToDate(args[1].text) || (args[1].text.size() == 5 && ToTime(args[1].text)))
        return {};
    return QString("'%1' is neither a date YYYY-MM-DD nor a time HH:MM").arg(args[1].text);
}

QString TapArgs(std::span<const Token> args)
{
    const QString usage = "takes ID row N, ID row N icon, ID row N col C or ID below";
    if (args.empty() || !ToInt(args[0]))
        return usage;
    // Checks the index itself, so it may be asked about an argument that is not there. Quoted
    // words do not count as keywords.
    auto word = [&](std::size_t i, const char* text) {
        return i < args.size() && !args[i].quoted && args[i].text == text;
    };
    // Must come before the test for three arguments, which would refuse this two-argument form.
    if (args.size() == 2 && word(1, "below"))
        return {};
    if (args.size() < 3 || !word(1, "row") || !ToInt(args[2]))
        return usage;
    // "ID row N" is established by now, and only the tail is left to judge: nothing, icon, or col
    // with a number. Anything after those is refused.
    if (args.size() == 3 || (args.size() == 4 && word(3, "icon")))
        return {};
    if (args.size() == 5 && word(3, "col") && ToInt(args[4]))
        return {};
    return usage;
}

QString AnswerArgs(std::span<const Token> args)
{
    if (args.size() == 1 && !args[0].quoted && (args[0].text == "yes" || args[0].text == "no" || args[0].text == "ok"))
        return {};
    return "takes yes, no or ok";
}

QString KeyArgs(std::span<const Token> args)
{
    if (QString bad = CheckShape(args, u"t"); !bad.isEmpty())
        return bad;
    // The shape check has passed, so there is one argument, but its text may still be no key
    // combination.
    if (!ToKey(args[0].text))
        return QString("%1 is not one key combination such as \"Ctrl+Q\"").arg(Quote(args[0].text));
    return {};
}

QString ScreenArgs(std::span<const Token> args)
{
    // A template written by name passes too, as its number is already in place; "none" does not
    // have the form of an id name and reaches this test unchanged.
    if (args.size() == 1 && (ToInt(args[0]) || (!args[0].quoted && args[0].text == "none")))
        return {};
    return "takes a template id or none";
}

QString ColumnsArgs(std::span<const Token> args)
{
    // An id and whole pairs make an odd count: 5 arguments are the id and two columns. At least
    // one pair is required.
    if (args.size() < 3 || args.size() % 2 == 0 || !ToInt(args[0]))
        return "takes ID and then pairs of a \"header\" and a width";
    // The odd count keeps args[i + 1] in range. The message counts arguments from 1, so the pair
    // at i = 1 is reported as 2 and 3.
    for (std::size_t i = 1; i < args.size(); i += 2) {
        if (!args[i].quoted || !ToInt(args[i + 1]))
            return QString("argument %1 and %2 must be a \"header\" and a width").arg(i + 1).arg(i + 2);
    }
    return {};
}

QString MenuArgs(std::span<const Token> args)
{
    if (args.empty())
        return "takes the items' texts, and - for a separator";
    for (const Token& token : args) {
        // A bare - is a separator, while "-" in quotes is an item with that text.
        if (!token.quoted && token.text != "-")
            return QString("'%1' is neither a \"text\" nor -").arg(token.text);
    }
    return {};
}

// Built on the first call and kept until the program exits, which matters because parsed steps
// hold pointers to these rows. The vector must not change afterwards.
const std::vector<Verb>& Table()
{
    // Rows may stand in any order, since the longest matching name wins. A row that leaves out the
    // last field has no id arguments, so a name written there is not replaced: the number of
    // "desktop row" is one such case.
    static const std::vector<Verb> verbs = {
        {"clock", VerbKind::Setup, ClockArgs, RunClock},
        {"restore", VerbKind::Setup, Fits<u"t">, RunRestore},
        {"start", VerbKind::Start, Fits<u"">, RunStart},
        {"fail writes", VerbKind::Switch, Fits<u"">, RunFailWrites},
        {"heal writes", VerbKind::Switch, Fits<u"">, RunHealWrites},

        {"press", VerbKind::Action, Fits<u"i">, RunPress, IdArgs::First},
        {"bar", VerbKind::Action, Fits<u"i">, RunBar, IdArgs::First},
        {"new", VerbKind::Action, Fits<u"i">, RunNew, IdArgs::First},
        {"type", VerbKind::Action, Fits<u"it">, RunType, IdArgs::First},
        {"select", VerbKind::Action, Fits<u"it">, RunSelect, IdArgs::First},
        {"pick", VerbKind::Action, PickArgs, RunPick, IdArgs::First},
        {"tap", VerbKind::Action, TapArgs, RunTap, IdArgs::First},
        {"choose", VerbKind::Action, Fits<u"i">, RunChoose, IdArgs::First},
        {"dismiss", VerbKind::Action, Fits<u"">, RunDismiss},
        {"answer", VerbKind::Action, AnswerArgs, RunAnswer},
        {"key", VerbKind::Action, KeyArgs, RunKey},
        {"tab round", VerbKind::Action, Fits<u"i+">, RunTabRound, IdArgs::All},
        {"shot", VerbKind::Action, Fits<u"t">, RunShot},
        {"window shot", VerbKind::Action, Fits<u"t">, RunWindowShot},
        {"desktop menu", VerbKind::Action, Fits<u"tt">, RunDesktopMenu},
        {"desktop open", VerbKind::Action, Fits<u"t">, RunDesktopOpen},
        {"desktop press", VerbKind::Action, Fits<u"t">, RunDesktopPress},
        {"desktop type", VerbKind::Action, Fits<u"t">, RunDesktopType},
        {"desktop select", VerbKind::Action, Fits<u"t">, RunDesktopSelect},
        {"desktop row", VerbKind::Action, Fits<u"i">, RunDesktopRow},
        {"expect desktop text", VerbKind::Check, Fits<u"t">, CheckDesktopText},
        {"expect no desktop dialog", VerbKind::Check, Fits<u"">, CheckDesktopNoDialog},
        {"expect desktop rows", VerbKind::Check, Fits<u"i">, CheckDesktopRows},
        {"expect desktop enabled", VerbKind::Check, Fits<u"tt">, CheckDesktopEnabled},
        {"expect desktop disabled", VerbKind::Check, Fits<u"tt">, CheckDesktopDisabled},

        {"expect screen", VerbKind::Check, ScreenArgs, CheckScreen, IdArgs::First},
        {"expect text", VerbKind::Check, Fits<u"it">, CheckText, IdArgs::First},
        {"expect visible", VerbKind::Check, Fits<u"i">, CheckVisible, IdArgs::First},
        {"expect hidden", VerbKind::Check, Fits<u"i">, CheckHidden, IdArgs::First},
        {"expect enabled", VerbKind::Check, Fits<u"i">, CheckEnabled, IdArgs::First},
        {"expect disabled", VerbKind::Check, Fits<u"i">, CheckDisabled, IdArgs::First},
        {"expect checked", VerbKind::Check, Fits<u"i">, CheckChecked, IdArgs::First},
        {"expect unchecked", VerbKind::Check, Fits<u"i">, CheckUnchecked, IdArgs::First},
        {"expect focus", VerbKind::Check, Fits<u"i">, CheckFocus, IdArgs::First},
        {"expect items", VerbKind::Check, Fits<u"it*">, CheckItems, IdArgs::First},
        {"expect bar enabled", VerbKind::Check, Fits<u"i+">, CheckBarEnabled, IdArgs::All},
        {"expect bar disabled", VerbKind::Check, Fits<u"i+">, CheckBarDisabled, IdArgs::All},
        {"expect tooltip", VerbKind::Check, Fits<u"it">, CheckTooltip, IdArgs::First},
        {"expect rows", VerbKind::Check, Fits<u"ii">, CheckRows, IdArgs::First},
        {"expect row", VerbKind::Check, Fits<u"iit+">, CheckRow, IdArgs::First},
        {"expect columns", VerbKind::Check, ColumnsArgs, CheckColumns, IdArgs::First},
        {"expect menu", VerbKind::Check, MenuArgs, CheckMenu},
        {"expect no menu", VerbKind::Check, Fits<u"">, CheckNoMenu},
        {"expect question", VerbKind::Check, Fits<u"t">, CheckQuestion},
        {"expect message", VerbKind::Check, Fits<u"t">, CheckMessage},
        {"expect message starting", VerbKind::Check, Fits<u"t">, CheckMessageStarting},
        {"expect no message", VerbKind::Check, Fits<u"">, CheckNoMessage},
        {"expect sip down", VerbKind::Check, Fits<u"">, CheckSipDown},
        {"expect sip up", VerbKind::Check, Fits<u"">, CheckSipUp},
        {"expect records", VerbKind::Check, Fits<u"ni">, CheckRecords},
        {"expect record", VerbKind::Check, Fits<u"niv+">, CheckRecord},
        {"expect prop", VerbKind::Check, Fits<u"niiv">, CheckProp},
        {"expect ended", VerbKind::Check, Fits<u"i">, CheckEnded},
    };
    return verbs;
}

}  // namespace

std::span<const Verb> Verbs()
{
    return Table();
}

}  // namespace scenario
